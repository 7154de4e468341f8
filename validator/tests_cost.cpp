// The validator's cost tests: heap allocations in the per-frame and scenario
// callbacks, and the frame callback's time per vessel.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "headless/command_apply.h"
#include "headless/session.h"
#include "validator/alloc_count.h"
#include "validator/flight_driver.h"
#include "validator/registry.h"
#include "validator/watchdog.h"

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
  const auto apply = [&](const Command& command) {
    const headless::CommandResult r = headless::ApplyCommand(session, command, scope, &hook);
    if (r.module_threw) throw ModuleFault(r.error);
  };
  for (const Command& c : flight) {
    if (c.op == FlightOp::Attitude || c.op == FlightOp::AttitudeLock || c.op == FlightOp::Mass) {
      continue;
    }
    apply(c);
    if (c.op == FlightOp::Save) {
      // The saved state of one of the vessels loaded back.
      Command load;
      load.op = FlightOp::Load;
      load.vessel = c.vessel;
      load.lines = blocks[static_cast<std::size_t>(c.vessel) % 2];
      apply(load);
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

namespace {

// Turns the host's own frame timing off while frame-cost times the frames,
// so that the cost measured is the module's and not the clock's.
class HostTimingOff {
 public:
  HostTimingOff() : was_(Host::instance().Watch().timing.exchange(false)) {}
  HostTimingOff(const HostTimingOff&) = delete;
  HostTimingOff& operator=(const HostTimingOff&) = delete;
  ~HostTimingOff() { Host::instance().Watch().timing.store(was_); }

 private:
  bool was_;
};

// Frames between two readings of the clock.
constexpr int kFramesPerReading = 8;

double NsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// The slowest vessel and its time per frame, each timed alone for a few
// frames' callbacks.
std::pair<std::string, double> SlowestVessel(Session& session) {
  constexpr int kTimes = 3;
  std::pair<std::string, double> slowest{"", -1};
  for (Session::Vessel* v : session.Vessels()) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTimes; ++i) session.Timestep(*v);
    const double ns = NsSince(start) / kTimes;
    if (ns > slowest.second) slowest = {v->name, ns};
  }
  return slowest;
}

}  // namespace

Outcome TestFrameCost(TestContext& ctx) {
  const std::vector<std::string> names = {"V1", "V2", "V3", "V4"};
  Session session(*ctx.library);
  Host& host = Host::instance();
  host.SetLogging(false);
  host.SetChecking(false);  // the module's cost, not the checks'
  for (const std::string& name : names) {
    if (session.Create(name) == nullptr) return Failed("ovcInit returned no instance");
  }
  const HostTimingOff timing_off;
  const double budget = ctx.frame_budget_ns;
  const auto vessels = static_cast<double>(names.size());
  // Runs the frames, reading the clock every few; false as soon as the mean
  // so far is over the budget. *mean: ns per vessel and frame.
  long long run_frames = 0;
  auto run = [&](int frames, double* mean) {
    const auto start = std::chrono::steady_clock::now();
    for (int done = 0; done < frames;) {
      const int n = std::min(kFramesPerReading, frames - done);
      session.Frames(n, 0.02);
      done += n;
      run_frames += n;
      *mean = NsSince(start) / (static_cast<double>(done) * vessels);
      if (budget > 0 && *mean > budget) return false;
    }
    return true;
  };
  const auto over_budget = [&](double mean) {
    const auto [vessel, ns] = SlowestVessel(session);
    Outcome o = Failed("vessel " + vessel + ": " + DurationText(ns) + " per frame (budget " +
                       DurationText(budget) + ")");
    o.notes.push_back("stopped after " + std::to_string(run_frames) + " frames of " +
                      std::to_string(names.size()) + " vessels, " + DurationText(mean) +
                      " per vessel and frame on average");
    return o;
  };
  double mean = 0;
  if (!run(100, &mean)) return over_budget(mean);  // the warm-up
  const int frames = ctx.level.cost_frames;
#if defined(OSTREL_HAVE_CALLGRIND)
  CALLGRIND_ZERO_STATS;
#endif
  const bool within = run(frames, &mean);
#if defined(OSTREL_HAVE_CALLGRIND)
  CALLGRIND_DUMP_STATS_AT("frame-cost");
#endif
  if (!within) return over_budget(mean);
  Outcome o;
  char text[160];
  std::snprintf(text, sizeof text, "%.0f ns per vessel per frame (%d frames of %zu vessels)", mean,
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
  return o;
}

}  // namespace validator
