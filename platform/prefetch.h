// A hint to the processor: begin loading the cache line that holds an
// address, nothing waiting for it, for lookups that know their next address
// early. It never faults, whatever the address.
#pragma once

namespace platform {

// The compiler's prefetch builtin is dropped as dead code where its address
// comes from a hash table's slots, so x86 takes the instruction itself.
inline void prefetchLine(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
}

}  // namespace platform
