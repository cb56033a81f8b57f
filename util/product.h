// The program's name with its build tag: the log's start line, --version
// and the reports' @ID all show this one text.
#pragma once

#include <string_view>

namespace util {

inline constexpr std::string_view kProductName = "Fennick {v4.5.Lnx.rc}";

// The second line of --version: "fennick <package version> (commit <id>)",
// the Debian package's version and the commit of the sources it was built
// from (generated at build time).
std::string_view buildLine();

}  // namespace util
