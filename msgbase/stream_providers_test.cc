/*
 * Checks that stream providers used while none are installed end in a FatalError with code 217,
 * calling each listed one in turn.
 */
#include "msgbase/stream_providers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fatal_error.h"

namespace msgbase {
namespace {

// --- Providers -----------------------------------------------------------------

TEST(StreamProviders, EveryProviderIsFatal217BeforeInstallation) {
  resetStreamProviders();
  const std::vector<std::pair<const char*, void (*)()>> uses = {
      {"openFileStream", [] { openFileStream("x", kModeRead); }},
      {"newTextBuffer", [] { newTextBuffer(); }},
      {"newDirSearch", [] { newDirSearch(); }},
      {"clock", [] { libraryClock(); }},
  };
  for (const auto& [name, use] : uses) {
    SCOPED_TRACE(name);
    try {
      use();
      // Reached only when the provider returned normally; the failure is non-fatal, so the
      // remaining providers are still tried.
      ADD_FAILURE() << "no fatal error";
    } catch (const platform::FatalError& e) {
      EXPECT_EQ(217, e.code);
    }
  }
}

}  // namespace
}  // namespace msgbase
