// Creating and destroying instances, and what each callback reaches.

#include <algorithm>
#include <limits>

#include "tests/fixture.h"

namespace ostrel_test {
namespace {

using Lifecycle = HostTest;

TEST_F(Lifecycle, ConstructionMakesOnlyTheTwentyTwoAnimationCalls) {
  ASSERT_NE(session().Init("A"), nullptr);
  std::vector<std::string> want;
  // gear: two components, spin to rcs gauge: one each, cycle: six.
  for (int components : {2, 1, 1, 1, 1, 1, 1, 6}) {
    want.push_back("CreateAnimation");
    want.insert(want.end(), static_cast<std::size_t>(components), "AddAnimationComponent");
  }
  EXPECT_EQ(Names(Ops()), want);
}

TEST_F(Lifecycle, ExitOfALiveInstanceCallsNoHostOperation) {
  Create("A");
  Step("A", 0.1);
  Press("A", kKeyG);
  host().ClearLog();
  session().Exit("A");
  EXPECT_TRUE(Ops().empty()) << Shown(Ops()).front();
  EXPECT_FALSE(session().Has("A"));
}

TEST_F(Lifecycle, ExitWithNullIsIgnored) {
  std::string error;
  const headless::ModuleLibrary* module = LoadedModule(&error);
  ASSERT_NE(module, nullptr) << error;
  host().ClearLog();
  module->callbacks().ovcExit(nullptr);
  EXPECT_TRUE(host().Log().empty());
}

TEST_F(Lifecycle, NullAndRealConfigurationHandlesDefineTheSameClass) {
  ASSERT_NE(session().Init("A"), nullptr);
  ASSERT_NE(session().Init("B"), nullptr);
  host().ClearLog();
  session().SetClassCaps("A", nullptr);
  const std::vector<std::string> with_null = Shown(Ops("A"));
  session().SetClassCaps("B", host().NewConfigFile());
  const std::vector<std::string> with_file = Shown(Ops("B"));
  EXPECT_EQ(with_null.size(), 90U);
  EXPECT_EQ(with_null, with_file);
}

// Both vessels run the same frames but are handed different simulation times;
// the host calls they make are the same.
TEST_F(Lifecycle, TimestepIgnoresTheSimulationTime) {
  Create("A");
  Create("B");
  Press("A", kKeyG);
  Press("B", kKeyG);
  const double times_b[] = {-1e9, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), 1e15, 0.0};
  for (int frame = 0; frame < 100; ++frame) {
    host().SetSimStep(0.05 + 0.01 * (frame % 7));
    host().SetSimTime(0.05 * frame);
    std::size_t from = host().Log().size();
    session().Timestep("A");
    const std::vector<std::string> a = Shown(Ops("A", from));
    host().SetSimTime(times_b[frame % 5]);
    from = host().Log().size();
    session().Timestep("B");
    const std::vector<std::string> b = Shown(Ops("B", from));
    ASSERT_EQ(a, b) << "frame " << frame;
  }
}

// One vessel runs frames with its gear raising and has its attitude mode
// switched; the other, left alone, makes no call and keeps its state, and its
// first frame is that of a new vessel.
TEST_F(Lifecycle, TwoVesselsStayIndependent) {
  Create("A");
  Create("B");
  HostVessel& b = State("B");
  const int b_mode = b.attitude_mode;
  const double b_main = b.TankMass(0);
  State("A").TankMass(0) = 3000;

  EXPECT_EQ(Press("A", kKeyG), 1);
  EXPECT_EQ(Press("A", kKeyDivide, {Modifier::LeftCtrl}), 1);
  std::vector<Call> a_frame;
  for (int i = 0; i < 37; ++i) a_frame = Step("A", 0.25);
  EXPECT_TRUE(Ops("B").empty()) << Shown(Ops("B")).front();
  EXPECT_EQ(b.attitude_mode, b_mode);
  EXPECT_EQ(b.TankMass(0), b_main);
  EXPECT_TRUE(ContactInForce(b, kClassCapsContact));
  EXPECT_EQ(SavedGear("B"), "0 0.0000");
  EXPECT_EQ(SavedGear("A"), "1 1.0000");

  // B's first frame, at a different step, starts everything from 0.
  const std::vector<Call> b_frame = Step("B", 0.5);
  const AnimationIds& ids = Anim("B");
  const std::vector<std::string> b_shown = Shown(b_frame);
  const auto has = [&](const std::string& call) {
    return std::find(b_shown.begin(), b_shown.end(), call) != b_shown.end();
  };
  EXPECT_TRUE(has(Op("SetAnimation", static_cast<long long>(ids.spin), 0.0 + 0.5 * 0.2)));
  EXPECT_TRUE(has(Op("SetAnimation", static_cast<long long>(ids.cycle), 0.0 + 0.5 * 0.05)));
  EXPECT_TRUE(has(Op("SetThrusterLevel", Ref("th", 2), 1.0)));
  EXPECT_TRUE(GearCalls("B", b_frame).empty());

  // A's frames went on from its own state: beacon counter 38, window 4.
  const std::vector<std::string> a_shown = Shown(a_frame);
  EXPECT_NE(std::find(a_shown.begin(), a_shown.end(), Op("SetThrusterLevel", Ref("th", 5), 1.0)),
            a_shown.end());
  EXPECT_NE(State("A").attitude_mode, b_mode);
}

}  // namespace
}  // namespace ostrel_test
