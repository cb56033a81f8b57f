#include "util/line_reader.h"

#include "platform/fatal_error.h"

namespace util {

bool LineReader::fill() {
  if (eof_) return false;
  std::size_t got = 0;
  platform::requireIo(file_.read(buf_.data(), buf_.size(), &got), "read " + name_);
  pos_ = 0;
  len_ = got;
  if (got == 0) eof_ = true;
  return got != 0;
}

bool LineReader::next(platform::Str255* line) {
  bool any = next(&scratch_, platform::Str255::kMaxLen);
  line->assign(scratch_);
  return any;
}

bool LineReader::next(std::string* line, std::size_t maxLen) {
  line->clear();
  bool any = false;
  while (true) {
    if (pos_ == len_ && !fill()) return any;
    char c = buf_[pos_++];
    if (afterCr_) {
      afterCr_ = false;
      if (c == '\n') continue;
    }
    if (c == '\n') return true;
    if (c == '\r') {
      afterCr_ = true;
      return true;
    }
    if (line->size() < maxLen) line->push_back(c);
    any = true;
  }
}

}  // namespace util
