#include "report/text_escape.h"

#include <cstdint>

#include "platform/charset.h"

namespace report {

namespace {

bool isControl(uint8_t b) { return b < 0x20 || b == 0x7F; }

}  // namespace

void appendHtmlEscaped(std::string& out, std::string_view cp866, bool toUtf8) {
  for (char c : cp866) {
    const auto b = static_cast<uint8_t>(c);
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

void appendJsonEscaped(std::string& out, std::string_view cp866) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (char c : cp866) {
    const auto b = static_cast<uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (isControl(b)) {
      out += '?';
    } else if (b < 0x80) {
      out += c;
    } else {
      const char16_t cp = platform::cp866CodePoint(b);
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
    }
  }
}

std::string escapedText(EscapeKind kind, std::string_view cp866) {
  std::string out;
  switch (kind) {
    case EscapeKind::kHtml: appendHtmlEscaped(out, cp866, false); break;
    case EscapeKind::kJson: appendJsonEscaped(out, cp866); break;
    case EscapeKind::kNone: out = cp866; break;
  }
  return out;
}

}  // namespace report
