// The validator's cost tests: heap allocations in the per-frame and scenario
// callbacks, and the frame callback's time per vessel.
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "headless/command_apply.h"
#include "headless/session.h"
#include "validator/alloc_count.h"
#include "validator/flight_driver.h"
#include "validator/registry.h"

#if !defined(_WIN32) && defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define OSTREL_HAVE_CALLGRIND 1
#endif
#endif

namespace validator {

using headless::FlightOp;
using headless::Host;
using headless::Session;

Outcome TestAllocation(TestContext& ctx) {
  std::string why;
  if (!AllocCountingAvailable(&why)) return Skipped(why);
  const headless::Callbacks& cb = ctx.library->callbacks();
  const void* in_module = reinterpret_cast<const void*>(cb.ovcInit);
  const void* in_host = &Host::instance();

  Session session(*ctx.library);
  Host::instance().SetChecking(true);  // the log stays off, as in a simulator
  const std::vector<std::string> names = {"V1", "V2"};
  for (const std::string& name : names) {
    if (session.Create(name) == nullptr) return Failed("ovcInit returned no instance");
  }
  AllocTally total;
  std::string first;
  auto counted = [&](const char* what, auto&& call) {
    BeginAllocCount(in_module, in_host);
    call();
    const AllocTally t = EndAllocCount();
    if ((t.module_blocks > 0 || t.other_blocks > 0) && first.empty()) first = what;
    total.module_blocks += t.module_blocks;
    total.host_blocks += t.host_blocks;
    total.other_blocks += t.other_blocks;
  };
  // The saved state of each vessel, to load again.
  std::vector<std::vector<std::string>> blocks;
  for (const std::string& name : names) {
    std::vector<std::string> lines;
    for (const ScenarioLine& l : session.Save(name)) lines.push_back(l.text);
    blocks.push_back(lines);
  }
  // One of each callback first, so that what a module builds once on first
  // use is not counted.
  session.Frame(0.02);
  session.Key(names[0], 0x22, true);
  session.Save(names[0]);
  session.LoadText(names[0], blocks[0]);

  const std::vector<Command> flight =
      RandomFlight(ctx.rng, static_cast<int>(names.size()), ctx.level.frames);
  // Each command's callbacks counted, as the one applier of commands makes
  // them; what changes no more than the host's reports is left out.
  class Counted : public headless::CommandHook {
   public:
    explicit Counted(std::function<void(const char*, const headless::CallbackRun&)> count)
        : count_(std::move(count)) {}
    void Around(const char* callback, const headless::CallbackRun& call) override {
      count_(callback, call);
    }

   private:
    std::function<void(const char*, const headless::CallbackRun&)> count_;
  } hook([&](const char* what, const headless::CallbackRun& call) { counted(what, call); });
  headless::CommandScope scope;
  scope.names = &names;
  for (const Command& c : flight) {
    if (c.op == FlightOp::Attitude || c.op == FlightOp::AttitudeLock || c.op == FlightOp::Mass) {
      continue;
    }
    headless::ApplyCommand(session, c, scope, &hook);
    if (c.op == FlightOp::Save) {
      // The saved state of one of the vessels loaded back.
      Command load;
      load.op = FlightOp::Load;
      load.vessel = c.vessel;
      load.lines = blocks[static_cast<std::size_t>(c.vessel) % 2];
      headless::ApplyCommand(session, load, scope, &hook);
    }
  }
  if (total.module_blocks > 0 || total.other_blocks > 0) {
    return Failed(std::to_string(total.module_blocks) + " heap block(s) asked for by the module" +
                  (total.other_blocks > 0
                       ? ", " + std::to_string(total.other_blocks) + " of no known origin"
                       : std::string()) +
                  "; the first in " + first);
  }
  Outcome o;
  o.notes.push_back(std::to_string(total.host_blocks) + " block(s) asked for by the host");
  return o;
}

Outcome TestFrameCost(TestContext& ctx) {
  const std::vector<std::string> names = {"V1", "V2", "V3", "V4"};
  Session session(*ctx.library);
  Host& host = Host::instance();
  host.SetLogging(false);
  host.SetChecking(false);  // the module's cost, not the checks'
  for (const std::string& name : names) {
    if (session.Create(name) == nullptr) return Failed("ovcInit returned no instance");
  }
  session.Frames(100, 0.02);  // warm up
  const int frames = ctx.level.cost_frames;
#if defined(OSTREL_HAVE_CALLGRIND)
  CALLGRIND_ZERO_STATS;
#endif
  const auto start = std::chrono::steady_clock::now();
  session.Frames(frames, 0.02);
  const auto stop = std::chrono::steady_clock::now();
#if defined(OSTREL_HAVE_CALLGRIND)
  CALLGRIND_DUMP_STATS_AT("frame-cost");
#endif
  const double ns = std::chrono::duration<double, std::nano>(stop - start).count() /
                    (static_cast<double>(frames) * static_cast<double>(names.size()));
  Outcome o;
  char text[160];
  std::snprintf(text, sizeof text, "%.0f ns per vessel per frame (%d frames of %zu vessels)", ns,
                frames, names.size());
  o.notes.push_back(text);
#if defined(OSTREL_HAVE_CALLGRIND)
  if (RUNNING_ON_VALGRIND) {
    o.notes.push_back(
        "instructions of these frames: the callgrind dump named frame-cost "
        "(callgrind_annotate), divided by " +
        std::to_string(frames * static_cast<int>(names.size())));
  }
#endif
  if (ctx.frame_budget_ns > 0 && ns > ctx.frame_budget_ns) {
    o.status = Status::Failed;
    o.reason = std::string(text) + ", over the budget of " +
               std::to_string(static_cast<long long>(ctx.frame_budget_ns)) + " ns";
  }
  return o;
}

}  // namespace validator
