// The JAM bases of msgbase/testdata, written by other programs, and what
// they hold (tests only).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/testing/temp_dir.h"

namespace msgbase::testing {

struct JamSample {
  const char* dir;
  const char* base;         // file names are base + "." + extension
  const char* storedIndex;  // the index file's name as found
  std::vector<std::string> froms, subjects;
};

inline const std::vector<JamSample>& jamSamples() {
  static const std::vector<JamSample> kSamples = {
      {"jam-elebbs",
       "elebbs",
       "elebbs.jdx",
       {"MIKE KRUEGER", "MIKE KRUEGER", "MIKE KRUEGER", "MIKE KRUEGER"},
       {"Test", "Test", "Test", "Test"}},
      {"jam-mystic",
       "general",
       "general.jdx",
       {"omnibrain", "omnibrain", "omnibrain", "omnibrain"},
       {"Test", "Hello All", "Re: Hello All", "test"}},
      {"jam-ra",
       "ra",
       "ra..jdx",
       {"Mike Krueger", "Mike Krueger", "Mike Krueger"},
       {"TEST", "tEST2", "Private"}},
  };
  return kSamples;
}

inline std::string readWholeFile(const std::string& p) {
  std::string out;
  if (FILE* f = std::fopen(p.c_str(), "rb")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

// Copies a sample's files into dir under their own names, the index under
// indexName.
inline void copyJamSample(const platform::testing::TempDir& dir, const JamSample& s,
                          const std::string& indexName) {
  const char* source = std::getenv("FENNICK_SOURCE_DIR");
  const std::string here = __FILE__;  // msgbase/testing/jam_samples.h
  std::string from =
      (source != nullptr ? std::string(source) + "/msgbase/" : here.substr(0, here.rfind("/testing/") + 1)) +
      "testdata/" + s.dir + "/";
  for (const char* ext : {"jhr", "jdt", "jlr"}) {
    std::string name = std::string(s.base) + "." + ext;
    dir.write(name, readWholeFile(from + name));
  }
  dir.write(indexName, readWholeFile(from + s.storedIndex));
}

}  // namespace msgbase::testing
