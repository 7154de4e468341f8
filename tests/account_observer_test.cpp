// The account as an observer: told of a command before it runs, of its
// frames and when it is done, it tells what changed against the state it kept
// before (a tank's mass before `mass`, the attitude mode before a key, the
// gear and the time before frames), through the built module and in the
// words of its class description beside it.
#include "ostrel-host/account_observer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "headless/command_apply.h"
#include "ostrel-host/class_description.h"

namespace ostrel_test {
namespace {

using headless::FlightCommand;
using headless::FlightOp;

// Tells the observer of each frame, as the runner does.
class Frames : public headless::CommandHook {
 public:
  Frames(headless::Session& s, ostrel_host::AccountObserver& account) : s_(s), account_(account) {}
  void Around(const char* /*callback*/, const headless::CallbackRun& call) override {
    call();
    account_.FrameDone(s_, ++frame_);
  }

 private:
  headless::Session& s_;
  ostrel_host::AccountObserver& account_;
  std::int64_t frame_ = 0;
};

FlightCommand Mass(int tank, double kg) {
  FlightCommand c;
  c.op = FlightOp::Mass;
  c.tank = tank;
  c.value = kg;
  return c;
}
FlightCommand Attitude(int mode) {
  FlightCommand c;
  c.op = FlightOp::Attitude;
  c.mode = mode;
  return c;
}
FlightCommand Key(std::uint32_t key, std::string name, std::vector<Modifier> held = {}) {
  FlightCommand c;
  c.op = FlightOp::Key;
  c.key = key;
  c.key_name = std::move(name);
  c.held = std::move(held);
  return c;
}
FlightCommand FramesOf(std::int64_t count, double step) {
  FlightCommand c;
  c.op = FlightOp::Frames;
  c.count = count;
  c.step = step;
  return c;
}

struct ChangeCase {
  const char* what;
  std::vector<FlightCommand> before;  // run first, untold
  FlightCommand command;
  std::string told;  // a part of what the account printed for the command
};

TEST_F(HostTest, TheAccountTellsEachCommandAgainstTheStateItKeptBefore) {
  std::string error;
  const auto words =
      ostrel_host::ReadClassDescription(ostrel_host::DescriptionBeside(ModulePath()), &error);
  ASSERT_TRUE(words.has_value()) << error;
  const std::vector<ChangeCase> cases = {
      {"a tank's mass before and after",
       {Mass(1, 100)},
       Mass(1, 250),
       " 100 -> 250 kg, set by the script\n"},
      {"the attitude mode a key changed",
       {Attitude(1)},
       Key(kKeyDivide, "NUMPAD_DIVIDE", {Modifier::LeftCtrl}),
       "; attitude mode 1 -> 0"},
      {"the time over the frames",
       {FramesOf(5, 0.1)},
       FramesOf(2, 0.25),
       "frames 2 x 0.25 s: simulation time 0.5 -> 1 s\n"},
      {"the gear moving over the frames",
       {Key(kKeyG, "G")},
       FramesOf(3, 0.02),
       "  A: gear retracting 0.00 -> "},
  };
  for (const ChangeCase& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_NE(session().Create("A"), nullptr);
    headless::CommandScope scope;
    scope.current = session().Find("A");
    for (const FlightCommand& c : k.before) {
      ASSERT_TRUE(headless::ApplyCommand(session(), c, scope).ok);
    }
    std::ostringstream out;
    ostrel_host::AccountObserver account(out, false, &*words);
    Frames hook(session(), account);
    account.About(session(), k.command, scope.current);
    const headless::CommandResult r = headless::ApplyCommand(session(), k.command, scope, &hook);
    ASSERT_TRUE(r.ok) << r.error;
    account.Done(session(), k.command, r, {});
    EXPECT_NE(out.str().find(k.told), std::string::npos) << out.str();
    session().Exit("A");
  }
}

}  // namespace
}  // namespace ostrel_test
