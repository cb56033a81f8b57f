// A console that keeps what is written to it (tests only).
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace platform::testing {

class CaptureConsole final : public Console {
 public:
  void write(std::string_view cp866) override { out_ += cp866; }
  void setTitle(std::string_view cp1251) override { titles_.emplace_back(cp1251); }
  const std::string& output() const { return out_; }
  const std::vector<std::string>& titles() const { return titles_; }
  void clear() { out_.clear(); titles_.clear(); }

 private:
  std::string out_;
  std::vector<std::string> titles_;
};

}  // namespace platform::testing
