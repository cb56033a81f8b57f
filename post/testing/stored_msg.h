// A stored *.MSG message decoded from its bytes, and the lines of its body
// (tests only).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace post::testing {

// One stored message as its bytes say, decoded by the stored-message layout.
struct StoredMsg {
  std::string fileName;
  std::string from, to, subject, dateText;
  int destNode = 0, origNode = 0, origNet = 0, destNet = 0, attr = 0;
  std::string body;  // between the header and the final NUL
  bool endsWithNul = false;
};

inline std::string cString(const std::string& bytes, std::size_t at, std::size_t width) {
  std::string field = bytes.substr(at, width);
  return field.substr(0, field.find('\0'));
}

inline int u16(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}

inline StoredMsg decode(const std::string& name, const std::string& bytes) {
  StoredMsg m;
  m.fileName = name;
  if (bytes.size() < 191) return m;
  m.from = cString(bytes, 0, 36);
  m.to = cString(bytes, 36, 36);
  m.subject = cString(bytes, 72, 72);
  m.dateText = cString(bytes, 144, 20);
  m.destNode = u16(bytes, 166);
  m.origNode = u16(bytes, 168);
  m.origNet = u16(bytes, 172);
  m.destNet = u16(bytes, 174);
  m.attr = u16(bytes, 186);
  m.body = bytes.substr(190, bytes.size() - 191);
  m.endsWithNul = bytes.back() == '\0';
  return m;
}

// The body's lines, each without its CR.
inline std::vector<std::string> bodyLines(const std::string& body) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < body.size()) {
    std::size_t cr = body.find('\r', i);
    EXPECT_NE(cr, std::string::npos) << "every body line ends with CR";
    if (cr == std::string::npos) break;
    lines.push_back(body.substr(i, cr - i));
    i = cr + 1;
  }
  return lines;
}

}  // namespace post::testing
