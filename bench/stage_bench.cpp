// The physics mode's cost in a run, per vessel-frame, beside the same frame
// without it:
//
//   stage/scripted/<N>  one 0.02 s frame of N Ostrel craft in a headless
//                       session: ovcTimestep for each, as a scripted run
//   stage/physics/<N>   the same frame followed by the host program's physics
//                       stage: each craft's levels, tanks and contact set read
//                       through its public description, one step of the
//                       model, the propellant and ground contact written back
//
// The craft stand at rest on their gear, as they start. `per_vessel` is the
// time of one frame divided by N.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "bench/bench_support.h"
#include "headless/session.h"
#include "ostrel-host/physics_stage.h"

namespace ostrel_bench {
namespace {

constexpr double kStep = 0.02;

class StageFleet {
 public:
  StageFleet(std::size_t n, bool physics) : session_((BeforeHostReset(), Module())) {
    QuietHost();
    if (physics) stage_.emplace();
    for (std::size_t i = 0; i < n; ++i) {
      headless::Session::Vessel* v = session_.CreateVessel("V" + std::to_string(i + 1));
      std::string error;
      if (v != nullptr && stage_ && !stage_->Start(session_, *v, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
      }
    }
  }

  [[gnu::noinline]] void Frame() {
    session_.Frame(kStep);
    if (stage_) {
      stage_->Frame(session_, kStep, ++frame_);
      benchmark::DoNotOptimize(stage_->TakeEvents());
    }
  }

 private:
  headless::Session session_;
  std::optional<ostrel_host::PhysicsStage> stage_;
  long long frame_ = 0;
};

void StageFrames(benchmark::State& state, bool physics) {
  const auto n = static_cast<std::size_t>(state.range(0));
  StageFleet fleet(n, physics);
  for (auto _ : state) fleet.Frame();  // NOLINT(clang-analyzer-deadcode.DeadStores)
  PerVessel(state, n);
}

const bool kRegistered = [] {
  for (const std::int64_t n : {1, 10000}) {
    WithMinimum(benchmark::RegisterBenchmark("stage/scripted",
                                             [](benchmark::State& s) { StageFrames(s, false); }))
        ->Arg(n)
        ->UseRealTime();
    WithMinimum(benchmark::RegisterBenchmark("stage/physics",
                                             [](benchmark::State& s) { StageFrames(s, true); }))
        ->Arg(n)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace
}  // namespace ostrel_bench
