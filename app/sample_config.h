// The commented sample fennick.cfg of the package (packaging/fennick.cfg,
// built into the program), which --init writes.
#pragma once

#include <string_view>

namespace app {

std::string_view sampleConfig();

}  // namespace app
