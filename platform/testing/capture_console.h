// A console that keeps what is written to it (tests only).
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace platform::testing {

class CaptureConsole final : public Console {
 public:
  // Everything written, standard error included, in order (as a cron mail
  // shows it); errors() holds the standard error part alone.
  // As PosixConsole, a line left open on standard output is ended first.
  void write(std::string_view cp866) override {
    if (outputError_ != 0) return;
    out_ += cp866;
    if (!cp866.empty()) lineOpen_ = cp866.back() != '\n';
  }
  void writeError(std::string_view cp866) override {
    if (cp866.empty()) return;
    if (lineOpen_) write("\n");
    out_ += cp866;
    err_ += cp866;
  }
  void setTitle(std::string_view cp1251) override { titles_.emplace_back(cp1251); }
  int outputError() const override { return outputError_; }
  // From now on standard output is lost: writes to it keep nothing, and
  // outputError answers err (0 heals it).
  void failOutput(int err) { outputError_ = err; }
  const std::string& output() const { return out_; }
  const std::string& errors() const { return err_; }
  const std::vector<std::string>& titles() const { return titles_; }
  void clear() {
    out_.clear();
    err_.clear();
    titles_.clear();
  }

 private:
  std::string out_;
  std::string err_;
  bool lineOpen_ = false;
  int outputError_ = 0;
  std::vector<std::string> titles_;
};

}  // namespace platform::testing
