// The definition checks: each check on small hand-made definitions that show
// the fault it is for, and all of them on the definition the built module
// gives the headless host, which must have no errors and no warnings.
#include "lint/lint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fixture.h"
#include "lint/checks.h"
#include "ostrel_numbers.h"

namespace ostrel_test {
namespace {

using lint::Severity;
using physics::Vec3;

// The findings of one check, as "severity check" lines.
std::vector<std::string> Shown(const lint::Findings& findings) {
  // Keeps the order of the findings and drops message, subject and figures, so a comparison with
  // an expected list also pins how many findings there are and in which order they come.
  std::vector<std::string> out;
  for (const lint::Finding& f : findings) {
    out.push_back(std::string(lint::SeverityName(f.severity)) + " " + f.check);
  }
  return out;
}

// Returns the first figure of that name. A missing one records a failure without ending the test,
// and the NAN handed back also fails any EXPECT_NEAR it goes into, since no comparison with NAN
// holds.
double FigureOf(const lint::Finding& f, const std::string& name) {
  for (const lint::Figure& fig : f.figures) {
    if (fig.name == name) return fig.value;
  }
  ADD_FAILURE() << "no figure " << name << " in " << f.check;
  return NAN;
}

// Each row spoils at most one value and leaves the other sound, so the single finding expected can
// only come from that value. A real body has no moment larger than the sum of the other two: {1,
// 1, 2} still passes because 2 = 1 + 1, while 2.01 is an error. An unset value is told as not
// checked, which keeps it apart from a value of zero.
TEST(LintMassAndInertia, MassAboveZeroAndMomentsOfARealBody) {
  struct Case {
    const char* name;
    std::optional<double> mass;
    std::optional<Vec3> pmi;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"sound", 1000, Vec3{1, 2, 2.5}, {}},
      {"moments at the triangle's edge", 1000, Vec3{1, 1, 2}, {}},
      {"no mass", std::nullopt, Vec3{1, 1, 1}, {"not checked mass"}},
      {"zero mass", 0.0, Vec3{1, 1, 1}, {"error mass"}},
      {"negative mass", -5.0, Vec3{1, 1, 1}, {"error mass"}},
      {"no moments", 1000, std::nullopt, {"not checked inertia"}},
      {"a zero moment", 1000, Vec3{0, 1, 1}, {"error inertia"}},
      {"a negative moment", 1000, Vec3{1, -1, 1}, {"error inertia"}},
      {"y too large", 1000, Vec3{1, 3, 1}, {"error inertia"}},
      {"z too large", 1000, Vec3{1, 1, 2.01}, {"error inertia"}},
  };
  for (const Case& c : cases) {
    lint::Definition d;
    d.empty_mass = c.mass;
    d.pmi = c.pmi;
    lint::Findings found;
    lint::CheckMassAndInertia(d, found);
    EXPECT_EQ(Shown(found), c.expected) << c.name;
  }
}

// A vessel of 1000 kg, moments 10 m², size 10 m, with one group.
lint::Definition WithGroup(int type, std::vector<lint::Thruster> thrusters) {
  // The moments are per unit of mass, so a torque is divided by 1000 kg x 10 m² = 10000 to give
  // the angular acceleration. The size of 10 m then turns that into m/s², which makes it
  // comparable with the acceleration of a net force.
  lint::Definition d;
  d.empty_mass = 1000;
  d.pmi = Vec3{10, 10, 10};
  d.size = 10;
  lint::Group g{type, {}};
  // The group takes every thruster, as indices 0 to n - 1. This has to run before the move below,
  // which leaves the parameter's size unspecified.
  for (std::size_t i = 0; i < thrusters.size(); ++i) g.members.push_back(static_cast<int>(i));
  d.thrusters = std::move(thrusters);
  d.groups.push_back(g);
  return d;
}

// The default 1000 N on the 1000 kg of WithGroup is 1 m/s², so the shares in the cases can be
// worked out from position and direction alone.
lint::Thruster At(Vec3 pos, Vec3 dir, double thrust = 1000) { return {pos, dir, thrust, 1e4, 0}; }

// A thruster pair with opposite forces at opposite places has no net force and only turns the
// craft; swapping the two directions, or the group's type, reverses the turn and must give the
// direction error. The lone pitch thruster has a torque of 5000 N m: 0.5 rad/s², times 10 m is 5
// m/s² intended, against 1 m/s² of net force, hence 20%. The tolerated share lies between the 0.5%
// that passes and the 5% that warns.
TEST(LintGroups, EachGroupPushesOrTurnsAsItsTypeMeans) {
  struct Case {
    const char* name;
    lint::Definition d;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"main along +z", WithGroup(0, {At({0, 0, -5}, {0, 0, 1})}), {}},
      {"main along -z", WithGroup(0, {At({0, 0, -5}, {0, 0, -1})}), {"error group-direction"}},
      {"retro along -z", WithGroup(1, {At({0, 0, 5}, {0, 0, -1})}), {}},
      {"hover down", WithGroup(2, {At({0, 0, 0}, {0, -1, 0})}), {"error group-direction"}},
      {"pitch up: front up, rear down",
       WithGroup(3, {At({0, 0, 5}, {0, 1, 0}), At({0, 0, -5}, {0, -1, 0})}),
       {}},
      {"pitch up wired as pitch down",
       WithGroup(3, {At({0, 0, 5}, {0, -1, 0}), At({0, 0, -5}, {0, 1, 0})}),
       {"error group-direction"}},
      {"yaw right: front to +x",
       WithGroup(6, {At({0, 0, 5}, {1, 0, 0}), At({0, 0, -5}, {-1, 0, 0})}),
       {}},
      {"yaw left turning right",
       WithGroup(5, {At({0, 0, 5}, {1, 0, 0}), At({0, 0, -5}, {-1, 0, 0})}),
       {"error group-direction"}},
      {"bank left: +x side up",
       WithGroup(7, {At({5, 0, 0}, {0, 1, 0}), At({-5, 0, 0}, {0, -1, 0})}),
       {}},
      {"bank right: +x side down",
       WithGroup(8, {At({5, 0, 0}, {0, -1, 0}), At({-5, 0, 0}, {0, 1, 0})}),
       {}},
      {"pitch up on one thruster: a net force of 20% of the turn",
       WithGroup(3, {At({0, 0, 5}, {0, 1, 0})}),
       {"warning group-parasitic"}},
      {"translation right through the centre of mass",
       WithGroup(9, {At({0, 0, 0}, {1, 0, 0})}),
       {}},
      {"translation right 5 cm off the centre of mass: 5%",
       WithGroup(9, {At({0, 0, 0.05}, {1, 0, 0})}),
       {"warning group-parasitic"}},
      {"translation right 5 mm off: 0.5%", WithGroup(9, {At({0, 0, 0.005}, {1, 0, 0})}), {}},
      {"translation up pushing 10% sideways",
       WithGroup(11, {At({0, 0, 0}, {0.0995037, 0.995037, 0})}),
       {"warning group-parasitic"}},
      {"translation back pushing forward",
       WithGroup(14, {At({0, 0, 0}, {0, 0, 1})}),
       {"error group-direction"}},
      {"a type the host does not know",
       WithGroup(15, {At({0, 0, 0}, {0, 0, 1})}),
       {"error group-direction"}},
      {"a group without members", WithGroup(0, {}), {}},
  };
  for (const Case& c : cases) {
    lint::Findings found;
    lint::CheckGroups(c.d, found);
    EXPECT_EQ(Shown(found), c.expected) << c.name;
  }
}

// The table of cases sees only severity and check name; this pins the numbers behind the 5% case.
TEST(LintGroups, ParasiticFiguresAreAccelerationsWithTheAngularOnesTimesTheSize) {
  // 1000 N at 5 cm: 1 m/s² intended, torque 50 N m over 1000 kg x 10 m² is
  // 0.005 rad/s², times 10 m: 0.05 m/s².
  lint::Findings found;
  lint::CheckGroups(WithGroup(9, {At({0, 0, 0.05}, {1, 0, 0})}), found);
  // Fatal on a mismatch, because the lines below index found[0].
  ASSERT_EQ(found.size(), 1U);
  EXPECT_NEAR(FigureOf(found[0], "intended"), 1.0, 1e-12);
  EXPECT_NEAR(FigureOf(found[0], "parasitic angular times size"), 0.05, 1e-12);
  EXPECT_NEAR(FigureOf(found[0], "share"), 0.05, 1e-12);
}

// The thruster pushes along -x in a group of type 9, which the cases above expect to push along
// +x. The direction needs no size and is still an error, whereas the parasitic share cannot be
// formed without the length that scales the angular part.
TEST(LintGroups, WithoutSizeOrMomentsOnlyTheDirectionIsChecked) {
  lint::Definition d = WithGroup(9, {At({0, 0, 3}, {-1, 0, 0})});
  d.size.reset();
  lint::Findings found;
  lint::CheckGroups(d, found);
  EXPECT_EQ(Shown(found),
            (std::vector<std::string>{"not checked group-parasitic", "error group-direction"}));
}

// Sets nothing but the points, so the contact check has to work without mass, moments or size. The
// centre of mass is the origin of the points' coordinates.
lint::Definition WithPoints(std::array<Vec3, 3> points) {
  lint::Definition d;
  d.contact_sets.push_back({"test", points, {}});
  return d;
}

// The margin is the smallest signed distance in the x-z plane from the origin to the triangle's
// edges: positive inside, 0 on an edge, negative outside. The order of the points must not change
// its sign, and 0 still counts as standing.
TEST(LintContactSets, TheCentreOfMassStandsInsideTheTriangleByItsMargin) {
  struct Case {
    const char* name;
    std::array<Vec3, 3> points;
    std::string expected;
    double margin;  // NAN: none reported
  };
  // The edge runs by (10, -20), of length √500, and the cross product of its ends is 100, so the
  // distance is 100 / 22.36 = 4.47 m. The rear edge is 10 m away and does not decide.
  const double side = 100 / std::sqrt(500.0);  // (0,10)-(10,-10) from the origin
  // Distances are to the edge's whole line, not to its nearest corner: in the case behind, the
  // front point is 1 m from the origin, yet the margin is -10 / 22.36 = -0.447. Points on one
  // line, or two at one place, enclose no area, so they are reported as a faulty triangle instead
  // of by a margin.
  const Case cases[] = {
      {"around the centre", {{{0, -2, 10}, {-10, -2, -10}, {10, -2, -10}}}, "information", side},
      {"the other way round", {{{10, -2, -10}, {-10, -2, -10}, {0, -2, 10}}}, "information", side},
      {"on one edge", {{{0, -2, 10}, {-10, -2, 0}, {10, -2, 0}}}, "information", 0},
      {"to one side",
       {{{20, -2, 10}, {10, -2, -10}, {30, -2, -10}}},
       "error",
       -300 / std::sqrt(500.0)},
      {"behind", {{{0, -2, -1}, {-10, -2, -21}, {10, -2, -21}}}, "error", -10 / std::sqrt(500.0)},
      {"on one line", {{{0, -2, 10}, {0, -2, 0}, {0, -2, -10}}}, "error", NAN},
      {"two points at one place", {{{0, -2, 10}, {0, -2, 10}, {10, -2, -10}}}, "error", NAN},
  };
  for (const Case& c : cases) {
    lint::Findings found;
    lint::CheckContactSets(WithPoints(c.points), found);
    ASSERT_EQ(found.size(), 1U) << c.name;
    EXPECT_EQ(lint::SeverityName(found[0].severity), c.expected) << c.name;
    // NAN marks the degenerate cases and has to be tested with isnan, as it equals nothing, itself
    // included.
    if (std::isnan(c.margin)) {
      EXPECT_EQ(found[0].check, "contact-triangle") << c.name;
    } else {
      EXPECT_EQ(found[0].check, "contact-centre-of-mass") << c.name;
      EXPECT_NEAR(FigureOf(found[0], "margin"), c.margin, 1e-9) << c.name;
    }
  }
  // A definition without contact sets gives one finding that nothing was checked, not silence.
  lint::Findings none;
  lint::CheckContactSets(lint::Definition{}, none);
  EXPECT_EQ(Shown(none), std::vector<std::string>{"not checked contact-triangle"});
}

// The thrust over the weight with full and with empty tanks under the gravity
// given; a group that cannot lift the full craft (thrust at most the weight)
// is a warning, and the message names the gravity.
TEST(LintHover, ThrustOverWeightUnderTheGravityGiven) {
  // The severity follows the full craft alone. With 12000 N under standard gravity the empty craft
  // weighs about 9807 N and would rise, but the full one weighs about 14710 N, a ratio of 0.82, so
  // it is a warning. At exactly 1500 x 1.62 = 2430 N the ratio is 1, which balances the weight
  // without lifting and warns too.
  struct Case {
    const char* name;
    double thrust;  // N, straight up
    double gravity;
    const char* severity;
  };
  const double g0 = physics::kStandardGravity;
  // 1000 kg empty, 1500 kg full.
  const Case cases[] = {
      {"lifts under standard gravity", 30000, g0, "information"},
      {"lifts on the Moon", 30000, 1.62, "information"},
      {"lifts only when empty", 12000, g0, "warning"},
      {"only balances the full weight", 1500 * 1.62, 1.62, "warning"},
      {"lifts on the Moon but not under standard gravity", 5000, g0, "warning"},
      {"the same on the Moon", 5000, 1.62, "information"},
  };
  for (const Case& c : cases) {
    lint::Definition d = WithGroup(2, {At({0, 0, 0}, {0, 1, 0}, c.thrust)});
    // The two tanks add 300 + 200 kg to the 1000 kg empty mass, which makes the 1500 kg used for
    // the full ratio.
    d.tank_capacity = {300, 200};
    lint::Findings found;
    lint::CheckHoverThrust(d, c.gravity, found);
    ASSERT_EQ(Shown(found), std::vector<std::string>{std::string(c.severity) + " hover-thrust"})
        << c.name;
    EXPECT_NEAR(FigureOf(found[0], "thrust over weight, full"), c.thrust / (1500 * c.gravity),
                1e-12)
        << c.name;
    EXPECT_NEAR(FigureOf(found[0], "thrust over weight, empty"), c.thrust / (1000 * c.gravity),
                1e-12)
        << c.name;
    char gravity[64];
    // The gravity is formatted here as the message must show it; a change of precision or unit in
    // the message breaks this search.
    std::snprintf(gravity, sizeof gravity, "under gravity %.6g m/s²", c.gravity);
    EXPECT_NE(found[0].message.find(gravity), std::string::npos) << found[0].message;
    // Holds both ways: a warning must say that the craft cannot lift, and an information must not.
    EXPECT_EQ(found[0].message.find("cannot lift") != std::string::npos,
              std::string(c.severity) == "warning")
        << found[0].message;
  }
  lint::Definition d = WithGroup(2, {At({0, 0, 0}, {0, 1, 0}, 30000)});
  // Without an empty mass there is no weight to divide by, so the check reports itself as not
  // done.
  d.empty_mass.reset();
  lint::Findings found;
  lint::CheckHoverThrust(d, g0, found);
  EXPECT_EQ(Shown(found), std::vector<std::string>{"not checked hover-thrust"});
}

// Each broken rule gives a warning of its own. In the last case the lengths are 3 and √2 and the
// dot product is -3, so all three rules fail at once; a wrong length alone leaves the right angle
// intact and counts once.
TEST(LintDockingPort, DirectionAndRotationOfUnitLengthAtRightAngles) {
  struct Case {
    const char* name;
    Vec3 dir;
    Vec3 rot;
    std::size_t warnings;
  };
  const Case cases[] = {
      {"down, rotation forward", {0, -1, 0}, {0, 0, 1}, 0},
      {"a direction of length 2", {0, -2, 0}, {0, 0, 1}, 1},
      {"a rotation of length 0.5", {0, -1, 0}, {0, 0, 0.5}, 1},
      {"not at right angles", {0, -1, 0}, {0, 0.0995037, 0.995037}, 1},
      {"all wrong", {0, -3, 0}, {0, 1, 1}, 3},
  };
  for (const Case& c : cases) {
    lint::Definition d;
    d.dock = lint::DockingPort{{0, -9, 0}, c.dir, c.rot};
    lint::Findings found;
    lint::CheckDockingPort(d, found);
    EXPECT_EQ(found.size(), c.warnings) << c.name;
    for (const lint::Finding& f : found) EXPECT_EQ(f.severity, Severity::warning) << c.name;
  }
}

// --- Ostrel's definition -----------------------------------------------------------

lint::Definition DefinitionOf(const DefinitionNumbers& n,
                              const std::vector<std::pair<std::string, ContactNumbers>>& sets) {
  // The contact sets come from the second argument and not from n.contact, because n holds only
  // the set in force when it was read, while the caller gathers sets from several moments.
  lint::Definition d;
  d.empty_mass = n.empty_mass;
  d.pmi = n.pmi;
  d.size = n.size;
  d.tank_capacity = n.tank_capacity;
  d.thrusters = n.thrusters;
  for (const GroupNumbers& g : n.groups) d.groups.push_back({g.type, g.members});
  for (const auto& [name, set] : sets) d.contact_sets.push_back({name, set.touchdown, {}});
  // The array holds position, direction and rotation in that order, as the fields of DockingPort
  // expect them.
  if (n.dock) d.dock = lint::DockingPort{(*n.dock)[0], (*n.dock)[1], (*n.dock)[2]};
  return d;
}

class LintOstrel : public HostTest {};

TEST_F(LintOstrel, TheModulesDefinitionHasNoErrorsAndNoWarnings) {
  Create("ostrel");
  // A copy taken before the gear moves: mass, thrusters and groups are all linted as they were at
  // this moment, and only the contact sets are read again later.
  const DefinitionNumbers caps = NumbersOf(session().View("ostrel"));
  std::vector<std::pair<std::string, ContactNumbers>> sets{{"class", *caps.contact}};
  session().SetGroundContact(session().Get("ostrel"), false);
  Press("ostrel", kKeyG);
  for (int i = 0; i < 8; ++i) Step("ostrel", 1.0);
  // NumbersOf gives the points in force at the time of the call, so the key press and the steps
  // have to come before each reading.
  sets.emplace_back("gear up", *NumbersOf(session().View("ostrel")).contact);
  Press("ostrel", kKeyG);
  Step("ostrel", 0.1);
  sets.emplace_back("gear down", *NumbersOf(session().View("ostrel")).contact);

  const lint::Findings found = lint::Lint(DefinitionOf(caps, sets));
  EXPECT_EQ(lint::Worst(found), Severity::information);
  std::vector<std::string> shown = Shown(found);
  // Besides the sets and the hover thrust, what is odd but meant: the tank
  // that feeds nothing, and the ten beacon thrusters, lights faster than
  // light in no group.
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "information contact-centre-of-mass", "information contact-centre-of-mass",
                       "information contact-centre-of-mass", "information hover-thrust",
                       "information tank", "information thruster", "information thruster"}));
  // In every set the edge from the front point to the +x rear point passes
  // 4.47 m from the centre of mass.
  for (int i = 0; i < 3 && i < static_cast<int>(found.size()); ++i) {
    // The first three findings belong to the sets in the order they were gathered. The loop is
    // also bounded by found.size(), since the expectations above do not end the test when the list
    // is shorter.
    EXPECT_NEAR(FigureOf(found[i], "margin"), 100 / std::sqrt(500.0), 1e-9) << found[i].subject;
  }
  const double g = physics::kStandardGravity;
  if (found.size() == 4) {
    EXPECT_NEAR(FigureOf(found[3], "thrust over weight, full"), 600000 / (28401 * g), 1e-9);
    EXPECT_NEAR(FigureOf(found[3], "thrust over weight, empty"), 600000 / (22000 * g), 1e-9);
  }
}

}  // namespace
}  // namespace ostrel_test
