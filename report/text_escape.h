// Text from tickets and the configuration (code page 866) made safe for the
// place it lands in an HTML page or a JSON document. Control bytes (below
// 0x20, and 0x7F) become "?" in both, so a byte a ticket smuggles in never
// reaches a reader as itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace report {

enum class EscapeKind { kNone, kHtml, kJson };

// HTML: "&", "<", ">", "\"" and "'" become entities, which is safe in
// element text, in a quoted attribute and in SVG text alike. With toUtf8
// the other bytes are converted from code page 866 to UTF-8; without it
// they stay code page 866 bytes.
void appendHtmlEscaped(std::string& out, std::string_view cp866, bool toUtf8);
// The inside of a JSON string: "\"" and "\\" get a backslash, every
// character past ASCII is written as \uXXXX of its code point, so the
// text is plain ASCII whatever charset the document is read in.
void appendJsonEscaped(std::string& out, std::string_view cp866);

// The longest escaped form of one byte: "&quot;" and "\u2593".
inline constexpr std::size_t kMaxEscapedByte = 6;

// A template's macro value escaped for kind (kNone: the value as it is).
// HTML keeps code page 866 (the page declares it); JSON is plain ASCII.
// Besides the above, "@" and "\" become "&#64;" and "&#92;" (HTML) or
// "\u0040" and "\u005c" (JSON), so that no later replacement of the line
// reads a macro name, "@Space" or "\n" in an escaped value.
std::string templateEscaped(EscapeKind kind, std::string_view cp866);

// Where a line of escaped values may be cut at or before limit without
// splitting an entity (HTML) or an escape (JSON): limit itself, or the
// start of the entity or escape that limit would split.
std::size_t escapeSafeCut(EscapeKind kind, std::string_view line, std::size_t limit);

}  // namespace report
