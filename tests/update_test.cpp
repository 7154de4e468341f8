// The per-frame update: its calls in their fixed order, the spin and cycle
// states, the beacon light, the main tank's regeneration and the gauges.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "tests/fixture.h"

namespace ostrel_test {
namespace {

// Steps one vessel through single frames against a host that records its calls, then compares
// those calls, and the tank masses and thruster levels left behind, with expected values. Tests
// write masses and engine levels into the host's state, run a frame with Step, and check either
// the complete list of calls as text or the values picked out for one animation. Vessel state
// carries over from frame to frame, so longer tests depend on the order of their steps. Numbers
// are compared for exact equality, so each expected value is worked out with the same additions
// and products as the update, not simplified.
constexpr double kSpinRate = 0.2;
constexpr double kCycleRate = 0.05;

// Widens an animation id to long long, the type in which logged integer arguments are compared.
long long Id(unsigned int id) { return static_cast<long long>(id); }

class Update : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // An ASSERT that fails in the base set-up returns only from that function, so the failure has
    // to be checked here before the host is used.
    if (HasFatalFailure()) return;
    // Set before Create, so that the base is in place before the vessel can ask for animation ids.
    host().SetAnimationIdBase(500);
    Create("A");
  }
  // A reference, so tests change the host's state directly. Indices here count from 0 while the
  // handles in the log count from 1: TankMass(2) is "ph" 3 and GroupLevel(0) is "thg" 1.
  HostVessel& A() { return State("A"); }
  const AnimationIds& ids() { return Anim("A"); }

  // The SetAnimation values of one animation in a frame.
  std::vector<double> Handed(const std::vector<Call>& frame, unsigned int anim) {
    // The result is a list, not a single value, so comparing it with a one-element vector also
    // proves that the animation was set exactly once in the frame.
    std::vector<double> out;
    for (const Call& c : Named(frame, "SetAnimation")) {
      if (AsInt(c.args.at(0)) == Id(anim)) out.push_back(AsDouble(c.args.at(1)));
    }
    return out;
  }
};

// --- order of calls -----------------------------------------------------------------

TEST_F(Update, FrameOfARestingGearRunsItsStepsInOrder) {
  // Starts the third tank below its full 1.0, so the last check can see that the frame refilled
  // it.
  A().TankMass(2) = 0.25;
  const double h = 0.02;
  const std::vector<std::string> want{
      Op("oapiGetSimStep"),
      Op("SetAnimation", Id(ids().spin), 0.0 + h * kSpinRate),
      Op("oapiGetSimStep"),
      Op("SetAnimation", Id(ids().cycle), 0.0 + h * kCycleRate),
      Op("SetPropellantMass", Ref("ph", 3), 1.0),
      Op("GetThrusterGroupLevel", Ref("thg", 1)),
      Op("GetThrusterGroupLevel", Ref("thg", 2)),
      Op("GetThrusterGroupLevel", Ref("thg", 3)),
      Op("GetPropellantMass", Ref("ph", 1)),  // full: no regeneration
      Op("GetPropellantMass", Ref("ph", 1)),
      Op("SetAnimation", Id(ids().main_gauge), 1.0),
      Op("GetPropellantMass", Ref("ph", 2)),
      Op("SetAnimation", Id(ids().rcs_gauge), 1.0),
      Op("GetThrusterGroupLevel", Ref("thg", 1)),
      Op("SetAnimation", Id(ids().main_indicator), 0.0),
      Op("GetThrusterGroupLevel", Ref("thg", 2)),
      Op("SetAnimation", Id(ids().retro_indicator), 0.0),
      Op("GetThrusterGroupLevel", Ref("thg", 3)),
      Op("SetAnimation", Id(ids().hover_indicator), 0.0),
      Op("SetThrusterLevel", Ref("th", 2), 1.0),  // beacon counter 1
      Op("SetThrusterLevel", Ref("th", 9), 0.0),
  };
  EXPECT_EQ(Shown(Step("A", h)), want);
  EXPECT_EQ(A().TankMass(2), 1.0);
}

TEST_F(Update, FrameOfAMovingGearWithRegenerationRunsItsStepsInOrder) {
  // 4000 of 5000 leaves room to regenerate. The tank is then read once for the full check, once
  // for the sum, and again for the gauge after the write, so the gauge already shows 4000.1.
  A().TankMass(0) = 4000;
  A().TankMass(1) = 350;
  ASSERT_EQ(Press("A", kKeyG), 1);
  // The calls made by the key press are not part of the frame under test.
  host().ClearLog();
  const double h = 0.25;
  std::vector<std::string> want{
      Op("oapiGetSimStep"),
      Op("SetAnimation", Id(ids().spin), 0.0 + h * kSpinRate),
      Op("oapiGetSimStep"),
      Op("SetAnimation", Id(ids().cycle), 0.0 + h * kCycleRate),
      Op("SetPropellantMass", Ref("ph", 3), 1.0),
      Op("GetThrusterGroupLevel", Ref("thg", 1)),
      Op("GetThrusterGroupLevel", Ref("thg", 2)),
      Op("GetThrusterGroupLevel", Ref("thg", 3)),
      Op("GetPropellantMass", Ref("ph", 1)),
      Op("GetPropellantMass", Ref("ph", 1)),
      Op("SetPropellantMass", Ref("ph", 1), 4000 + 0.1),
      Op("GetPropellantMass", Ref("ph", 1)),
      Op("SetAnimation", Id(ids().main_gauge), (4000 + 0.1) / 5000),
      Op("GetPropellantMass", Ref("ph", 2)),
      Op("SetAnimation", Id(ids().rcs_gauge), 350.0 / 700),
      Op("GetThrusterGroupLevel", Ref("thg", 1)),
      Op("SetAnimation", Id(ids().main_indicator), 0.0),
      Op("GetThrusterGroupLevel", Ref("thg", 2)),
      Op("SetAnimation", Id(ids().retro_indicator), 0.0),
      Op("GetThrusterGroupLevel", Ref("thg", 3)),
      Op("SetAnimation", Id(ids().hover_indicator), 0.0),
      Op("SetThrusterLevel", Ref("th", 2), 1.0),
      Op("SetThrusterLevel", Ref("th", 9), 0.0),
      Op("oapiGetSimStep"),
  };
  // The gear moves last, after the beacons and its own reading of the step: 0.25 s at 0.15 a
  // second gives a proportion of 0.0375.
  for (std::string& c : MovingGear("A", 0.0 + h * 0.15)) want.push_back(c);
  EXPECT_EQ(Shown(Step("A", h)), want);
}

// --- spin and cycle ------------------------------------------------------------------

struct SpinCase {
  const char* name;
  // Frame lengths in order. The two lists below need an entry for each, as the test reads all
  // three with one index.
  std::vector<double> steps;
  std::vector<double> spin;  // states handed to the host, one a frame
  std::vector<double> cycle;
};

// The restart is decided before the step is added. With steps 4.95, 0.1, 0.1 the spin goes 0.99,
// 1.01, 0.02: the value above one is still handed over, and the next frame starts from 0, dropping
// the 0.01. A state of exactly 1.0 goes on to 1.02 first.
const SpinCase kSpinCases[] = {
    {"SpinPassesOneAndRestartsWithoutTheRemainder",
     {4.95, 0.1, 0.1},
     {4.95 * 0.2, 4.95 * 0.2 + 0.1 * 0.2, 0.0 + 0.1 * 0.2},
     {4.95 * 0.05, 4.95 * 0.05 + 0.1 * 0.05, 4.95 * 0.05 + 0.1 * 0.05 + 0.1 * 0.05}},
    {"SpinAtExactlyOneIsNotRestarted",
     {5, 0.1, 0.1},
     {1.0, 1.0 + 0.1 * 0.2, 0.0 + 0.1 * 0.2},
     {5 * 0.05, 5 * 0.05 + 0.1 * 0.05, 5 * 0.05 + 0.1 * 0.05 + 0.1 * 0.05}},
    {"CyclePassesOneAndRestartsWithoutTheRemainder",
     {19.8, 0.4, 0.4},
     {19.8 * 0.2, 0.0 + 0.4 * 0.2, 0.0 + 0.4 * 0.2 + 0.4 * 0.2},
     {19.8 * 0.05, 19.8 * 0.05 + 0.4 * 0.05, 0.0 + 0.4 * 0.05}},
    {"CycleAtExactlyOneIsNotRestarted",
     {20, 0.4, 0.4},
     {20 * 0.2, 0.0 + 0.4 * 0.2, 0.0 + 0.4 * 0.2 + 0.4 * 0.2},
     {1.0, 1.0 + 0.4 * 0.05, 0.0 + 0.4 * 0.05}},
    {"ZeroFrameStillRestartsAboveOne",
     {5, 0.1, 0},
     {1.0, 1.0 + 0.1 * 0.2, 0.0},
     {5 * 0.05, 5 * 0.05 + 0.1 * 0.05, 5 * 0.05 + 0.1 * 0.05}},
    {"ZeroFrameKeepsTheStates",
     {2, 0, 0},
     {2 * 0.2, 2 * 0.2, 2 * 0.2},
     {2 * 0.05, 2 * 0.05, 2 * 0.05}},
};

// GoogleTest calls this to show a failing row by its name instead of its raw bytes.
void PrintTo(const SpinCase& c, std::ostream* os) { *os << c.name; }

class Spin : public Update, public ::testing::WithParamInterface<SpinCase> {};

TEST_P(Spin, StatesRiseWithTheStepAndRestartAboveOne) {
  const SpinCase& c = GetParam();
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const std::vector<Call> frame = Step("A", c.steps[i]);
    EXPECT_EQ(Handed(frame, ids().spin), std::vector<double>{c.spin[i]}) << "frame " << i + 1;
    EXPECT_EQ(Handed(frame, ids().cycle), std::vector<double>{c.cycle[i]}) << "frame " << i + 1;
  }
}

// Row names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Rows, Spin, ::testing::ValuesIn(kSpinCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- beacon light -------------------------------------------------------------------

// Windows of the beacon counter (bounds excluded) and the beacon indices
// lit and put out in each.
struct Window {
  // Both bounds are excluded, so counters 0, 10, 20 and so on up to 80 fall in no window. No
  // beacon call is made then and the lit beacon stays lit.
  int after;
  int before;
  int lit;
  int out;
};
// Each window puts out the beacon that the one before it lit; the first puts out beacon 8, which
// closes the ring.
const Window kWindows[8] = {{0, 10, 1, 8},  {10, 20, 2, 1}, {20, 30, 3, 2}, {30, 40, 4, 3},
                            {40, 50, 5, 4}, {50, 60, 6, 5}, {60, 70, 7, 6}, {70, 80, 8, 7}};

// Beacon index i is the host's thruster i + 1 (th1 is beacon 0).
HandleRef Beacon(int index) { return Ref("th", index + 1); }

TEST_F(Update, BeaconLightRunsAroundTheRingOnceInEightyOneFrames) {
  // Two rounds of 81 frames, and one more frame whose change of beacon ends the last run so that
  // it can be counted.
  constexpr int kFrames = 2 * 81 + 1;
  // Indexed by frame number from 1; entry 0 is not used.
  std::vector<int> lit_at(kFrames + 1, -1);  // the one lit beacon after each frame
  for (int frame = 1; frame <= kFrames; ++frame) {
    const int counter = frame % 81;
    // Stays empty when the counter is on a bound, which then demands a frame without any thruster
    // call.
    std::vector<std::string> want;
    for (const Window& w : kWindows) {
      if (counter > w.after && counter < w.before) {
        want = {Op("SetThrusterLevel", Beacon(w.lit), 1.0),
                Op("SetThrusterLevel", Beacon(w.out), 0.0)};
      }
    }
    ASSERT_EQ(Shown(Named(Step("A", 0.02), "SetThrusterLevel")), want) << "frame " << frame;

    int lit = 0;
    for (int i = 1; i <= 8; ++i) {
      const double level = A().ThrusterLevel(static_cast<std::size_t>(i));
      ASSERT_TRUE(level == 0.0 || level == 1.0) << "beacon " << i << " at " << level;
      if (level == 1.0) {
        ++lit;
        lit_at[static_cast<std::size_t>(frame)] = i;
      }
    }
    ASSERT_EQ(lit, 1) << "beacons lit after frame " << frame;
  }
  // The thrusters on either side of the ring, indices 0 and 9, must stay dark throughout.
  EXPECT_EQ(A().ThrusterLevel(0), 0.0);
  EXPECT_EQ(A().ThrusterLevel(9), 0.0);

  // Every complete run of one beacon: 10 frames, 11 for beacon 8.
  int runs = 0;
  int start = 1;
  // A run ends where the lit beacon differs from the frame before. Beacon 1 is lit in frames 1 to
  // 10, so the change at frame 11 gives 11 - 1 = 10. Beacon 8 is lit in frames 71 to 81, because
  // counters 80 and 0 both leave it alone, which gives 11.
  for (int frame = 2; frame <= kFrames; ++frame) {
    const auto f = static_cast<std::size_t>(frame);
    if (lit_at[f] == lit_at[f - 1]) continue;
    const int beacon = lit_at[f - 1];
    EXPECT_EQ(frame - start, beacon == 8 ? 11 : 10) << "beacon " << beacon << " lit from " << start;
    // The remainder wraps the ring: after 3 comes 4, after 8 comes 1.
    EXPECT_EQ(lit_at[f], beacon % 8 + 1) << "after frame " << frame - 1;
    ++runs;
    start = frame;
  }
  EXPECT_EQ(runs, 16);
}

// --- regeneration and gauges --------------------------------------------------------

struct RegenCase {
  const char* name;
  double main_level;
  double retro_level;
  double hover_level;
  double attitude_level;  // every attitude group
  double mass;            // main tank before the frame
  // The engines are asked in the order main, retro, hover, and asking stops at the first level
  // above zero: 1 when main fires, 3 when only hover does or none.
  int groups_asked;       // levels read before the decision
  bool gains;
};

// clang-format off
const RegenCase kRegenCases[] = {
    {"EnginesAtRestGain", 0, 0, 0, 0, 4000, 3, true},
    {"MainFiringStops", 0.5, 0, 0, 0, 4000, 1, false},
    {"RetroFiringStops", 0, 0.5, 0, 0, 4000, 2, false},
    {"HoverFiringStops", 0, 0, 1e-9, 0, 4000, 3, false},
    {"AllEnginesFiringStopAtTheFirst", 1, 1, 1, 0, 4000, 1, false},
    {"AttitudeFiringDoesNotStop", 0, 0, 0, 1, 4000, 3, true},
    {"LevelBelowZeroDoesNotStop", -0.5, 0, 0, 0, 4000, 3, true},
    {"FullTankGainsNothing", 0, 0, 0, 0, 5000, 3, false},
    {"TankAboveFullGainsNothing", 0, 0, 0, 0, 5000.05, 3, false},
    {"TankJustBelowFullPassesIt", 0, 0, 0, 0, 4999.95, 3, true},
    {"EmptyTankGains", 0, 0, 0, 0, 0, 3, true},
};

void PrintTo(const RegenCase& c, std::ostream* os) { *os << c.name; }
// clang-format on

class Regeneration : public Update, public ::testing::WithParamInterface<RegenCase> {};

TEST_P(Regeneration, EnginesAtRestRefillTheMainTankBelowFull) {
  const RegenCase& c = GetParam();
  A().GroupLevel(0) = c.main_level;
  A().GroupLevel(1) = c.retro_level;
  A().GroupLevel(2) = c.hover_level;
  // Groups from index 3 on are the attitude groups, which must not affect regeneration.
  for (std::size_t g = 3; g < A().GroupCount(); ++g) A().GroupLevel(g) = c.attitude_level;
  A().TankMass(0) = c.mass;
  const std::vector<Call> frame = Step("A", 0.02);

  // The calls between the beacon tank's refill and the main gauge.
  std::vector<std::string> want;
  for (int g = 1; g <= c.groups_asked; ++g)
    want.push_back(Op("GetThrusterGroupLevel", Ref("thg", g)));
  const bool engines_rest = c.main_level <= 0 && c.retro_level <= 0 && c.hover_level <= 0;
  // The tank is read for the full check only when no engine fires; a gain then needs a second read
  // and a write.
  if (engines_rest) want.push_back(Op("GetPropellantMass", Ref("ph", 1)));
  const double after = c.gains ? c.mass + 0.1 : c.mass;
  if (c.gains) {
    want.push_back(Op("GetPropellantMass", Ref("ph", 1)));
    want.push_back(Op("SetPropellantMass", Ref("ph", 1), after));
  }
  want.push_back(Op("GetPropellantMass", Ref("ph", 1)));  // read for the main gauge
  const std::vector<std::string> shown = Shown(frame);
  // The beacon tank's refill comes just before the regeneration step, so it marks where the calls
  // to compare begin.
  const auto refill =
      std::find(shown.begin(), shown.end(), Op("SetPropellantMass", Ref("ph", 3), 1.0));
  ASSERT_NE(refill, shown.end());
  // Limits the slice to the calls that exist, so a frame that ends early fails the comparison
  // instead of reading past the end.
  const auto count =
      std::min<std::ptrdiff_t>(shown.end() - refill - 1, static_cast<std::ptrdiff_t>(want.size()));
  EXPECT_EQ(std::vector<std::string>(refill + 1, refill + 1 + count), want);
  EXPECT_EQ(A().TankMass(0), after);
  EXPECT_EQ(Handed(frame, ids().main_gauge), std::vector<double>{after / 5000});
}

INSTANTIATE_TEST_SUITE_P(Rows, Regeneration, ::testing::ValuesIn(kRegenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Fullness is checked before the 0.1 is added and the sum is not cut back: 4999.95 becomes
// 5000.05, the gauge reads 1.00001, and later frames add nothing.
TEST_F(Update, TankPastFullReadsAboveOneAndGainsNoMore) {
  A().TankMass(0) = 4999.95;
  const double over = 4999.95 + 0.1;
  EXPECT_EQ(Handed(Step("A", 0.02), ids().main_gauge), std::vector<double>{over / 5000});
  EXPECT_GT(over / 5000, 1.0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Handed(Step("A", 0.02), ids().main_gauge), std::vector<double>{over / 5000});
    EXPECT_EQ(A().TankMass(0), over);
  }
}

// 0.1 kg every frame, whatever the frame's length.
TEST_F(Update, RegenerationIsAFixedAmountPerFrame) {
  double mass = 1000;
  A().TankMass(0) = mass;
  for (double step : {0.0, 0.001, 0.02, 10.0, 1000.0, 0.02}) {
    Step("A", step);
    // Added up frame by frame as the tank is, since a single product of 0.1 and the frame count
    // could round differently.
    mass += 0.1;
    EXPECT_EQ(A().TankMass(0), mass) << "step " << step;
  }
}

// Gauges and indicators are sent on every frame, changed or not.
TEST_F(Update, GaugesAndIndicatorsShowTanksAndEngineLevelsEveryFrame) {
  A().TankMass(0) = 1234.5;
  A().TankMass(1) = 350;
  // Levels above zero hold regeneration off, so the main tank stays at 1234.5 through all three
  // frames.
  A().GroupLevel(0) = 0.25;
  A().GroupLevel(1) = 0.5;
  A().GroupLevel(2) = 0.75;
  for (int frame = 1; frame <= 3; ++frame) {
    const std::vector<Call> f = Step("A", 0.02);
    EXPECT_EQ(Handed(f, ids().main_gauge), std::vector<double>{1234.5 / 5000}) << frame;
    EXPECT_EQ(Handed(f, ids().rcs_gauge), std::vector<double>{350.0 / 700}) << frame;
    EXPECT_EQ(Handed(f, ids().main_indicator), std::vector<double>{0.25}) << frame;
    EXPECT_EQ(Handed(f, ids().retro_indicator), std::vector<double>{0.5}) << frame;
    EXPECT_EQ(Handed(f, ids().hover_indicator), std::vector<double>{0.75}) << frame;
  }
  // With the engines at rest the tank gains again, and the gauge shows the added 0.1 in that same
  // frame because regeneration runs before the gauges.
  A().GroupLevel(0) = 0;
  A().GroupLevel(1) = 0;
  A().GroupLevel(2) = 0;
  const std::vector<Call> f = Step("A", 0.02);
  EXPECT_EQ(Handed(f, ids().main_gauge), std::vector<double>{(1234.5 + 0.1) / 5000});
  EXPECT_EQ(Handed(f, ids().main_indicator), std::vector<double>{0.0});
}

}  // namespace
}  // namespace ostrel_test
