// The flight physics on Ostrel's own numbers, read from the built module
// through the headless host, against the analytic results of simple flights:
// free fall, a burn in empty space, rest on the touchdown points, rotation on
// each attitude group, a drop, a slide, and the same flight twice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "ostrel_numbers.h"
#include "physics/attitude.h"
#include "physics/contact.h"
#include "physics/energy.h"
#include "physics/rest.h"
#include "physics/step.h"
#include "physics/three_point.h"

namespace ostrel_test {
namespace {

using physics::Vec3;

constexpr double kG = physics::kStandardGravity;

// A craft with its own arrays of levels and tank masses.
struct Flight {
  std::vector<physics::Thruster> thrusters;
  std::vector<double> levels;
  std::vector<double> tanks;
  physics::Craft craft;
  physics::World world;
  physics::State state;

  // Levels start at zero, so a new craft flies unpowered until SetGroup is called. The optional
  // mass and inertia are dereferenced unchecked, so they must be present, which SetUp asserts
  // before a test body runs.
  Flight(const DefinitionNumbers& n, const ContactNumbers& contact, double gravity)
      : thrusters(n.thrusters), levels(n.thrusters.size(), 0.0), tanks(n.tank_mass) {
    craft.empty_mass = *n.empty_mass;
    craft.pmi = *n.pmi;
    // The craft reads these vectors in place: SetGroup writes only levels, yet Step is handed only
    // the craft, and the tests read the drained masses back from tanks. The vectors must therefore
    // not be resized once the craft holds them.
    craft.thrusters = thrusters;
    craft.levels = levels;
    craft.tank_mass = tanks;
    craft.touchdown = contact.touchdown;
    craft.friction = contact.friction;
    world.gravity = gravity;
  }
  // A copy's craft would go on using the vectors of the Flight it was copied from.
  Flight(const Flight&) = delete;

  void SetGroup(const GroupNumbers& g, double level) {
    for (int i : g.members) levels[i] = level;
  }
  double Mass() const { return physics::MassOf(craft); }
  // Runs `frames` frames of `dt`, calling `each` after every frame.
  void Fly(double dt, int frames,
           const std::function<void(const physics::StepReport&)>& each = nullptr) {
    // The callback runs after Step has updated the state, so a test that reads f.state inside it
    // sees the end of the frame that the report describes.
    for (int i = 0; i < frames; ++i) {
      const physics::StepReport r = physics::Step(craft, world, state, dt);
      if (each) each(r);
    }
  }
};

class PhysicsTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Create("ostrel");
    numbers_ = NumbersOf(session().View("ostrel"));
    // A fatal failure in SetUp keeps the test body from running, which is why the tests
    // dereference these optionals without a check of their own.
    ASSERT_TRUE(numbers_.empty_mass && numbers_.pmi && numbers_.contact);
  }

  // The contact sets the module sends: after the class definition, with the
  // gear up (raised in flight) and with the gear lowering again.
  std::vector<std::pair<std::string, ContactNumbers>> ContactSets() {
    // Tests pick the sets by position: 0 is the class definition's, 1 the retracted one, 2 the
    // extended one. A new set belongs at the end.
    std::vector<std::pair<std::string, ContactNumbers>> sets{{"class", *numbers_.contact}};
    session().SetGroundContact(session().Get("ostrel"), false);
    Press("ostrel", kKeyG);
    // The gear moves by 0.15 of its travel per second, so eight seconds (8 * 0.15 = 1.2) are
    // enough to finish raising it before the numbers are read.
    for (int i = 0; i < 8; ++i) Step("ostrel", 1.0);
    sets.emplace_back("retracted", *NumbersOf(session().View("ostrel")).contact);
    Press("ostrel", kKeyG);
    // One short frame is enough: the extended set is in force as soon as the gear leaves its
    // raised end, not only when it is fully down.
    Step("ostrel", 0.1);
    sets.emplace_back("extended", *NumbersOf(session().View("ostrel")).contact);
    return sets;
  }

  DefinitionNumbers numbers_;
};

double Speed(const physics::State& s) { return physics::Norm(s.velocity); }

// The static three-point loads by moments about the centre of mass, solved
// here by elimination, apart from the model's own solution.
std::array<double, 3> StaticLoads(const std::array<Vec3, 3>& p, double weight) {
  // One equation per row: the loads add up to the weight, and their moments from the x arms and
  // from the z arms are each zero. The points must not lie on one line seen from above, or the
  // system has no single solution.
  double a[3][4] = {{1, 1, 1, weight}, {p[0].x, p[1].x, p[2].x, 0}, {p[0].z, p[1].z, p[2].z, 0}};
  for (int c = 0; c < 3; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 3; ++r) {
      // Take the row with the largest entry as pivot. After the first column is cleared, the
      // second row's next entry is p[1].x - p[0].x, which is zero when two points share an x;
      // dividing by it would ruin the result.
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    }
    std::swap(a[c], a[pivot]);
    // Rows above the pivot are cleared as well as those below, so the matrix ends up diagonal and
    // each load is one division, with no back substitution.
    for (int r = 0; r < 3; ++r) {
      if (r == c) continue;
      const double f = a[r][c] / a[c][c];
      for (int k = c; k < 4; ++k) a[r][k] -= f * a[c][k];
    }
  }
  return {a[0][3] / a[0][0], a[1][3] / a[1][1], a[2][3] / a[2][2]};
}

TEST_F(PhysicsTest, FreeFallFollowsHalfGTSquaredWhateverTheFrameStep) {
  // The last case covers the two seconds in a single frame. Updating the velocity first and moving
  // with the new one would then fall 4g instead of 2g, so the tight bounds demand a step that is
  // exact for constant acceleration.
  for (int frames : {100, 20, 7, 1}) {
    SCOPED_TRACE("frames of 2/" + std::to_string(frames) + " s");
    Flight f(numbers_, *numbers_.contact, kG);
    f.state.position.y = 100;
    f.Fly(2.0 / frames, frames);
    EXPECT_NEAR(f.state.position.y, 100 - kG * 2 * 2 / 2, 1e-6);
    EXPECT_NEAR(f.state.velocity.y, -kG * 2, 1e-9);
    EXPECT_EQ(f.state.position.x, 0);
    EXPECT_EQ(f.state.position.z, 0);
  }
}

TEST_F(PhysicsTest, MainEngineBurnGainsTheRocketEquationsSpeed) {
  Flight f(numbers_, *numbers_.contact, 0);
  const GroupNumbers& main = GroupOfType(numbers_, 0);
  // The expected gain and the tank draw below count this one engine only, so they hold for a main
  // group with a single thruster.
  const physics::Thruster& engine = f.thrusters[main.members.at(0)];
  f.state.position.y = 1000;
  f.SetGroup(main, 1.0);
  const double m0 = f.Mass();
  const double tank0 = f.tanks[engine.tank];
  // Thrust divided by isp is used directly as mass flow, so isp here is an exhaust speed and not a
  // time in seconds. The 10 is the burn time: 500 frames of 0.02 s.
  const double drawn = engine.max_thrust / engine.isp * 10;
  f.Fly(0.02, 500);
  const double dv = engine.isp * std::log(m0 / (m0 - drawn));
  EXPECT_NEAR(f.state.velocity.z, dv, 1e-6 * dv);
  EXPECT_NEAR(f.tanks[engine.tank], tank0 - drawn, 1e-9);
  EXPECT_EQ(f.state.velocity.x, 0);
  EXPECT_EQ(f.state.velocity.y, 0);
}

TEST_F(PhysicsTest, ATankRunningDryStopsItsThrustAtThatInstant) {
  Flight f(numbers_, *numbers_.contact, 0);
  const GroupNumbers& main = GroupOfType(numbers_, 0);
  const physics::Thruster& engine = f.thrusters[main.members.at(0)];
  f.state.position.y = 1000;
  f.tanks[engine.tank] = 1.0;
  f.SetGroup(main, 1.0);
  // The mass is read after the tank is cut to 1.0, because the rocket equation needs the mass at
  // ignition.
  const double m0 = f.Mass();
  std::vector<int> emptied;
  f.Fly(0.5, 2, [&](const physics::StepReport& r) {
    emptied.insert(emptied.end(), r.emptied.begin(), r.emptied.end());
  });
  EXPECT_EQ(f.tanks[engine.tank], 0.0);
  // Reports of both frames are gathered, so a tank reported again while it is already empty would
  // fail here too.
  EXPECT_EQ(emptied, std::vector<int>{engine.tank});
  // The gain depends only on the propellant burnt, not on when within a frame it ran out. Thrust
  // kept up to the end of that frame would give too much speed.
  const double dv = engine.isp * std::log(m0 / (m0 - 1.0));
  EXPECT_NEAR(f.state.velocity.z, dv, 1e-9 * dv);
  EXPECT_EQ(f.levels[main.members.at(0)], 1.0);  // the level stays; the thrust stops
}

TEST_F(PhysicsTest, AtRestThePointLoadsCarryTheWeightAsTheStaticSolutionSays) {
  for (const auto& [name, contact] : ContactSets()) {
    SCOPED_TRACE(name + " contact set");
    Flight f(numbers_, contact, kG);
    // Starting from the computed rest, the two seconds flown also check that this state really is
    // an equilibrium of Step.
    f.state = *physics::RestingState(f.craft, f.world);
    physics::StepReport last;
    f.Fly(0.02, 100, [&](const physics::StepReport& r) { last = r; });
    const double weight = f.Mass() * kG;
    ASSERT_TRUE(last.contact);
    EXPECT_NEAR(last.load[0] + last.load[1] + last.load[2], weight, 1e-6 * weight);
    const std::array<double, 3> expected = StaticLoads(contact.touchdown, weight);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(last.load[i], expected[i], 0.01 * expected[i]) << i;
    // Resting, each point some centimetres in the ground.
    EXPECT_LT(Speed(f.state), 1e-6);
    for (double h : physics::PointHeights(contact.touchdown, f.state)) {
      EXPECT_LT(h, -0.01);
      EXPECT_GT(h, -0.1);
    }
  }
}

TEST_F(PhysicsTest, HoverAtFullLevelLiftsOffWithinHalfASecond) {
  Flight f(numbers_, *numbers_.contact, kG);
  f.state = *physics::RestingState(f.craft, f.world);
  f.SetGroup(GroupOfType(numbers_, 2), 1.0);
  int airborne_at = 0;
  int frame = 0;
  f.Fly(0.02, 50, [&](const physics::StepReport& r) {
    ++frame;
    // Frames count from 1, so 0 can stand for "still on the ground". The first frame without
    // contact is kept, and from then on contact is an error. Frame 25 gives 25 * 0.02 = 0.5 s and
    // just passes; frame 26 does not.
    if (!r.contact && airborne_at == 0) airborne_at = frame;
    if (airborne_at != 0) {
      EXPECT_FALSE(r.contact) << "back on the ground at frame " << frame;
    }
  });
  EXPECT_GT(airborne_at, 0);
  EXPECT_LE(airborne_at * 0.02, 0.5);
  EXPECT_GT(f.state.velocity.y, 0);
  EXPECT_NEAR(f.state.velocity.x, 0, 1e-9);
  EXPECT_NEAR(f.state.velocity.z, 0, 1e-9);
}

TEST_F(PhysicsTest, EachRotationGroupTurnsAboutItsAxisOnly) {
  struct Case {
    int type;
    int axis;     // 0 x, 1 y, 2 z
    double sign;  // of the angular velocity about it
  };
  // Nose up turns about -x (wx < 0), nose down about +x; front to -x about
  // -y; +x side up about +z.
  const Case cases[] = {{3, 0, -1}, {4, 0, 1}, {5, 1, -1}, {6, 1, 1}, {7, 2, 1}, {8, 2, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("group type " + std::to_string(c.type));
    Flight f(numbers_, *numbers_.contact, 0);
    const GroupNumbers& g = GroupOfType(numbers_, c.type);
    f.state.position.y = 1000;
    f.SetGroup(g, 1.0);
    Vec3 torque;
    double flow = 0;
    for (int i : g.members) {
      const physics::Thruster& t = f.thrusters[i];
      // The arm is the thruster's position itself, so positions are measured from the centre of
      // mass.
      torque += physics::Cross(t.pos, t.dir * t.max_thrust);
      flow += t.max_thrust / t.isp;
    }
    // The draw of the whole group is checked against the first member's tank, so all its members
    // must feed from that one.
    const int tank = f.thrusters[g.members.at(0)].tank;
    const double tank0 = f.tanks[tank];
    const double m0 = f.Mass();
    f.Fly(0.02, 50);
    const double w[3] = {f.state.omega.x, f.state.omega.y, f.state.omega.z};
    const double tau[3] = {torque.x, torque.y, torque.z};
    const double pmi[3] = {f.craft.pmi.x, f.craft.pmi.y, f.craft.pmi.z};
    // The inertia values are per unit of mass, hence the product with m0. The final 1.0 is the
    // time flown, 50 frames of 0.02 s.
    const double expected = tau[c.axis] / (m0 * pmi[c.axis]) * 1.0;
    // Without this check, a group mounted the wrong way round would still agree with the expected
    // value, since both come from the same module numbers.
    EXPECT_GT(expected * c.sign, 0);
    EXPECT_NEAR(w[c.axis], expected, 1e-6 * std::fabs(expected));
    for (int a = 0; a < 3; ++a) {
      if (a != c.axis) {
        EXPECT_EQ(w[a], 0.0) << "about axis " << a;
      }
    }
    // Exact zero: the group's thrusts must cancel as a pure couple, leaving no drift at all.
    EXPECT_EQ(Speed(f.state), 0.0);
    EXPECT_EQ(f.state.position.y, 1000);
    EXPECT_NEAR(tank0 - f.tanks[tank], flow * 1.0, 1e-9);
  }
}

TEST_F(PhysicsTest, ATumblingCraftKeepsItsAngularMomentumAndEnergy) {
  // Torque-free about all three axes at once: the gyroscopic term moves the
  // rotation between the axes, conserving the world-frame angular momentum
  // and the rotational energy; a wrong sign of that term conserves neither.
  Flight f(numbers_, *numbers_.contact, 0);
  f.state.position.y = 1000;
  // All three rates are nonzero because the gyroscopic term on one axis is a product of the rates
  // about the other two; a spin about one axis alone would never exercise it.
  f.state.omega = {0.3, 0.5, 0.2};
  auto momentum = [&] {
    // The rates and inertias belong to the craft's own axes, where the momentum vector wanders
    // during a tumble. Only after rotation into the world frame can it be compared between two
    // instants.
    return physics::Rotate(f.state.attitude, physics::Scale(f.craft.pmi, f.state.omega)) * f.Mass();
  };
  const Vec3 l0 = momentum();
  const double e0 = physics::EnergyOf(f.craft, f.world, f.state).rotational;
  f.Fly(0.02, 500);
  const Vec3 l1 = momentum();
  EXPECT_LT(physics::Norm(l1 - l0), 1e-9 * physics::Norm(l0));
  EXPECT_NEAR(physics::EnergyOf(f.craft, f.world, f.state).rotational, e0, 1e-9 * e0);
  // The rotation did move between the axes.
  EXPECT_GT(std::fabs(f.state.omega.x - 0.3), 0.01);
}

TEST_F(PhysicsTest, TouchdownSpeedIsTakenAtTheInstantOfContactWhateverTheFrame) {
  const double h = 1.0;
  const double expected = std::sqrt(2 * kG * h);
  for (double dt : {0.02, 0.1, 0.35, 1.0}) {
    SCOPED_TRACE("frames of " + std::to_string(dt) + " s");
    Flight f(numbers_, *numbers_.contact, kG);
    // The point lies below the origin, so its y is negative and subtracting it puts the point
    // exactly h above the ground. This takes point 0 to be among the first to touch.
    f.state.position.y = -numbers_.contact->touchdown[0].y + h;
    std::optional<physics::Touchdown> touchdown;
    double elapsed = 0;
    f.Fly(dt, static_cast<int>(std::ceil(1.0 / dt)), [&](const physics::StepReport& r) {
      if (r.touchdown && !touchdown) {
        touchdown = r.touchdown;
        // The reported time counts from the start of its frame, and elapsed is advanced only
        // afterwards. With frames of 0.35 s, contact comes in the second one, about 0.10 s in,
        // giving about 0.45 s in all.
        touchdown->time += elapsed;
      }
      elapsed += dt;
    });
    ASSERT_TRUE(touchdown.has_value());
    EXPECT_NEAR(touchdown->speed, expected, 1e-3 * expected);
    EXPECT_NEAR(touchdown->time, std::sqrt(2 * h / kG), 1e-9);
  }
}

TEST_F(PhysicsTest, AnglesFollowTheSignConventions) {
  const double deg = 3.14159265358979 / 180;
  // Each alone, then together.
  const physics::Angles cases[] = {
      {10 * deg, 0, 0}, {0, 10 * deg, 0}, {0, 0, 10 * deg}, {-20 * deg, 30 * deg, -120 * deg}};
  // The combined case matters most: a wrong order of the three rotations does not show while only
  // one angle is nonzero.
  for (const physics::Angles& a : cases) {
    const physics::Quat q = physics::AttitudeOf(a);
    const physics::Angles back = physics::AnglesOf(q);
    EXPECT_NEAR(back.pitch, a.pitch, 1e-12);
    EXPECT_NEAR(back.bank, a.bank, 1e-12);
    EXPECT_NEAR(back.heading, a.heading, 1e-12);
  }
  // Nose up raises the nose, bank lowers +x, heading turns the nose to +x.
  EXPECT_GT(physics::Rotate(physics::AttitudeOf({10 * deg, 0, 0}), {0, 0, 1}).y, 0);
  // These direct checks are needed because a sign wrong in both AttitudeOf and AnglesOf would
  // cancel out in the round trip above.
  EXPECT_LT(physics::Rotate(physics::AttitudeOf({0, 10 * deg, 0}), {1, 0, 0}).y, 0);
  EXPECT_GT(physics::Rotate(physics::AttitudeOf({0, 0, 10 * deg}), {0, 0, 1}).x, 0);
}

TEST_F(PhysicsTest, RotationGroupsTurnTheAnglesTheirWay) {
  struct Case {
    int type;
    double physics::Angles::*angle;
    double sign;
  };
  // Pitch and bank run against the angular velocity: type 3 turns with wx < 0 yet raises pitch,
  // and type 7 with wz > 0 yet lowers bank. Heading has the same sign as wy.
  const Case cases[] = {{3, &physics::Angles::pitch, 1},   {4, &physics::Angles::pitch, -1},
                        {6, &physics::Angles::heading, 1}, {5, &physics::Angles::heading, -1},
                        {8, &physics::Angles::bank, 1},    {7, &physics::Angles::bank, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("group type " + std::to_string(c.type));
    Flight f(numbers_, *numbers_.contact, 0);
    f.state.position.y = 1000;
    f.SetGroup(GroupOfType(numbers_, c.type), 1.0);
    f.Fly(0.02, 50);
    EXPECT_GT(physics::AnglesOf(f.state.attitude).*c.angle * c.sign, 0);
  }
}

TEST_F(PhysicsTest, ADropFromOneMetreTouchesDownAtRootTwoGHAndSettlesWithoutGainingEnergy) {
  Flight f(numbers_, *numbers_.contact, kG);
  const double h = 1.0;
  f.state.position.y = -numbers_.contact->touchdown[0].y + h;
  // The allowance for rounding is a millionth of the energy the one-metre fall releases.
  const double bound = 1e-6 * f.Mass() * kG * h;
  std::optional<physics::Touchdown> touchdown;
  double energy = physics::EnergyOf(f.craft, f.world, f.state).Total();
  double largest_gain = -1e300;
  double rest_from = -1;
  int frame = 0;
  f.Fly(0.02, 250, [&](const physics::StepReport& r) {
    ++frame;
    if (r.touchdown && !touchdown) touchdown = r.touchdown;
    const double e = physics::EnergyOf(f.craft, f.world, f.state).Total();
    largest_gain = std::max(largest_gain, e - energy);
    energy = e;
    // Contact is part of the condition because a craft at the top of a bounce is also nearly
    // motionless.
    const bool resting = r.contact && Speed(f.state) < 1e-3 && physics::Norm(f.state.omega) < 1e-4;
    // Any movement restarts the search, so at the end this holds the start of the last unbroken
    // rest, or -1 if the craft is still moving.
    if (!resting) rest_from = -1;
    if (resting && rest_from < 0) rest_from = frame * 0.02;
  });
  ASSERT_TRUE(touchdown.has_value());
  const double expected = std::sqrt(2 * kG * h);
  EXPECT_NEAR(touchdown->speed, expected, 1e-3 * expected);
  EXPECT_NEAR(touchdown->sink, expected, 1e-3 * expected);
  EXPECT_LE(largest_gain, bound);
  EXPECT_GE(rest_from, 0) << "not at rest after 5 s";
  EXPECT_LE(rest_from, 5.0);
}

TEST_F(PhysicsTest, ASlideStopsAfterVSquaredOverTwoMuGWithoutGainingEnergy) {
  // Along z on the longitudinal coefficient, along x on the lateral one.
  struct Case {
    std::size_t set;
    bool along_z;
  };
  const Case cases[] = {{0, true}, {0, false}, {1, true}, {2, true}, {2, false}};
  // Taken once, outside the loop, since each call presses the gear key and leaves the module in
  // another gear state than it found.
  const auto sets = ContactSets();
  for (const Case& c : cases) {
    const auto& [name, contact] = sets[c.set];
    SCOPED_TRACE(name + (c.along_z ? " contact set, along z" : " contact set, along x"));
    Flight f(numbers_, contact, kG);
    // From rest the points already bear the weight, so friction acts in full from the first frame
    // and the stopping distance is not blurred by a landing.
    f.state = *physics::RestingState(f.craft, f.world);
    const Vec3 start = f.state.position;
    const double v = 5;
    const double mu = c.along_z ? contact.friction.longitudinal : contact.friction.lateral;
    (c.along_z ? f.state.velocity.z : f.state.velocity.x) = v;
    double energy = physics::EnergyOf(f.craft, f.world, f.state).Total();
    double largest_gain = -1e300;
    int frames = 0;
    // The cap of 3000 frames, 60 s, turns a craft that never stops into a failed distance check
    // instead of an endless test.
    while (Speed(f.state) > 1e-4 && frames < 3000) {
      f.Fly(0.02, 1);
      ++frames;
      const double e = physics::EnergyOf(f.craft, f.world, f.state).Total();
      largest_gain = std::max(largest_gain, e - energy);
      energy = e;
    }
    // With a coefficient of 0.5, for example, 25 / (2 * 0.5 * g) is about 2.5 m.
    const double expected = v * v / (2 * mu * kG);
    const Vec3 moved = f.state.position - start;
    EXPECT_NEAR(c.along_z ? moved.z : moved.x, expected, 0.01 * expected);
    EXPECT_NEAR(c.along_z ? moved.x : moved.z, 0, 0.01 * expected);
    EXPECT_LE(largest_gain, 1e-6 * f.Mass() * kG * 1.0);
  }
}

TEST_F(PhysicsTest, LoweringTheGearOnTheGroundLiftsTheCraftOntoTheNewPoints) {
  const auto sets = ContactSets();
  const ContactNumbers& up = sets[1].second;
  const ContactNumbers& down = sets[2].second;
  Flight f(numbers_, up, kG);
  f.state = *physics::RestingState(f.craft, f.world);
  const double y0 = f.state.position.y;
  // Moves the state up by the amount it returns, so that the new points sit as deep in the ground
  // as the old ones did. Points going from -1.0 to -1.5, say, raise the craft by 0.5.
  const double rise = physics::LiftOntoPoints(f.state, up.touchdown, down.touchdown);
  EXPECT_NEAR(rise, up.touchdown[0].y - down.touchdown[0].y, 1e-9);
  EXPECT_NEAR(f.state.position.y, y0 + rise, 1e-9);
  // The lift changes only the state; the craft gets its new points here, before the next Step.
  // Swapping them without the lift would start the springs deeply compressed.
  f.craft.touchdown = down.touchdown;
  f.craft.friction = down.friction;
  double fastest = 0;
  physics::StepReport last;
  f.Fly(0.02, 100, [&](const physics::StepReport& r) {
    fastest = std::max(fastest, Speed(f.state));
    last = r;
  });
  EXPECT_TRUE(last.contact);
  EXPECT_LT(fastest, 0.05) << "the springs threw the craft";
  // Raising the points again lifts nothing.
  EXPECT_EQ(physics::LiftOntoPoints(f.state, down.touchdown, up.touchdown), 0.0);
}

TEST_F(PhysicsTest, TheSameFlightTwiceGivesTheSameBits) {
  auto fly = [&](std::vector<double>* trace) {
    // A new Flight for each run, so nothing can carry over from the first to the second. The fall
    // from 12 takes under 1.6 s of the 4 s flown, so the trace also covers the touchdown and the
    // motion on the ground.
    Flight f(numbers_, *numbers_.contact, kG);
    f.state.position.y = 12;
    f.state.velocity = {0.3, 0, 2};
    f.SetGroup(GroupOfType(numbers_, 7), 0.5);
    f.Fly(0.02, 200, [&](const physics::StepReport& r) {
      for (double x :
           {f.state.position.x, f.state.position.y, f.state.position.z, f.state.attitude.w,
            f.state.attitude.x, f.state.omega.z, r.load[0], f.tanks[1]}) {
        trace->push_back(x);
      }
    });
  };
  std::vector<double> a;
  std::vector<double> b;
  fly(&a);
  fly(&b);
  // The sizes must match first, since the comparison below reads a.size() values from both traces.
  ASSERT_EQ(a.size(), b.size());
  // Comparing bytes is stricter than comparing values: 0.0 and -0.0 are equal as numbers but
  // differ here.
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0);
}

}  // namespace
}  // namespace ostrel_test
