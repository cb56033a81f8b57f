// The whole program on a given machine: every part's steps wired into the
// driver as the built program has them, one run on args in the working
// directory, a FatalError answered with its line and status. Defined in
// app/main.cc, the one file that reaches every folder; tests link it as
// fennick_program to run the real program in-process over test file
// systems.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace app {

// Runs the program and answers its exit status.
int runProgram(platform::Platform& machine, std::vector<std::string> args);

// The names of every key of fennick.cfg this program knows, in the order of
// its key table (for the check that the manual names each of them).
std::vector<std::string> configKeyNames(platform::Platform& machine);

}  // namespace app
