// The flight physics' cost per vessel-frame, beside the module's own frame
// (scale/module/<N>).
//
//   physics/rest/<N>    one 0.02 s frame of N Ostrel craft standing on their
//                       gear: every frame integrates the ground contact in
//                       its short sub-steps
//   physics/flight/<N>  the same for N craft turning slowly in flight, where
//                       a frame is one flight sub-step (in a world without
//                       gravity, so that however many frames the benchmark
//                       runs the craft never reach the ground)
//
// The craft's numbers are those the built module gives the headless host; a
// beacon thruster is lit on each, as the module keeps one. `per_vessel` is the
// time of one frame divided by N.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_support.h"
#include "headless/vessel_view.h"
#include "physics/rest.h"
#include "physics/step.h"

namespace ostrel_bench {
namespace {

using headless::Host;

constexpr double kStep = 0.02;

struct ClassNumbers {
  double empty_mass = 0;
  physics::Vec3 pmi;
  std::vector<physics::Thruster> thrusters;
  std::vector<double> tanks;
  std::array<physics::Vec3, 3> touchdown{};
  physics::Friction friction;
};

physics::Vec3 V(const VECTOR3& v) { return {v.x, v.y, v.z}; }

// One vessel defined by the module, read and exited.
ClassNumbers ReadOstrel() {
  const headless::Callbacks& cb = Module().callbacks();
  Host& host = ResetQuietHost();
  VesselHandle h = host.CreateVessel("physics", 1);
  host.SetActiveVessel(h);
  VESSEL* v = cb.ovcInit(h, 1);
  host.SetActiveVessel(h);
  cb.ovcSetClassCaps(v, host.NewConfigFile());
  // Read through the vessel's public description, as the host program reads it.
  const headless::VesselDef d = headless::VesselView(*host.Resolve(h)).Definition();
  const auto parameter = [&d](const char* name) -> const std::vector<double>& {
    for (const headless::Parameter& p : d.params) {
      if (p.name == name) return p.values;
    }
    static const std::vector<double> kNone(3, 0.0);
    return kNone;
  };
  ClassNumbers n;
  n.empty_mass = parameter("empty_mass")[0];
  const std::vector<double>& pmi = parameter("pmi");
  n.pmi = {pmi[0], pmi[1], pmi[2]};
  for (const headless::TankDef& t : d.tanks) n.tanks.push_back(t.mass);
  for (const headless::ThrusterDef& t : d.thrusters) {
    n.thrusters.push_back({V(t.pos), V(t.dir), t.max_thrust, t.isp, t.tank - 1});
  }
  for (int i = 0; i < 3; ++i) n.touchdown[i] = V(d.contact->touchdown[i]);
  n.friction = {d.contact->friction[0], d.contact->friction[1]};
  cb.ovcExit(v);
  host.SetActiveVessel(nullptr);
  return n;
}

const ClassNumbers& Ostrel() {
  static const ClassNumbers kNumbers = ReadOstrel();
  return kNumbers;
}

// N craft with their own levels, tanks and motion, in contiguous arrays.
class PhysicsFleet {
 public:
  PhysicsFleet(std::size_t n, bool flying) : n_(n) {
    if (flying) world_.gravity = 0;
    const ClassNumbers& c = Ostrel();
    const std::size_t tanks = c.tanks.size();
    const std::size_t thrusters = c.thrusters.size();
    levels_.assign(n * thrusters, 0.0);
    tanks_.resize(n * tanks);
    crafts_.resize(n);
    states_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      std::copy(c.tanks.begin(), c.tanks.end(),
                tanks_.begin() + static_cast<std::ptrdiff_t>(i * tanks));
      double* level = levels_.data() + i * thrusters;
      level[1] = 1.0;  // a beacon
      physics::Craft& craft = crafts_[i];
      craft.empty_mass = c.empty_mass;
      craft.pmi = c.pmi;
      craft.thrusters = c.thrusters;
      craft.levels = {level, thrusters};
      craft.tank_mass = {tanks_.data() + i * tanks, tanks};
      craft.touchdown = c.touchdown;
      craft.friction = c.friction;
      if (flying) {
        states_[i].position = {0, 1000, 0};
        states_[i].omega = {0.01, 0.02, 0};
      } else {
        states_[i] = physics::RestingState(craft, world_, 0, 0);
      }
    }
  }

  [[gnu::noinline]] void Frame() {
    for (std::size_t i = 0; i < n_; ++i) {
      physics::StepReport r = physics::Step(crafts_[i], world_, states_[i], kStep);
      benchmark::DoNotOptimize(r);
    }
  }

 private:
  std::size_t n_;
  physics::World world_;
  std::vector<double> levels_;
  std::vector<double> tanks_;
  std::vector<physics::Craft> crafts_;
  std::vector<physics::State> states_;
};

void PhysicsFrames(benchmark::State& state, bool flying) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Ostrel();
  PhysicsFleet fleet(n, flying);
  for (auto _ : state) fleet.Frame();  // NOLINT(clang-analyzer-deadcode.DeadStores)
  PerVessel(state, n);
}

const bool kRegistered = [] {
  for (const std::int64_t n : {1, 10000}) {
    WithMinimum(benchmark::RegisterBenchmark("physics/rest",
                                             [](benchmark::State& s) { PhysicsFrames(s, false); }))
        ->Arg(n)
        ->UseRealTime();
    WithMinimum(benchmark::RegisterBenchmark("physics/flight",
                                             [](benchmark::State& s) { PhysicsFrames(s, true); }))
        ->Arg(n)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace
}  // namespace ostrel_bench
