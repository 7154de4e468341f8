// Reading a class definition and its contact sets for the definition checks.
#include "validator/class_lint.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "lint/lint.h"
#include "validator/class_description.h"
#include "validator/definition_rules.h"
#include "validator/flight_driver.h"

namespace validator {

namespace {

// Frames after each key press, of a second each: long enough for a gear or
// a door to finish its travel and send its last set.
constexpr int kFramesAfterKey = 12;
constexpr double kFrameStep = 1.0;

lint::Vec3 V(const VECTOR3& v) { return {v.x, v.y, v.z}; }

// A parameter without values counts as missing, so callers can read values[0] of the result
// without a check of their own.
const headless::Parameter* Param(const headless::VesselDef& d, const char* name) {
  for (const headless::Parameter& p : d.params) {
    if (p.name == name && !p.values.empty()) return &p;
  }
  return nullptr;
}

// A vector parameter, when set.
std::optional<lint::Vec3> Vector(const headless::VesselDef& d, const char* name) {
  const headless::Parameter* p = Param(d, name);
  if (p == nullptr || p->values.size() != 3) return std::nullopt;
  return lint::Vec3{p->values[0], p->values[1], p->values[2]};
}

// The friction in force, when the module set it.
std::optional<lint::Friction> Friction(const headless::VesselView& view) {
  const std::optional<std::array<double, 2>>& f = view.Contact().friction;
  if (!f) return std::nullopt;
  return lint::Friction{(*f)[0], (*f)[1]};
}

// The touchdown points the module set last; none when it set none (friction
// alone makes no points).
std::optional<std::array<lint::Vec3, 3>> Points(const headless::VesselView& view) {
  const std::optional<std::array<VECTOR3, 3>>& p = view.Contact().touchdown_points;
  if (!p) return std::nullopt;
  return std::array<lint::Vec3, 3>{V((*p)[0]), V((*p)[1]), V((*p)[2])};
}

// Two numbers the same, NaN the same as NaN: points that are not numbers,
// sent again every frame, are one set, not one set a frame.
bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool Same(const std::array<lint::Vec3, 3>& a, const std::array<lint::Vec3, 3>& b) {
  for (int i = 0; i < 3; ++i) {
    if (!Same(a[i].x, b[i].x) || !Same(a[i].y, b[i].y) || !Same(a[i].z, b[i].z)) return false;
  }
  return true;
}

// At least two hex digits: key 13 reads "0x0D".
std::string KeyName(std::uint32_t key) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(key));
  return text;
}

}  // namespace

lint::Definition LintDefinitionOf(const headless::VesselView& view) {
  const headless::VesselDef v = view.Definition();
  lint::Definition d;
  if (const headless::Parameter* p = Param(v, "empty_mass")) d.empty_mass = p->values[0];
  if (const headless::Parameter* p = Param(v, "size")) d.size = p->values[0];
  if (const auto pmi = Vector(v, "pmi")) d.pmi = pmi;
  if (const headless::Parameter* p = Param(v, "cw"); p != nullptr && p->values.size() == 4) {
    d.cw = std::array<double, 4>{p->values[0], p->values[1], p->values[2], p->values[3]};
  }
  if (const headless::Parameter* p = Param(v, "wing_aspect")) d.wing_aspect = p->values[0];
  if (const headless::Parameter* p = Param(v, "wing_effectiveness")) {
    d.wing_effectiveness = p->values[0];
  }
  d.cross_sections = Vector(v, "cross_sections");
  d.rot_drag = Vector(v, "rot_drag");
  if (const headless::Parameter* p = Param(v, "max_wheelbrake_force")) {
    d.max_wheelbrake_force = p->values[0];
  }
  if (const headless::Parameter* p = Param(v, "trim_scale")) d.trim_scale = p->values[0];
  d.camera_offset = Vector(v, "camera_offset");
  d.friction = Friction(view);
  for (const headless::TankDef& t : v.tanks) {
    d.tank_capacity.push_back(t.max_mass);
    d.tank_initial_mass.push_back(t.mass);  // as filled: read before any frame
    d.tank_efficiency.push_back(t.efficiency);
  }
  // The description numbers objects from 1 (0 for none); the checks count
  // them from 0 (-1 for none).
  for (const headless::ThrusterDef& t : v.thrusters) {
    d.thrusters.push_back({V(t.pos), V(t.dir), t.max_thrust, t.isp, t.tank - 1});
    d.thruster_reference.push_back({t.isp_ref, t.p_ref});
  }
  for (const headless::GroupDef& g : v.groups) {
    lint::Group group{g.type, {}};
    for (const int member : g.members) group.members.push_back(member - 1);
    d.groups.push_back(std::move(group));
  }
  for (const headless::FlareDef& f : v.flares) {
    d.exhausts.push_back({f.thruster - 1, f.lscale, f.wscale, V(f.pos), V(f.dir)});
  }
  if (const auto points = Points(view)) {
    d.contact_sets.push_back({"class", *points, d.friction});
  }
  if (v.dock) d.dock = lint::DockingPort{V((*v.dock)[0]), V((*v.dock)[1]), V((*v.dock)[2])};
  for (const headless::MeshDef& m : v.meshes) {
    d.meshes.push_back({m.offset ? std::optional<lint::Vec3>(V(*m.offset)) : std::nullopt});
  }
  for (const headless::AnimationDef& a : v.animations) {
    lint::Animation animation{a.initial_state, {}};
    for (const headless::ComponentDef& c : a.components) {
      animation.components.push_back({c.state0, c.state1, c.has_record, c.kind, c.mesh, c.groups,
                                      V(c.ref), V(c.axis), c.angle, V(c.shift)});
    }
    d.animations.push_back(std::move(animation));
  }
  return d;
}

ClassLint LintModule(const headless::ModuleLibrary& module, double gravity) {
  ClassLint result;
  FlightDriver driver(module);
  const std::string name = "V1";
  if (!driver.Create(name)) {
    result.error = "ovcInit returned no instance";
    return result;
  }
  headless::Session& session = driver.session();
  lint::Definition definition = LintDefinitionOf(session.View(name));
  const ClassDescription described = DescribeClass(session.View(name).Definition());

  // A contact set counts once, under the key that first brought it.
  auto keep = [&](const std::string& when) {
    if (!session.Has(name)) return;
    const auto points = Points(session.View(name));
    if (!points) return;
    for (const lint::ContactSet& seen : definition.contact_sets) {
      if (Same(seen.points, *points)) return;
    }
    definition.contact_sets.push_back({when, *points, Friction(session.View(name))});
  };
  session.SetGroundContact(session.Get(name), false);
  for (std::uint32_t key = 0; key < 256 && session.Has(name); ++key) {
    for (const char* again : {"", " again"}) {
      if (!session.Has(name)) break;
      driver.Key(name, key, true);
      if (session.Has(name)) driver.Key(name, key, false);
      for (int f = 0; f < kFramesAfterKey && session.Has(name); ++f) {
        driver.Frame(kFrameStep);
        keep("after key " + KeyName(key) + again + ", frame " + std::to_string(f + 1));
      }
    }
  }

  result.findings = lint::Lint(definition, gravity);
  for (const DefinitionFinding& f : CheckDefinition(described)) {
    result.findings.push_back({lint::Severity::warning, f.rule, "class", f.message, {}});
  }
  const ViolationSummary violations = driver.violations();
  for (const std::string& v : violations.first) {
    result.findings.push_back({lint::Severity::error,
                               "host-contract",
                               "class",
                               "the module broke the host's contract: " + v,
                               {}});
  }
  // A warning of the host's contract under its rule's name.
  for (const std::string& w : violations.first_warnings) {
    const std::size_t colon = w.find(": ");
    result.findings.push_back(
        {lint::Severity::warning,
         w.substr(0, colon),
         "class",
         "the module's call is suspect: " + (colon == std::string::npos ? w : w.substr(colon + 2)),
         {}});
  }
  result.ran = true;
  return result;
}

}  // namespace validator
