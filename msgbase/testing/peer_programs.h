// Finding the real FidoNet programs that the interoperability tests run as
// peers (tests only).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace msgbase::testing {

// The path of an executable program of that name on PATH (with /usr/sbin
// and /sbin, where servers live), or empty when there is none.
inline std::string findProgram(const std::string& name) {
  const char* pathVar = std::getenv("PATH");
  std::string dirs = std::string(pathVar != nullptr ? pathVar : "/usr/bin:/bin") + ":/usr/sbin:/sbin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// Whether a missing peer is a failure rather than a reason to skip: CI
// (.ci/run) sets FENNICK_REQUIRE_PEERS, so that its peer tests run.
inline bool peersRequired() {
  const char* v = std::getenv("FENNICK_REQUIRE_PEERS");
  return v != nullptr && *v != '\0' && std::string(v) != "0";
}

// The Debian amd64 build of jamnntpd steps through the index in 16-byte
// records, a 64-bit fault of its JAM code: the form it reads is each 8-byte
// record followed by 8 zero bytes; the record of a deleted message (all
// 0xFF) is followed by 8 bytes of 0xFF, the -1 it looks for there.
inline std::string padJamIndex(const std::string& index) {
  const std::string deleted(8, '\xFF');
  std::string padded;
  for (std::size_t i = 0; i + 8 <= index.size(); i += 8) {
    const std::string record = index.substr(i, 8);
    padded += record + std::string(8, record == deleted ? '\xFF' : '\0');
  }
  return padded;
}

}  // namespace msgbase::testing
