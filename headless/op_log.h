// The full path of a host operation: resolving its vessel and handles,
// recording misuse, and building its log entry.
//
// Private to the host library. An operation's fast path (handles.h) serves
// the common case with nothing of this; whenever a consumer of calls or
// checking is on, or a handle does not resolve on the fast path, the
// operation runs through an OpContext instead, out of line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "headless/handles.h"
#include "headless/host.h"
#include "headless/json_text.h"
#include "headless/trace_json.h"

namespace headless::detail {

// The arguments and results of a call as an operation holds them, typed, so
// that a call that only the trace wants is written straight from them into
// the trace (no log entry, no Value built), and a call that a log or a
// record wants becomes the same Values as before (ToValue). Numbers are
// passed as they are (double, float, bool); these stand for the rest.
struct IntArg {
  long long value;
};
// A text handed over, null allowed.
struct TextArg {
  const char* text;
};
// A handle by its trace name: `text` is the quote that opens it and its
// kind, padded to 8 bytes (`size` of them used), and its number; a null
// `text` is a null handle.
struct HandleArg {
  const char* text;
  std::uint32_t size;
  int number;
};
// The member array of a thruster group (CreateThrusterGroup).
struct ThrusterListArg {
  ThrusterHandle const* handles;
  std::size_t count;
};

inline IntArg Int(long long v) { return IntArg{v}; }
inline TextArg Text(const char* s) { return TextArg{s}; }

namespace arg {
enum HandleKind { kTh, kThg, kPh, kAc, kMesh, kCfg, kScn, kSt, kTex };
// The kinds as the trace writes them, each after the quote that opens it.
inline constexpr char kKinds[][8] = {"\"th",  "\"thg", "\"ph", "\"ac", "\"mesh",
                                     "\"cfg", "\"scn", "\"st", "\"tex"};
inline constexpr std::uint32_t kKindSizes[] = {3, 4, 3, 3, 5, 4, 4, 3, 4};
inline HandleArg Named(HandleKind kind, const void* h) {
  if (h == nullptr) return HandleArg{nullptr, 0, 0};
  return HandleArg{kKinds[kind], kKindSizes[kind], handles::NumberOf(handles::Bits(h))};
}
}  // namespace arg

// A handle argument: the handle's name, or null for a null pointer; the same
// names as Host::Ref gives.
inline HandleArg HandleValue(const HostThruster* h) { return arg::Named(arg::kTh, h); }
inline HandleArg HandleValue(const HostThrusterGroup* h) { return arg::Named(arg::kThg, h); }
inline HandleArg HandleValue(const HostPropellant* h) { return arg::Named(arg::kPh, h); }
inline HandleArg HandleValue(const HostAnimationComponent* h) { return arg::Named(arg::kAc, h); }
inline HandleArg HandleValue(const HostMesh* h) { return arg::Named(arg::kMesh, h); }
inline HandleArg HandleValue(const HostConfigFile* h) { return arg::Named(arg::kCfg, h); }
inline HandleArg HandleValue(const HostScenarioFile* h) { return arg::Named(arg::kScn, h); }
inline HandleArg HandleValue(const HostStatus* h) { return arg::Named(arg::kSt, h); }
// The host issues no textures: any texture is named "tex0".
inline HandleArg HandleValue(const HostTexture* h) {
  if (h == nullptr) return HandleArg{nullptr, 0, 0};
  return HandleArg{arg::kKinds[arg::kTex], arg::kKindSizes[arg::kTex], 0};
}

// As the call log holds them.
inline Value ToValue(double v) { return Value(v); }
inline Value ToValue(float v) { return Value(v); }
inline Value ToValue(bool v) { return Value(v); }
inline Value ToValue(IntArg v) { return Value(v.value); }
inline Value ToValue(const VECTOR3& v) { return Value(v); }
inline Value ToValue(Null) { return Value(Null{}); }
inline Value ToValue(TextArg t) {
  if (t.text == nullptr) return Null{};
  return Value(std::string(t.text));
}
inline Value ToValue(HandleArg h) {
  if (h.text == nullptr) return Null{};
  return Value(HandleRef{std::string(h.text + 1, h.size - 1), h.number});
}
inline Value ToValue(const ThrusterListArg& list) {
  std::vector<HandleRef> names;
  names.reserve(list.count);
  for (std::size_t i = 0; i < list.count; ++i) names.push_back(Host::Ref(list.handles[i]));
  return Value(std::move(names));
}
inline const Value& ToValue(const Value& v) { return v; }
// Any other type is a mistake (an int to be passed as Int).
template <typename T>
Value ToValue(const T&) = delete;

// As the trace writes them: the same text as the log entry's.
inline void TraceArg(JsonText& out, double v) { AppendJsonNumber(out, v); }
inline void TraceArg(JsonText& out, float v) { AppendJsonNumber(out, v); }
inline void TraceArg(JsonText& out, bool v) {
  if (v) {
    out.Lit("true");
  } else {
    out.Lit("false");
  }
}
inline void TraceArg(JsonText& out, IntArg v) { AppendInt(out, v.value); }
inline void TraceArg(JsonText& out, const VECTOR3& v) { AppendVector(out, v); }
inline void TraceArg(JsonText& out, Null) { out.Lit("null"); }
inline void TraceArg(JsonText& out, TextArg t) {
  if (t.text == nullptr) {
    out.Lit("null");
  } else {
    AppendJsonString(out, t.text);
  }
}
inline void TraceArg(JsonText& out, HandleArg h) {
  if (h.text == nullptr) {
    out.Lit("null");
    return;
  }
  char* p = out.Reserve(8 + kIntRoom + 1);
  std::memcpy(p, h.text, 8);
  p = IntDigits(p + h.size, h.number);
  *p++ = '"';
  out.Commit(p);
}
inline void TraceArg(JsonText& out, const ThrusterListArg& list) {
  out.Put('[');
  for (std::size_t i = 0; i < list.count; ++i) {
    if (i > 0) out.Put(',');
    TraceArg(out, HandleValue(list.handles[i]));
  }
  out.Put(']');
}
inline void TraceArg(JsonText& out, const Value& v) { AppendValue(out, v); }
template <typename T>
void TraceArg(JsonText& out, const T&) = delete;

// The arguments between commas.
inline void TraceArgs(JsonText& /*out*/) {}
template <typename A, typename... Rest>
void TraceArgs(JsonText& out, const A& first, const Rest&... rest) {
  TraceArg(out, first);
  ((out.Put(','), TraceArg(out, rest)), ...);
}

// A call's result, for Record.
template <typename R>
struct Returning {
  const R& value;
};
template <typename R>
Returning<R> Ret(const R& value) {
  return Returning<R>{value};
}

// One operation on the full path.
class OpContext {
 public:
  // Resolves the instance's vessel. A vessel handle that does not resolve
  // leaves vessel() null; the operation then does nothing.
  OpContext(VesselHandle hook, const char* operation);

  HostVessel* vessel() const { return v_; }
  const char* operation() const { return operation_; }
  Host& host() const { return host_; }
  // True when the call goes to a log, a record or a trace.
  bool wanted() const { return wanted_; }

  // The index of a handle of the kind among this vessel's objects, or -1.
  // A handle that does not resolve is recorded as a violation, except a null
  // handle where one is allowed (`null_ok`); a null where none is allowed is
  // a violation only in the checked mode.
  long long Index(const void* handle, handles::Kind kind, bool null_ok = false);

  // Records the call under the instance's vessel: its arguments, and its
  // result when the first is Ret(result).
  template <typename... A>
  void Record(const A&... args) {
    Emit(static_cast<const Null*>(nullptr), args...);
  }
  template <typename R, typename... A>
  void Record(Returning<R> ret, const A&... args) {
    Emit(&ret.value, args...);
  }

  // Checked mode: a number that must be finite.
  void Finite(const char* what, double value) {
    if (host_.Checking()) CheckFinite(what, value);
  }
  // Checked mode: an amount that must not be below 0 (a tank's capacity).
  void NotNegative(const char* what, double value) {
    if (host_.Checking() && value < 0) CheckNotNegative(what, value);
  }
  // Checked mode: the operation belongs to class definition only.
  void ClassDefinitionOnly();

 private:
  void CheckFinite(const char* what, double value);
  void CheckNotNegative(const char* what, double value);
  template <typename R, typename... A>
  void Emit(const R* ret, const A&... args);
  void Log(const Value* args, std::size_t count, const Value* ret);
  // The name of the instance's vessel, as the trace names it.
  std::string_view VesselName() const;

  Host& host_;
  VesselHandle hook_;
  HostVessel* v_;
  const char* operation_;
  bool wanted_;
};

template <typename R, typename... A>
void OpContext::Emit(const R* ret, const A&... args) {
  if (TraceWriter* trace = host_.TraceOnly()) {
    JsonText& out =
        trace->Open(Call::Kind::Operation, handles::Bits(hook_), VesselName(), operation_);
    TraceArgs(out, args...);
    out.Put(']');
    if (ret != nullptr) {
      out.Lit(",\"ret\":");
      TraceArg(out, *ret);
    }
    trace->Close();
    return;
  }
  const Value values[sizeof...(A) + 1] = {ToValue(args)...};
  if (ret == nullptr) {
    Log(values, sizeof...(A), nullptr);
  } else {
    const Value result = ToValue(*ret);
    Log(values, sizeof...(A), &result);
  }
}

// The same for a host service, attributed to the running callback's vessel;
// `line` is the line a reader handed out (null: none).
void LogService(const char* operation, const Value* args, std::size_t count, const Value* ret,
                const std::string* line);
// The name of the running callback's vessel, as the trace names it.
std::string_view ActiveVesselName(Host& host);

template <typename R, typename... A>
void Service(const char* operation, const R* ret, const std::string* line, const A&... args) {
  Host& host = handles::TheHost();
  if (TraceWriter* trace = host.TraceOnly()) {
    JsonText& out = trace->Open(Call::Kind::Operation, handles::Bits(host.ActiveVessel()),
                                ActiveVesselName(host), operation);
    TraceArgs(out, args...);
    out.Put(']');
    if (ret != nullptr) {
      out.Lit(",\"ret\":");
      TraceArg(out, *ret);
    }
    if (line != nullptr) {
      out.Lit(",\"line\":");
      AppendJsonString(out, *line);
    }
    trace->Close();
    return;
  }
  const Value values[sizeof...(A) + 1] = {ToValue(args)...};
  if (ret == nullptr) {
    LogService(operation, values, sizeof...(A), nullptr, line);
  } else {
    const Value result = ToValue(*ret);
    LogService(operation, values, sizeof...(A), &result, line);
  }
}

// A service's call with its arguments, and its result when the first is
// Ret(result).
template <typename... A>
void RecordService(const char* operation, const A&... args) {
  Service(operation, static_cast<const Null*>(nullptr), nullptr, args...);
}
template <typename R, typename... A>
void RecordService(const char* operation, Returning<R> ret, const A&... args) {
  Service(operation, &ret.value, nullptr, args...);
}

// Checked mode: no host call at all from ovcExit.
void CheckCallbackIsNotExit(Host& host, const char* operation);
// A host call from a thread other than the host's: reported, and the
// program ends (status 1) before the call touches the host's state.
[[noreturn]] HOST_API void ForeignThreadCall(const char* operation);

inline void CheckNotInExit(Host& host, const char* operation) {
  if (!handles::OnHostThread()) ForeignThreadCall(operation);
  // Every full path passes here once: the host's count of calls.
  host.CountCall();
  if (host.Checking()) CheckCallbackIsNotExit(host, operation);
}

}  // namespace headless::detail
