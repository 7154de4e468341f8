// The one applier of flight commands, through the built module: each command
// as a script writes it and as a drawn flight picks it, what it changed in the
// host's reports, what it said went wrong, and which callbacks the hook was
// told of.
#include "headless/command_apply.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "headless/flight_command.h"

namespace ostrel_test {
namespace {

using headless::CommandResult;
using headless::FlightCommand;
using headless::FlightOp;
using headless::Session;
using headless::VesselView;

// Remembers the callbacks it is told of, and makes each.
class Recorder : public headless::CommandHook {
 public:
  // The name is stored before the callback runs, so `told` keeps the order in which callbacks
  // start. The callback itself only runs through `call`: a hook that left it out would keep the
  // module from being reached, and results such as the key's return value of 1 would not come
  // about.
  void Around(const char* callback, const headless::CallbackRun& call) override {
    told.emplace_back(callback);
    call();
  }
  std::vector<std::string> told;
};

// `set` is a plain function pointer, so a lambda passed here cannot capture anything. With no
// `set` the command keeps its default fields apart from `op`, which is how a script's save and the
// commands without a vessel are built.
FlightCommand Make(FlightOp op, void (*set)(FlightCommand&) = nullptr) {
  FlightCommand c;
  c.op = op;
  if (set != nullptr) set(c);
  return c;
}

// Cases fill this by position, so the order of the fields matters: a new field belongs at the end,
// or the cases must be changed with it.
struct Case {
  const char* what;
  FlightCommand command;
  std::string error;  // empty: none
  // True does not mean that something changed: a command that is passed over is also ok, with an
  // empty error.
  bool ok = true;
  std::vector<std::string> told;  // the callbacks the hook was told of
  // What the command changed, read back through the session (vessels A and B
  // live unless the command removed one; A is the current vessel).
  std::function<void(Session&, const CommandResult&)> check;
};

// The expected values assume a fresh A and B with A current. A command that leaves `vessel` unset
// acts on A, while `vessel = 1` picks B by its place in the list of names.
std::vector<Case> Cases() {
  return {
      {"ground contact of the current vessel",
       Make(FlightOp::Ground, [](FlightCommand& c) { c.on = true; }),
       "",
       true,
       {},
       [](Session& s, const CommandResult&) {
         EXPECT_TRUE(s.View("A").GroundContact());
         // The other vessel is read too, so a command applied to both would be caught.
         EXPECT_FALSE(s.View("B").GroundContact());
       }},
      {"attitude mode of a vessel by index",
       Make(FlightOp::Attitude, [](FlightCommand& c) { c.vessel = 1, c.mode = 2; }),
       "",
       true,
       {},
       [](Session& s, const CommandResult&) {
         EXPECT_EQ(s.View("B").AttitudeMode(), 2);
         EXPECT_NE(s.View("A").AttitudeMode(), 2);
       }},
      {"attitude lock",
       Make(FlightOp::AttitudeLock, [](FlightCommand& c) { c.on = true; }),
       "",
       true,
       {},
       [](Session& s, const CommandResult&) { EXPECT_TRUE(s.View("A").AttitudeLock()); }},
      {"group level by type",
       Make(FlightOp::Level, [](FlightCommand& c) { c.group = 0, c.value = 0.5; }),
       "",
       true,
       {},
       [](Session& s, const CommandResult&) {
         const double* level = s.View("A").GroupLevelOfType(0);
         ASSERT_NE(level, nullptr);
         // Exact comparison is sound here, since 0.5 and 0.25 have exact binary forms.
         EXPECT_EQ(*level, 0.5);
       }},
      {"group level by index, taken modulo the count",
       Make(FlightOp::Level, [](FlightCommand& c) { c.vessel = 0, c.index = 61, c.value = 0.25; }),
       "",
       true,
       {},
       [](Session& s, const CommandResult&) {
         const VesselView v = s.View("A");
         // Guards the modulo below against a count of zero. A failed ASSERT leaves only this
         // lambda, so the loop that called it still removes the vessels.
         ASSERT_GT(v.GroupCount(), 0u);
         EXPECT_EQ(v.GroupLevel(61 % v.GroupCount()), 0.25);
       }},
      {"a group type the vessel lacks",
       Make(FlightOp::Level, [](FlightCommand& c) { c.group = 99, c.value = 1; }),
       "vessel A has no group of type 99",
       false,
       {},
       nullptr},
      {"tank mass in kg",
       Make(FlightOp::Mass, [](FlightCommand& c) { c.tank = 1, c.value = 123; }),
       "",
       true,
       {},
       [](Session& s, const CommandResult&) { EXPECT_EQ(s.View("A").TankMass(0), 123); }},
      {"tank mass as a fraction of its capacity, by index",
       Make(FlightOp::Mass, [](FlightCommand& c) { c.vessel = 1, c.index = 5, c.value = 0.5; }),
       "",
       true,
       {},
       [](Session& s, const CommandResult&) {
         const VesselView v = s.View("B");
         ASSERT_GT(v.TankCount(), 0u);
         // An index counts from 0 and wraps: with four tanks, 5 % 4 gives 1, the second tank. A
         // tank given by number counts from 1, which is why the case above sets tank 1 and reads
         // back mass 0.
         const std::size_t tank = 5 % v.TankCount();
         EXPECT_EQ(v.TankMass(tank), 0.5 * v.TankCapacity(tank));
       }},
      {"a tank the vessel lacks",
       Make(FlightOp::Mass, [](FlightCommand& c) { c.tank = 9; }),
       "vessel A has no tank 9",
       false,
       {},
       nullptr},
      {"a drawn command for a vessel not in the flight is passed over",
       Make(FlightOp::Ground, [](FlightCommand& c) { c.vessel = 5, c.on = true; }),
       "",
       true,
       {},
       [](Session& s, const CommandResult& r) {
         // Unlike a group or tank index, a vessel number past the end is not wrapped: 5 with two
         // names must reach neither A nor B.
         EXPECT_TRUE(r.passed_over);
         EXPECT_FALSE(s.View("A").GroundContact());
         EXPECT_FALSE(s.View("B").GroundContact());
       }},
      {"use of an unknown vessel",
       Make(FlightOp::Use, [](FlightCommand& c) { c.name = "Z"; }),
       "unknown vessel 'Z'",
       false,
       {},
       nullptr},
      {"a vessel name in use",
       Make(FlightOp::Vessel, [](FlightCommand& c) { c.name = "B"; }),
       "vessel name 'B' is in use",
       false,
       {},
       nullptr},
      {"a new vessel",
       Make(FlightOp::Vessel, [](FlightCommand& c) { c.name = "C"; }),
       "",
       true,
       {"ovcInit"},
       [](Session& s, const CommandResult& r) {
         // Must hold before the name is read through the pointer.
         ASSERT_NE(r.vessel, nullptr);
         EXPECT_EQ(r.vessel->name, "C");
         EXPECT_EQ(s.Names(), (std::vector<std::string>{"A", "B", "C"}));
       }},
      {"frames, each told to the hook",
       Make(FlightOp::Frames, [](FlightCommand& c) { c.count = 3, c.step = 0.02; }),
       "",
       true,
       {"ovcTimestep", "ovcTimestep", "ovcTimestep"},
       [](Session& s, const CommandResult&) { EXPECT_EQ(s.FrameCount(), 3); }},
      {"a key to the current vessel",
       Make(FlightOp::Key, [](FlightCommand& c) { c.key = kKeyG; }),
       "",
       true,
       {"ovcConsumeBufferedKey"},
       [](Session&, const CommandResult& r) { EXPECT_EQ(r.key_result, 1); }},
      {"a script's save: every vessel",
       Make(FlightOp::Save),
       "",
       true,
       {"ovcSaveState"},
       [](Session&, const CommandResult& r) {
         // Two vessels are saved, yet the hook is expected to hear of `ovcSaveState` once. The
         // size is asserted first because the entries are then indexed.
         ASSERT_EQ(r.saved.size(), 2u);
         EXPECT_EQ(r.saved[0].vessel, "A");
         EXPECT_EQ(r.saved[1].vessel, "B");
         EXPECT_FALSE(r.saved[1].lines.empty());
       }},
      {"a drawn save: one vessel",
       Make(FlightOp::Save, [](FlightCommand& c) { c.vessel = 1; }),
       "",
       true,
       {"ovcSaveState"},
       [](Session&, const CommandResult& r) {
         ASSERT_EQ(r.saved.size(), 1u);
         EXPECT_EQ(r.saved[0].vessel, "B");
       }},
      {"exit of the current vessel",
       Make(FlightOp::Exit, [](FlightCommand& c) { c.name = "A"; }),
       "",
       true,
       {"ovcExit"},
       [](Session& s, const CommandResult&) {
         EXPECT_EQ(s.Names(), (std::vector<std::string>{"B"}));
       }},
  };
}

TEST_F(HostTest, EachCommandChangesWhatItNamesAndTellsTheHookOfItsCallbacks) {
  for (const Case& k : Cases()) {
    SCOPED_TRACE(k.what);
    ASSERT_NE(session().Create("A"), nullptr);
    ASSERT_NE(session().Create("B"), nullptr);
    // The order gives the vessel numbers their meaning: 0 is A, 1 is B. The scope holds only a
    // pointer to this list, so it has to live until the command has been applied.
    const std::vector<std::string> names = {"A", "B"};
    headless::CommandScope scope;
    scope.current = session().Find("A");
    scope.names = &names;
    // Made after A and B, which are created on the session directly, so `told` holds only what the
    // command itself caused.
    Recorder hook;
    const CommandResult r = headless::ApplyCommand(session(), k.command, scope, &hook);
    EXPECT_EQ(r.ok, k.ok);
    EXPECT_EQ(r.error, k.error);
    EXPECT_EQ(hook.told, k.told);
    // Cases that expect an error give `nullptr`, which makes an empty function; calling that would
    // throw.
    if (k.check) k.check(session(), r);
    // The exit case removes A, the current vessel, so the scope must not keep pointing at it.
    if (k.command.op == FlightOp::Exit) {
      EXPECT_EQ(scope.current, nullptr);
    }
    // Asks the session for the names, as a case may leave three vessels or just one. This frees A
    // and B for the next case.
    for (const std::string& name : session().Names()) session().Exit(name);
  }
}

// The scope is left at its defaults and no hook is given. Mass has no tank set either, so the
// missing vessel must be reported ahead of any fault in the other fields.
TEST_F(HostTest, ACommandThatNeedsAVesselFailsWithoutACurrentOne) {
  headless::CommandScope scope;
  for (FlightOp op : {FlightOp::Ground, FlightOp::Key, FlightOp::Status, FlightOp::Mass}) {
    const CommandResult r = headless::ApplyCommand(session(), Make(op), scope);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "no current vessel");
  }
}

}  // namespace
}  // namespace ostrel_test
