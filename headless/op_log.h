// The full path of a host operation: resolving its vessel and handles,
// recording misuse, and building its log entry.
//
// Private to the host library. An operation's fast path (handles.h) serves
// the common case with nothing of this; whenever a consumer of calls or
// checking is on, or a handle does not resolve on the fast path, the
// operation runs through an OpContext instead, out of line.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "headless/handles.h"
#include "headless/host.h"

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

  // Records the call under the instance's vessel.
  void Record(std::initializer_list<Value> args, const std::optional<Value>& ret = std::nullopt);
  void Record(const std::vector<Value>& args, const std::optional<Value>& ret = std::nullopt);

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
  void Record(const Value* args, std::size_t count, const std::optional<Value>& ret);

  Host& host_;
  VesselHandle hook_;
  HostVessel* v_;
  const char* operation_;
  bool wanted_;
};

// The same for a host service, attributed to the running callback's vessel.
void RecordService(const char* operation, std::initializer_list<Value> args,
                   const std::optional<Value>& ret = std::nullopt,
                   const std::string* line = nullptr);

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
