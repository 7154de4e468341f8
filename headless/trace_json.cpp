// The call log as JSON Lines, written by hand.

#include "headless/trace_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <system_error>
#include <type_traits>
#include <variant>
#include <vector>

#include "headless/handle_layout.h"
#include "headless/json_text.h"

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

void JsonText::Grow(std::size_t n) {
  const std::size_t used = size();
  const std::size_t room =
      std::max(static_cast<std::size_t>(end_ - data_.get()) * 2, used + n + 256);
  auto bigger = std::make_unique<char[]>(room);
  if (used > 0) std::memcpy(bigger.get(), data_.get(), used);
  data_ = std::move(bigger);
  cur_ = data_.get() + used;
  end_ = data_.get() + room;
}

void AppendTraceLine(JsonText& out, const CallView& call, std::string_view vessel);

namespace {

// Digits of a shortest form, with ".0" added when the text would read as a
// JSON integer. A value known to have a fraction (`fraction`) always shows a
// point or an exponent.
template <typename T>
void AppendShortest(JsonText& out, T v, bool fraction = false) {
  constexpr std::size_t kRoom = 64;
  char* start = out.Reserve(kRoom + 2);
  const auto [ptr, ec] = std::to_chars(start, start + kRoom, v);
  if (ec != std::errc()) {
    out.Lit("null");
    return;
  }
  char* end = ptr;
  bool integral = !fraction;
  for (const char* p = start; integral && p != end; ++p) {
    if (*p == '.' || *p == 'e' || *p == 'E') {
      integral = false;
      break;
    }
  }
  if (integral) {
    *end++ = '.';
    *end++ = '0';
  }
  out.Commit(end);
}

}  // namespace

void AppendVector(JsonText& out, const VECTOR3& v) {
  out.Put('[');
  AppendJsonNumber(out, v.x);
  out.Put(',');
  AppendJsonNumber(out, v.y);
  out.Put(',');
  AppendJsonNumber(out, v.z);
  out.Put(']');
}

namespace {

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

}  // namespace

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

namespace {

// The values of the arguments, between commas; the brackets are the line's.
void AppendArgValues(JsonText& out, const Value* args, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out.Put(',');
    AppendValue(out, args[i]);
  }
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

namespace {

// A finite double as JSON, converted afresh.
void AppendFinite(JsonText& out, double v) {
  // Whole numbers of up to 15 digits, most of a trace's numbers, as integer
  // digits with ".0": the same value, without the general conversion.
  if (v >= -1e15 && v <= 1e15) {
    const auto whole = static_cast<long long>(v);
    if (static_cast<double>(whole) != v) {
      AppendShortest(out, v, true);
      return;
    }
    if (whole == 0 && std::signbit(v)) {
      out.Lit("-0.0");
      return;
    }
    AppendInt(out, whole);
    out.Lit(".0");
    return;
  }
  AppendShortest(out, v);
}

}  // namespace

void AppendNumberText(JsonText& out, double v) {
  if (!std::isfinite(v)) {
    out.Lit("null");
    return;
  }
  const std::size_t from = out.size();
  AppendFinite(out, v);
  if (out.numbers == nullptr) return;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  NumberTexts::Entry& e = out.numbers->Of(bits);
  const std::size_t n = out.size() - from;
  if (n <= sizeof e.text) {
    e.bits = bits;
    e.size = static_cast<std::uint8_t>(n);
    std::memcpy(e.text, out.data() + from, n);
  }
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

namespace {

// A line is its opening, which repeats from line to line, and the rest. The
// opening is the vessel part, `{"v":VESSEL`, and the name part, up to the
// first value: `,"op":NAME,"args":[` for an operation, `,"cb":NAME,"args":[`
// before a callback, `,"cb":NAME,"ret":` after one.
void AppendVesselPart(JsonText& out, std::uint64_t /*vessel*/, std::string_view name) {
  out.Lit("{\"v\":");
  AppendJsonString(out, name);
}

void AppendNamePart(JsonText& out, std::uint64_t kind, std::string_view name) {
  switch (static_cast<Call::Kind>(kind)) {
    case Call::Kind::Callback:
      out.Lit(",\"cb\":");
      AppendJsonString(out, name);
      out.Lit(",\"args\":[");
      break;
    case Call::Kind::CallbackReturn:
      out.Lit(",\"cb\":");
      AppendJsonString(out, name);
      out.Lit(",\"ret\":");
      break;
    case Call::Kind::Operation:
      out.Lit(",\"op\":");
      AppendJsonString(out, name);
      out.Lit(",\"args\":[");
      break;
  }
}

void AppendLineRest(JsonText& out, const CallView& call) {
  switch (call.kind) {
    case Call::Kind::Callback:
      AppendArgValues(out, call.args, call.arg_count);
      out.Put(']');
      break;
    case Call::Kind::CallbackReturn:
      if (call.ret != nullptr) {
        AppendValue(out, *call.ret);
      } else {
        out.Lit("null");
      }
      break;
    case Call::Kind::Operation:
      AppendArgValues(out, call.args, call.arg_count);
      out.Put(']');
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

}  // namespace

void AppendTraceLine(JsonText& out, const CallView& call, std::string_view vessel) {
  AppendVesselPart(out, call.vessel, vessel);
  AppendNamePart(out, static_cast<std::uint64_t>(call.kind), call.name);
  AppendLineRest(out, call);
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

std::string TraceLine(const Call& call, std::string_view vessel) {
  std::string line;
  AppendTraceLine(line, call, vessel);
  line.pop_back();
  return line;
}

// One part of a line's opening as last written, and what tells that a name
// given now makes the same part: the key it was made for (a vessel's handle,
// a call's kind), and where the name's text lies and how long it is. The
// names the writer is given keep their text where it lies while they are in
// use: operation and callback names are of static storage, and the host
// names a vessel by its record's name, which does not change while the vessel
// lives (an exited vessel by another text).
struct OpeningPart {
  static constexpr std::size_t kInline = 64;
  std::uint64_t key = 0;
  const char* at = nullptr;
  std::size_t size = 0;
  std::size_t length = 0;  // of the text; 0 until written
  char text[kInline]{};    // the text, when it fits: copied whole, a fixed size
  std::string longer;      // else

  bool Holds(std::uint64_t for_key, std::string_view name) const {
    return length != 0 && at == name.data() && size == name.size() && key == for_key;
  }
  void Make(std::uint64_t for_key, std::string_view name,
            void (*make)(JsonText&, std::uint64_t, std::string_view)) {
    key = for_key;
    at = name.data();
    size = name.size();
    JsonText made;
    make(made, for_key, name);
    length = made.size();
    if (length <= kInline) {
      std::memcpy(text, made.data(), length);
      longer.clear();
    } else {
      longer.assign(made.data(), made.size());
    }
  }
  void PutInto(JsonText& out) const {
    if (length <= kInline) {
      char* p = out.Reserve(kInline);
      std::memcpy(p, text, kInline);
      out.Commit(p + length);
    } else {
      out.Put(longer);
    }
  }
  void Put(JsonText& out, std::uint64_t for_key, std::string_view name,
           void (*make)(JsonText&, std::uint64_t, std::string_view)) {
    if (!Holds(for_key, name)) Make(for_key, name, make);
    PutInto(out);
  }
};

struct TraceWriter::Texts {
  Texts() { buffer.numbers = &numbers; }
  JsonText buffer;
  NumberTexts numbers;
  long long lines = 0;
  // Vessel parts by the slot of their vessel handle (a slot holds one vessel
  // at a time), and that of a call of no vessel's.
  std::vector<OpeningPart> vessels;
  OpeningPart no_vessel;
  // Name parts by where the name's text lies and the call's kind: names
  // given with their length, and names given as NUL-terminated texts, whose
  // length is taken only when their part is made.
  static constexpr std::size_t kNames = 128;
  std::array<OpeningPart, kNames> names;
  std::array<OpeningPart, kNames> terminated;

  static std::size_t NameSlot(const char* name, Call::Kind kind) {
    const auto at = reinterpret_cast<std::uintptr_t>(name);
    return ((at >> 3) ^ (at >> 9) ^ static_cast<std::uint64_t>(kind)) % kNames;
  }
  void PutVesselPart(std::uint64_t vessel, std::string_view name) {
    if (handles::TagOf(vessel) != handles::kOwnedTag) {
      no_vessel.Put(buffer, vessel, name, AppendVesselPart);
      return;
    }
    const std::size_t slot = handles::SlotOf(vessel);
    if (slot >= vessels.size()) vessels.resize(slot + 1);
    vessels[slot].Put(buffer, vessel, name, AppendVesselPart);
  }
  void PutNamePart(Call::Kind kind, std::string_view name) {
    names[NameSlot(name.data(), kind)].Put(buffer, static_cast<std::uint64_t>(kind), name,
                                           AppendNamePart);
  }
  void PutNamePart(Call::Kind kind, const char* name) {
    OpeningPart& part = terminated[NameSlot(name, kind)];
    const auto k = static_cast<std::uint64_t>(kind);
    if (part.length == 0 || part.at != name || part.key != k) part.Make(k, name, AppendNamePart);
    part.PutInto(buffer);
  }
  void EndLine(std::ostream& out) {
    ++lines;
    if (buffer.size() >= kFlushAt) {
      out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      buffer.clear();
    }
  }
};

TraceWriter::TraceWriter(std::ostream& out) : out_(out), texts_(std::make_unique<Texts>()) {}

TraceWriter::~TraceWriter() {
  // A stream can be set to throw on failure, and an exception leaving a destructor would end the
  // program. A caller that needs to know whether the last bytes arrived must call Flush and Good
  // before the writer goes.
  try {
    Flush();
  } catch (...) {
  }
}

void TraceWriter::Write(const Call& call, std::string_view vessel) {
  Write(CallView::Of(call), vessel);
}

void TraceWriter::Write(const CallView& call, std::string_view vessel) {
  texts_->PutVesselPart(call.vessel, vessel);
  texts_->PutNamePart(call.kind, call.name);
  AppendLineRest(texts_->buffer, call);
  texts_->EndLine(out_);
}

JsonText& TraceWriter::Open(Call::Kind kind, std::uint64_t vessel, std::string_view vessel_name,
                            const char* name) {
  texts_->PutVesselPart(vessel, vessel_name);
  texts_->PutNamePart(kind, name);
  return texts_->buffer;
}

void TraceWriter::Close() {
  texts_->buffer.Lit("}\n");
  texts_->EndLine(out_);
}

long long TraceWriter::Lines() const { return texts_->lines; }

void TraceWriter::Flush() {
  JsonText& buffer = texts_->buffer;
  if (buffer.size() > 0) {
    out_.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    buffer.clear();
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
