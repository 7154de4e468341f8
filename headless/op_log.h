// Helpers shared by the host operations to build their log entries.
//
// Private to the host library. Every operation tests Host::Logging() before
// it builds anything, so with logging off an operation costs its state change
// and one test.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "headless/host_state.h"

namespace headless::detail {

// A handle argument: the handle's name, or Null for a null pointer.
template <typename T>
Value HandleValue(const T* h) {
  if (h == nullptr) return Null{};
  return Host::Ref(h);
}

inline Value Int(long long v) { return Value(v); }

inline Value Text(const char* s) {
  if (s == nullptr) return Null{};
  return Value(std::string(s));
}

inline const std::string& VesselName(const HostVessel* v) {
  static const std::string kNone;
  return v != nullptr ? v->name : kNone;
}

inline void RecordOp(const HostVessel* v, const char* op, std::vector<Value> args,
                     std::optional<Value> ret = std::nullopt) {
  Call call;
  call.kind = Call::Kind::Operation;
  call.vessel = VesselName(v);
  call.name = op;
  call.args = std::move(args);
  call.ret = std::move(ret);
  Host::instance().Record(std::move(call));
}

}  // namespace headless::detail
