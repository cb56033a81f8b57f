/*
 * Matches a name by cutting mask and name at their last dot and globbing the two halves
 * separately; a mask without a dot is globbed against the whole name.
 */
#include "platform/wildcard.h"

#include <cstddef>

namespace platform {

namespace {

char foldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Plain glob over one part: "*" any run, "?" any one character.
bool globMatch(std::string_view mask, std::string_view name) {
  // starM and starN remember the latest star and where its run ends; on a mismatch the run grows
  // by one character and matching resumes after the star, so no recursion is needed.
  std::size_t m = 0, n = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || foldCase(mask[m]) == foldCase(name[n]))) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

bool wildcardMatch(std::string_view mask, std::string_view name) {
  std::size_t maskDot = mask.rfind('.');
  if (maskDot == std::string_view::npos) return globMatch(mask, name);
  std::size_t nameDot = name.rfind('.');
  std::string_view base = nameDot == std::string_view::npos ? name : name.substr(0, nameDot);
  // No dot means an empty extension, which is how "*.*" comes to match "README".
  std::string_view ext = nameDot == std::string_view::npos ? std::string_view{} : name.substr(nameDot + 1);
  return globMatch(mask.substr(0, maskDot), base) && globMatch(mask.substr(maskDot + 1), ext);
}

}  // namespace platform
