// Building the state file's JSON document.
#include "ostrel-host/state_json.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <nlohmann/json.hpp>
#include <utility>

#include "files/file_writer.h"
#include "ostrel-host/group_types.h"
#include "ostrel-host/host_names.h"
#include "ostrel-host/host_view.h"
#include "physics/attitude.h"

namespace ostrel_host {
namespace {

using Json = nlohmann::ordered_json;

Json Vec(const VECTOR3& v) { return Json::array({v.x, v.y, v.z}); }

// A name the description gives, or null.
Json NameOr(const std::string& name) { return name.empty() ? Json(nullptr) : Json(name); }

Json Contact(const view::ContactSet& c) {
  return {
      {"touchdown", Json::array({Vec(c.touchdown[0]), Vec(c.touchdown[1]), Vec(c.touchdown[2])})},
      {"touchdown_height", c.touchdown[0].y},
      {"friction", Json::array({c.friction[0], c.friction[1]})}};
}

Json Record(const view::ComponentDef& c) {
  if (!c.has_record) return nullptr;
  Json r = {{"rec", c.rec}, {"kind", c.kind}, {"mesh", c.mesh}, {"groups", c.groups}};
  if (c.kind == 1) {
    r["ref"] = Vec(c.ref);
    r["axis"] = Vec(c.axis);
    r["angle"] = c.angle;
  } else if (c.kind == 2) {
    r["shift"] = Vec(c.shift);
  }
  return r;
}

Json VesselJson(const view::VesselDef& d, const VesselMemory& m, const ClassDescription* labels) {
  static const ClassDescription kNoDescription;
  const ClassDescription& words = labels != nullptr ? *labels : kNoDescription;
  Json v;
  v["name"] = d.name;
  v["alive"] = d.alive;
  v["flight_model"] = d.flight_model;
  Json params = Json::object();
  for (const view::Parameter& p : d.params) {
    if (p.boolean) {
      params[p.name] = p.values[0] != 0;
    } else if (p.values.size() == 1) {
      params[p.name] = p.values[0];
    } else {
      params[p.name] = p.values;
    }
  }
  v["class"] = std::move(params);
  v["ground_contact"] = d.ground_contact;
  v["attitude_mode"] = d.attitude_mode;
  v["attitude_lock"] = d.attitude_lock;

  Json tanks = Json::array();
  for (std::size_t i = 0; i < d.tanks.size(); ++i) {
    const view::TankDef& t = d.tanks[i];
    tanks.push_back({{"number", i + 1},
                     {"name", NameOr(words.TankName(i))},
                     {"max_mass", t.max_mass},
                     {"mass", t.mass},
                     {"efficiency", t.efficiency}});
  }
  v["tanks"] = std::move(tanks);

  Json thrusters = Json::array();
  for (std::size_t i = 0; i < d.thrusters.size(); ++i) {
    const view::ThrusterDef& t = d.thrusters[i];
    thrusters.push_back({{"number", i + 1},
                         {"pos", Vec(t.pos)},
                         {"dir", Vec(t.dir)},
                         {"max_thrust", t.max_thrust},
                         {"tank", t.tank == 0 ? Json(nullptr) : Json(t.tank)},
                         {"isp", t.isp},
                         {"isp_ref", t.isp_ref},
                         {"p_ref", t.p_ref},
                         {"level", t.level}});
  }
  v["thrusters"] = std::move(thrusters);

  Json groups = Json::array();
  for (std::size_t i = 0; i < d.groups.size(); ++i) {
    const view::GroupDef& g = d.groups[i];
    groups.push_back(
        {{"number", i + 1},
         {"type", g.type},
         {"type_name", g.type >= 0 && g.type < group_types::kCount ? Json(group_types::Name(g.type))
                                                                   : Json(nullptr)},
         {"level", g.level},
         {"members", g.members}});
  }
  v["groups"] = std::move(groups);

  Json flares = Json::array();
  for (std::size_t i = 0; i < d.flares.size(); ++i) {
    const view::FlareDef& f = d.flares[i];
    flares.push_back({{"number", i + 1},
                      {"thruster", f.thruster == 0 ? Json(nullptr) : Json(f.thruster)},
                      {"pos", Vec(f.pos)},
                      {"dir", Vec(f.dir)},
                      {"lscale", f.lscale},
                      {"wscale", f.wscale}});
  }
  v["flares"] = std::move(flares);

  Json animations = Json::array();
  for (std::size_t i = 0; i < d.animations.size(); ++i) {
    const view::AnimationDef& a = d.animations[i];
    Json components = Json::array();
    for (const view::ComponentDef& c : a.components) {
      components.push_back({{"number", c.number},
                            {"state0", c.state0},
                            {"state1", c.state1},
                            {"parent", c.parent == 0 ? Json(nullptr) : Json(c.parent)},
                            {"record", Record(c)}});
    }
    animations.push_back({{"number", i + 1},
                          {"name", NameOr(words.AnimationName(i))},
                          {"initial_state", a.initial_state},
                          {"state", a.state},
                          {"components", std::move(components)}});
  }
  v["animations"] = std::move(animations);

  v["contact"] = d.contact ? Contact(*d.contact) : Json(nullptr);
  v["docking_port"] =
      d.dock
          ? Json{{"pos", Vec((*d.dock)[0])}, {"dir", Vec((*d.dock)[1])}, {"rot", Vec((*d.dock)[2])}}
          : Json(nullptr);

  Json meshes = Json::array();
  for (std::size_t i = 0; i < d.meshes.size(); ++i) {
    const view::MeshDef& mesh = d.meshes[i];
    meshes.push_back({{"index", i},
                      {"file", mesh.file.empty() ? Json(nullptr) : Json(mesh.file)},
                      {"offset", mesh.offset ? Vec(*mesh.offset) : Json(nullptr)},
                      {"visibility", mesh.visibility ? Json(*mesh.visibility) : Json(nullptr)}});
  }
  v["meshes"] = std::move(meshes);

  Json beacons = Json::array();
  if (words.light) {
    const std::vector<std::size_t>& ring = words.light->thrusters;
    for (std::size_t n = 0; n < ring.size(); ++n) {
      if (ring[n] < d.thrusters.size())
        beacons.push_back({{"beacon", n + 1}, {"thruster", ring[n] + 1}});
    }
  }
  v["beacons"] = std::move(beacons);

  Json sets = Json::array();
  for (std::size_t i = 0; i < m.contact_sets.size(); ++i) {
    Json c = Contact(m.contact_sets[i].set);
    c["number"] = i + 1;
    c["first_frame"] = m.contact_sets[i].first_frame;
    sets.push_back(std::move(c));
  }
  v["contact_sets"] = std::move(sets);
  v["contact_set_in_force"] = m.contact_in_force == 0 ? Json(nullptr) : Json(m.contact_in_force);
  v["beacon_order"] = m.beacon_order;
  return v;
}

// A physics run's vessel: where it is, how it moves and what it weighs at
// the end of the run (or at its exit).
void AddMotion(Json& v, const PhysicsStage* physics, const std::string& name) {
  if (physics == nullptr) return;
  const Motion* m = physics->Of(name);
  if (m == nullptr) {
    v["motion"] = nullptr;
    return;
  }
  const physics::State& s = m->state;
  const physics::Angles a = physics::AnglesOf(s.attitude);
  constexpr double kDegrees = 180.0 / 3.14159265358979323846;
  auto vec = [](const physics::Vec3& p) { return Json::array({p.x, p.y, p.z}); };
  v["motion"] = {
      {"position", vec(s.position)},
      {"velocity", vec(s.velocity)},
      {"attitude", Json::array({s.attitude.w, s.attitude.x, s.attitude.y, s.attitude.z})},
      {"pitch", a.pitch * kDegrees},
      {"bank", a.bank * kDegrees},
      {"heading", a.heading * kDegrees},
      {"angular_velocity", vec(s.omega)},
      {"mass", m->mass},
      {"loads", Json::array({m->load[0], m->load[1], m->load[2]})}};
}

}  // namespace

void StateFile::Command(const Session& /*s*/, const FlightCommand& /*c*/, long long /*frames*/) {}

void StateFile::Frame(const Session& /*s*/, long long /*frame*/) {}

void StateFile::Exiting(const Session& s, const std::string& vessel, long long /*frames*/) {
  const VesselMemory& m = memory_.Finished();
  view::VesselDef d = view::ReadDefinition(s, vessel);
  d.alive = false;  // its ovcExit follows at once
  Json v = VesselJson(d, m, description_);
  AddMotion(v, physics_, vessel);
  exited_.push_back({m.order, v.dump()});
}

bool StateFile::Write(const Session& s, long long frames, std::string* error,
                      const files::TargetCheck& check) {
  memory_.Observe(s, frames);
  std::vector<std::pair<std::size_t, Json>> vessels;
  for (const Taken& t : exited_) vessels.emplace_back(t.order, Json::parse(t.json));
  for (const std::string& name : view::LiveVessels(s)) {
    const VesselMemory* m = memory_.Live(name);
    Json v = VesselJson(view::ReadDefinition(s, name), *m, description_);
    AddMotion(v, physics_, name);
    vessels.emplace_back(m->order, std::move(v));
  }
  std::stable_sort(vessels.begin(), vessels.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  Json doc;
  doc["simulation_time"] = view::SimTime(s);
  doc["frames"] = frames;
  doc["vessels"] = Json::array();
  for (auto& [order, v] : vessels) doc["vessels"].push_back(std::move(v));
  if (!files::WriteFileAtomically(path_, doc.dump(2) + "\n", error, check)) return false;
  return true;
}

}  // namespace ostrel_host
