/*
 * Fills and reads the private directory of one fuzz input, always through the jailed fs, so that
 * names taken from the input stay below it.
 */
#include "fuzz/sandbox.h"

#include <memory>

namespace fuzz {

// The members build on each other in their declared order: fs needs posixFs and dir, and platform
// needs fs, clock and console.
Sandbox::Sandbox() = default;

void Sandbox::put(const std::vector<InputFile>& files, std::string_view below) {
  for (const InputFile& f : files) {
    if (f.name.starts_with('@')) continue;
    put(std::string(below) + f.name, f.bytes);
  }
}

void Sandbox::put(std::string_view name, std::string_view bytes) {
  std::string inside = fs.jailPath(name);
  // The search starts at 1 to skip the leading "/": "/in/a/b.tic" makes "/in", then "/in/a".
  // Results are ignored, as a directory may exist already.
  for (std::size_t i = inside.find('/', 1); i != std::string::npos; i = inside.find('/', i + 1)) {
    fs.makeDir(inside.substr(0, i));
  }
  std::unique_ptr<platform::File> file;
  if (fs.open(inside, {platform::OpenMode::kCreate, false}, &file) != 0) return;
  std::size_t written = 0;
  file->write(bytes.data(), bytes.size(), &written);
  file->close();
}

std::string Sandbox::read(std::string_view name) {
  std::unique_ptr<platform::File> file;
  std::string out;
  if (fs.open(name, {platform::OpenMode::kRead, false}, &file) != 0) return out;
  char buf[4096];
  std::size_t got = 0;
  while (file->read(buf, sizeof buf, &got) == 0 && got > 0) out.append(buf, got);
  return out;
}

}  // namespace fuzz
