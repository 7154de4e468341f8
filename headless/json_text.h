// The trace's text buffer and the writers of its values, shared by the trace
// writer and the operations that write their lines straight into it.
//
// Private to the host library.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>

#include "headless/call_log.h"
#include "host/host_types.h"

namespace headless {

// The texts of the doubles written last, by their bits: a value
// is converted once and copied while it stays in its entry. The vessels of a
// fleet pass the same values to the same operations, frame after frame and
// vessel after vessel (positions, levels, proportions).
class NumberTexts {
 public:
  // The entry of a value; its text is valid when `bits` is the value's.
  struct Entry {
    char text[32];  // copied whole, a fixed size; the first `size` bytes are the text
    std::uint64_t bits = 0;
    std::uint8_t size = 0;  // 0: empty
  };
  Entry& Of(std::uint64_t bits) {
    return entries_[(bits ^ (bits >> 29) ^ (bits >> 47)) % kEntries];
  }

 private:
  static constexpr std::size_t kEntries = 4096;
  std::array<Entry, kEntries> entries_{};
};

// A growing buffer of text with inline appends: the writer's hot path puts
// single characters and short runs, which std::string appends out of line.
// The text so far runs from the start to `cur_`, the room to `end_`.
class JsonText {
 public:
  // The writer's buffer keeps number texts; other buffers convert each.
  NumberTexts* numbers = nullptr;

  JsonText() = default;
  JsonText(const JsonText&) = delete;
  JsonText& operator=(const JsonText&) = delete;

  void Put(char c) {
    if (cur_ == end_) Grow(1);
    *cur_++ = c;
  }
  [[gnu::always_inline]] void Put(const char* s, std::size_t n) {
    if (static_cast<std::size_t>(end_ - cur_) < n) Grow(n);
    char* d = cur_;
    // A short run (a name, a key, a line's opening) is copied in place by
    // two overlapping copies of fixed size; the library's copy is a call.
    if (n > 64) {
      std::memcpy(d, s, n);
    } else if (n >= 32) {
      Overlapping<32>(d, s, n);
    } else if (n >= 16) {
      Overlapping<16>(d, s, n);
    } else if (n >= 8) {
      Overlapping<8>(d, s, n);
    } else if (n >= 4) {
      Overlapping<4>(d, s, n);
    } else if (n >= 2) {
      Overlapping<2>(d, s, n);
    } else if (n == 1) {
      *d = *s;
    }
    cur_ = d + n;
  }
  void Put(std::string_view s) { Put(s.data(), s.size()); }
  // A literal: its length is known, and so is the copy.
  template <std::size_t N>
  [[gnu::always_inline]] void Lit(const char (&s)[N]) {
    constexpr std::size_t n = N - 1;
    if (static_cast<std::size_t>(end_ - cur_) < n) Grow(n);
    std::memcpy(cur_, s, n);
    cur_ += n;
  }
  // Room for at least n more characters: write them at the pointer returned
  // and hand the end of what was written to Commit.
  char* Reserve(std::size_t n) {
    if (static_cast<std::size_t>(end_ - cur_) < n) Grow(n);
    return cur_;
  }
  void Commit(char* end) { cur_ = end; }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return static_cast<std::size_t>(cur_ - data_.get()); }
  std::string_view view() const { return {data_.get(), size()}; }
  void clear() { cur_ = data_.get(); }

 private:
  // n bytes, K <= n <= 2K, as the first K and the last K.
  template <std::size_t K>
  static void Overlapping(char* d, const char* s, std::size_t n) {
    std::memcpy(d, s, K);
    std::memcpy(d + n - K, s + n - K, K);
  }
  void Grow(std::size_t n);

  std::unique_ptr<char[]> data_;
  char* cur_ = nullptr;
  char* end_ = nullptr;
};

// The room an integer's digits take at most.
inline constexpr std::size_t kIntRoom = 24;

// An integer's digits at p, which has kIntRoom bytes; returns their end.
inline char* IntDigits(char* p, long long v) {
  if (v >= 0 && v < 100) {  // most of a trace's integers: object numbers, ids, counts
    if (v >= 10) *p++ = static_cast<char>('0' + v / 10);
    *p++ = static_cast<char>('0' + v % 10);
    return p;
  }
  const auto [ptr, ec] = std::to_chars(p, p + kIntRoom, v);
  return ec == std::errc() ? ptr : p;
}

// An integer in decimal.
inline void AppendInt(JsonText& out, long long v) {
  out.Commit(IntDigits(out.Reserve(kIntRoom), v));
}

// A string as a JSON string, quotes included.
void AppendJsonString(JsonText& out, std::string_view s);
// A double converted afresh (AppendJsonNumber), its text kept in the
// buffer's number texts when it has them.
void AppendNumberText(JsonText& out, double v);

// A double as a JSON number (null when not finite), in its shortest form
// that reads back as the same double, ".0" kept on integral values. A value
// whose text is kept is copied: a fixed-size copy, in line.
inline void AppendJsonNumber(JsonText& out, double v) {
  if (out.numbers != nullptr) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    const NumberTexts::Entry& e = out.numbers->Of(bits);
    if (e.bits == bits && e.size != 0) {  // only finite values are kept
      char* p = out.Reserve(sizeof e.text);
      std::memcpy(p, e.text, sizeof e.text);
      out.Commit(p + e.size);
      return;
    }
  }
  AppendNumberText(out, v);
}
void AppendJsonNumber(JsonText& out, float v);
// Three doubles as a JSON array.
void AppendVector(JsonText& out, const VECTOR3& v);
// Any value of the call log.
void AppendValue(JsonText& out, const Value& value);

}  // namespace headless
