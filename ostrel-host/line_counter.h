// A stream buffer that passes everything on to another and counts the lines
// that go through it, so that the summary can say how long the trace is
// without reading it back.
#pragma once

#include <cstddef>
#include <cstring>
#include <streambuf>

#include "ostrel-host/host_names.h"

namespace ostrel_host {

class LineCounter : public std::streambuf {
 public:
  explicit LineCounter(std::streambuf* to) : to_(to) {}
  long long Lines() const { return lines_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (traits_type::to_char_type(c) == '\n') ++lines_;
    return to_->sputc(traits_type::to_char_type(c));
  }
  // The trace comes in blocks of many lines, counted by a scan without a
  // branch per byte or per line (CountLineEnds).
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    lines_ += CountLineEnds(s, static_cast<std::size_t>(n));
    return to_->sputn(s, n);
  }
  int sync() override { return to_->pubsync(); }

 private:
  // 16 bytes at a step: each lane of `counts` adds 1 for a line end in its
  // byte, and the lanes are summed before any can pass 255.
  static long long CountLineEnds(const char* s, std::size_t n) {
    using Lanes = signed char __attribute__((vector_size(16)));
    constexpr std::size_t kStep = sizeof(Lanes);
    constexpr std::size_t kSteps = 255;
    const Lanes line_end = Lanes{} + '\n';
    long long lines = 0;
    std::size_t i = 0;
    while (n - i >= kStep) {
      Lanes counts{};
      for (std::size_t k = 0; k < kSteps && n - i >= kStep; ++k, i += kStep) {
        Lanes bytes;
        std::memcpy(&bytes, s + i, kStep);
        counts -= bytes == line_end;  // a lane that matches is -1
      }
      for (std::size_t lane = 0; lane < kStep; ++lane) {
        lines += static_cast<unsigned char>(counts[lane]);
      }
    }
    for (; i < n; ++i) lines += s[i] == '\n' ? 1 : 0;
    return lines;
  }

  std::streambuf* to_;
  long long lines_ = 0;
};

}  // namespace ostrel_host
