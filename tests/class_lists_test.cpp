// One copy of a class's lists: the vessels that define the same objects share
// the host's record of them, and a vessel that defines otherwise, adds objects
// later or sets them again ends with what it defined, and only that.
//
// Vessels are defined through the host's VESSEL operations, as a module
// defines them; the evidence is each vessel's definition as the host
// describes it (VesselView::Definition), against the same vessel's
// definition made alone in a fresh host.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "headless/host.h"
#include "headless/vessel_view.h"
#include "host/vessel_api.h"
#include "tests/fixture.h"

namespace ostrel_test {
namespace {

using headless::Host;

// A transform record of the documented translation layout.
struct Shift : MGROUP_TRANSFORM {
  Shift() : MGROUP_TRANSFORM(0, kGroups, 1) {}
  int Kind() const override { return 2; }
  VECTOR3 shift{0, 1, 0};
  static constexpr std::uint32_t kGroups[1] = {2};
};
Shift g_shift;

// How a vessel's definition may differ from the plain one.
struct Variant {
  double first_thrust = 1000;
  double first_x = 0;              // the first thruster's position x
  bool stops_after_group = false;  // defines the tank, thrusters and group only
  std::uint16_t visibility = 3;
};

void Define(const VESSEL& v, const Variant& x) {
  Host& host = Host::instance();
  PropellantHandle tank = v.CreatePropellantResource(500, -1, 1);
  ThrusterHandle th[2] = {
      v.CreateThruster({x.first_x, 0, -2}, {0, 0, 1}, x.first_thrust, tank, 3000, 0, 101.4e3),
      v.CreateThruster({0, 0, 2}, {0, 0, -1}, 800, tank, 2800, 0, 101.4e3)};
  v.CreateThrusterGroup(th, 2, static_cast<THGROUP_TYPE>(0));
  if (x.stops_after_group) return;
  v.AddExhaust(th[1], 2, 0.5, {0, 0, 2.5}, {0, 0, 1}, nullptr);
  const unsigned int anim = v.CreateAnimation(0.5);
  const AnimationComponentHandle door = v.AddAnimationComponent(anim, 0, 1, &g_shift, nullptr);
  v.AddAnimationComponent(anim, 0.5, 1, &g_shift, door);
  const unsigned int mesh = v.AddMesh(host.LoadMesh("Craft"), nullptr);
  v.SetMeshVisibilityMode(mesh, x.visibility);
}

// One more thruster, as a module may add after its class definition.
void AddThruster(const VESSEL& v, double thrust) {
  v.CreateThruster({0, 1, 0}, {0, -1, 0}, thrust, nullptr, 1000, 0, 0);
}

// The host's description of a vessel's definition, every number in hex so
// that a -0 shows.
std::string Text(const headless::VesselDef& d) {
  std::ostringstream out;
  out << std::hexfloat;
  const auto vec = [&out](const VECTOR3& p) { out << p.x << ',' << p.y << ',' << p.z << ' '; };
  for (const headless::TankDef& t : d.tanks) {
    out << "tank " << t.max_mass << ' ' << t.mass << ' ' << t.efficiency << '\n';
  }
  for (const headless::ThrusterDef& t : d.thrusters) {
    out << "thruster ";
    vec(t.pos);
    vec(t.dir);
    out << t.max_thrust << ' ' << t.isp << ' ' << t.p_ref << " tank " << t.tank << '\n';
  }
  for (const headless::GroupDef& g : d.groups) {
    out << "group " << g.type;
    for (int m : g.members) out << ' ' << m;
    out << '\n';
  }
  for (const headless::FlareDef& f : d.flares) {
    out << "flare " << f.thruster << ' ' << f.lscale << ' ' << f.wscale << ' ';
    vec(f.pos);
    vec(f.dir);
    out << '\n';
  }
  for (const headless::AnimationDef& a : d.animations) {
    out << "animation " << a.initial_state << ' ' << a.state << '\n';
    for (const headless::ComponentDef& c : a.components) {
      out << "  component " << c.number << ' ' << c.state0 << ' ' << c.state1 << " parent "
          << c.parent << " record " << c.has_record << ' ' << c.kind << '\n';
    }
  }
  for (const headless::MeshDef& m : d.meshes) {
    out << "mesh " << m.file << ' ' << m.offset.has_value() << ' ' << m.visibility.value_or(-1)
        << '\n';
  }
  return out.str();
}

// One step of a case: a vessel ("A" or "B") does something.
struct Step {
  const char* vessel;
  std::function<void(const VESSEL&)> act;
  bool class_defined = false;  // the step is the vessel's class definition
};

struct SharingCase {
  const char* name;
  std::vector<Step> steps;
  bool shared;  // A and B end on one copy of the lists
};

void PrintTo(const SharingCase& c, std::ostream* os) { *os << c.name; }

Step Defines(const char* vessel, Variant x = {}) {
  return {vessel, [x](const VESSEL& v) { Define(v, x); }, true};
}
Step Adds(const char* vessel, double thrust) {
  return {vessel, [thrust](const VESSEL& v) { AddThruster(v, thrust); }};
}

// Runs the steps in a fresh host, on the vessels they name; returns each
// vessel's definition. With `logging` the operations take their full path.
std::map<std::string, std::string> RunSteps(const std::vector<Step>& steps, bool logging,
                                            std::map<std::string, const void*>* lists = nullptr) {
  Host& host = Host::instance();
  host.Reset();
  host.SetLogging(logging);
  std::map<std::string, VesselHandle> handles;
  for (const Step& s : steps) {
    if (handles.count(s.vessel) == 0) handles[s.vessel] = host.CreateVessel(s.vessel, 1);
    const VesselHandle h = handles[s.vessel];
    host.SetActiveVessel(h);
    const VESSEL v(h, 1);
    s.act(v);
    if (s.class_defined) host.ClassDefined(*host.Resolve(h));
    host.SetActiveVessel(nullptr);
  }
  std::map<std::string, std::string> out;
  for (const auto& [name, h] : handles) {
    out[name] = Text(headless::VesselView(*host.Resolve(h)).Definition());
    if (lists != nullptr) (*lists)[name] = host.Resolve(h)->cold->lists.Shared().get();
  }
  EXPECT_EQ(host.Violations().Count(), 0U);
  host.Reset();
  return out;
}

class ClassLists : public ::testing::TestWithParam<SharingCase> {};

TEST_P(ClassLists, EachVesselHoldsWhatItDefinedWhateverTheOthersDid) {
  const SharingCase& c = GetParam();
  for (bool logging : {false, true}) {
    SCOPED_TRACE(logging ? "full path" : "fast path");
    std::map<std::string, const void*> lists;
    const std::map<std::string, std::string> together = RunSteps(c.steps, logging, &lists);
    for (const char* name : {"A", "B"}) {
      std::vector<Step> own;
      for (const Step& s : c.steps) {
        if (std::string(s.vessel) == name) own.push_back(s);
      }
      EXPECT_EQ(together.at(name), RunSteps(own, logging).at(name)) << "vessel " << name;
    }
    EXPECT_EQ(lists.at("A") == lists.at("B"), c.shared);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClassLists,
    ::testing::Values(
        SharingCase{"TheSameDefinition", {Defines("A"), Defines("B")}, true},
        SharingCase{"ADifferentThrust", {Defines("A"), Defines("B", {.first_thrust = 900})}, false},
        SharingCase{"MinusZeroForZero", {Defines("A"), Defines("B", {.first_x = -0.0})}, false},
        SharingCase{
            "FewerObjects", {Defines("A"), Defines("B", {.stops_after_group = true})}, true},
        SharingCase{"MoreObjects", {Defines("A", {.stops_after_group = true}), Defines("B")}, true},
        SharingCase{
            "AnotherMeshVisibility", {Defines("A"), Defines("B", {.visibility = 1})}, false},
        SharingCase{"AThrusterAddedLater", {Defines("A"), Defines("B"), Adds("B", 50)}, true},
        SharingCase{"ThrustersAddedLaterByBothAlike",
                    {Defines("A"), Defines("B"), Adds("A", 50), Adds("B", 50)},
                    true},
        SharingCase{"ThrustersAddedLaterByBothOtherwise",
                    {Defines("A"), Defines("B"), Adds("A", 50), Adds("B", 60)},
                    false},
        SharingCase{"TheMeshSetAgainByTheFirst",
                    {Defines("A"),
                     Defines("B"),
                     {"A", [](const VESSEL& v) { v.SetMeshVisibilityMode(0, 1); }}},
                    false},
        SharingCase{"TheMeshSetAgainToWhatItWas",
                    {Defines("A"),
                     Defines("B"),
                     {"B", [](const VESSEL& v) { v.SetMeshVisibilityMode(0, 3); }}},
                    true}),
    [](const ::testing::TestParamInfo<SharingCase>& info) { return info.param.name; });

// The module's vessels share one copy of their class's lists, exits and
// later vessels included.
TEST_F(HostTest, TheModulesVesselsShareOneCopyOfTheirClassLists) {
  Create("A");
  Create("B");
  session().Exit("A");
  Create("C");
  const void* lists = State("B").cold->lists.Shared().get();
  EXPECT_EQ(State("C").cold->lists.Shared().get(), lists);
  EXPECT_EQ(Text(session().View("C").Definition()), Text(session().View("B").Definition()));
}

}  // namespace
}  // namespace ostrel_test
