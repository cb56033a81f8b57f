/*
 * Walks code page 866 text byte by byte and appends its HTML or JSON form to the caller's string.
 * Two internal loops do the escaping, and the exported functions choose the loop and whether
 * template marks are hidden as well. escapeSafeCut works on the finished text, finding the last
 * escape begun before the cut from its lead character and the kMaxEscapedByte bound.
 */
#include "report/text_escape.h"

#include <cstdint>

#include "platform/charset.h"

namespace report {

namespace {

bool isControl(uint8_t b) { return b < 0x20 || b == 0x7F; }

// The HTML and JSON escapes; inTemplate adds those of "@" and "\\".
void appendHtml(std::string& out, std::string_view cp866, bool toUtf8, bool inTemplate) {
  for (char c : cp866) {
    // Where char is signed, a byte such as 0x94 would be negative and pass for a control byte; the
    // cast keeps it at 0x94.
    const auto b = static_cast<uint8_t>(c);
    if (inTemplate && (c == '@' || c == '\\')) {
      out += c == '@' ? "&#64;" : "&#92;";
      continue;
    }
    // Each continue here goes on with the for loop, so a byte written as an entity skips the steps
    // below.
    switch (c) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&quot;"; continue;
      case '\'': out += "&#39;"; continue;
      default: break;
    }
    if (isControl(b)) {
      out += '?';
    } else if (b < 0x80 || !toUtf8) {
      out += c;
    } else {
      platform::appendUtf8(&out, platform::cp866CodePoint(b));
    }
  }
}

void appendUnicodeEscape(std::string& out, char16_t cp) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  // Writes four digits, highest first: 0x0424 gives 0, 4, 2, 4.
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
}

void appendJson(std::string& out, std::string_view cp866, bool inTemplate) {
  for (char c : cp866) {
    const auto b = static_cast<uint8_t>(c);
    // Comes before the next branch, which would double the backslash and leave it readable to a
    // later replacement.
    if (inTemplate && (c == '@' || c == '\\')) {
      appendUnicodeEscape(out, static_cast<char16_t>(b));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (isControl(b)) {
      out += '?';
    } else if (b < 0x80) {
      out += c;
    } else {
      appendUnicodeEscape(out, platform::cp866CodePoint(b));
    }
  }
}

}  // namespace

void appendHtmlEscaped(std::string& out, std::string_view cp866, bool toUtf8) {
  appendHtml(out, cp866, toUtf8, false);
}

void appendJsonEscaped(std::string& out, std::string_view cp866) { appendJson(out, cp866, false); }

std::string templateEscaped(EscapeKind kind, std::string_view cp866) {
  std::string out;
  switch (kind) {
    case EscapeKind::kHtml: appendHtml(out, cp866, false, true); break;
    case EscapeKind::kJson: appendJson(out, cp866, true); break;
    case EscapeKind::kNone: out = cp866; break;
  }
  return out;
}

std::size_t escapeSafeCut(EscapeKind kind, std::string_view line, std::size_t limit) {
  if (limit >= line.size() || kind == EscapeKind::kNone) return limit;
  // Every escape is shorter than kMaxEscapedByte + 1: only its start can
  // stand that close before the cut.
  const std::size_t from = limit > kMaxEscapedByte ? limit - kMaxEscapedByte : 0;
  const char lead = kind == EscapeKind::kHtml ? '&' : '\\';
  // templateEscaped never writes two backslashes in a row, so in its JSON the last one found
  // begins an escape.
  const std::size_t at = line.substr(0, limit).rfind(lead);
  if (at == std::string_view::npos || at < from) return limit;
  std::size_t end;  // one past the escape that begins at at
  if (kind == EscapeKind::kHtml) {
    const std::size_t semi = line.find(';', at);
    end = semi == std::string_view::npos ? line.size() : semi + 1;
  } else {
    end = at + (at + 1 < line.size() && line[at + 1] == 'u' ? 6 : 2);
  }
  return end > limit ? at : limit;
}

}  // namespace report
