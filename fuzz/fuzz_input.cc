/*
 * Cuts one byte string into named files in a single pass over its lines, and looks settings up in
 * the result. The splitter keeps one file open, appends text lines to it byte for byte, and stores
 * it when a header or the end of the input comes. Storing drops an earlier file of the same name,
 * so a lookup meets at most one.
 */
#include "fuzz/fuzz_input.h"

#include <algorithm>

namespace fuzz {

namespace {

constexpr std::string_view kHeader = "=== ";
constexpr std::size_t kMaxNameLength = 64;

bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-' || c == '/' || c == '@';
}

// The name of a header line (without its LF), or empty when it is none.
std::string_view headerName(std::string_view line) {
  // A header that ends in CR LF still has its CR here; isNameChar refuses it, so the line stays
  // text.
  if (!line.starts_with(kHeader)) return {};
  std::string_view name = line.substr(kHeader.size());
  if (name.empty() || name.size() > kMaxNameLength || !std::all_of(name.begin(), name.end(), isNameChar))
    return {};
  return name;
}

void addFile(std::vector<InputFile>& files, InputFile file) {
  auto same = [&file](const InputFile& f) { return f.name == file.name; };
  // Erasing before the push also moves a repeated name to the end: a, b, a leaves b, a.
  std::erase_if(files, same);
  files.push_back(std::move(file));
}

}  // namespace

std::vector<InputFile> splitInput(std::span<const uint8_t> data, std::string_view firstName) {
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  std::vector<InputFile> files;
  InputFile current{std::string(firstName), {}};
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(pos, (end == std::string_view::npos ? text.size() : end) - pos);
    std::string_view name = headerName(line);
    if (name.empty()) {
      current.bytes.append(text.substr(pos, next - pos));
    } else {
      addFile(files, std::move(current));
      current = InputFile{std::string(name), {}};
    }
    pos = next;
  }
  // Stored even when empty, so empty input still gives one file.
  addFile(files, std::move(current));
  return files;
}

std::string inputSetting(const std::vector<InputFile>& files, std::string_view name,
                         std::string_view fallback) {
  for (const InputFile& f : files) {
    if (f.name != name) continue;
    std::string_view v = f.bytes;
    v = v.substr(0, v.find_first_of("\r\n"));
    return std::string(v);
  }
  return std::string(fallback);
}

}  // namespace fuzz
