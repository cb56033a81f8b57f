// The program under test for the tests that run it: the path in FENNICK_BIN,
// which ctest sets to the binary of this build (tests only). Without it the
// calling test fails with a message that says so; a fennick found elsewhere
// (on the PATH, in the working directory) is never run in its place.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace platform::testing {

// The binary's path, or "" after a test failure when FENNICK_BIN is unset.
inline std::string builtProgram() {
  const char* bin = std::getenv("FENNICK_BIN");
  if (bin == nullptr || *bin == '\0') {
    ADD_FAILURE() << "FENNICK_BIN is not set: run this test through ctest, or set FENNICK_BIN to the "
                     "fennick binary of the build under test";
    return "";
  }
  return bin;
}

}  // namespace platform::testing
