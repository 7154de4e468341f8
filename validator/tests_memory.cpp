// The validator's memory tests: the heap the module holds across many
// created and exited instances, and writes past the end of its blocks.
#include <string>
#include <vector>

#include "validator/alloc_count.h"
#include "validator/flight_driver.h"
#include "validator/line_texts.h"
#include "validator/module_heap.h"
#include "validator/registry.h"

namespace validator {

using headless::Host;

namespace {

// Watches the module's heap for the life of a test.
class Watch {
 public:
  // The growth test passes a default HeapWatch and the guarded test one with red_zone set. The
  // settings go in here, at construction, so they have to be complete before the Watch is made.
  Watch(const TestContext& ctx, const HeapWatch& how) {
    BeginHeapWatch(reinterpret_cast<const void*>(ctx.library->callbacks().ovcInit),
                   &Host::instance(), how);
  }
  // Ends the watch on every way out of a test, the early Failed returns included. Both tests
  // declare the Watch after the driver, so it is destroyed first and the driver's own teardown
  // runs unwatched.
  ~Watch() { EndHeapWatch(); }
  // A copy would end the same watch a second time.
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
};

}  // namespace

Outcome TestHeapGrowth(TestContext& ctx) {
  std::string why;
  if (!AllocCountingAvailable(&why)) return Skipped(why);
  const int per_round = ctx.level.instances;
  FlightDriver driver(*ctx.library);
  const Watch watch(ctx, HeapWatch{});
  // Counts across all rounds, so no vessel name is used twice, and ends as the total for the note:
  // with 10 per round, 2 + 10 + 10 = 22.
  int serial = 0;
  // One instance's life: created, flown, keyed, saved and loaded, exited.
  auto lives = [&](int count) {
    for (int i = 0; i < count; ++i) {
      const std::string name = "L" + std::to_string(++serial);
      if (!driver.Create(name)) return false;
      driver.Frame(0.02);
      driver.Key(name, 0x22, true);
      driver.Frame(0.05);
      driver.Load(name, Texts(driver.Save(name)));
      driver.Frame(0.05);
      driver.Exit(name);
    }
    return true;
  };
  // Two lives first: what a module builds once on first use is not growth.
  if (!lives(2)) return Failed("ovcInit returned no instance");
  const std::size_t base = ModuleLiveBytes();
  if (!lives(per_round)) return Failed("ovcInit returned no instance");
  // Two equal rounds tell a steady leak from a single step: readings of 1000, 1600, 1600 bytes
  // pass, while 1000, 1600, 2200 fail.
  const std::size_t after_one = ModuleLiveBytes();
  if (!lives(per_round)) return Failed("ovcInit returned no instance");
  const std::size_t after_two = ModuleLiveBytes();
  const std::size_t blocks = ModuleLiveBlocks();
  // Growth in both rounds: every instance leaves blocks behind.
  if (after_one > base && after_two > after_one) {
    // Cannot wrap below zero, as the condition above holds only when after_two exceeds base.
    const std::size_t grown = after_two - base;
    // Whole division rounds down: 4850 bytes over 2 * 50 instances reports 48, and a growth
    // smaller than the number of instances reports 0.
    const std::size_t per_instance = grown / static_cast<std::size_t>(2 * per_round);
    return Failed("the module's heap grows by " + std::to_string(per_instance) +
                  " bytes per instance created and exited: " + std::to_string(grown) +
                  " bytes more after " + std::to_string(2 * per_round) + " instances (" +
                  std::to_string(blocks) +
                  " block(s) held); free in ovcExit what the instance "
                  "allocated");
  }
  Outcome o = FromViolations(driver.violations(), "while instances were created and exited");
  o.notes.push_back(std::to_string(serial) + " instances created and exited; the module holds " +
                    std::to_string(after_two) + " bytes in " + std::to_string(blocks) +
                    " block(s)");
  return o;
}

Outcome TestGuardedHeap(TestContext& ctx) {
  std::string why;
  if (!AllocCountingAvailable(&why)) return Skipped(why);
  FlightDriver driver(*ctx.library);
  HeapWatch how;
  how.red_zone = true;
  const Watch watch(ctx, how);
  const std::vector<std::string> names = {"V1", "V2", "V3"};
  // Empty until the first overrun. After that check returns at once, so the report keeps the
  // callback nearest to the damage.
  std::string overrun;
  auto check = [&](const std::string& during) {
    if (!overrun.empty()) return;
    const std::string found = CheckRedZones();
    if (!found.empty()) {
      overrun =
          found + ", found after " + during + " (frame " + std::to_string(driver.frames()) + ")";
    }
  };
  for (const std::string& name : names) {
    if (!driver.Create(name)) return Failed("ovcInit returned no instance");
    check("ovcInit and ovcSetClassCaps of " + name);
  }
  auto callback_of = [](const Command& c) -> std::string {
    switch (c.op) {
      case headless::FlightOp::Frames:
        return "ovcTimestep";
      case headless::FlightOp::Key:
        return "ovcConsumeBufferedKey";
      case headless::FlightOp::Save:
        return "ovcSaveState";
      default:
        return "a change of the host's state";
    }
  };
  // The key sweep goes to vessel 0 alone, and the random flight that follows is drawn for all
  // three.
  std::vector<Command> flight = KeySweep(0);
  const std::vector<Command> random =
      RandomFlight(ctx.rng, static_cast<int>(names.size()), ctx.level.frames);
  flight.insert(flight.end(), random.begin(), random.end());
  for (const Command& c : flight) {
    driver.Apply(c, names);
    // Frames advance every vessel, so no single one is named. For other commands the remainder
    // keeps the index inside names: vessel 4 of 3 gives 4 % 3 = 1, which is V2.
    check(callback_of(c) +
          (c.op == headless::FlightOp::Frames
               ? std::string()
               : " of " + names[static_cast<std::size_t>(c.vessel) % names.size()]));
    if (!overrun.empty()) break;
  }
  for (const std::string& name : names) {
    if (!overrun.empty()) break;
    driver.Load(name, Texts(driver.Save(name)));
    // One check covers both callbacks, so an overrun found here may come from either.
    check("ovcSaveState and ovcLoadStateEx of " + name);
    driver.Exit(name);
    check("ovcExit of " + name);
  }
  // An overrun is reported ahead of any violations the driver gathered.
  if (!overrun.empty()) return Failed("the module wrote past the end of a heap block: " + overrun);
  Outcome o = FromViolations(driver.violations(), "while the heap was guarded");
  // The 9 are the checks outside the flight, three for each of the three vessels: after creation,
  // after save and load, and after exit. It has to change with the number of names. A flight of
  // 200 commands gives 209.
  o.notes.push_back("every block of the module guarded by " + std::to_string(kRedZone) +
                    " bytes, checked after each of " + std::to_string(flight.size() + 9) +
                    " callbacks");
  return o;
}

}  // namespace validator
