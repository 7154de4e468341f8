// The call log as JSON Lines.

#include "headless/trace_json.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <system_error>
#include <type_traits>

namespace headless {

namespace {

using Json = nlohmann::ordered_json;

Json Vector(const VECTOR3& v) { return Json::array({v.x, v.y, v.z}); }

Json Handle(const HandleRef& h) {
  if (h.kind.empty()) return nullptr;
  return h.kind + std::to_string(h.number);
}

// A float as the double that its shortest decimal text names, so that the
// number prints as the float does (6.2831855, not 6.283185482025146).
Json FloatNumber(float f) {
  const std::string text = ShortestText(f);
  double d = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (ec != std::errc() || ptr != text.data() + text.size()) return static_cast<double>(f);
  return d;
}

Json Transform(const TransformRef& t) {
  Json j;
  j["rec"] = t.rec;
  j["kind"] = t.kind;
  j["mesh"] = t.mesh;
  j["groups"] = t.groups;
  if (t.kind == 1) {
    j["ref"] = Vector(t.ref);
    j["axis"] = Vector(t.axis);
    j["angle"] = FloatNumber(t.angle);
  } else if (t.kind == 2) {
    j["shift"] = Vector(t.shift);
  }
  return j;
}

Json ToJson(const Value& value) {
  return std::visit(
      [](const auto& v) -> Json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Null>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, long long> ||
                             std::is_same_v<T, double> || std::is_same_v<T, std::string>) {
          return v;
        } else if constexpr (std::is_same_v<T, float>) {
          return FloatNumber(v);
        } else if constexpr (std::is_same_v<T, VECTOR3>) {
          return Vector(v);
        } else if constexpr (std::is_same_v<T, HandleRef>) {
          return Handle(v);
        } else if constexpr (std::is_same_v<T, std::vector<HandleRef>>) {
          Json a = Json::array();
          for (const HandleRef& h : v) a.push_back(Handle(h));
          return a;
        } else if constexpr (std::is_same_v<T, TransformRef>) {
          return Transform(v);
        } else {
          static_assert(std::is_same_v<T, std::vector<std::string>>);
          Json a = Json::array();
          for (const std::string& s : v) a.push_back(s);
          return a;
        }
      },
      value);
}

Json Args(const std::vector<Value>& args) {
  Json a = Json::array();
  for (const Value& v : args) a.push_back(ToJson(v));
  return a;
}

template <typename T>
std::string Shortest(T v) {
  char buf[64];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return {};
  return std::string(buf, ptr);
}

}  // namespace

std::string TraceLine(const Call& call) {
  Json j;
  j["v"] = call.vessel;
  switch (call.kind) {
    case Call::Kind::Callback:
      j["cb"] = call.name;
      j["args"] = Args(call.args);
      break;
    case Call::Kind::CallbackReturn:
      j["cb"] = call.name;
      j["ret"] = call.ret ? ToJson(*call.ret) : Json(nullptr);
      break;
    case Call::Kind::Operation:
      j["op"] = call.name;
      j["args"] = Args(call.args);
      if (call.ret) j["ret"] = ToJson(*call.ret);
      if (call.line) j["line"] = *call.line;
      break;
  }
  // Text that is not valid UTF-8 (a scenario line can hold any bytes) is
  // written with replacement characters rather than failing the line.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string ShortestText(double v) { return Shortest(v); }
std::string ShortestText(float v) { return Shortest(v); }

}  // namespace headless
