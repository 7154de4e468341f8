// The landing gear: requests on the ground and in flight, its motion at 0.15
// of the travel per second, and the contact set that follows its proportion.

#include <string>
#include <tuple>
#include <utility>

#include "tests/fixture.h"

namespace ostrel_test {
namespace {

// The whole travel takes 1 / 0.15, about 6.67 seconds. The tests add this step by step instead of
// multiplying by the frame number, so that their expected values carry the same rounding as a gear
// moved frame by frame.
constexpr double kRate = 0.15;

class Gear : public HostTest {
 protected:
  // A vessel whose gear starts as the scenario line says (no line: as built).
  void Start(const std::string& gear_line, bool on_ground = false) {
    // The vessel is always named "A", so a test that starts several in a loop has to exit each one
    // before the next Start.
    Create("A");
    if (!gear_line.empty()) Load("A", {gear_line});
    State("A").ground_contact = on_ground;
    // Clearing the log last drops the calls made by creating and loading, so what a test reads
    // afterwards comes from its own key presses and frames.
    host().ClearLog();
  }
  // Keeps only the gear's calls out of everything the vessel does in a frame. An empty result
  // therefore means that the gear was at rest, not that the vessel was idle.
  std::vector<std::string> Frame(double step) { return GearCalls("A", Step("A", step)); }
  std::vector<std::string> Moving(double proportion) { return MovingGear("A", proportion); }
};

// --- requests ----------------------------------------------------------------------

struct ToggleCase {
  const char* name;
  const char* start;  // gear line loaded first, empty for a new vessel
  bool on_ground;
  const char* after;  // saved gear text after one G
  bool asks_ground;   // whether the request needed GroundContact
};

// clang-format off
const ToggleCase kToggleCases[] = {
    {"DownInFlightRaises", "", false, "3 0.0000", true},
    {"DownOnGroundStaysDown", "", true, "0 0.0000", true},
    {"LoweringInFlightRaises", "GEAR 2 0.4", false, "3 0.4000", true},
    {"LoweringOnGroundStaysLowering", "GEAR 2 0.4", true, "2 0.4000", true},
    {"UpInFlightLowers", "GEAR 1 1", false, "2 1.0000", false},
    {"UpOnGroundLowers", "GEAR 1 1", true, "2 1.0000", false},
    {"RaisingInFlightLowers", "GEAR 3 0.4", false, "2 0.4000", false},
    {"RaisingOnGroundLowers", "GEAR 3 0.4", true, "2 0.4000", false},
    {"StatusAboveThreeLowers", "GEAR 7 0.2", false, "2 0.2000", false},
    {"StatusAboveThreeLowersOnGround", "GEAR 7 0.2", true, "2 0.2000", false},
    {"NegativeStatusLowers", "GEAR -1 0.5", false, "2 0.5000", false},
    {"NegativeStatusLowersOnGround", "GEAR -1 0.5", true, "2 0.5000", false},
    {"DownAtOneOnGroundIsRefused", "GEAR 0 1", true, "0 1.0000", true},
    {"DownAtOneInFlightRaises", "GEAR 0 1", false, "3 1.0000", true},
};

// GoogleTest finds this by argument type and prints the row's name in messages in place of the
// struct's raw bytes.
void PrintTo(const ToggleCase& c, std::ostream* os) { *os << c.name; }
// clang-format on

class GearToggle : public Gear, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(GearToggle, FollowsTheStateTable) {
  const ToggleCase& c = GetParam();
  // The rule behind the rows: from status 0 or 2 a press asks for ground contact and turns to 3
  // only without it; from any other status it turns to 2 without asking. The proportion never
  // changes on a press, so "GEAR 7 0.2" becomes "2 0.2000".
  Start(c.start, c.on_ground);
  EXPECT_EQ(Press("A", kKeyG), 1);
  // Taken before SavedGear is called, so the list holds the calls of the key press alone.
  const std::vector<std::string> asked = Shown(Ops("A"));
  if (c.asks_ground) {
    EXPECT_EQ(asked, std::vector<std::string>{"GroundContact()"});
  } else {
    EXPECT_TRUE(asked.empty()) << ::testing::PrintToString(asked);
  }
  EXPECT_EQ(SavedGear("A"), c.after);
}

// The row's name becomes part of the test name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Rows, GearToggle, ::testing::ValuesIn(kToggleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- motion ---------------------------------------------------------------------------

// Raising from 0 in half-second frames: 0.075 a frame, clamped to exactly 1 on
// the 14th frame with the retracted set; the status follows a frame later.
TEST_F(Gear, RaisesAtTheRateAndRestsOneFrameAfterReachingTheEnd) {
  Start("");
  ASSERT_EQ(Press("A", kKeyG), 1);
  const double step = 0.5 * kRate;
  double p = 0;
  // Thirteen frames of 0.075 reach 0.975, still short of the end; the next would give 1.05 and is
  // clamped.
  for (int frame = 1; frame <= 13; ++frame) {
    p += step;
    ASSERT_LT(p, 1.0);
    ASSERT_EQ(Frame(0.5), Moving(p)) << "frame " << frame;
  }
  EXPECT_EQ(Frame(0.5), Moving(1.0)) << "frame 14 clamps to 1";
  EXPECT_EQ(SavedGear("A"), "3 1.0000");
  EXPECT_TRUE(ContactInForce(State("A"), kRetractedContact));
  EXPECT_EQ(Frame(0.5), Moving(1.0)) << "frame 15 sets the status";
  EXPECT_EQ(SavedGear("A"), "1 1.0000");
  for (int frame = 16; frame <= 20; ++frame) EXPECT_TRUE(Frame(0.5).empty()) << "frame " << frame;
}

// Lowering from up, on the ground (lowering is never refused): the first frame
// already has the extended set.
TEST_F(Gear, LowersFromUpWithTheExtendedSetFromTheFirstFrame) {
  Start("GEAR 1 1", true);
  ASSERT_EQ(Press("A", kKeyG), 1);
  double p = 1;
  // Six one-second frames bring the gear from 1 to about 0.1. The seventh would pass 0 and is
  // clamped there.
  for (int frame = 1; frame <= 6; ++frame) {
    p -= kRate;
    ASSERT_GT(p, 0.0);
    ASSERT_EQ(Frame(1.0), Moving(p)) << "frame " << frame;
    ASSERT_TRUE(ContactInForce(State("A"), kExtendedContact));
  }
  EXPECT_EQ(Frame(1.0), Moving(0.0)) << "frame 7 clamps to 0";
  EXPECT_EQ(SavedGear("A"), "2 0.0000");
  EXPECT_EQ(Frame(1.0), Moving(0.0)) << "frame 8 sets the status";
  EXPECT_EQ(SavedGear("A"), "0 0.0000");
  EXPECT_TRUE(Frame(1.0).empty());
}

TEST_F(Gear, ReversalMovesBackFromWhereTheGearStands) {
  Start("");
  ASSERT_EQ(Press("A", kKeyG), 1);
  double p = 0;
  for (int i = 0; i < 3; ++i) {
    p += kRate;
    ASSERT_EQ(Frame(1.0), Moving(p));
  }
  ASSERT_EQ(Press("A", kKeyG), 1);
  EXPECT_EQ(Frame(1.0), Moving(p - kRate));
  ASSERT_EQ(Press("A", kKeyG), 1);
  // Written as p - kRate + kRate and not as p, because the rounded steps need not lead back to the
  // same double.
  EXPECT_EQ(Frame(1.0), Moving(p - kRate + kRate));
}

TEST_F(Gear, ZeroLengthFrameResendsStateAndContactWithoutMoving) {
  for (const char* line : {"GEAR 3 0.5", "GEAR 2 0.5"}) {
    SCOPED_TRACE(line);
    Start(line);
    // With a step of 0 the gear still counts as moving, so its calls are expected in both frames
    // with the proportion unchanged at 0.5.
    EXPECT_EQ(Frame(0.0), Moving(0.5));
    EXPECT_EQ(Frame(0.0), Moving(0.5));
    session().Exit("A");
  }
}

// A frame as long as the whole travel, or longer, completes it at once; the
// resting status still comes one frame later.
TEST_F(Gear, LongFrameCompletesTheTravelInOneFrame) {
  // The first step is exactly the travel time, the others overshoot: 7 seconds would move the gear
  // by 1.05, which must end at 1 going up and at 0 coming down.
  for (double step : {1.0 / kRate, 7.0, 1e6}) {
    SCOPED_TRACE(step);
    Start("");
    ASSERT_EQ(Press("A", kKeyG), 1);
    EXPECT_EQ(Frame(step), Moving(1.0));
    EXPECT_EQ(Frame(step), Moving(1.0));
    EXPECT_EQ(SavedGear("A"), "1 1.0000");
    ASSERT_EQ(Press("A", kKeyG), 1);
    EXPECT_EQ(Frame(step), Moving(0.0));
    EXPECT_EQ(Frame(step), Moving(0.0));
    EXPECT_EQ(SavedGear("A"), "0 0.0000");
    EXPECT_TRUE(Frame(step).empty());
    session().Exit("A");
  }
}

// --- values a scenario can give ---------------------------------------------------

TEST_F(Gear, StatusAboveThreeRaisesAndEndsUp) {
  for (const char* line : {"GEAR 7 0.2", "GEAR 2147483647 0.2"}) {
    SCOPED_TRACE(line);
    Start(line);
    double p = 0.2;
    // From 0.2, five frames reach 0.95 and the sixth is clamped to 1; the seventh replaces the odd
    // status with 1. A status above 3 thus moves like raising, although a press of G turns it to
    // lowering.
    for (int frame = 1; frame <= 5; ++frame) {
      p += kRate;
      ASSERT_EQ(Frame(1.0), Moving(p)) << "frame " << frame;
    }
    EXPECT_EQ(Frame(1.0), Moving(1.0));
    EXPECT_EQ(Frame(1.0), Moving(1.0));
    EXPECT_EQ(SavedGear("A"), "1 1.0000");
    EXPECT_TRUE(Frame(1.0).empty());
    session().Exit("A");
  }
}

// A negative status is left alone by frames, down to the lowest 32-bit value, and is saved as it
// was loaded. Only a press of G gets such a gear moving, as the toggle rows show.
TEST_F(Gear, NegativeStatusNeverMoves) {
  for (const auto& [line, after] : {std::pair{"GEAR -1 0.5", "-1 0.5000"},
                                    std::pair{"GEAR -2147483648 0.5", "-2147483648 0.5000"}}) {
    SCOPED_TRACE(line);
    Start(line);
    for (int frame = 1; frame <= 10; ++frame) ASSERT_TRUE(Frame(1.0).empty()) << frame;
    EXPECT_EQ(SavedGear("A"), after);
    session().Exit("A");
  }
}

TEST_F(Gear, ProportionAboveOneEndsRaisingAtOnceWithTheExtendedSet) {
  Start("GEAR 3 1.5");
  // The gear starts the frame already past the end, so the status changes in that same frame and
  // 1.5 is kept, not clamped. The extended set stays because the proportion is not exactly 1.
  EXPECT_EQ(Frame(0.1), Moving(1.5));
  EXPECT_TRUE(ContactInForce(State("A"), kExtendedContact));
  EXPECT_EQ(SavedGear("A"), "1 1.5000");
  EXPECT_TRUE(Frame(0.1).empty());
}

TEST_F(Gear, LoweringAtOrBelowZeroEndsAtOnce) {
  // The mirror case at the lower end: a start at or below 0 finishes in the first frame, and -0.5
  // is saved unchanged.
  for (const auto& [line, p, after] :
       {std::tuple{"GEAR 2 0", 0.0, "0 0.0000"}, std::tuple{"GEAR 2 -0.5", -0.5, "0 -0.5000"}}) {
    SCOPED_TRACE(line);
    Start(line);
    EXPECT_EQ(Frame(0.1), Moving(p));
    EXPECT_EQ(SavedGear("A"), after);
    EXPECT_TRUE(Frame(0.1).empty());
    session().Exit("A");
  }
}

TEST_F(Gear, DownAtOneKeepsTheRetractedSetAndNeverMovesByItself) {
  Start("GEAR 0 1", true);
  for (int frame = 1; frame <= 10; ++frame) ASSERT_TRUE(Frame(1.0).empty()) << frame;
  EXPECT_TRUE(ContactInForce(State("A"), kRetractedContact));
  EXPECT_EQ(Press("A", kKeyG), 1);  // raising refused on the ground
  EXPECT_TRUE(Frame(1.0).empty());
  State("A").ground_contact = false;
  EXPECT_EQ(Press("A", kKeyG), 1);
  // Raising starts at 1, where the travel already ends, so a single frame sends the calls and sets
  // the status to 1.
  EXPECT_EQ(Frame(1.0), Moving(1.0));
  EXPECT_EQ(SavedGear("A"), "1 1.0000");
}

// --- contact sets -------------------------------------------------------------------

struct ContactCase {
  const char* name;
  // Kept as text and put into the gear line unchanged, so the digits go through the module's own
  // reading of the line.
  const char* proportion;
  bool retracted;
};

void PrintTo(const ContactCase& c, std::ostream* os) { *os << c.proportion; }

class GearContact : public Gear, public ::testing::WithParamInterface<ContactCase> {};

// The set is chosen by the proportion alone: retracted at exactly 1, extended
// for every other value, however close to 1.
TEST_P(GearContact, RetractedSetOnlyAtExactlyOne) {
  const ContactCase& c = GetParam();
  // Start is not used here because it clears the log, and the calls made by the load itself are
  // what this test reads. No frame is run: loading alone must apply the set, with the contact
  // calls before the animation.
  Create("A");
  Load("A", {std::string("GEAR 0 ") + c.proportion});
  const ContactSet& want = c.retracted ? kRetractedContact : kExtendedContact;
  EXPECT_EQ(
      GearCalls("A", Ops("A")),
      (std::vector<std::string>{
          ContactCalls(want)[0], ContactCalls(want)[1], ContactCalls(want)[2],
          Op("SetAnimation", static_cast<long long>(Anim("A").gear), std::stod(c.proportion))}));
  EXPECT_TRUE(ContactInForce(State("A"), want));
}

// The two values beside 1 are the nearest doubles below and above it, so a comparison with any
// tolerance would pick the wrong set.
INSTANTIATE_TEST_SUITE_P(
    Proportions, GearContact,
    ::testing::Values(ContactCase{"One", "1", true},
                      ContactCase{"OneInFourDecimals", "1.0000", true},
                      ContactCase{"JustBelowOne", "0.99999999999999989", false},
                      ContactCase{"JustAboveOne", "1.0000000000000002", false},
                      ContactCase{"Zero", "0", false}, ContactCase{"Half", "0.5", false},
                      ContactCase{"MinusOne", "-1", false}, ContactCase{"Two", "2", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Gear, UnmovedGearLeavesTheClassContactParameters) {
  // With no gear line nothing is loaded, so the class's own contact set stays. Loading a
  // proportion of 0 would already replace it with the extended set.
  Start("");
  for (int frame = 0; frame < 100; ++frame) ASSERT_TRUE(Frame(0.1).empty());
  EXPECT_TRUE(ContactInForce(State("A"), kClassCapsContact));
}

}  // namespace
}  // namespace ostrel_test
