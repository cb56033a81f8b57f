#include "util/line_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/fatal_error.h"

namespace util {

namespace {

// The first CR or LF in [begin, end), or end.
const char* lineEnd(const char* begin, const char* end) {
  const auto n = static_cast<std::size_t>(end - begin);
  const void* lf = std::memchr(begin, '\n', n);
  const char* stop = lf != nullptr ? static_cast<const char*>(lf) : end;
  const void* cr = std::memchr(begin, '\r', static_cast<std::size_t>(stop - begin));
  return cr != nullptr ? static_cast<const char*>(cr) : stop;
}

}  // namespace

bool LineReader::fill() {
  if (eof_) return false;
  std::size_t got = 0;
  platform::requireIo(file_.read(buf_.data(), buf_.size(), &got), "read " + name_);
  pos_ = 0;
  len_ = got;
  // File::read fills the buffer unless it meets the end: after a short read
  // there is nothing more to ask for.
  if (got < buf_.size()) eof_ = true;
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
    if (afterCr_) {
      afterCr_ = false;
      if (buf_[pos_] == '\n') {
        ++pos_;
        continue;
      }
    }
    // The line's bytes up to its end or the end of the buffer, in one piece,
    // kept up to maxLen.
    const char* begin = buf_.data() + pos_;
    const char* end = buf_.data() + len_;
    const char* stop = lineEnd(begin, end);
    const std::size_t room = maxLen > line->size() ? maxLen - line->size() : 0;
    line->append(begin, std::min(room, static_cast<std::size_t>(stop - begin)));
    any = any || stop != begin;
    pos_ = static_cast<std::size_t>(stop - buf_.data());
    if (stop == end) continue;  // the line goes on in the next block
    ++pos_;
    afterCr_ = *stop == '\r';
    return true;
  }
}

}  // namespace util
