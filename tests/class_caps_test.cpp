// The class definition: every host call of SetClassCaps, in order, with every
// value, and the handles it keeps for later frames.

#include <algorithm>
#include <optional>
#include <set>

#include "tests/fixture.h"

namespace ostrel_test {
namespace {

// --- physical definition: every call before the propulsion -------------------

std::vector<std::string> PhysicalDefinition() {
  // Entries are compared with the logged calls by position, so the order matters as much as the
  // values: two swapped lines fail even when both calls are made. These sixteen entries come
  // first, which makes the first tank call number 17.
  return {
      Op("SetSize", 14.8),
      Op("SetEmptyMass", 22000.0),
      Op("SetCW", 0.09, 0.09, 2.0, 1.4),
      Op("SetWingAspect", 0.7),
      Op("SetWingEffectiveness", 2.5),
      Op("SetCrossSections", Vec(229.67, 47.59, 230.89)),
      Op("SetSurfaceFrictionCoeff", 0.07, 0.3),
      Op("SetRotDrag", Vec(0.1, 0.13, 0.04)),
      Op("SetMaxWheelbrakeForce", 500000.0),
      Op("SetPMI", Vec(37.67, 58.44, 37.73)),
      Op("SetTrimScale", 0.05),
      Op("SetCameraOffset", Vec(-0.011852, 4.845539, 4.250745)),
      Op("SetDockParams", Vec(0, -8.99, -0.00375), Vec(0, -1, 0), Vec(0, 0, 1)),
      Op("SetTouchdownPoints", Vec(0, -8.929792, 10), Vec(-10, -8.929792, -10),
         Vec(10, -8.929792, -10)),
      Op("EnableTransponder", true),
      Op("InitNavRadios", 4LL),
  };
}

// Tanks in creation order: capacity, initial-mass argument, efficiency.
struct Tank {
  double capacity;
  // Every row passes -1, and the host is later expected to hold each tank at its full capacity, so
  // -1 here means a full tank, not a mass.
  double initial;
  double efficiency;
};
// Row order fixes the handles: the first row becomes ph1, the second ph2. Moving a row means
// changing the tank constants below as well.
const Tank kTanks[] = {
    {5000, -1, 1},  // main
    {700, -1, 1},   // attitude control
    {1, -1, 1},     // beacons
    {700, -1, 1},   // fourth tank, feeds nothing
};
// These are handle numbers counted from 1, not indices into kTanks: ph1 is kTanks[0].
constexpr int kMainTank = 1;
constexpr int kRcsTank = 2;
constexpr int kBeaconTank = 3;

// --- propulsion: thrusters, groups and flares, after the tanks ------------------

constexpr double kIsp = 400000;
constexpr double kBeaconIsp = 10000 * kIsp;
constexpr double kIspRef = 0;
constexpr double kPRef = 101400;

// Entry i belongs to thruster th(i + 2), because th1 carries no flare.
const VECTOR3 kBeaconFlares[8] = {
    {0.006489, 3.854563, 7.22983},  {-5.107528, 3.854562, 5.116723},
    {-7.229682, 3.85443, 0.006431}, {-5.116649, 3.854561, -5.107655},
    {0.006489, 3.854563, -7.22983}, {5.116649, 3.854561, -5.107655},
    {7.229682, 3.85443, 0.006431},  {5.107528, 3.854562, 5.116723},
};

// Not one flare per engine: each engine gets all three, which gives nine exhausts.
const VECTOR3 kEngineFlares[3] = {
    {10.02, -2.5, -5.992514},   // E1
    {-10.02, -2.5, -5.992514},  // E2
    {0, -2.5, 11.542188},       // E3
};

struct Engine {
  VECTOR3 pos;
  VECTOR3 dir;
  double max_thrust;
  // Kept as long long so that it reaches Op with the same type as the literal counts beside it.
  long long group_type;
};
const Engine kEngines[3] = {
    {{0, 0, 20}, {0, 0, 1}, 2000000, 0},    // main
    {{0, 0, -20}, {0, 0, -1}, 2000000, 1},  // retro
    {{0, 0, 0}, {0, 1, 0}, 600000, 2},      // hover
};

struct AttitudeThruster {
  int set;
  VECTOR3 pos;
  VECTOR3 dir;
};
// In sets 1 to 3 each pair pushes in opposite directions at opposite ends, which turns the vessel
// without moving it: A1 pushes up at z -14 while A2 pushes down at z 14. Sets 4 to 6 act at the
// centre or push the same way on both sides, so they move it without turning. Rows must stay
// grouped by ascending set, since thrusters are created set by set and the groups derive handles
// from row numbers.
const AttitudeThruster kAttitude[22] = {
    {1, {0, 0, -14}, {0, 1, 0}},  {1, {0, 0, 14}, {0, -1, 0}},   // A1, A2
    {1, {0, 0, -14}, {0, -1, 0}}, {1, {0, 0, 14}, {0, 1, 0}},    // A3, A4
    {2, {14, 0, 0}, {0, -1, 0}},  {2, {-14, 0, 0}, {0, 1, 0}},   // A5, A6
    {2, {14, 0, 0}, {0, 1, 0}},   {2, {-14, 0, 0}, {0, -1, 0}},  // A7, A8
    {3, {0, 0, -14}, {-1, 0, 0}}, {3, {0, 0, 14}, {1, 0, 0}},    // A9, A10
    {3, {0, 0, -14}, {1, 0, 0}},  {3, {0, 0, 14}, {-1, 0, 0}},   // A11, A12
    {4, {0, 0, 0}, {0, 1, 0}},    {4, {0, 0, 0}, {0, -1, 0}},    // A13, A14
    {5, {14, 0, 0}, {0, 0, 1}},   {5, {-14, 0, 0}, {0, 0, 1}},   // A15, A16
    {5, {14, 0, 0}, {0, 0, -1}},  {5, {-14, 0, 0}, {0, 0, -1}},  // A17, A18
    {6, {0, 0, 0}, {1, 0, 0}},    {6, {0, 0, 0}, {1, 0, 0}},     // A19, A20
    {6, {0, 0, 0}, {-1, 0, 0}},   {6, {0, 0, 0}, {-1, 0, 0}},    // A21, A22
};
constexpr double kAttitudeThrust = 3500;

// Groups of each set, in creation order, by attitude thruster number (A1 = 1).
struct AttitudeGroup {
  int set;
  long long type;
  // Row numbers of kAttitude counted from 1; member m is handle th(13 + m), so A1 is th14 and A22
  // is th35.
  std::vector<int> members;
};
// Within a set the order here is the order of creation, which does not follow the type numbers:
// set 1 creates type 4 before type 3.
const AttitudeGroup kAttitudeGroups[12] = {
    {1, 4, {1, 2}},    {1, 3, {3, 4}},    {2, 8, {5, 6}},   {2, 7, {7, 8}},
    {3, 6, {9, 10}},   {3, 5, {11, 12}},  {4, 11, {13}},    {4, 12, {14}},
    {5, 13, {15, 16}}, {5, 14, {17, 18}}, {6, 9, {19, 20}}, {6, 10, {21, 22}},
};

// Thruster numbering of the host: th1..th10 beacons, th11..th13 engines,
// th14.. the attitude thrusters.
constexpr int kFirstEngine = 11;
constexpr int kFirstAttitude = 14;

std::string Thruster(const VECTOR3& pos, const VECTOR3& dir, double max_thrust, int tank,
                     double isp) {
  return Op("CreateThruster", pos, dir, max_thrust, Ref("ph", tank), isp, kIspRef, kPRef);
}

// One scale serves for both size arguments, and the direction is the same for every flare,
// whatever way its thruster points.
std::string Exhaust(int thruster, double scale, const VECTOR3& pos) {
  return Op("AddExhaust", Ref("th", thruster), scale, scale, pos, Vec(0, 0, -1), NullHandle());
}

std::vector<std::string> Propulsion() {
  std::vector<std::string> calls;
  // 10 beacon thrusters, 8 beacon flares, 3 engines with 5 calls each, 22 attitude thrusters and
  // 12 attitude groups make 67.
  calls.reserve(67);
  for (int i = 0; i < 10; ++i) {
    calls.push_back(
        Thruster(Vec(0, 0, 0), Vec(0, 0, i % 2 == 0 ? 1 : -1), 0.1, kBeaconTank, kBeaconIsp));
  }
  // Starts at th2 and ends at th9, so the first and last of the ten beacon thrusters get no flare.
  for (int i = 1; i <= 8; ++i) calls.push_back(Exhaust(1 + i, 0.15, kBeaconFlares[i - 1]));
  for (int e = 0; e < 3; ++e) {
    const Engine& engine = kEngines[e];
    const int th = kFirstEngine + e;
    calls.push_back(Thruster(engine.pos, engine.dir, engine.max_thrust, kMainTank, kIsp));
    calls.push_back(
        Op("CreateThrusterGroup", std::vector<HandleRef>{Ref("th", th)}, 1LL, engine.group_type));
    // The flares follow the engine's group, so each engine is finished before the next thruster is
    // created.
    for (const VECTOR3& flare : kEngineFlares) calls.push_back(Exhaust(th, 0.5, flare));
  }
  // A set's thrusters all come before its groups, as a group can only name handles that exist. Set
  // 1 gives th14 to th17, then two groups, and set 2 goes on at th18.
  for (int set = 1; set <= 6; ++set) {
    for (int a = 0; a < 22; ++a) {
      if (kAttitude[a].set != set) continue;
      calls.push_back(
          Thruster(kAttitude[a].pos, kAttitude[a].dir, kAttitudeThrust, kRcsTank, kIsp));
    }
    for (const AttitudeGroup& g : kAttitudeGroups) {
      if (g.set != set) continue;
      std::vector<HandleRef> members;
      for (int m : g.members) members.push_back(Ref("th", kFirstAttitude + m - 1));
      calls.push_back(
          Op("CreateThrusterGroup", members, static_cast<long long>(g.members.size()), g.type));
    }
  }
  return calls;
}

std::vector<std::string> FullDefinition() {
  std::vector<std::string> calls = PhysicalDefinition();
  for (const Tank& t : kTanks) {
    calls.push_back(Op("CreatePropellantResource", t.capacity, t.initial, t.efficiency));
  }
  const std::vector<std::string> propulsion = Propulsion();
  calls.insert(calls.end(), propulsion.begin(), propulsion.end());
  calls.push_back(Op("oapiLoadMeshGlobal", std::string("Ostrel_1")));
  calls.push_back(Op("AddMesh", Ref("mesh", 1), NullHandle()));
  calls.push_back(Op("SetMeshVisibilityMode", 0LL, 3LL));
  return calls;
}

using ClassCaps = HostTest;

TEST_F(ClassCaps, DefinitionIsTheNinetyCallsInOrderWithEveryValue) {
  ASSERT_NE(session().Init("A"), nullptr);
  // Drops what Init logged, so that only the explicit SetClassCaps call below is compared.
  host().ClearLog();
  session().SetClassCaps("A");
  const std::vector<std::string> got = Shown(Ops());
  const std::vector<std::string> want = FullDefinition();
  // Guards the expected list itself: 16 physical calls, 4 tanks, 67 propulsion calls and 3 for the
  // mesh.
  ASSERT_EQ(want.size(), 90U);
  EXPECT_EQ(got.size(), want.size());
  // Stops at the shorter list, so a missing or extra call still shows where the two first part.
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    EXPECT_EQ(got[i], want[i]) << "call " << i + 1;
  }
}

// The host's own view of what was defined: tanks in order and full, thrusters
// drawing on the tanks named, the mesh added without an offset.
TEST_F(ClassCaps, HostHoldsTheTanksMeshAndThrustersDefined) {
  Create("A");
  const HostVessel& v = State("A");
  const headless::VesselLists& lists = v.cold->lists;
  ASSERT_EQ(v.TankCount(), 4U);
  ASSERT_EQ(lists.Tanks().size(), 4U);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(lists.Tanks()[i].max_mass, kTanks[i].capacity) << "tank " << i + 1;
    EXPECT_EQ(v.TankMass(i), kTanks[i].capacity) << "tank " << i + 1;
  }
  ASSERT_EQ(v.ThrusterCount(), 35U);
  ASSERT_EQ(lists.Thrusters().size(), 35U);
  ASSERT_EQ(v.GroupCount(), 15U);
  ASSERT_EQ(lists.Exhausts().size(), 17U);
  // The tank field counts from 1, unlike the list indices, so 4 is the last row of kTanks.
  for (std::size_t i = 0; i < lists.Thrusters().size(); ++i) {
    EXPECT_NE(lists.Thrusters()[i].tank, 4U) << "th" << i + 1 << " draws on the fourth tank";
  }
  ASSERT_EQ(lists.Meshes().size(), 1U);
  EXPECT_FALSE(lists.Meshes()[0].has_offset);
  // Comparing with an optional also fails when no visibility was set for the mesh.
  EXPECT_EQ(lists.MeshVisibility(0), std::optional<std::uint16_t>(3));
  ASSERT_NE(lists.Meshes()[0].mesh, nullptr);
  const headless::HostMeshRecord* mesh = host().Mesh(lists.Meshes()[0].mesh);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->file_name, "Ostrel_1");
}

// The handles kept by the definition are the ones the frames use: the three
// engine groups, the main, attitude and beacon tanks, and beacons 1 to 8.
TEST_F(ClassCaps, FramesUseTheHandlesTheDefinitionKept) {
  Create("A");
  // 81 frames of 0.02 s cover 1.62 s, within which each of the eight flared beacons must have had
  // its level set at least once.
  for (int i = 0; i < 81; ++i) Step("A", 0.02);
  std::set<std::string> groups;
  std::set<std::string> tanks;
  std::set<std::string> lit;
  for (const Call& c : Ops("A")) {
    if (c.name == "GetThrusterGroupLevel") groups.insert(Show(c.args.at(0)));
    if (c.name == "GetPropellantMass" || c.name == "SetPropellantMass") {
      tanks.insert(Show(c.args.at(0)));
    }
    if (c.name == "SetThrusterLevel") lit.insert(Show(c.args.at(0)));
  }
  // The sets must match exactly, so a handle too many fails as well as one too few: ph4, th1 and
  // th10 must not turn up.
  EXPECT_EQ(groups, (std::set<std::string>{"thg1", "thg2", "thg3"}));
  EXPECT_EQ(tanks, (std::set<std::string>{"ph1", "ph2", "ph3"}));
  EXPECT_EQ(lit, (std::set<std::string>{"th2", "th3", "th4", "th5", "th6", "th7", "th8", "th9"}));
}

}  // namespace
}  // namespace ostrel_test
