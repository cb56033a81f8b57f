// StrN: a byte string of at most N characters, the text type of the whole
// program. Text is code page 866 bytes. Every way in goes through assign(),
// the one place that cuts: longer input is cut to N without notice.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

template <std::size_t N>
class StrN {
 public:
  static constexpr std::size_t kMaxLen = N;

  StrN() = default;
  StrN(std::string_view s) { assign(s); }                      // NOLINT: implicit by design
  StrN(const char* s) { assign(std::string_view(s)); }         // NOLINT
  StrN(const std::string& s) { assign(std::string_view(s)); }  // NOLINT
  template <std::size_t M>
  StrN(const StrN<M>& o) {
    assign(o.view());
  }  // NOLINT

  void assign(std::string_view s) { s_.assign(s.substr(0, std::min(s.size(), N))); }
  // Appends as much of s as still fits.
  StrN& operator+=(std::string_view s) {
    s_.append(s.substr(0, std::min(s.size(), N - s_.size())));
    return *this;
  }
  StrN& operator+=(char c) {
    if (s_.size() < N) s_.push_back(c);
    return *this;
  }
  void clear() { s_.clear(); }
  void resize(std::size_t n, char fill = ' ') { s_.resize(std::min(n, N), fill); }

  std::size_t size() const { return s_.size(); }
  bool empty() const { return s_.empty(); }
  char operator[](std::size_t i) const { return s_[i]; }
  const std::string& str() const { return s_; }
  std::string_view view() const { return s_; }
  operator std::string_view() const { return s_; }  // NOLINT
  const char* c_str() const { return s_.c_str(); }

  friend bool operator==(const StrN& a, const StrN& b) { return a.s_ == b.s_; }
  friend bool operator==(const StrN& a, std::string_view b) { return a.s_ == b; }

 private:
  std::string s_;
};

template <std::size_t N>
StrN<N> operator+(const StrN<N>& a, std::string_view b) {
  StrN<N> r = a;
  r += b;
  return r;
}

using Str255 = StrN<255>;
using Str40 = StrN<40>;
using Str12 = StrN<12>;

}  // namespace platform
