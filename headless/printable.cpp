// Showing text from files safely: the UTF-8 decoder that both the check and
// the escaping use, and the escaping stream buffer.

#include "headless/printable.h"

#include <cerrno>
#include <cstddef>

namespace headless {
namespace {

enum class Seq { Valid, Invalid, Incomplete };

// Judges the UTF-8 sequence that begins at text[i]; on Valid sets *length.
Seq Judge(std::string_view text, std::size_t i, std::size_t* length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    *length = 1;
    return Seq::Valid;
  }
  std::size_t n = 0;
  unsigned char lo = 0x80;  // the range of the second byte
  unsigned char hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) lo = 0x90;  // no overlong forms
    if (b0 == 0xF4) hi = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return Seq::Invalid;
  }
  for (std::size_t k = 1; k < n; ++k) {
    if (i + k >= text.size()) return Seq::Incomplete;
    const unsigned char b = byte(i + k);
    if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return Seq::Invalid;
  }
  *length = n;
  return Seq::Valid;
}

void Escape(unsigned char b, std::string* out) {
  constexpr char kHex[] = "0123456789abcdef";
  out->append("\\x");
  out->push_back(kHex[b >> 4]);
  out->push_back(kHex[b & 0xF]);
}

// True for the valid sequence of n bytes at p that is a C1 control or a
// character that changes the order or the visibility of what follows it:
// the bidirectional embeddings, overrides and isolates (U+202A-U+202E,
// U+2066-U+2069), the zero-width and direction marks (U+200B-U+200F, U+061C),
// the line and paragraph separators (U+2028, U+2029) and the byte-order mark
// (U+FEFF).
bool Hides(const unsigned char* p, std::size_t n) {
  if (n == 2) return (p[0] == 0xC2 && p[1] < 0xA0) || (p[0] == 0xD8 && p[1] == 0x9C);
  if (n != 3) return false;
  if (p[0] == 0xE2 && p[1] == 0x80) {
    return (p[2] >= 0x8B && p[2] <= 0x8F) || (p[2] >= 0xA8 && p[2] <= 0xAE);
  }
  if (p[0] == 0xE2 && p[1] == 0x81) return p[2] >= 0xA6 && p[2] <= 0xA9;
  return p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF;
}

// Escapes text into *out; returns how many bytes it took. When not `final`,
// an incomplete sequence at the end is left for the next call.
std::size_t EscapeInto(std::string_view text, bool final, std::string* out) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    const Seq seq = Judge(text, i, &n);
    if (seq == Seq::Incomplete && !final) break;
    if (seq != Seq::Valid) {
      Escape(b0, out);
      ++i;
      continue;
    }
    const bool control = n == 1 ? (b0 < 0x20 && b0 != '\n' && b0 != '\t') || b0 == 0x7F
                                : Hides(reinterpret_cast<const unsigned char*>(text.data() + i), n);
    if (control) {
      for (std::size_t k = 0; k < n; ++k) Escape(static_cast<unsigned char>(text[i + k]), out);
    } else {
      out->append(text.data() + i, n);
    }
    i += n;
  }
  return i;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 0;
    if (Judge(text, i, &n) != Seq::Valid) return false;
    i += n;
  }
  return true;
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  EscapeInto(text, true, &out);
  return out;
}

PrintableBuf::PrintableBuf(std::streambuf* inner) : inner_(inner) {}

void PrintableBuf::Fail() {
  if (good_) errno_ = errno;
  good_ = false;
}

PrintableBuf::~PrintableBuf() { Drain(true); }

bool PrintableBuf::Drain(bool final) {
  escaped_.clear();
  const std::size_t taken = EscapeInto(pending_, final, &escaped_);
  pending_.erase(0, taken);
  const auto size = static_cast<std::streamsize>(escaped_.size());
  if (size > 0 && good_) {
    errno = 0;
    if (inner_->sputn(escaped_.data(), size) != size) Fail();
  }
  return good_;
}

PrintableBuf::int_type PrintableBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  pending_.push_back(traits_type::to_char_type(c));
  if (pending_.size() >= 4096 && !Drain(false)) return traits_type::eof();
  return c;
}

std::streamsize PrintableBuf::xsputn(const char* s, std::streamsize n) {
  pending_.append(s, static_cast<std::size_t>(n));
  if (pending_.size() >= 4096 && !Drain(false)) return 0;
  return n;
}

bool PrintableBuf::Finish() {
  Drain(true);
  errno = 0;
  if (good_ && inner_->pubsync() != 0) Fail();
  return good_;
}

int PrintableBuf::sync() {
  // A sequence split across a flush is still judged whole when the rest
  // comes; only the destructor passes an incomplete one on, escaped.
  if (!Drain(false)) return -1;
  errno = 0;
  if (good_ && inner_->pubsync() != 0) Fail();
  return good_ ? 0 : -1;
}

}  // namespace headless
