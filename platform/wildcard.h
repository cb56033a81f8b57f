// DOS wildcard matching of file names: "*" and "?" with the DOS meaning of
// the dot ("*.*" matches every name, "*." matches names without extension),
// letters compared without regard to case (ASCII).
#pragma once

#include <string_view>

namespace platform {

bool wildcardMatch(std::string_view mask, std::string_view name);

}  // namespace platform
