// The one tokenizer of the area configuration readers, and the loop that
// hands them a file's lines.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "platform/file_system.h"
#include "platform/str_n.h"

namespace post {

using platform::Str255;

// Walks a line word by word; words are separated by spaces.
class WordCursor {
 public:
  explicit WordCursor(std::string_view text) : rest_(text) {}
  // The next word; empty when none is left.
  Str255 next();
  // Passes over n words.
  void skip(int n);
  // The text after the words taken so far, leading spaces removed.
  std::string_view rest() const;
  // Whether the rest still holds a space (so more than a last word).
  bool restHoldsSpace() const;
  // Replaces the rest (after a value that is not a word, such as a quoted text).
  void setRest(std::string_view text) { rest_ = text; }

 private:
  Str255 rest_;
};

// Whether word is one of list (compared as they are).
bool isOneOf(std::string_view word, std::span<const std::string_view> list);
// Whether two words are the same after upperCase866.
bool sameWord(std::string_view a, std::string_view b);
// The text without the spaces at its end.
std::string_view trimRightSpaces(std::string_view text);
// Tabs become spaces (dialects H and S).
Str255 tabsToSpaces(std::string_view line);
// Whether a path stands on its own (begins with a separator).
bool isAbsolutePath(std::string_view path);

enum class LineAction { kNext, kStop };
// Reads the text file at path, giving each line (at most 255 characters) to
// onLine until it answers kStop. Answers the error number of the open, 0
// when the file was read; only a regular file opens (util::openTextFile).
int forEachLine(platform::FileSystem& fs, std::string_view path,
                const std::function<LineAction(const Str255& line)>& onLine);

}  // namespace post
