// Showing text from files safely: UTF-8 checks and escapes for bytes a
// terminal would act on.
//
// Names and messages come from scripts and scenario files and are shown on a
// terminal. A control byte (an escape sequence, a bell, a carriage return),
// a C1 control, a character that reorders or hides what follows it
// (bidirectional embeddings, overrides and isolates, zero-width and direction
// marks, line and paragraph separators, the byte-order mark), or a byte that
// is not part of valid UTF-8 is shown as "\xHH" per byte (two lower-case
// hexadecimal digits), so that what a person reads is what the file holds and
// no file can drive the terminal or reorder what it shows. Line feeds and tabs are
// kept.
#pragma once

#include <streambuf>
#include <string>
#include <string_view>

#include "host/host_api.h"

namespace headless {

// Whether `text` is valid UTF-8 (no overlong forms, no surrogates, nothing
// beyond U+10FFFF).
HOST_API bool IsValidUtf8(std::string_view text);

// `text` with every byte that is not printable escaped as "\xHH".
HOST_API std::string Printable(std::string_view text);

// A stream buffer that passes what is written to it on to `inner`, escaped
// as Printable does. A UTF-8 sequence split between two writes is judged
// whole. Its sync flushes `inner` too and fails when `inner` failed.
class HOST_API PrintableBuf : public std::streambuf {
 public:
  explicit PrintableBuf(std::streambuf* inner);
  ~PrintableBuf() override;
  PrintableBuf(const PrintableBuf&) = delete;
  PrintableBuf& operator=(const PrintableBuf&) = delete;

  // Passes on everything held, an incomplete UTF-8 sequence at the end
  // escaped, and flushes `inner`; false when a write has failed.
  bool Finish();

  // False once a write to `inner` has fallen short.
  bool good() const { return good_; }
  // The system's error number of the first failed write, or 0.
  int error_number() const { return errno_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  // Escapes the bytes held (all of them when `final`) and writes them on.
  bool Drain(bool final);
  void Fail();

  std::streambuf* inner_;
  std::string pending_;  // bytes written and not yet passed on
  std::string escaped_;  // scratch for the escaped text
  bool good_ = true;
  int errno_ = 0;
};

}  // namespace headless
