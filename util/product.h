// The program's name with its build tag: the log's start line, --version
// and the reports' @ID all show this one text. Its version is the project's
// (CMakeLists.txt), major and minor, which the build gives as FENNICK_VERSION.
#pragma once

#include <string_view>

#ifndef FENNICK_VERSION
#error "FENNICK_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace util {

inline constexpr std::string_view kProductName = "Fennick {v" FENNICK_VERSION ".Lnx.rc}";

// The second line of --version: "fennick <package version> (commit <id>)",
// the Debian package's version and the commit of the sources it was built
// from (generated at build time).
std::string_view buildLine();

}  // namespace util
