/*
 * Splits configuration lines into words and feeds a file's lines to a callback. A cursor owns its
 * copy of the unread text, and taking a word shortens that copy, so the order of calls decides
 * what a caller gets.
 */
#include "post/area_words.h"

#include <memory>

#include "util/line_reader.h"
#include "util/text_util.h"

namespace post {

Str255 WordCursor::next() {
  Str255 word = util::firstWord(rest_);
  // dropFirstWord answers a last word unchanged; the cursor is empty then.
  rest_ = restHoldsSpace() ? util::dropFirstWord(rest_) : Str255();
  return word;
}

void WordCursor::skip(int n) {
  for (int i = 0; i < n; ++i) next();
}

std::string_view WordCursor::rest() const {
  // The view points into rest_, so copy it before next(), skip() or setRest() changes the cursor.
  std::string_view r = rest_;
  while (!r.empty() && r.front() == ' ') r.remove_prefix(1);
  return r;
}

// Leading spaces don't count but trailing ones do: "  JAM" gives false, "JAM " true.
bool WordCursor::restHoldsSpace() const { return rest().find(' ') != std::string_view::npos; }

bool isOneOf(std::string_view word, std::span<const std::string_view> list) {
  for (std::string_view w : list)
    if (word == w) return true;
  return false;
}

bool sameWord(std::string_view a, std::string_view b) { return util::upperCase866(a) == util::upperCase866(b); }

std::string_view trimRightSpaces(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

Str255 tabsToSpaces(std::string_view line) {
  Str255 out = line;
  std::string s = out.str();
  for (char& c : s)
    if (c == '\t') c = ' ';
  return Str255(s);
}

bool isAbsolutePath(std::string_view path) {
  return !path.empty() && (path.front() == '/' || path.front() == '\\');
}

int forEachLine(platform::FileSystem& fs, std::string_view path,
                const std::function<LineAction(const Str255& line)>& onLine) {
  std::unique_ptr<platform::File> file;
  int err = util::openTextFile(fs, path, &file);
  if (err != 0) return err;
  util::LineReader reader(*file, path);
  Str255 line;
  while (reader.next(&line))
    if (onLine(line) == LineAction::kStop) break;
  // A kStop also ends in 0, so callers note in their own variables whether they found something.
  return 0;
}

}  // namespace post
