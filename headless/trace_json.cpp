// The call log as JSON Lines, written by hand.

#include "headless/trace_json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <system_error>
#include <type_traits>
#include <variant>

namespace headless {

namespace {

constexpr std::size_t kFlushAt = 1 << 16;

// Digits of a shortest form, with ".0" added when the text would read as a
// JSON integer.
template <typename T>
void AppendShortest(std::string& out, T v) {
  char buf[64];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) {
    out += "null";
    return;
  }
  out.append(buf, ptr);
  for (const char* p = buf; p != ptr; ++p) {
    if (*p == '.' || *p == 'e' || *p == 'E') return;
  }
  out += ".0";
}

void AppendInt(std::string& out, long long v) {
  char buf[24];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, ec == std::errc() ? ptr : buf);
}

void AppendVector(std::string& out, const VECTOR3& v) {
  out += '[';
  AppendJsonNumber(out, v.x);
  out += ',';
  AppendJsonNumber(out, v.y);
  out += ',';
  AppendJsonNumber(out, v.z);
  out += ']';
}

void AppendHandle(std::string& out, const HandleRef& h) {
  if (h.kind.empty()) {
    out += "null";
    return;
  }
  out += '"';
  out += h.kind;
  AppendInt(out, h.number);
  out += '"';
}

void AppendTransform(std::string& out, const TransformRef& t) {
  out += "{\"rec\":";
  AppendInt(out, t.rec);
  out += ",\"kind\":";
  AppendInt(out, t.kind);
  out += ",\"mesh\":";
  AppendInt(out, t.mesh);
  out += ",\"groups\":[";
  for (std::size_t i = 0; i < t.groups.size(); ++i) {
    if (i > 0) out += ',';
    AppendInt(out, t.groups[i]);
  }
  out += ']';
  if (t.kind == 1) {
    out += ",\"ref\":";
    AppendVector(out, t.ref);
    out += ",\"axis\":";
    AppendVector(out, t.axis);
    out += ",\"angle\":";
    AppendJsonNumber(out, t.angle);
  } else if (t.kind == 2) {
    out += ",\"shift\":";
    AppendVector(out, t.shift);
  }
  out += '}';
}

void AppendValue(std::string& out, const Value& value) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Null>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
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
          out += '[';
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i > 0) out += ',';
            AppendHandle(out, v[i]);
          }
          out += ']';
        } else if constexpr (std::is_same_v<T, TransformRef>) {
          AppendTransform(out, v);
        } else {
          static_assert(std::is_same_v<T, std::vector<std::string>>);
          out += '[';
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i > 0) out += ',';
            AppendJsonString(out, v[i]);
          }
          out += ']';
        }
      },
      value);
}

void AppendArgs(std::string& out, const std::vector<Value>& args) {
  out += ",\"args\":[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ',';
    AppendValue(out, args[i]);
  }
  out += ']';
}

// Bytes a valid UTF-8 sequence may hold after its lead byte: the range of the
// first continuation byte and the count of continuation bytes (0: the lead
// byte is not valid).
struct Lead {
  unsigned char low;
  unsigned char high;
  int more;
};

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

constexpr const char* kReplacement = "\xEF\xBF\xBD";

void AppendEscapedByte(std::string& out, unsigned char c) {
  switch (c) {
    case '\b':
      out += "\\b";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\r':
      out += "\\r";
      return;
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    default:
      break;
  }
  if (c <= 0x1F) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
    return;
  }
  out += static_cast<char>(c);
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view s) {
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      AppendEscapedByte(out, b);
      ++i;
      continue;
    }
    const Lead lead = LeadOf(b);
    if (lead.more == 0) {
      out += kReplacement;  // a byte that starts no sequence
      ++i;
      continue;
    }
    // The sequence is good up to the first byte that breaks it; a broken
    // sequence is one replacement character, and the byte that broke it is
    // read again as the start of what follows.
    std::size_t j = i + 1;
    int more = lead.more;
    bool good = true;
    for (; more > 0; --more, ++j) {
      if (j >= s.size()) {
        good = false;
        break;
      }
      const auto c = static_cast<unsigned char>(s[j]);
      const unsigned char low = j == i + 1 ? lead.low : 0x80;
      const unsigned char high = j == i + 1 ? lead.high : 0xBF;
      if (c < low || c > high) {
        good = false;
        break;
      }
    }
    if (good) {
      out.append(s.data() + i, j - i);
    } else {
      out += kReplacement;
    }
    i = j;
  }
  out += '"';
}

void AppendJsonNumber(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  AppendShortest(out, v);
}

void AppendJsonNumber(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  AppendShortest(out, v);
}

void AppendTraceLine(std::string& out, const Call& call, std::string_view vessel) {
  out += "{\"v\":";
  AppendJsonString(out, vessel);
  switch (call.kind) {
    case Call::Kind::Callback:
      out += ",\"cb\":";
      AppendJsonString(out, call.name);
      AppendArgs(out, call.args);
      break;
    case Call::Kind::CallbackReturn:
      out += ",\"cb\":";
      AppendJsonString(out, call.name);
      out += ",\"ret\":";
      if (call.ret) {
        AppendValue(out, *call.ret);
      } else {
        out += "null";
      }
      break;
    case Call::Kind::Operation:
      out += ",\"op\":";
      AppendJsonString(out, call.name);
      AppendArgs(out, call.args);
      if (call.ret) {
        out += ",\"ret\":";
        AppendValue(out, *call.ret);
      }
      if (call.line) {
        out += ",\"line\":";
        AppendJsonString(out, *call.line);
      }
      break;
  }
  out += "}\n";
}

std::string TraceLine(const Call& call) {
  std::string line;
  AppendTraceLine(line, call, Host::instance().VesselName(call.vessel));
  line.pop_back();
  return line;
}

TraceWriter::TraceWriter(std::ostream& out) : out_(out) { buffer_.reserve(kFlushAt + 4096); }

TraceWriter::~TraceWriter() {
  try {
    Flush();
  } catch (...) {
  }
}

void TraceWriter::Write(const Call& call) {
  AppendTraceLine(buffer_, call, Host::instance().VesselName(call.vessel));
  if (buffer_.size() >= kFlushAt) {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }
}

void TraceWriter::Flush() {
  if (!buffer_.empty()) {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }
  out_.flush();
}

bool TraceWriter::Good() const { return static_cast<bool>(out_); }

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
