// The validator's contract rules over the call log and the host state.
#include "validator/contract_checker.h"

#include <cmath>
#include <set>
#include <type_traits>
#include <utility>
#include <variant>

#include "headless/trace_json.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace validator {

using headless::Call;
using headless::HandleRef;
using headless::Host;
using headless::Severity;
using headless::TransformRef;
using headless::Value;
using headless::Violation;

namespace {

// Limits the violations stored, not those counted; see Add.
constexpr std::size_t kKept = 200;
constexpr std::size_t kScenarioTextMax = 255;

// The operations that only the class definition may call, and those that may
// also be called while the instance is constructed.
const std::set<std::string>& ClassDefinitionOps() {
  // Names are compared exactly with the logged call's name. The set is built once, on first use.
  static const std::set<std::string> ops = {"CreatePropellantResource",
                                            "CreateThruster",
                                            "CreateThrusterGroup",
                                            "AddExhaust",
                                            "AddMesh",
                                            "oapiLoadMeshGlobal",
                                            "SetMeshVisibilityMode"};
  return ops;
}
// Kept apart from the class operations because ovcInit may make these calls too.
const std::set<std::string>& AnimationCreationOps() {
  static const std::set<std::string> ops = {"CreateAnimation", "AddAnimationComponent"};
  return ops;
}

bool Finite(const VECTOR3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Renders one logged argument for the argument field of a violation.
std::string Text(const Value& value) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, headless::Null>) {
          return "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          return x ? "true" : "false";
        } else if constexpr (std::is_same_v<T, long long>) {
          return std::to_string(x);
        } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
          return headless::ShortestText(x);
        } else if constexpr (std::is_same_v<T, std::string>) {
          // A long string is cut: one of 80 characters shows its first 60 and "..." inside the
          // quotes.
          return x.size() > 60 ? "\"" + x.substr(0, 60) + "...\"" : "\"" + x + "\"";
        } else if constexpr (std::is_same_v<T, VECTOR3>) {
          return "(" + headless::ShortestText(x.x) + ", " + headless::ShortestText(x.y) + ", " +
                 headless::ShortestText(x.z) + ")";
        } else if constexpr (std::is_same_v<T, HandleRef>) {
          // The kind followed by the number, so kind "th" with number 3 reads "th3".
          return x.kind + std::to_string(x.number);
        } else if constexpr (std::is_same_v<T, TransformRef>) {
          return "record " + std::to_string(x.rec);
        } else {
          // Lists end up here; their entries are not spelled out.
          return "[...]";
        }
      },
      value);
}

// Whether a transform record reads the same as when it was handed over.
bool SameRecord(const TransformRef& a, const TransformRef& b) {
  auto same = [](const VECTOR3& p, const VECTOR3& q) {
    return p.x == q.x && p.y == q.y && p.z == q.z;
  };
  return a.kind == b.kind && a.mesh == b.mesh && a.groups == b.groups && same(a.ref, b.ref) &&
         same(a.axis, b.axis) && a.angle == b.angle && same(a.shift, b.shift);
}

// The bounds of the calling thread's stack.
void StackBounds(std::uintptr_t* low, std::uintptr_t* high) {
#if defined(_WIN32)
  ULONG_PTR lo = 0;
  ULONG_PTR hi = 0;
  GetCurrentThreadStackLimits(&lo, &hi);
  *low = lo;
  *high = hi;
#else
  pthread_attr_t attr;
  // On failure the outputs are left as the caller set them.
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* addr = nullptr;
  std::size_t size = 0;
  // The address is the lowest one of the stack, so adding the size gives the upper bound, which is
  // itself outside.
  if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
    *low = reinterpret_cast<std::uintptr_t>(addr);
    *high = *low + size;
  }
  pthread_attr_destroy(&attr);
#endif
}

}  // namespace

// The bounds are those of the thread that constructs the checker. The test for records on the
// stack therefore holds only for callbacks run on that same thread.
ContractChecker::ContractChecker() { StackBounds(&stack_low_, &stack_high_); }

// Watching a vessel twice has no further effect.
void ContractChecker::Watch(const std::string& vessel) {
  for (const std::string& w : watched_) {
    if (w == vessel) return;
  }
  watched_.push_back(vessel);
}

// Copies the values, since the host's own change while the callback runs.
ContractChecker::Snapshot ContractChecker::Take(const HostVessel& v) {
  Snapshot s;
  s.levels.reserve(v.thrusters.size());
  for (const HostThruster& t : v.thrusters) s.levels.push_back(t.level);
  s.masses.reserve(v.tanks.size());
  for (const HostPropellant& p : v.tanks) s.masses.push_back(p.mass);
  s.thrusters = v.thrusters.size();
  s.tanks = v.tanks.size();
  s.groups = v.groups.size();
  return s;
}

// Called before a callback of the named vessel, with End after it. That vessel is left out, as it
// may change its own state; a watched vessel the host does not find gets no snapshot.
void ContractChecker::Begin(const std::string& vessel) {
  Host& host = Host::instance();
  for (const std::string& w : watched_) {
    if (w == vessel) continue;
    if (const HostVessel* v = host.Find(w)) before_[w] = Take(*v);
  }
}

// Checks the log entries from index `from` on, once the callback has returned. The rules therefore
// see the host's state as it is after the callback, not as it was at each call.
void ContractChecker::End(const std::string& vessel, const std::vector<Call>& log,
                          std::size_t from) {
  Host& host = Host::instance();
  std::string callback;
  for (std::size_t i = from; i < log.size(); ++i) {
    const Call& call = log[i];
    // A callback entry names the context of the operations that follow it, up to the next such
    // entry.
    if (call.kind == Call::Kind::Callback) callback = call.name;
    if (call.kind == Call::Kind::Operation) Check(call, callback);
  }
  // Another vessel's thruster levels or tank masses may change only in its
  // own callbacks: a change now means this vessel used that vessel's handle.
  for (const std::string& w : watched_) {
    if (w == vessel) continue;
    const auto it = before_.find(w);
    const HostVessel* v = host.Find(w);
    // Without a state from before there is nothing to compare, as for a vessel created during this
    // very callback.
    if (it == before_.end() || v == nullptr) continue;
    const Snapshot now = Take(*v);
    // Comparing the vectors also catches a changed number of thrusters or tanks.
    if (now.levels != it->second.levels || now.masses != it->second.masses) {
      Violation x;
      x.rule = "handle-foreign";
      x.vessel = vessel;
      x.callback = callback;
      x.frame = frame_;
      // The operation is inferred from what changed. When both levels and masses differ, the one
      // violation for that vessel names SetThrusterLevel.
      x.operation = now.levels != it->second.levels ? "SetThrusterLevel" : "SetPropellantMass";
      x.argument = "a handle of " + w;
      x.message = "the callback changed vessel " + w + (v->alive ? "" : " (exited)") +
                  "'s state through a handle the host issued to that vessel";
      Add(std::move(x));
    }
  }
  // The snapshots serve one callback only; the next Begin takes new ones.
  before_.clear();
  // The records of an exited vessel are no longer the host's.
  if (callback == "ovcExit") records_.erase(vessel);
  // What the host recorded itself.
  const auto& host_kept = host.Violations().Kept();
  // host_seen_ persists between calls, so each violation the host kept is taken over once.
  for (; host_seen_ < host_kept.size(); ++host_seen_) Add(host_kept[host_seen_]);
}

// The severity is left at its default; a caller that wants a mere warning changes it before Add.
Violation ContractChecker::Make(const char* rule, const Call& call, const std::string& callback,
                                std::string argument, std::string message) const {
  Violation v;
  v.rule = rule;
  v.vessel = call.vessel;
  v.callback = callback;
  v.frame = frame_;
  v.operation = call.name;
  v.argument = std::move(argument);
  v.message = std::move(message);
  return v;
}

void ContractChecker::Check(const Call& call, const std::string& callback) {
  // In ovcExit the call itself is the violation, so it is reported once and its arguments are not
  // examined.
  if (callback == "ovcExit") {
    Add(Make("context-exit", call, callback, "",
             "no host call may be made from ovcExit: the vessel is being deleted"));
    return;
  }
  // AddMesh in ovcInit is reported, for instance, while in ovcSetClassCaps it passes. The call
  // still goes through the checks below.
  if (ClassDefinitionOps().count(call.name) != 0 && callback != "ovcSetClassCaps") {
    Add(Make("context-class-definition", call, callback, "",
             "only ovcSetClassCaps may define the class"));
  }
  if (AnimationCreationOps().count(call.name) != 0 && callback != "ovcSetClassCaps" &&
      callback != "ovcInit") {
    Add(Make("context-animation", call, callback, "",
             "animations are created only in ovcInit or ovcSetClassCaps"));
  }
  CheckNumbers(call, callback);
  CheckHandles(call, callback);
  CheckRecords(call, callback);
  // The host's logged answer decides here: false means that it did not know the id.
  if (call.name == "SetAnimation" && call.ret && std::holds_alternative<bool>(*call.ret) &&
      !std::get<bool>(*call.ret)) {
    Add(Make("animation-id", call, callback, call.args.empty() ? "" : Text(call.args[0]),
             "no animation of that id was created for this vessel"));
  }
  if (call.name == "oapiWriteScenario_string" && call.args.size() >= 3) {
    std::string text;
    // Arguments 1 and 2 are joined by a space, which counts towards the length. Texts of 8 and 246
    // characters give 8 + 1 + 246 = 255 and pass; with 247 the item is one too long.
    for (std::size_t i = 1; i < 3; ++i) {
      if (std::holds_alternative<std::string>(call.args[i])) {
        if (!text.empty()) text += ' ';
        text += std::get<std::string>(call.args[i]);
      }
    }
    if (text.size() > kScenarioTextMax) {
      Add(Make("scenario-text", call, callback, std::to_string(text.size()) + " characters",
               "a scenario item is at most 255 characters"));
    }
    // Tested apart from the length, so one call can be reported for both.
    if (text.find_first_of("\r\n") != std::string::npos) {
      Add(Make("scenario-text", call, callback, Text(call.args[1]),
               "a scenario item holds no line break"));
    }
  }
  if (call.name == "SetPropellantMass" && call.args.size() == 2 &&
      std::holds_alternative<HandleRef>(call.args[0]) &&
      std::holds_alternative<double>(call.args[1])) {
    const HandleRef& h = std::get<HandleRef>(call.args[0]);
    const HostVessel* v = Host::instance().Find(call.vessel);
    const double mass = std::get<double>(call.args[1]);
    // Handles count from 1, so ph1 is tanks[0]. The range is tested before the index is used; a
    // number outside it is left to CheckHandles. A mass equal to the capacity passes, and a NaN,
    // for which the comparison is false, is left to CheckNumbers.
    if (v != nullptr && h.kind == "ph" && h.number >= 1 &&
        static_cast<std::size_t>(h.number) <= v->tanks.size() &&
        mass > v->tanks[static_cast<std::size_t>(h.number - 1)].max_mass) {
      Violation w = Make("tank-over-capacity", call, callback, headless::ShortestText(mass),
                         "the mass is above the tank's capacity");
      // Must be set before Add, which counts by severity.
      w.severity = Severity::Warning;
      Add(std::move(w));
    }
  }
}

// Reports an argument at most once, even when several of its components are not finite. Arguments
// that hold no number pass, and lists are not looked into.
void ContractChecker::CheckNumbers(const Call& call, const std::string& callback) {
  for (const Value& a : call.args) {
    bool finite = true;
    if (const auto* d = std::get_if<double>(&a)) finite = std::isfinite(*d);
    if (const auto* f = std::get_if<float>(&a)) finite = std::isfinite(*f);
    if (const auto* v = std::get_if<VECTOR3>(&a)) finite = Finite(*v);
    if (const auto* t = std::get_if<TransformRef>(&a)) {
      // One bad component in any of the three vectors, or a bad angle, is enough to report the
      // record.
      finite = Finite(t->ref) && Finite(t->axis) && std::isfinite(t->angle) && Finite(t->shift);
    }
    if (!finite) {
      Add(Make("number-not-finite", call, callback, Text(a), "every number must be finite"));
    }
  }
  if (call.name == "SetThrusterLevel" && call.args.size() == 2) {
    if (const auto* level = std::get_if<double>(&call.args[1])) {
      // Levels that are not finite were reported above and are not reported again. The limits
      // belong to the range: 0 and 1 pass, 1.01 does not.
      if (std::isfinite(*level) && (*level < 0 || *level > 1)) {
        Add(Make("thruster-level", call, callback, Text(call.args[1]),
                 "a thruster level lies within 0 to 1"));
      }
    }
  }
}

// A handle is good when its number lies from 1 to the count of such objects the vessel has. End
// runs this after the callback, so a handle created earlier in the same callback is already
// counted.
void ContractChecker::CheckHandles(const Call& call, const std::string& callback) {
  const HostVessel* v = Host::instance().Find(call.vessel);
  if (v == nullptr) return;
  auto check = [&](const HandleRef& h) {
    std::size_t have = 0;
    if (h.kind == "th") {
      have = v->thrusters.size();
    } else if (h.kind == "ph") {
      have = v->tanks.size();
    } else if (h.kind == "thg") {
      have = v->groups.size();
    } else if (h.kind == "ac") {
      have = v->components.size();
    } else if (h.kind == "tex") {
      // No count applies to textures: a handle of this kind is reported whatever its number.
      Add(Make("handle-unknown", call, callback, "texture", "the host issued no texture handle"));
      return;
    } else {
      // Other kinds are not checked, and neither is a single handle with an empty kind.
      return;
    }
    // With two thrusters th1 and th2 pass, while th0 and th3 are reported.
    if (h.number < 1 || static_cast<std::size_t>(h.number) > have) {
      Add(Make("handle-unknown", call, callback, h.kind + std::to_string(h.number),
               "the host never issued that handle to this vessel"));
    }
  };
  for (const Value& a : call.args) {
    if (const auto* h = std::get_if<HandleRef>(&a)) check(*h);
    if (const auto* list = std::get_if<std::vector<HandleRef>>(&a)) {
      for (const HandleRef& h : *list) {
        // Inside a list an empty kind is a null entry and is reported here, because check would
        // let it through.
        if (h.kind.empty()) {
          Add(Make("handle-unknown", call, callback, "null",
                   "every entry of a group list is a thruster handle"));
        } else {
          check(h);
        }
      }
    }
  }
}

// Works across callbacks: AddAnimationComponent stores the record's address and contents, and each
// later SetAnimation of the same animation reads that address again and compares.
void ContractChecker::CheckRecords(const Call& call, const std::string& callback) {
  if (call.name == "AddAnimationComponent" && call.args.size() >= 4) {
    const auto* t = std::get_if<TransformRef>(&call.args[3]);
    if (t == nullptr) return;
    Record r;
    r.address = t->address;
    r.seen = *t;
    if (const auto* anim = std::get_if<long long>(&call.args[0])) {
      r.anim = static_cast<unsigned int>(*anim);
    }
    const auto at = reinterpret_cast<std::uintptr_t>(t->address);
    // The upper bound is exclusive, matching StackBounds.
    r.on_stack = at >= stack_low_ && at < stack_high_;
    if (r.on_stack) {
      Add(Make("record-on-stack", call, callback, Text(call.args[3]),
               "the host keeps the transform record for the vessel's life; one on the stack "
               "is gone when the callback returns"));
    }
    // Records on the stack are stored too, but their flag keeps them from being read again.
    records_[call.vessel].push_back(r);
    return;
  }
  if (call.name == "SetAnimation" && !call.args.empty()) {
    const auto* anim = std::get_if<long long>(&call.args[0]);
    const auto it = records_.find(call.vessel);
    // A vessel that has registered no record has nothing to compare.
    if (anim == nullptr || it == records_.end()) return;
    for (Record& r : it->second) {
      // A record on the stack must be skipped: after its callback the address may hold anything.
      // Both animation ids are converted to unsigned int in the same way, so they compare alike.
      if (r.on_stack || r.anim != static_cast<unsigned int>(*anim)) continue;
      // Reads the module's memory as it is now, not the copy in the log.
      const TransformRef now = Host::instance().ReadTransform(r.address);
      if (!SameRecord(now, r.seen)) {
        Add(Make("record-changed", call, callback, "record " + std::to_string(r.seen.rec),
                 "a transform record stays unchanged while the vessel lives"));
        // The new contents become the reference, so one change is reported once and not at every
        // later SetAnimation.
        r.seen = now;
      }
    }
  }
}

// The counters take in every violation, while only the first 200 are kept in detail.
void ContractChecker::Add(Violation v) {
  (v.severity == Severity::Error ? errors_ : warnings_) += 1;
  if (kept_.size() < kKept) kept_.push_back(std::move(v));
}

// Searches only the kept violations, in the order they were added. Warnings take up places among
// those 200 too, so it can return fewer than `count` although more errors were counted.
std::vector<std::string> ContractChecker::FirstErrors(std::size_t count) const {
  std::vector<std::string> out;
  for (const Violation& v : kept_) {
    if (out.size() >= count) break;
    if (v.severity == Severity::Error) out.push_back(headless::Describe(v));
  }
  return out;
}

}  // namespace validator
