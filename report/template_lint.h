// Template lines that look like a directive and are none: a "#" word one or
// two letters off a directive's name, or a section directive with text
// after it ("#AREASIZE " with a trailing blank). The engine still writes
// such a line as a centred text line; the warning tells the sysop why the
// section or the format he meant did not happen.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/log_file.h"

namespace report {

// The names the engine reads as directives, upper case: the format
// directives (a parameter may follow) and the section directives (the
// line is the name alone).
std::span<const std::string_view> formatDirectiveNames();
std::span<const std::string_view> sectionDirectiveNames();

// What is wrong with a template line as written, or none: a line that is a
// directive, a comment, a text line that does not begin with "#", and a
// "#" line whose first word is near no directive's name are all fine.
std::optional<std::string> templateLineWarning(std::string_view line);

// templateLineWarning as one warning on standard error and in the log:
// "<template>, line <n>: <what>". Changes no exit status.
void warnOfTemplateLine(util::LogFile& log, std::string_view templateName, std::size_t lineNumber,
                        std::string_view line);

}  // namespace report
