// A stream buffer that passes everything on to another and counts the lines
// that go through it, so that the summary can say how long the trace is
// without reading it back.
#pragma once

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
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) lines_ += s[i] == '\n' ? 1 : 0;
    return to_->sputn(s, n);
  }
  int sync() override { return to_->pubsync(); }

 private:
  std::streambuf* to_;
  long long lines_ = 0;
};

}  // namespace ostrel_host
