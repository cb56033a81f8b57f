/*
 * Fetches all matches in findFirst and hands them out one per call through take, which leaves the
 * fields as they were when none remain.
 */
#include "platform/dir_search.h"

#include <algorithm>

namespace platform {

bool DirSearch::findFirst(std::string_view mask, uint32_t attributes) {
  entries_.clear();
  next_ = 0;
  error_ = fs_.findFiles(mask, attributes & 0xFFFF, &entries_);
  if (error_ != 0) entries_.clear();
  return take();
}

bool DirSearch::findNext() { return take(); }

bool DirSearch::take() {
  if (next_ >= entries_.size()) return false;
  const DirEntry& e = entries_[next_++];
  name_ = e.name;
  attributes_ = e.attributes;
  time_ = e.dosTime;
  // Larger sizes are held at UINT32_MAX: a 5 GiB file reports 4294967295.
  size_ = e.size < 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(e.size, UINT32_MAX));
  return true;
}

}  // namespace platform
