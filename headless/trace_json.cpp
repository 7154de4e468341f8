// The call log as JSON Lines, written by hand.

#include "headless/trace_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <system_error>
#include <type_traits>
#include <variant>
#include <vector>

#include "headless/host.h"

namespace headless {

namespace {

// Turns call-log entries into JSON text in a JsonText buffer, then copies that text to a caller's
// string or writes it to a stream. AppendTraceLine writes the keys for the kind of call and passes
// arguments and results to AppendValue, which picks a writer by the type held. Text and numbers
// end in AppendJsonString and AppendJsonNumber, which keep a line valid JSON for malformed bytes
// and non-finite values. The std::string overloads fill a temporary buffer, while TraceWriter
// keeps one buffer and passes it on once it holds kFlushAt (65536) bytes or on Flush.
constexpr std::size_t kFlushAt = 1 << 16;

}  // namespace

// A growing buffer of text with inline appends: the writer's hot path puts
// single characters and short runs, which std::string appends out of line.
class JsonText {
 public:
  void Put(char c) {
    if (size_ == data_.size()) Grow(1);
    data_[size_++] = c;
  }
  void Put(const char* s, std::size_t n) {
    if (data_.size() - size_ < n) Grow(n);
    std::memcpy(data_.data() + size_, s, n);
    size_ += n;
  }
  void Put(std::string_view s) { Put(s.data(), s.size()); }
  template <std::size_t N>
  void Lit(const char (&s)[N]) {
    Put(s, N - 1);
  }
  // Room for at least n more characters: write them at the pointer returned
  // and hand the end of what was written to Commit.
  char* Reserve(std::size_t n) {
    if (data_.size() - size_ < n) Grow(n);
    return data_.data() + size_;
  }
  // `end` must come from the pointer of the latest Reserve with no other append in between, since
  // a Grow moves the storage. Text written past the old size but never committed is simply
  // overwritten by the next append.
  void Commit(const char* end) { size_ = static_cast<std::size_t>(end - data_.data()); }
  const char* data() const { return data_.data(); }
  std::size_t size() const { return size_; }
  // Keeps the storage, so a writer that empties its buffer again and again does not allocate each
  // time.
  void clear() { size_ = 0; }

 private:
  // Doubling keeps the number of moves low, and the second term guarantees room for n even when
  // doubling is too little: an empty buffer asked for 1 byte gets max(0, 0 + 1 + 256) = 257.
  void Grow(std::size_t n) { data_.resize(std::max(data_.size() * 2, size_ + n + 256)); }

  // The vector's size is the room available, not the length of the text; bytes from size_ on are
  // leftover or zero and must not be read.
  std::vector<char> data_;
  std::size_t size_ = 0;
};

// Declared ahead because the value writers below call them, while they in turn use helpers defined
// further down.
void AppendJsonString(JsonText& out, std::string_view s);
void AppendJsonNumber(JsonText& out, double v);
void AppendJsonNumber(JsonText& out, float v);
void AppendTraceLine(JsonText& out, const CallView& call, std::string_view vessel);

namespace {

// Digits of a shortest form, with ".0" added when the text would read as a
// JSON integer.
template <typename T>
void AppendShortest(JsonText& out, T v) {
  constexpr std::size_t kRoom = 64;
  // The two characters beyond kRoom are for the ".0" added below, which is written without another
  // check for room.
  char* start = out.Reserve(kRoom + 2);
  const auto [ptr, ec] = std::to_chars(start, start + kRoom, v);
  // Nothing has been committed yet, so a failed conversion leaves no partial digits before the
  // null.
  if (ec != std::errc()) {
    out.Lit("null");
    return;
  }
  char* end = ptr;
  bool integral = true;
  for (const char* p = start; p != end; ++p) {
    if (*p == '.' || *p == 'e' || *p == 'E') {
      integral = false;
      break;
    }
  }
  // A float 2 converts to "2" and becomes "2.0"; "1e+20" already reads as a JSON double because of
  // its exponent and stays as it is.
  if (integral) {
    *end++ = '.';
    *end++ = '0';
  }
  out.Commit(end);
}

void AppendInt(JsonText& out, long long v) {
  // The longest long long, the negative minimum, takes 20 characters, so 24 always suffice.
  char* start = out.Reserve(24);
  const auto [ptr, ec] = std::to_chars(start, start + 24, v);
  if (ec == std::errc()) out.Commit(ptr);
}

void AppendVector(JsonText& out, const VECTOR3& v) {
  out.Put('[');
  AppendJsonNumber(out, v.x);
  out.Put(',');
  AppendJsonNumber(out, v.y);
  out.Put(',');
  AppendJsonNumber(out, v.z);
  out.Put(']');
}

void AppendHandle(JsonText& out, const HandleRef& h) {
  // An empty kind marks a reference to nothing and is written as null; otherwise kind and number
  // are joined in one string, so kind "ph" with number 1 gives "ph1". The kind is put in unescaped
  // and must need no escaping.
  if (h.kind.empty()) {
    out.Lit("null");
    return;
  }
  out.Put('"');
  out.Put(h.kind);
  AppendInt(out, h.number);
  out.Put('"');
}

void AppendTransform(JsonText& out, const TransformRef& t) {
  out.Lit("{\"rec\":");
  AppendInt(out, t.rec);
  out.Lit(",\"kind\":");
  AppendInt(out, t.kind);
  out.Lit(",\"mesh\":");
  AppendInt(out, t.mesh);
  out.Lit(",\"groups\":[");
  for (std::size_t i = 0; i < t.groups.size(); ++i) {
    if (i > 0) out.Put(',');
    AppendInt(out, t.groups[i]);
  }
  out.Put(']');
  // Only the fields that the kind uses are written: ref, axis and angle for kind 1, shift for kind
  // 2. A transform of another kind ends after its groups.
  if (t.kind == 1) {
    out.Lit(",\"ref\":");
    AppendVector(out, t.ref);
    out.Lit(",\"axis\":");
    AppendVector(out, t.axis);
    out.Lit(",\"angle\":");
    AppendJsonNumber(out, t.angle);
  } else if (t.kind == 2) {
    out.Lit(",\"shift\":");
    AppendVector(out, t.shift);
  }
  out.Put('}');
}

void AppendValue(JsonText& out, const Value& value) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Null>) {
          out.Lit("null");
        } else if constexpr (std::is_same_v<T, bool>) {
          if (v) {
            out.Lit("true");
          } else {
            out.Lit("false");
          }
        } else if constexpr (std::is_same_v<T, long long>) {
          AppendInt(out, v);
        } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
          AppendJsonNumber(out, v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          AppendJsonString(out, v);
        } else if constexpr (std::is_same_v<T, VECTOR3>) {
          AppendVector(out, v);
        } else if constexpr (std::is_same_v<T, HandleRef>) {
          AppendHandle(out, v);
        } else if constexpr (std::is_same_v<T, std::vector<HandleRef>>) {
          out.Put('[');
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i > 0) out.Put(',');
            AppendHandle(out, v[i]);
          }
          out.Put(']');
        } else if constexpr (std::is_same_v<T, TransformRef>) {
          AppendTransform(out, v);
        } else {
          // The last branch takes the one remaining type. If Value gains an alternative without a
          // branch of its own, this assertion stops the build instead of letting it be written as
          // a list of strings.
          static_assert(std::is_same_v<T, std::vector<std::string>>);
          out.Put('[');
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i > 0) out.Put(',');
            AppendJsonString(out, v[i]);
          }
          out.Put(']');
        }
      },
      value);
}

void AppendArgs(JsonText& out, const Value* args, std::size_t count) {
  out.Lit(",\"args\":[");
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out.Put(',');
    AppendValue(out, args[i]);
  }
  out.Put(']');
}

// Bytes a valid UTF-8 sequence may hold after its lead byte: the range of the
// first continuation byte and the count of continuation bytes (0: the lead
// byte is not valid).
struct Lead {
  unsigned char low;
  unsigned char high;
  int more;
};

// The narrowed ranges after E0 and F0 shut out overlong forms, the one after ED shuts out
// surrogates, and the one after F4 shuts out values above U+10FFFF. Bytes 80 to C1 and F5 to FF
// cannot start a multi-byte sequence and fall through to a count of 0.
Lead LeadOf(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {0x80, 0xBF, 1};
  if (b == 0xE0) return {0xA0, 0xBF, 2};
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {0x80, 0xBF, 2};
  if (b == 0xED) return {0x80, 0x9F, 2};
  if (b == 0xF0) return {0x90, 0xBF, 3};
  if (b >= 0xF1 && b <= 0xF3) return {0x80, 0xBF, 3};
  if (b == 0xF4) return {0x80, 0x8F, 3};
  return {0, 0, 0};
}

// Writes U+FFFD as its three UTF-8 bytes and returns the position after them; the caller must have
// reserved the room.
char* Replacement(char* p) {
  *p++ = '\xEF';
  *p++ = '\xBF';
  *p++ = '\xBD';
  return p;
}

// A byte below 0x80 that JSON needs escaped.
char* EscapeByte(char* p, unsigned char c) {
  *p++ = '\\';
  switch (c) {
    case '\b':
      *p++ = 'b';
      return p;
    case '\t':
      *p++ = 't';
      return p;
    case '\n':
      *p++ = 'n';
      return p;
    case '\f':
      *p++ = 'f';
      return p;
    case '\r':
      *p++ = 'r';
      return p;
    case '"':
      *p++ = '"';
      return p;
    case '\\':
      *p++ = '\\';
      return p;
    default:
      break;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  *p++ = 'u';
  *p++ = '0';
  *p++ = '0';
  *p++ = kHex[c >> 4];
  *p++ = kHex[c & 0xF];
  return p;
}

}  // namespace

void AppendJsonString(JsonText& out, std::string_view s) {
  // At most six characters stand for one byte (\u00XX), and three (U+FFFD)
  // for a byte that is not UTF-8.
  char* p = out.Reserve(s.size() * 6 + 2);
  *p++ = '"';
  const auto* in = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = in[i];
    // Printable ASCII is copied as it stands, and so is 0x7F, which JSON does not require to be
    // escaped.
    if (b >= 0x20 && b < 0x80 && b != '"' && b != '\\') {
      *p++ = static_cast<char>(b);
      ++i;
      continue;
    }
    if (b < 0x80) {
      p = EscapeByte(p, b);
      ++i;
      continue;
    }
    const Lead lead = LeadOf(b);
    if (lead.more == 0) {
      p = Replacement(p);  // a byte that starts no sequence
      ++i;
      continue;
    }
    // The sequence is good up to the first byte that breaks it; a broken
    // sequence is one replacement character, and the byte that broke it is
    // read again as the start of what follows.
    std::size_t j = i + 1;
    bool good = true;
    // E2 82 41 shows a broken sequence: 82 is accepted, 41 is below 80, so j stops there, one
    // U+FFFD is written for E2 82, and the next round reads 41 as "A". Input that ends inside a
    // sequence also gives a single U+FFFD.
    for (int more = lead.more; more > 0; --more, ++j) {
      if (j >= n) {
        good = false;
        break;
      }
      // Only the first continuation byte has a range that depends on the lead byte; later ones may
      // be anything from 80 to BF.
      const unsigned char low = j == i + 1 ? lead.low : 0x80;
      const unsigned char high = j == i + 1 ? lead.high : 0xBF;
      if (in[j] < low || in[j] > high) {
        good = false;
        break;
      }
    }
    if (good) {
      for (std::size_t k = i; k < j; ++k) *p++ = static_cast<char>(in[k]);
    } else {
      p = Replacement(p);
    }
    i = j;
  }
  *p++ = '"';
  out.Commit(p);
}

void AppendJsonNumber(JsonText& out, double v) {
  if (!std::isfinite(v)) {
    out.Lit("null");
    return;
  }
  // Whole numbers of up to 15 digits, most of a trace's numbers, as integer
  // digits with ".0": the same value, without the general conversion.
  if (v >= -1e15 && v <= 1e15 && v == std::trunc(v)) {
    // Negative zero compares equal to zero, and the cast to an integer below would drop its sign.
    if (v == 0 && std::signbit(v)) {
      out.Lit("-0.0");
      return;
    }
    AppendInt(out, static_cast<long long>(v));
    out.Lit(".0");
    return;
  }
  AppendShortest(out, v);
}

// A separate overload, because widening to double first would print the float 0.1 as
// 0.10000000149011612 instead of 0.1.
void AppendJsonNumber(JsonText& out, float v) {
  if (!std::isfinite(v)) {
    out.Lit("null");
    return;
  }
  AppendShortest(out, v);
}

void AppendTraceLine(JsonText& out, const CallView& call, std::string_view vessel) {
  out.Lit("{\"v\":");
  AppendJsonString(out, vessel);
  switch (call.kind) {
    case Call::Kind::Callback:
      out.Lit(",\"cb\":");
      AppendJsonString(out, call.name);
      AppendArgs(out, call.args, call.arg_count);
      break;
    case Call::Kind::CallbackReturn:
      out.Lit(",\"cb\":");
      AppendJsonString(out, call.name);
      out.Lit(",\"ret\":");
      // A callback's return entry keeps its "ret" key even without a value, whereas an operation
      // without a result leaves the key out.
      if (call.ret != nullptr) {
        AppendValue(out, *call.ret);
      } else {
        out.Lit("null");
      }
      break;
    case Call::Kind::Operation:
      out.Lit(",\"op\":");
      AppendJsonString(out, call.name);
      AppendArgs(out, call.args, call.arg_count);
      if (call.ret != nullptr) {
        out.Lit(",\"ret\":");
        AppendValue(out, *call.ret);
      }
      if (call.line != nullptr) {
        out.Lit(",\"line\":");
        AppendJsonString(out, *call.line);
      }
      break;
  }
  out.Lit("}\n");
}

void AppendTraceLine(std::string& out, const Call& call, std::string_view vessel) {
  JsonText text;
  AppendTraceLine(text, CallView::Of(call), vessel);
  out.append(text.data(), text.size());
}

void AppendJsonString(std::string& out, std::string_view s) {
  JsonText text;
  AppendJsonString(text, s);
  out.append(text.data(), text.size());
}

void AppendJsonNumber(std::string& out, double v) {
  JsonText text;
  AppendJsonNumber(text, v);
  out.append(text.data(), text.size());
}

void AppendJsonNumber(std::string& out, float v) {
  JsonText text;
  AppendJsonNumber(text, v);
  out.append(text.data(), text.size());
}

std::string TraceLine(const Call& call) {
  std::string line;
  AppendTraceLine(line, call, Host::instance().VesselName(call.vessel));
  // Drops the "\n" that AppendTraceLine puts at the end of a line.
  line.pop_back();
  return line;
}

// The stream is held by reference and must outlive the writer, whose destructor still writes to
// it.
TraceWriter::TraceWriter(std::ostream& out) : out_(out), buffer_(std::make_unique<JsonText>()) {}

TraceWriter::~TraceWriter() {
  // A stream can be set to throw on failure, and an exception leaving a destructor would end the
  // program. A caller that needs to know whether the last bytes arrived must call Flush and Good
  // before the writer goes.
  try {
    Flush();
  } catch (...) {
  }
}

void TraceWriter::Write(const Call& call) { Write(CallView::Of(call)); }

void TraceWriter::Write(const CallView& call) {
  // The vessel's name is looked up as the entry is written, not when the buffer is handed on, so
  // the line keeps the name the host gave at that moment.
  AppendTraceLine(*buffer_, call, Host::instance().VesselName(call.vessel));
  // Tested after a whole line is in the buffer, so the buffer may pass the limit by part of a
  // line, but a line is not split between two writes.
  if (buffer_->size() >= kFlushAt) {
    out_.write(buffer_->data(), static_cast<std::streamsize>(buffer_->size()));
    buffer_->clear();
  }
}

void TraceWriter::Flush() {
  if (buffer_->size() > 0) {
    out_.write(buffer_->data(), static_cast<std::streamsize>(buffer_->size()));
    buffer_->clear();
  }
  out_.flush();
}

bool TraceWriter::Good() const { return static_cast<bool>(out_); }

// Unlike the numbers of the log, this adds no ".0" and does not turn non-finite values into null:
// 2.0 gives "2" and infinity gives "inf".
std::string ShortestText(double v) {
  char buf[64];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, ptr) : std::string();
}

std::string ShortestText(float v) {
  char buf[64];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, ptr) : std::string();
}

}  // namespace headless
