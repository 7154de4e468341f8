// The host singleton: vessels, host objects behind the handles, transform
// records and the call log.

#include "headless/host_state.h"

#include <cstring>
#include <utility>

namespace {

// Layout mirrors of the two transform kinds: the fields that follow the base,
// in the order the host's types header documents. The module's own record
// types are not visible here; the host learns a record's kind through its
// virtual kind query and reads the fields at the offsets these mirrors give.
struct RotationLayout : MGROUP_TRANSFORM {
  RotationLayout() : MGROUP_TRANSFORM(0, nullptr, 0) {}
  VECTOR3 ref{};
  VECTOR3 axis{};
  float angle = 0;
};

struct TranslationLayout : MGROUP_TRANSFORM {
  TranslationLayout() : MGROUP_TRANSFORM(0, nullptr, 0) {}
  VECTOR3 shift{};
};

// Byte offset of a member of a mirror from the start of its MGROUP_TRANSFORM
// base, measured on an object of the mirror itself.
template <typename Layout, typename Member>
std::ptrdiff_t OffsetFromBase(const Layout& probe, const Member& member) {
  const auto* base = reinterpret_cast<const char*>(static_cast<const MGROUP_TRANSFORM*>(&probe));
  return reinterpret_cast<const char*>(&member) - base;
}

// Copies a field out of a record by its offset. The record's dynamic type is
// the module's, not the mirror's, so it is read as bytes rather than through
// a pointer to the mirror.
template <typename T>
T ReadAt(const MGROUP_TRANSFORM* t, std::ptrdiff_t offset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const char*>(t) + offset, sizeof value);
  return value;
}

}  // namespace

HostThrusterGroup* HostVessel::GroupOfType(int type) {
  for (HostThrusterGroup& g : groups) {
    if (g.type == type) return &g;
  }
  return nullptr;
}

const HostThrusterGroup* HostVessel::GroupOfType(int type) const {
  for (const HostThrusterGroup& g : groups) {
    if (g.type == type) return &g;
  }
  return nullptr;
}

AnimationRecord* HostVessel::Animation(unsigned int id) {
  const unsigned int base = headless::Host::instance().AnimationIdBase();
  if (id < base) return nullptr;
  const std::size_t index = id - base;
  if (index >= animations.size()) return nullptr;
  return &animations[index];
}

namespace headless {

Host& Host::instance() {
  static Host host;
  return host;
}

void Host::Reset() {
  vessels_.clear();
  meshes_.clear();
  configs_.clear();
  scenarios_.clear();
  statuses_.clear();
  record_numbers_.clear();
  warnings_.clear();
  log_.clear();
  active_ = nullptr;
  sim_step_ = 0;
  sim_time_ = 0;
  animation_id_base_ = 0;
  logging_ = true;
  checking_ = false;
  violations_.Clear();
}

VesselHandle Host::CreateVessel(const std::string& name, int flight_model) {
  HostVessel& v = vessels_.emplace_back();
  v.name = name;
  v.flight_model = flight_model;
  return &v;
}

void Host::DestroyVessel(VesselHandle v) {
  if (v != nullptr) v->alive = false;
  if (active_ == v) active_ = nullptr;
}

HostVessel* Host::Find(const std::string& name) {
  // A live vessel wins over destroyed ones of the same name; among destroyed
  // ones the latest.
  HostVessel* latest = nullptr;
  for (HostVessel& v : vessels_) {
    if (v.name != name) continue;
    if (v.alive) return &v;
    latest = &v;
  }
  return latest;
}

ConfigFileHandle Host::NewConfigFile() {
  HostConfigFile& c = configs_.emplace_back();
  c.number = static_cast<int>(configs_.size());
  return &c;
}

ScenarioFileHandle Host::NewScenarioReader(std::string file_name, std::vector<ScenarioLine> lines) {
  HostScenarioFile& s = scenarios_.emplace_back();
  s.number = static_cast<int>(scenarios_.size());
  s.file_name = std::move(file_name);
  s.lines = std::move(lines);
  return &s;
}

ScenarioFileHandle Host::NewScenarioWriter() {
  HostScenarioFile& s = scenarios_.emplace_back();
  s.number = static_cast<int>(scenarios_.size());
  return &s;
}

StatusHandle Host::NewStatus(VesselHandle v, ScenarioFileHandle scn) {
  HostStatus& st = statuses_.emplace_back();
  st.number = static_cast<int>(statuses_.size());
  st.vessel = v;
  st.scenario = scn;
  return &st;
}

GlobalMeshHandle Host::LoadMesh(const std::string& file_name) {
  for (HostMesh& m : meshes_) {
    if (m.file_name == file_name) return &m;
  }
  HostMesh& m = meshes_.emplace_back();
  m.number = static_cast<int>(meshes_.size());
  m.file_name = file_name;
  return &m;
}

TransformRef Host::ReadTransform(const MGROUP_TRANSFORM* t) {
  TransformRef r;
  if (t == nullptr) return r;
  r.address = t;
  const auto next = static_cast<int>(record_numbers_.size()) + 1;
  r.rec = record_numbers_.try_emplace(t, next).first->second;
  r.kind = t->Kind();
  r.mesh = t->mesh;
  if (t->grp != nullptr) r.groups.assign(t->grp, t->grp + t->ngrp);
  if (r.kind == 1) {
    static const RotationLayout probe;
    static const std::ptrdiff_t ref_at = OffsetFromBase(probe, probe.ref);
    static const std::ptrdiff_t axis_at = OffsetFromBase(probe, probe.axis);
    static const std::ptrdiff_t angle_at = OffsetFromBase(probe, probe.angle);
    r.ref = ReadAt<VECTOR3>(t, ref_at);
    r.axis = ReadAt<VECTOR3>(t, axis_at);
    r.angle = ReadAt<float>(t, angle_at);
  } else if (r.kind == 2) {
    static const TranslationLayout probe;
    static const std::ptrdiff_t shift_at = OffsetFromBase(probe, probe.shift);
    r.shift = ReadAt<VECTOR3>(t, shift_at);
  }
  return r;
}

void Host::Record(Call call) {
  if (!logging_) return;
  log_.push_back(std::move(call));
}

namespace {
template <typename T>
HandleRef Named(const char* kind, const T* h) {
  if (h == nullptr) return {};
  return HandleRef{kind, h->number};
}
}  // namespace

HandleRef Host::Ref(const HostThruster* h) { return Named("th", h); }
HandleRef Host::Ref(const HostThrusterGroup* h) { return Named("thg", h); }
HandleRef Host::Ref(const HostPropellant* h) { return Named("ph", h); }
HandleRef Host::Ref(const HostAnimationComponent* h) { return Named("ac", h); }
HandleRef Host::Ref(const HostMesh* h) { return Named("mesh", h); }
HandleRef Host::Ref(const HostConfigFile* h) { return Named("cfg", h); }
HandleRef Host::Ref(const HostScenarioFile* h) { return Named("scn", h); }
HandleRef Host::Ref(const HostStatus* h) { return Named("st", h); }

HandleRef Host::Ref(const HostTexture* h) {
  // The host issues no textures, so any texture pointer a module passes is
  // foreign to it; such a pointer is named "tex0".
  if (h == nullptr) return {};
  return HandleRef{"tex", 0};
}

}  // namespace headless
