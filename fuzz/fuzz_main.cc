// The libFuzzer entry: one binary for every target; the environment
// variable FENNICK_FUZZ_TARGET names the one a process runs ("list" prints
// the names and ends).
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/targets.h"

namespace {
const fuzz::Target* selected = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* name = std::getenv("FENNICK_FUZZ_TARGET");
  std::string_view wanted = name ? name : "";
  if (wanted == "list") {
    for (const fuzz::Target& t : fuzz::allTargets())
      std::printf("%.*s\n", static_cast<int>(t.name.size()), t.name.data());
    std::exit(0);
  }
  selected = fuzz::findTarget(wanted);
  if (selected == nullptr) {
    std::fprintf(stderr, "FENNICK_FUZZ_TARGET names no target (\"list\" shows them): %s\n",
                 name ? name : "(unset)");
    std::exit(2);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  selected->run({data, size});
  return 0;
}
