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

void LineReader::reset(platform::File& file, std::string_view name) {
  file_ = &file;
  name_.assign(name);
  pos_ = 0;
  len_ = 0;
  eof_ = false;
  afterCr_ = false;
}

bool LineReader::fill() {
  if (eof_) return false;
  std::size_t got = 0;
  platform::requireIo(file_->read(buf_.data(), buf_.size(), &got), "read", name_);
  pos_ = 0;
  len_ = got;
  // File::read fills the buffer unless it meets the end: after a short read
  // there is nothing more to ask for.
  if (got < buf_.size()) eof_ = true;
  return got != 0;
}

bool LineReader::next(platform::Str255* line) {
  std::string_view view;
  const bool any = next(&view);
  line->assign(view);
  return any;
}

bool LineReader::next(std::string* line, std::size_t maxLen) {
  std::string_view view;
  const bool any = next(&view, maxLen);
  line->assign(view);
  return any;
}

bool LineReader::next(std::string_view* line, std::size_t maxLen) {
  bool any = false;
  bool spans = false;  // the line's start is in scratch_
  while (true) {
    if (pos_ == len_ && !fill()) {
      *line = spans ? std::string_view(scratch_) : std::string_view();
      return any;
    }
    if (afterCr_) {
      afterCr_ = false;
      if (buf_[pos_] == '\n') {
        ++pos_;
        continue;
      }
    }
    // The line's bytes up to its end or the end of the buffer, in one piece.
    const char* begin = buf_.data() + pos_;
    const char* end = buf_.data() + len_;
    const char* stop = lineEnd(begin, end);
    const auto n = static_cast<std::size_t>(stop - begin);
    any = any || n != 0;
    pos_ = static_cast<std::size_t>(stop - buf_.data());
    if (stop == end || spans) {
      // Kept up to maxLen in scratch_: the buffer is refilled before the line ends.
      if (!spans) scratch_.clear();
      spans = true;
      const std::size_t room = maxLen > scratch_.size() ? maxLen - scratch_.size() : 0;
      scratch_.append(begin, std::min(room, n));
      if (stop == end) continue;  // the line goes on in the next block
      *line = scratch_;
    } else {
      *line = std::string_view(begin, std::min(maxLen, n));
    }
    ++pos_;
    afterCr_ = *stop == '\r';
    return true;
  }
}

}  // namespace util
