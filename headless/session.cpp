// Driving module vessels through their callbacks, as the simulator does. A
// callback the module lacks (other than ovcInit and ovcExit) is never called.

#include "headless/session.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "headless/callback_fault.h"
#include "headless/contract.h"
#include "host/key_codes.h"

namespace headless {

// Key uses the result as an index into its 256-entry key state, so it must stay within 0 to 255. A
// value outside the four enumerators falls through the switch and gives 0.
std::uint8_t ModifierKeyCode(Modifier m) {
  switch (m) {
    case Modifier::LeftShift:
      return host_keys::kLeftShift;
    case Modifier::RightShift:
      return host_keys::kRightShift;
    case Modifier::LeftCtrl:
      return host_keys::kLeftCtrl;
    case Modifier::RightCtrl:
      return host_keys::kRightCtrl;
  }
  return 0;
}

// These names stand for the held modifiers in the logged arguments of ovcConsumeBufferedKey; the
// module itself gets the key state array instead.
const char* ModifierName(Modifier m) {
  switch (m) {
    case Modifier::LeftShift:
      return "lshift";
    case Modifier::RightShift:
      return "rshift";
    case Modifier::LeftCtrl:
      return "lctrl";
    case Modifier::RightCtrl:
      return "rctrl";
  }
  return "";
}

namespace {

// Makes a vessel the active one for the length of a callback, so that host
// services called from it are attributed to that vessel, and names the
// callback for the record of violations. Checked, what the callback leaves
// behind is compared as it ends, still under its name.
class ActiveScope {
 public:
  // `checked`: false for the scope of a frame, whose callbacks, one per
  // vessel, are checked each.
  ActiveScope(VesselHandle v, const char* callback, const HostVessel* state, bool checked = true)
      : host_(Host::instance()),
        previous_(host_.ActiveVessel()),
        previous_callback_(host_.Callback()),
        checked_(checked && host_.Checking()) {
    host_.SetActiveVessel(v);
    host_.SetCallback(callback);
    if (checked_) host_.BeforeCallback();
    host_.Watch().Enter(callback, state);
  }
  ActiveScope(const ActiveScope&) = delete;
  ActiveScope& operator=(const ActiveScope&) = delete;
  // Not a destructor: when the module throws, the vessel and the callback
  // it threw from stay marked, for the report of the fault.
  void Leave() {
    if (checked_) host_.AfterCallback();
    host_.SetActiveVessel(previous_);
    host_.SetCallback(previous_callback_);
    host_.Watch().Leave(previous_callback_);
  }

 private:
  Host& host_;
  VesselHandle previous_;
  const char* previous_callback_;
  bool checked_;
};

// A reference with an empty kind is logged as null rather than as a handle.
Value HandleOrNull(HandleRef r) {
  if (r.kind.empty()) return Null{};
  return r;
}

}  // namespace

// The host is a single shared instance and is reset here, before the session has vessels. A
// session should therefore not begin while another still holds some, as their state lies in that
// same host.
Session::Session(const ModuleLibrary& module) : cb_(module.callbacks()) {
  Host::instance().Reset();
  GuardExitFromCallbacks(nullptr);
}

Session::~Session() {
  // Ended by an exception out of a callback: what it was thrown from is
  // kept before the vessels go.
  KeepCallbackMark();
  // Only running out of memory could throw here, and a destructor must not
  // pass that on.
  // Every vessel goes, so the lists are emptied once at the end rather than
  // one vessel at a time.
  try {
    // ExitOnly is used instead of Exit because Forget can compact and shrink order_, which would
    // invalidate this loop. Null entries are vessels that have already left.
    for (Vessel* v : order_) {
      if (v != nullptr) ExitOnly(*v);
    }
    // order_ holds plain pointers to vessels that by_name_ owns, so by_name_ is emptied last.
    order_.clear();
    live_.clear();
    by_name_.clear();
  } catch (...) {
  }
}

// The vessel is held through a unique_ptr, so the pointer stays good while other vessels come and
// go, and ends when Forget erases this one.
Session::Vessel* Session::Find(const std::string& name) {
  const auto it = by_name_.find(name);
  return it != by_name_.end() ? it->second.get() : nullptr;
}

const Session::Vessel* Session::Find(const std::string& name) const {
  const auto it = by_name_.find(name);
  return it != by_name_.end() ? it->second.get() : nullptr;
}

// For callers that require the vessel: an unknown name throws here, where Find gives null.
Session::Vessel& Session::Get(const std::string& name) {
  Vessel* v = Find(name);
  if (v == nullptr) throw std::out_of_range("no live vessel named " + name);
  return *v;
}

const Session::Vessel& Session::Get(const std::string& name) const {
  const Vessel* v = Find(name);
  if (v == nullptr) throw std::out_of_range("no live vessel named " + name);
  return *v;
}

Session::Vessel* Session::InitVessel(const std::string& name, int flight_model) {
  // The name's entry is taken first, so that the name is looked up once.
  const auto [entry, added] = by_name_.try_emplace(name);
  if (!added) return nullptr;
  Host& host = Host::instance();
  entry->second = std::make_unique<Vessel>();
  Vessel* v = entry->second.get();
  v->name = name;
  // The host vessel exists before the module constructs its instance, so that
  // calls made during construction are attributed to it.
  v->handle = host.CreateVessel(name, flight_model);
  if (v->handle == nullptr) {
    by_name_.erase(entry);
    return nullptr;
  }
  v->state = host.Resolve(v->handle);
  if (host.Wanted()) Callback(*v, "ovcInit", {Value(static_cast<long long>(flight_model))});
  {
    ActiveScope active(v->handle, "ovcInit", v->state);
    v->instance = cb_.ovcInit(v->handle, flight_model);
    // The instance is the module's: its base is read only when checked.
    if (host.Checking() && v->instance != nullptr && v->instance->GetHandle() != v->handle) {
      host.Violate(rule::kInstanceHandle, "ovcInit", contract::HandleText(v->instance->GetHandle()),
                   "the instance's VESSEL base holds another handle than the one ovcInit was "
                   "handed");
    }
    active.Leave();
  }
  if (host.Wanted()) Return(*v, "ovcInit", Value(v->instance != nullptr));
  if (v->instance == nullptr) {
    host.DestroyVessel(v->handle);
    by_name_.erase(entry);
    return nullptr;
  }
  v->order = order_.size();
  v->number = created_++;
  order_.push_back(v);
  live_.push_back(Live{v->instance, v->state});
  return v;
}

VESSEL* Session::Init(const std::string& name, int flight_model) {
  Vessel* v = InitVessel(name, flight_model);
  return v != nullptr ? v->instance : nullptr;
}

void Session::SetClassCaps(Vessel& v) { SetClassCaps(v, Host::instance().NewConfigFile()); }

void Session::SetClassCaps(Vessel& v, ConfigFileHandle cfg) {
  if (cb_.ovcSetClassCaps == nullptr) return;  // a module may lack it
  if (Host::instance().Wanted()) Callback(v, "ovcSetClassCaps", {HandleOrNull(Host::Ref(cfg))});
  {
    ActiveScope active(v.handle, "ovcSetClassCaps", v.state);
    cb_.ovcSetClassCaps(v.instance, cfg);
    active.Leave();
  }
  // Reached only when the module has ovcSetClassCaps and it returned; a module without it leaves
  // the function earlier.
  Host::instance().ClassDefined(*v.state);
}

Session::Vessel* Session::CreateVessel(const std::string& name, int flight_model) {
  Vessel* v = InitVessel(name, flight_model);
  if (v != nullptr) SetClassCaps(*v);
  return v;
}

VESSEL* Session::Create(const std::string& name, int flight_model) {
  Vessel* v = CreateVessel(name, flight_model);
  return v != nullptr ? v->instance : nullptr;
}

// The scenario and status handles serve this one callback. Once the reader is released, a module
// that kept the handle and reads from it again breaches the expired-handle rule in
// oapiReadScenario_nextline.
void Session::Load(Vessel& v, const std::string& file_name,
                   const std::vector<ScenarioLine>& lines) {
  if (cb_.ovcLoadStateEx == nullptr) return;
  Host& host = Host::instance();
  ScenarioFileHandle scn = host.NewScenarioReader(file_name, lines);
  StatusHandle st = host.NewStatus(v.handle, scn);
  if (host.Wanted()) {
    Callback(v, "ovcLoadStateEx", {HandleOrNull(Host::Ref(scn)), HandleOrNull(Host::Ref(st))});
  }
  {
    ActiveScope active(v.handle, "ovcLoadStateEx", v.state);
    cb_.ovcLoadStateEx(v.instance, scn, st);
    active.Leave();
  }
  host.ReleaseScenario(scn);
}

void Session::LoadText(const std::string& name, const std::vector<std::string>& lines) {
  std::vector<ScenarioLine> numbered;
  numbered.reserve(lines.size());
  int number = 0;
  for (const std::string& l : lines) numbered.push_back(ScenarioLine{l, ++number});
  Load(Get(name), "<text>", numbered);
}

std::vector<ScenarioLine> Session::Save(Vessel& v) {
  if (cb_.ovcSaveState == nullptr) return {};
  Host& host = Host::instance();
  ScenarioFileHandle scn = host.NewScenarioWriter();
  if (host.Wanted()) Callback(v, "ovcSaveState", {HandleOrNull(Host::Ref(scn))});
  {
    ActiveScope active(v.handle, "ovcSaveState", v.state);
    cb_.ovcSaveState(v.instance, scn);
    active.Leave();
  }
  // The lines are moved out before the release, while the writer's record is still in use.
  std::vector<ScenarioLine> lines = std::move(host.Scenario(scn)->lines);
  host.ReleaseScenario(scn);
  return lines;
}

// Each vessel gets a block, in order of creation, even when the module saves nothing; its block
// then has no lines. The result is in the form FormatScenario takes.
std::vector<ScenarioBlock> Session::SaveAll() {
  std::vector<ScenarioBlock> blocks;
  blocks.reserve(by_name_.size());
  for (Vessel* v : Vessels()) {
    ScenarioBlock b;
    b.vessel = v->name;
    b.lines = Save(*v);
    blocks.push_back(std::move(b));
  }
  return blocks;
}

void Session::Frame(double step) {
  Host& host = Host::instance();
  host.SetSimStep(step);
  host.SetSimTime(host.SimTime() + step);
  host.BeginFrame();
  ++frames_;
  const double simt = host.SimTime();
  if (cb_.ovcTimestep == nullptr) {
    host.EndFrame();
    return;
  }
  CallbackWatch& watch = host.Watch();
  const bool timed = watch.timing.load(std::memory_order_relaxed);
  const auto start =
      timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  {
    ActiveScope scope(nullptr, "ovcTimestep", nullptr, false);
    // The module cannot turn the consumers of calls or checking on or off,
    // so whether the frame's callbacks are logged or checked is asked once.
    if (host.Wanted() || host.Checking()) {
      const bool wanted = host.Wanted();
      const bool checked = host.Checking();
      for (Vessel* v : order_) {
        if (v == nullptr) continue;
        if (wanted) Callback(*v, "ovcTimestep", {Value(simt)});
        host.SetActiveVessel(*v->state);
        if (checked) host.BeforeCallback();
        watch.Enter("ovcTimestep", v->state);
        cb_.ovcTimestep(v->instance, simt);
        if (checked) host.AfterCallback();
      }
    } else {
      OvcTimestepFn* const timestep = cb_.ovcTimestep;
      for (const Live& v : live_) {
        if (v.state == nullptr) continue;
        host.SetActiveVessel(*v.state);
        watch.Enter("ovcTimestep", v.state);
        timestep(v.instance, simt);
      }
    }
    scope.Leave();
  }
  if (timed) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    watch.frame_ns.fetch_add(static_cast<std::uint64_t>(ns), std::memory_order_relaxed);
    watch.vessel_frames.fetch_add(by_name_.size(), std::memory_order_relaxed);
  }
  host.EndFrame();
}

// Steps one vessel at the present simulation time. Unlike Frame, it neither advances the clock nor
// counts a frame.
void Session::Timestep(Vessel& v) {
  if (cb_.ovcTimestep == nullptr) return;
  Host& host = Host::instance();
  const double simt = host.SimTime();
  if (host.Wanted()) Callback(v, "ovcTimestep", {Value(simt)});
  ActiveScope active(v.handle, "ovcTimestep", v.state);
  cb_.ovcTimestep(v.instance, simt);
  active.Leave();
}

int Session::Key(Vessel& v, std::uint32_t key, bool down, const std::vector<Modifier>& held) {
  if (cb_.ovcConsumeBufferedKey == nullptr) return 0;  // not consumed
  Host& host = Host::instance();
  // Checked, the array is lent memory, where a step past either end is seen.
  std::array<unsigned char, 256> own{};
  unsigned char* kstate = host.Checking() ? host.LendKeyState() : own.data();
  for (Modifier m : held) kstate[ModifierKeyCode(m)] |= host_keys::kHeldBit;
  if (host.Checking()) host.KeyStateHandedOver();
  if (host.Wanted()) {
    std::vector<std::string> names;
    names.reserve(held.size());
    for (Modifier m : held) names.emplace_back(ModifierName(m));
    Callback(v, "ovcConsumeBufferedKey",
             {Value(static_cast<long long>(key)), Value(down), Value(std::move(names))});
  }
  int result = 0;
  {
    ActiveScope active(v.handle, "ovcConsumeBufferedKey", v.state);
    result = cb_.ovcConsumeBufferedKey(v.instance, key, down, kstate);
    if (host.Checking() && result != 0 && result != 1) {
      host.Violate(rule::kKeyResultRange, "ovcConsumeBufferedKey", std::to_string(result),
                   "a key is consumed (1) or not (0); the host takes any other as consumed",
                   Severity::Warning);
    }
    active.Leave();
  }
  if (host.Wanted()) Return(v, "ovcConsumeBufferedKey", Value(static_cast<long long>(result)));
  return result;
}

// The reference is dangling once this returns, as Forget destroys the vessel.
void Session::Exit(Vessel& v) {
  ExitOnly(v);
  Forget(v);
}

// The module's exit callback runs while the host vessel still exists, and the host vessel is
// destroyed after it. The session's own lists are left to the caller.
void Session::ExitOnly(Vessel& v) {
  Host& host = Host::instance();
  if (host.Wanted()) Callback(v, "ovcExit", {});
  {
    ActiveScope active(v.handle, "ovcExit", v.state);
    cb_.ovcExit(v.instance);
    active.Leave();
  }
  host.DestroyVessel(v.handle);
}

// The slot is emptied rather than erased, so the other vessels keep their order values and an exit
// usually costs no shifting. Compaction waits for more than 64 holes that are also more than half
// the slots: with 130 slots the 65th hole is not enough, the 66th is, and 64 vessels remain.
void Session::Forget(Vessel& v) {
  order_[v.order] = nullptr;
  live_[v.order] = Live{};
  ++holes_;
  if (holes_ > 64 && holes_ > order_.size() / 2) {
    std::size_t kept = 0;
    // Compacting in place is sound because kept never runs ahead of the slot being read. Creation
    // order is preserved, and each vessel's order is rewritten to match its new slot.
    for (Vessel* o : order_) {
      if (o == nullptr) continue;
      o->order = kept;
      order_[kept] = o;
      live_[kept] = Live{o->instance, o->state};
      ++kept;
    }
    order_.resize(kept);
    live_.resize(kept);
    holes_ = 0;
  }
  // Erased by position: the key lives in the entry being erased.
  const auto it = by_name_.find(v.name);
  if (it != by_name_.end()) by_name_.erase(it);  // v is gone from here on
}

VESSEL* Session::Instance(const std::string& name) const {
  const Vessel* v = Find(name);
  return v != nullptr ? v->instance : nullptr;
}

HostVessel& Session::State(const std::string& name) { return *Get(name).state; }

VesselView Session::View(const Vessel& v) const { return VesselView(*v.state); }

void Session::SetGroundContact(Vessel& v, bool on) { v.state->ground_contact = on; }
void Session::SetAttitudeMode(Vessel& v, int mode) { v.state->attitude_mode = mode; }
void Session::SetAttitudeLock(Vessel& v, bool on) { v.state->attitude_lock = on; }

void Session::SetGroupLevel(Vessel& v, std::size_t index, double level) {
  v.state->GroupLevel(index) = level;
}

// Returns false and changes nothing when the lookup by type gives no level to set.
bool Session::SetGroupLevelOfType(Vessel& v, int type, double level) {
  double* l = v.state->GroupLevelOfType(type);
  if (l == nullptr) return false;
  *l = level;
  return true;
}

// The index counts from 0, while the PRPMASS item counts from 1: its tank 1 is index 0 here.
void Session::SetTankMass(Vessel& v, std::size_t index, double mass) {
  v.state->TankMass(index) = mass;
}

void Session::SetThrusterLevel(Vessel& v, std::size_t index, double level) {
  v.state->ThrusterLevel(index) = level;
}

// Replaces all motion items at once, so one that is unset in the argument is cleared in the
// vessel, whereas a scenario item changes only its own.
void Session::SetMotion(Vessel& v, const MotionItems& motion) { v.state->cold->motion = motion; }

std::vector<std::string> Session::Names() const {
  std::vector<std::string> names;
  names.reserve(by_name_.size());
  for (const Vessel* v : order_) {
    if (v != nullptr) names.push_back(v->name);
  }
  return names;
}

// The list is a copy, so a caller may exit vessels while walking it, but the pointer to an exited
// vessel must not be used again.
std::vector<Session::Vessel*> Session::Vessels() const {
  std::vector<Vessel*> out;
  out.reserve(by_name_.size());
  for (Vessel* v : order_) {
    if (v != nullptr) out.push_back(v);
  }
  return out;
}

void Session::Callback(const Vessel& v, const char* cb, std::initializer_list<Value> args) {
  Host& host = Host::instance();
  host.BeginRecent();
  if (!host.Wanted()) return;
  // A view of the arguments where they lie: the trace writes from it, and a
  // log or a record copies what it keeps.
  CallView call;
  call.kind = Call::Kind::Callback;
  call.vessel = reinterpret_cast<std::uintptr_t>(v.handle);
  call.name = cb;
  call.args = args.begin();
  call.arg_count = args.size();
  host.Record(call);
}

void Session::Return(const Vessel& v, const char* cb, const Value& ret) {
  Host& host = Host::instance();
  if (!host.Wanted()) return;
  CallView call;
  call.kind = Call::Kind::CallbackReturn;
  call.vessel = reinterpret_cast<std::uintptr_t>(v.handle);
  call.name = cb;
  call.ret = &ret;
  host.Record(call);
}

}  // namespace headless
