// Driving module vessels through their callbacks, as the simulator does. A
// callback the module lacks (other than ovcInit and ovcExit) is never called.

#include "headless/session.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace headless {

std::uint8_t ModifierKeyCode(Modifier m) {
  switch (m) {
    case Modifier::LeftShift:
      return 0x2A;
    case Modifier::RightShift:
      return 0x36;
    case Modifier::LeftCtrl:
      return 0x1D;
    case Modifier::RightCtrl:
      return 0x9D;
  }
  return 0;
}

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
// services called from it are attributed to that vessel.
class ActiveScope {
 public:
  explicit ActiveScope(VesselHandle v) : host_(Host::instance()), previous_(host_.ActiveVessel()) {
    host_.SetActiveVessel(v);
  }
  ActiveScope(const ActiveScope&) = delete;
  ActiveScope& operator=(const ActiveScope&) = delete;
  ~ActiveScope() { host_.SetActiveVessel(previous_); }

 private:
  Host& host_;
  VesselHandle previous_;
};

Value HandleOrNull(HandleRef r) {
  if (r.kind.empty()) return Null{};
  return r;
}

}  // namespace

Session::Session(const ModuleLibrary& module) : cb_(module.callbacks()) {
  Host::instance().Reset();
}

Session::~Session() {
  // Exit removes the entry, so take the names first. Every name is live, so
  // Exit cannot fail on the name; only running out of memory could throw,
  // and a destructor must not pass that on.
  try {
    for (const std::string& name : Names()) Exit(name);
  } catch (...) {
  }
}

VESSEL* Session::Init(const std::string& name, int flight_model) {
  if (Has(name)) return nullptr;
  Host& host = Host::instance();
  Entry e;
  e.name = name;
  if (host.Logging()) Callback(e, "ovcInit", {Value(static_cast<long long>(flight_model))});
  // The host vessel exists before the module constructs its instance, so that
  // calls made during construction are attributed to it.
  e.handle = host.CreateVessel(name, flight_model);
  {
    ActiveScope active(e.handle);
    e.instance = cb_.ovcInit(e.handle, flight_model);
  }
  if (host.Logging()) Return(e, "ovcInit", Value(e.instance != nullptr));
  if (e.instance == nullptr) {
    host.DestroyVessel(e.handle);
    return nullptr;
  }
  vessels_.push_back(e);
  return e.instance;
}

void Session::SetClassCaps(const std::string& name) {
  SetClassCaps(name, Host::instance().NewConfigFile());
}

void Session::SetClassCaps(const std::string& name, ConfigFileHandle cfg) {
  const Entry& e = Get(name);
  if (Host::instance().Logging()) Callback(e, "ovcSetClassCaps", {HandleOrNull(Host::Ref(cfg))});
  if (cb_.ovcSetClassCaps == nullptr) return;  // a module may lack it
  ActiveScope active(e.handle);
  cb_.ovcSetClassCaps(e.instance, cfg);
}

VESSEL* Session::Create(const std::string& name, int flight_model) {
  VESSEL* v = Init(name, flight_model);
  if (v != nullptr) SetClassCaps(name);
  return v;
}

void Session::Load(const std::string& name, const std::string& file_name,
                   const std::vector<ScenarioLine>& lines) {
  const Entry& e = Get(name);
  if (cb_.ovcLoadStateEx == nullptr) return;
  Host& host = Host::instance();
  ScenarioFileHandle scn = host.NewScenarioReader(file_name, lines);
  StatusHandle st = host.NewStatus(e.handle, scn);
  if (host.Logging()) {
    Callback(e, "ovcLoadStateEx", {HandleOrNull(Host::Ref(scn)), HandleOrNull(Host::Ref(st))});
  }
  ActiveScope active(e.handle);
  cb_.ovcLoadStateEx(e.instance, scn, st);
}

void Session::LoadText(const std::string& name, const std::vector<std::string>& lines) {
  std::vector<ScenarioLine> numbered;
  numbered.reserve(lines.size());
  int number = 0;
  for (const std::string& l : lines) numbered.push_back(ScenarioLine{l, ++number});
  Load(name, "<text>", numbered);
}

std::vector<ScenarioLine> Session::Save(const std::string& name) {
  const Entry& e = Get(name);
  if (cb_.ovcSaveState == nullptr) return {};
  Host& host = Host::instance();
  ScenarioFileHandle scn = host.NewScenarioWriter();
  if (host.Logging()) Callback(e, "ovcSaveState", {HandleOrNull(Host::Ref(scn))});
  {
    ActiveScope active(e.handle);
    cb_.ovcSaveState(e.instance, scn);
  }
  return scn->lines;
}

std::vector<ScenarioBlock> Session::SaveAll() {
  std::vector<ScenarioBlock> blocks;
  for (const std::string& name : Names()) {
    ScenarioBlock b;
    b.vessel = name;
    b.lines = Save(name);
    blocks.push_back(std::move(b));
  }
  return blocks;
}

void Session::Frame(double step) {
  Host& host = Host::instance();
  host.SetSimStep(step);
  host.SetSimTime(host.SimTime() + step);
  const double simt = host.SimTime();
  if (cb_.ovcTimestep == nullptr) return;
  const VesselHandle previous = host.ActiveVessel();
  for (const Entry& e : vessels_) {
    if (host.Logging()) Callback(e, "ovcTimestep", {Value(simt)});
    host.SetActiveVessel(e.handle);
    cb_.ovcTimestep(e.instance, simt);
  }
  host.SetActiveVessel(previous);
}

void Session::Timestep(const std::string& name) {
  const Entry& e = Get(name);
  if (cb_.ovcTimestep == nullptr) return;
  Host& host = Host::instance();
  const double simt = host.SimTime();
  if (host.Logging()) Callback(e, "ovcTimestep", {Value(simt)});
  ActiveScope active(e.handle);
  cb_.ovcTimestep(e.instance, simt);
}

int Session::Key(const std::string& name, std::uint32_t key, bool down,
                 const std::vector<Modifier>& held) {
  const Entry& e = Get(name);
  if (cb_.ovcConsumeBufferedKey == nullptr) return 0;  // not consumed
  Host& host = Host::instance();
  std::array<unsigned char, 256> kstate{};
  for (Modifier m : held) kstate[ModifierKeyCode(m)] |= 0x80;
  if (host.Logging()) {
    std::vector<std::string> names;
    names.reserve(held.size());
    for (Modifier m : held) names.emplace_back(ModifierName(m));
    Callback(e, "ovcConsumeBufferedKey",
             {Value(static_cast<long long>(key)), Value(down), Value(std::move(names))});
  }
  int result = 0;
  {
    ActiveScope active(e.handle);
    result = cb_.ovcConsumeBufferedKey(e.instance, key, down, kstate.data());
  }
  if (host.Logging()) Return(e, "ovcConsumeBufferedKey", Value(static_cast<long long>(result)));
  return result;
}

void Session::Exit(const std::string& name) {
  const auto it = std::find_if(vessels_.begin(), vessels_.end(),
                               [&](const Entry& e) { return e.name == name; });
  if (it == vessels_.end()) throw std::out_of_range("no live vessel named " + name);
  const Entry e = *it;
  vessels_.erase(it);
  Host& host = Host::instance();
  if (host.Logging()) Callback(e, "ovcExit", {});
  {
    ActiveScope active(e.handle);
    cb_.ovcExit(e.instance);
  }
  host.DestroyVessel(e.handle);
}

bool Session::Has(const std::string& name) const {
  return std::any_of(vessels_.begin(), vessels_.end(),
                     [&](const Entry& e) { return e.name == name; });
}

VESSEL* Session::Instance(const std::string& name) const {
  for (const Entry& e : vessels_) {
    if (e.name == name) return e.instance;
  }
  return nullptr;
}

HostVessel& Session::State(const std::string& name) const {
  HostVessel* v = Host::instance().Find(name);
  if (v == nullptr) throw std::out_of_range("no vessel named " + name);
  return *v;
}

std::vector<std::string> Session::Names() const {
  std::vector<std::string> names;
  names.reserve(vessels_.size());
  for (const Entry& e : vessels_) names.push_back(e.name);
  return names;
}

const Session::Entry& Session::Get(const std::string& name) const {
  for (const Entry& e : vessels_) {
    if (e.name == name) return e;
  }
  throw std::out_of_range("no live vessel named " + name);
}

void Session::Callback(const Entry& e, const char* cb, std::vector<Value> args) {
  Host& host = Host::instance();
  if (!host.Logging()) return;
  Call call;
  call.kind = Call::Kind::Callback;
  call.vessel = e.name;
  call.name = cb;
  call.args = std::move(args);
  host.Record(std::move(call));
}

void Session::Return(const Entry& e, const char* cb, Value ret) {
  Host& host = Host::instance();
  if (!host.Logging()) return;
  Call call;
  call.kind = Call::Kind::CallbackReturn;
  call.vessel = e.name;
  call.name = cb;
  call.ret = std::move(ret);
  host.Record(std::move(call));
}

}  // namespace headless
