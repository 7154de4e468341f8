// The full path of the host operations: resolution, misuse and log entries.

#include "headless/op_log.h"

#include <cmath>
#include <cstring>

#include "headless/contract.h"
#include "headless/trace_json.h"

namespace headless::detail {

namespace {

// Serves host operations that need checking or recording. An OpContext resolves the instance's
// vessel as it is built, Index then turns object handles into positions within that vessel, and
// Log passes the finished call to the host. Misuse goes to Host::Violate, and an unresolved handle
// comes back as a null vessel or -1. LogService does the recording for services, which have no
// instance and are put under the active vessel.
const char* KindName(handles::Kind kind) {
  switch (kind) {
    case handles::kThruster:
      return "thruster";
    case handles::kGroup:
      return "thruster group";
    case handles::kPropellant:
      return "propellant";
    case handles::kComponent:
      return "animation component";
    default:
      return "object";
  }
}

// A kind not listed counts as 0, so Index accepts no handle of it.
std::size_t CountOf(const HostVessel& v, handles::Kind kind) {
  switch (kind) {
    case handles::kThruster:
      return v.thruster_count;
    case handles::kGroup:
      return v.group_count;
    case handles::kPropellant:
      return v.tank_count;
    case handles::kComponent:
      return v.cold->lists.Counts().components;
    default:
      return 0;
  }
}

}  // namespace

// Reached through CheckNotInExit in checked mode. A null callback name passes, and the violation
// is recorded without stopping the call.
void CheckCallbackIsNotExit(Host& host, const char* operation) {
  const char* cb = host.Callback();
  if (cb != nullptr && std::strcmp(cb, "ovcExit") == 0) {
    host.Violate(rule::kCallFromExit, operation, "", "ovcExit makes no host call");
  }
}

OpContext::OpContext(VesselHandle hook, const char* operation)
    : host_(handles::TheHost()),
      hook_(hook),
      v_(host_.Resolve(hook)),
      operation_(operation),
      wanted_(host_.Wanted()) {
  CheckNotInExit(host_, operation);
  if (v_ != nullptr) return;
  // A null hook is reported in checked mode only, whereas a non-null one that fails to resolve is
  // reported in either mode.
  if (hook == nullptr) {
    if (host_.Checking()) {
      host_.Violate(rule::kHandleNull, operation, "null", "the instance has no vessel handle");
    }
    return;
  }
  const bool exited = host_.OwnerOf(handles::Bits(hook)) == Host::Owner::Exited;
  host_.Violate(exited ? rule::kHandleExitedVessel : rule::kHandleNotIssued, operation,
                contract::HandleText(hook),
                exited ? "the instance's vessel has exited" : "the vessel handle names no vessel");
}

long long OpContext::Index(const void* handle, handles::Kind kind, bool null_ok) {
  if (handle == nullptr) {
    if (!null_ok && host_.Checking()) {
      host_.Violate(rule::kHandleNull, operation_, "null",
                    std::string("a ") + KindName(kind) + " handle is needed");
    }
    return -1;
  }
  // The constructor has already dealt with the unresolved vessel, so nothing more is reported
  // here.
  if (v_ == nullptr) return -1;
  const std::uint64_t h = handles::Bits(handle);
  // Unsigned subtraction lets one comparison check both ends. With 3 objects, the first handle
  // plus 2 gives 2 and passes; the first handle minus 1 wraps to the largest 64-bit value and
  // fails.
  const std::uint64_t i = h - handles::FirstOwned(v_->handle_base, kind);
  if (i < CountOf(*v_, kind)) return static_cast<long long>(i);
  const char* rule_id = rule::kHandleNotIssued;
  std::string message = std::string("not a ") + KindName(kind) + " of this vessel";
  // Only a well-formed handle of the right kind with another vessel's prefix is traced to its
  // owner. One with this vessel's prefix but a number past the count stays "not issued".
  if (handles::TagOf(h) == handles::kOwnedTag && handles::KindOf(h) == kind &&
      handles::PrefixOf(h) != v_->handle_base) {
    switch (host_.OwnerOf(h)) {
      case Host::Owner::Live:
        rule_id = rule::kHandleOtherVessel;
        message = std::string("a ") + KindName(kind) + " of vessel " +
                  host_.VesselName(handles::PrefixOf(h) | HostVessel::kVesselBits);
        // Joining the prefix with kVesselBits rebuilds the owner's vessel handle, which the name
        // lookup takes.
        break;
      case Host::Owner::Exited:
        rule_id = rule::kHandleExitedVessel;
        message = std::string("a ") + KindName(kind) + " of a vessel that has exited";
        break;
      case Host::Owner::Unknown:
        break;
    }
  }
  host_.Violate(rule_id, operation_, contract::HandleText(handle), std::move(message),
                Severity::Error, handles::Bits(hook_));
  return -1;
}

// The view borrows the caller's arrays, which live just for this call; a null ret means the call
// has no result to log.
void OpContext::Log(const Value* args, std::size_t count, const Value* ret) {
  CallView call;
  call.vessel = handles::Bits(hook_);
  call.name = operation_;
  call.args = args;
  call.arg_count = count;
  call.ret = ret;
  host_.Record(call);
}

// Falls back to the host's lookup by handle when the hook did not resolve, so the trace entry can
// still be written.
std::string_view OpContext::VesselName() const {
  if (v_ != nullptr) return v_->cold->name;
  return host_.VesselName(handles::Bits(hook_));
}

void OpContext::CheckFinite(const char* what, double value) {
  if (std::isfinite(value)) return;
  host_.Violate(rule::kNumberNotFinite, operation_, std::string(what) + "=" + ShortestText(value),
                "every number handed to the host is finite");
}

// NotNegative has already made the comparison, so this reports unconditionally. A NaN never
// arrives, since NaN < 0 is false.
void OpContext::CheckNotNegative(const char* what, double value) {
  host_.Violate(rule::kNumberNegative, operation_, std::string(what) + "=" + ShortestText(value),
                "a tank holds no negative mass: its capacity is 0 or more");
}

void OpContext::ClassDefinitionOnly() {
  if (!host_.Checking()) return;
  const char* cb = host_.Callback();
  // Calls made outside any callback pass, as do those from ovcSetClassCaps.
  if (cb == nullptr || std::strcmp(cb, "ovcSetClassCaps") == 0) return;
  host_.Violate(rule::kClassDefinitionContext, operation_, "",
                "class-definition calls belong to ovcSetClassCaps");
}

// Counterpart of OpContext::Log without a hook; line is non-null just when a reader handed one
// out.
void LogService(const char* operation, const Value* args, std::size_t count, const Value* ret,
                const std::string* line) {
  Host& host = handles::TheHost();
  CallView call;
  call.vessel = handles::Bits(host.ActiveVessel());
  call.name = operation;
  call.args = args;
  call.arg_count = count;
  call.ret = ret;
  call.line = line;
  host.Record(call);
}

std::string_view ActiveVesselName(Host& host) {
  return host.VesselName(handles::Bits(host.ActiveVessel()));
}

}  // namespace headless::detail
