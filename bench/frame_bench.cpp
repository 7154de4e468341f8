// The per-frame update of one vessel in flight, beside its floor.
//
//   frame/<case>/module  ovcTimestep of the module's vessel
//   frame/<case>/floor   the same host calls made by FloorVessel::Frame on a
//                        second vessel of the same state
//   frame/<case>/pair    both, interleaved in batches, timed separately; its
//                        counters give module and floor time per frame and
//                        their ratio, measured under the same conditions
//
// Cases: "resting", the gear down and still, frames of 0.02 s; "moving", the
// gear raising from 0 with frames of length 0, so that it never arrives and
// every frame makes all of the gear's calls (animation state and the whole
// contact set). Before timing, each benchmark runs three beacon periods of
// both vessels with the call log on and checks that the two made the same
// host calls with the same arguments; `host_calls` is the mean number of host
// calls per frame over those periods.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "headless/session.h"
#include "module/ostrel_vessel.h"

namespace ostrel_bench {
namespace {

using headless::Host;
using headless::Session;

struct FrameCase {
  const char* name;
  double step;
  std::vector<std::string> scenario;  // loaded into both vessels
};

const FrameCase kResting{"resting", 0.02, {}};
const FrameCase kMoving{"moving", 0.0, {"GEAR 3 0.0"}};

constexpr int kBeaconPeriod = 81;

// A session resets the host when it starts.
const headless::ModuleLibrary& ModuleForNewSession() {
  BeforeHostReset();
  return Module();
}

// Two Ostrel vessels defined by the module in one host session: the module
// runs the frames of one, FloorVessel those of the other.
class FramePair {
 public:
  explicit FramePair(const FrameCase& c) : session_(ModuleForNewSession()) {
    Host& host = QuietHost();  // the session's reset turned the log on
    session_.Create("module");
    session_.Create("floor");
    if (!c.scenario.empty()) {
      session_.LoadText("module", c.scenario);
      session_.LoadText("floor", c.scenario);
    }
    module_ = session_.Instance("module");
    // The host's own records: a frame of the floor is timed with the host
    // as the module sees it (the active vessel set directly, as the session
    // sets it), which only the host library's record gives.
    module_state_ = &session_.State("module");
    floor_state_ = &session_.State("floor");
    floor_ = std::make_unique<FloorVessel>(
        *static_cast<const OstrelVessel*>(session_.Instance("floor")));
    host.SetSimStep(c.step);
    simt_ = host.SimTime();
    timestep_ = Module().callbacks().ovcTimestep;
  }

  // As in the session's frame, the vessel is made the active one first.
  void ModuleFrame() {
    host_.SetActiveVessel(*module_state_);
    timestep_(module_, simt_);
  }
  void FloorFrame() {
    host_.SetActiveVessel(*floor_state_);
    floor_->Frame();
  }

  // Runs `frames` frames of both with the log on and compares their calls.
  // Returns an empty text when they agree, else the first difference.
  std::string Check(int frames, double* calls_per_frame) {
    Host& host = Host::instance();
    host.SetLogging(true);
    std::string difference;
    std::size_t calls = 0;
    for (int f = 0; f < frames && difference.empty(); ++f) {
      host.ClearLog();
      ModuleFrame();
      const std::vector<std::string> module = TraceWithoutVessel(host.Log());
      host.ClearLog();
      FloorFrame();
      const std::vector<std::string> floor = TraceWithoutVessel(host.Log());
      calls += module.size();
      if (module != floor) {
        difference = "frame " + std::to_string(f) + ": module and floor calls differ";
        for (std::size_t i = 0; i < module.size() || i < floor.size(); ++i) {
          const std::string m = i < module.size() ? module[i] : "(none)";
          const std::string fl = i < floor.size() ? floor[i] : "(none)";
          if (m != fl) {
            difference += "; module ";
            difference += m;
            difference += " floor ";
            difference += fl;
            break;
          }
        }
      }
    }
    host.ClearLog();
    host.SetLogging(false);
    *calls_per_frame = static_cast<double>(calls) / frames;
    return difference;
  }

 private:
  Session session_;
  Host& host_ = Host::instance();
  VESSEL* module_ = nullptr;
  HostVessel* module_state_ = nullptr;
  HostVessel* floor_state_ = nullptr;
  std::unique_ptr<FloorVessel> floor_;
  OvcTimestepFn* timestep_ = nullptr;
  double simt_ = 0;
};

// Sets up the pair and checks it; false (the benchmark skipped) on a mismatch.
bool Prepare(benchmark::State& state, FramePair& pair, double* calls) {
  const std::string difference = pair.Check(3 * kBeaconPeriod, calls);
  if (!difference.empty()) {
    state.SkipWithError(difference.c_str());
    return false;
  }
  return true;
}

void CallCounters(benchmark::State& state, double calls) {
  state.counters["host_calls"] = calls;
  state.counters["per_host_call"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * calls,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The timed loops stand in functions of their own so that a profiler can be
// told to count inside them only (valgrind --toggle-collect=*TimedModuleFrames*).
[[gnu::noinline]] void TimedModuleFrames(benchmark::State& state, FramePair& pair) {
  for (auto _ : state) pair.ModuleFrame();  // NOLINT(clang-analyzer-deadcode.DeadStores)
}

[[gnu::noinline]] void TimedFloorFrames(benchmark::State& state, FramePair& pair) {
  for (auto _ : state) pair.FloorFrame();  // NOLINT(clang-analyzer-deadcode.DeadStores)
}

void ModuleFrames(benchmark::State& state, const FrameCase& c) {
  FramePair pair(c);
  double calls = 0;
  if (!Prepare(state, pair, &calls)) return;
  TimedModuleFrames(state, pair);
  CallCounters(state, calls);
}

void FloorFrames(benchmark::State& state, const FrameCase& c) {
  FramePair pair(c);
  double calls = 0;
  if (!Prepare(state, pair, &calls)) return;
  TimedFloorFrames(state, pair);
  CallCounters(state, calls);
}

// Batches of module frames and floor frames alternate, each batch timed on
// its own, so that both see the same clock speed and cache state; which of
// the two goes first changes from one iteration to the next. One iteration is
// one batch of each; the time reported is that of the module's batch, the
// counters give both per frame.
[[gnu::noinline]] std::chrono::steady_clock::duration TimedBatch(FramePair& pair, bool module,
                                                                 int frames) {
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  if (module) {
    for (int i = 0; i < frames; ++i) pair.ModuleFrame();
  } else {
    for (int i = 0; i < frames; ++i) pair.FloorFrame();
  }
  return std::chrono::steady_clock::now() - start;
}

void PairedFrames(benchmark::State& state, const FrameCase& c) {
  FramePair pair(c);
  double calls = 0;
  if (!Prepare(state, pair, &calls)) return;
  constexpr int kBatch = kBeaconPeriod * 4;
  std::chrono::duration<double> module_time{0};
  std::chrono::duration<double> floor_time{0};
  bool module_first = true;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    std::chrono::duration<double> module_batch{0};
    if (module_first) {
      module_batch = TimedBatch(pair, true, kBatch);
      floor_time += TimedBatch(pair, false, kBatch);
    } else {
      floor_time += TimedBatch(pair, false, kBatch);
      module_batch = TimedBatch(pair, true, kBatch);
    }
    module_first = !module_first;
    module_time += module_batch;
    state.SetIterationTime(module_batch.count());
  }
  const double frames = static_cast<double>(state.iterations()) * kBatch;
  state.counters["module_ns"] = module_time.count() * 1e9 / frames;
  state.counters["floor_ns"] = floor_time.count() * 1e9 / frames;
  state.counters["ratio"] = module_time.count() / floor_time.count();
  state.counters["host_calls"] = calls;
  state.SetItemsProcessed(state.iterations() * kBatch);
}

const bool kRegistered = [] {
  for (const FrameCase* c : {&kResting, &kMoving}) {
    const std::string prefix = std::string("frame/") + c->name;
    WithMinimum(benchmark::RegisterBenchmark((prefix + "/module").c_str(),
                                             [c](benchmark::State& s) { ModuleFrames(s, *c); }));
    WithMinimum(benchmark::RegisterBenchmark((prefix + "/floor").c_str(),
                                             [c](benchmark::State& s) { FloorFrames(s, *c); }));
    WithMinimum(benchmark::RegisterBenchmark((prefix + "/pair").c_str(), [c](benchmark::State& s) {
      PairedFrames(s, *c);
    }))->UseManualTime();
  }
  return true;
}();

}  // namespace
}  // namespace ostrel_bench
