// The driver's settings of one run: the keys of fennick.cfg and the fields
// the command line sets.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/fido_addr.h"
#include "platform/str_n.h"

namespace util {

using platform::Str255;

// One TPLFILENAME line: template, result file and the optional post target.
struct TemplateJob {
  Str255 templateFile;
  Str255 outputFile;
  Str255 postTarget;
};

inline constexpr std::size_t kMaxOwnAddresses = 100;
inline constexpr std::size_t kMaxTemplateJobs = 1024;

struct MainConfig {
  std::vector<platform::FidoAddr> ownAddresses;  // first one: the main address
  int32_t screenLength = 79;
  bool dupeCheck = true;
  Str255 ticMask = "*.tic";
  bool killTic = false;
  bool makeAnnounce = false;
  std::vector<TemplateJob> templateJobs;
  // Bar characters: full, empty, the two double-bar marks and the merged mark.
  std::array<char, 5> useChars = {'\xFE', '\xF9', '\x2A', '\xFA', '\xDB'};
  Str255 configFileName = "fennick.cfg";
  Str255 logFile;  // the log named by the last LOGFILE line; empty: none
  // HTMLFILE: the web page of the period's figures that a run building
  // reports writes; empty: none.
  Str255 htmlFile;
  int16_t startDaysBack = 31;
  int16_t endDaysBack = 0;
  bool skipScan = false;
  bool showResult = false;
  bool commandLineRead = false;
};

}  // namespace util
