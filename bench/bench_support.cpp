/*
 * Supplies the setup that the benchmarks share, and replays one frame of the vessel's update as
 * direct host calls. FloorVessel copies handles and gear state from a module vessel once, then
 * keeps its own counters and proportions, so Frame never reads the source again. Frame takes its
 * beacon steps and contact sets from constant tables built at compile time. TraceWithoutVessel
 * turns the resulting host log into lines that can be compared with those of another vessel.
 */
#include "bench/bench_support.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "headless/trace_json.h"
#include "module/ostrel_vessel.h"

namespace ostrel_bench {

void PerVessel(benchmark::State& state, std::size_t n) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
  // The flags multiply n by the iteration count, divide by the elapsed time and invert the result.
  // With n = 4, 1000 iterations in 2 ms give 2 ms / 4000 = 500 ns.
  state.counters["per_vessel"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

benchmark::internal::Benchmark* WithMinimum(benchmark::internal::Benchmark* b) {
  return b->ComputeStatistics("min", [](const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
  });
}

std::string ModulePath() {
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("OSTREL_MODULE"); env != nullptr && *env != '\0') return env;
  return OSTREL_MODULE_PATH;
}

const headless::ModuleLibrary& Module() {
  static const std::unique_ptr<headless::ModuleLibrary> module = [] {
    std::string error;
    std::unique_ptr<headless::ModuleLibrary> lib =
        headless::ModuleLibrary::Open(ModulePath(), &error);
    if (lib == nullptr) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(2);
    }
    return lib;
  }();
  return *module;
}

headless::Host& QuietHost() {
  headless::Host& host = headless::Host::instance();
  host.SetLogging(false);
  return host;
}

namespace {
// There is one slot: a later registration replaces the earlier one, and null means there is
// nothing to release.
void (*g_keeper_release)() = nullptr;
}  // namespace

void SetHostVesselKeeper(void (*release)()) { g_keeper_release = release; }

void BeforeHostReset() {
  if (g_keeper_release != nullptr) g_keeper_release();
}

headless::Host& ResetQuietHost() {
  BeforeHostReset();
  headless::Host::instance().Reset();
  // Quieting comes last because the reset turns the log back on.
  return QuietHost();
}

namespace {

// Counter value -> the beacon thrusters lit and put out, -1 for none: the
// eight windows of ten counter values, bounds excluded, as one table.
struct BeaconStep {
  std::int8_t lit;
  std::int8_t put_out;
};
// Counters 1 to 9 light 1 and put out 8, 11 to 19 light 2 and put out 1, and 71 to 79 light 8 and
// put out 7. Multiples of ten change nothing. Window 8 occurs only at counter 80, so no index
// above 8 is stored.
constexpr std::array<BeaconStep, 81> kBeaconSteps = [] {
  std::array<BeaconStep, 81> steps{};
  for (int counter = 0; counter <= 80; ++counter) {
    const int window = counter / 10;  // 0 to 8
    const bool inside = counter % 10 != 0;
    steps[counter] = inside ? BeaconStep{static_cast<std::int8_t>(window + 1),
                                         static_cast<std::int8_t>(window == 0 ? 8 : window)}
                            : BeaconStep{-1, -1};
  }
  return steps;
}();

struct Contact {
  VECTOR3 touchdown[3];
  double mu_lng;
  double mu_lat;
  VECTOR3 dock[3];
};
constexpr Contact kExtended = {
    {{0, -8.929792, 10}, {-18, -8.929792, -10}, {10, -8.929792, -10}},
    0.4,
    0.4,
    {{0, -8.99, -0.00375}, {0, -1, 0}, {0, 0, 1}},
};
constexpr Contact kRetracted = {
    {{0, -4.390862, 10}, {-18, -4.390862, -10}, {10, -4.390862, -10}},
    0.05,
    0.4,
    {{0, -4.4, -0.00375}, {0, -1, 0}, {0, 0, 1}},
};

// The test runs before the step is added, so a value may stand just above 1 for one frame; the
// next frame restarts from 0 and drops the excess.
double Wrapped(double proportion) { return proportion > 1 ? 0.0 : proportion; }

}  // namespace

FloorVessel::FloorVessel(const OstrelVessel& source)
    : vessel_(source.GetHandle(), 1),
      anim_spin_(source.anim_spin),
      anim_cycle_(source.anim_cycle),
      anim_main_gauge_(source.anim_main_gauge),
      anim_rcs_gauge_(source.anim_rcs_gauge),
      anim_main_indicator_(source.anim_main_indicator),
      anim_retro_indicator_(source.anim_retro_indicator),
      anim_hover_indicator_(source.anim_hover_indicator),
      anim_gear_(source.anim_gear),
      thg_main_(source.thg_main),
      thg_retro_(source.thg_retro),
      thg_hover_(source.thg_hover),
      ph_main_(source.ph_main),
      ph_rcs_(source.ph_rcs),
      ph_beacon_(source.ph_beacon),
      th_beacon_{},
      gear_status_(source.gear_status),
      gear_proportion_(source.gear_proportion) {
  for (int i = 0; i < 10; ++i) th_beacon_[i] = source.th_beacon[i];
}

void FloorVessel::Frame() {
  const VESSEL& v = vessel_;
  spin_ = Wrapped(spin_) + oapiGetSimStep() * 0.2;
  v.SetAnimation(anim_spin_, spin_);
  cycle_ = Wrapped(cycle_) + oapiGetSimStep() * 0.05;
  v.SetAnimation(anim_cycle_, cycle_);
  v.SetPropellantMass(ph_beacon_, 1.0);
  // The levels and the main tank's mass decide which calls follow.
  if (!(v.GetThrusterGroupLevel(thg_main_) > 0) && !(v.GetThrusterGroupLevel(thg_retro_) > 0) &&
      !(v.GetThrusterGroupLevel(thg_hover_) > 0) && v.GetPropellantMass(ph_main_) < 5000) {
    v.SetPropellantMass(ph_main_, v.GetPropellantMass(ph_main_) + 0.1);
  }
  // The mass is read again, not kept from the test above, because the number and order of host
  // calls must match the module's.
  v.SetAnimation(anim_main_gauge_, v.GetPropellantMass(ph_main_) / 5000);
  v.SetAnimation(anim_rcs_gauge_, v.GetPropellantMass(ph_rcs_) / 700);
  v.SetAnimation(anim_main_indicator_, v.GetThrusterGroupLevel(thg_main_));
  v.SetAnimation(anim_retro_indicator_, v.GetThrusterGroupLevel(thg_retro_));
  v.SetAnimation(anim_hover_indicator_, v.GetThrusterGroupLevel(thg_hover_));
  // The counter advances before the lookup, so the first frame uses entry 1 and the sequence
  // repeats after 81 frames.
  beacon_counter_ = beacon_counter_ >= 80 ? 0 : beacon_counter_ + 1;
  const BeaconStep beacon = kBeaconSteps[static_cast<std::size_t>(beacon_counter_)];
  if (beacon.lit >= 0) {
    v.SetThrusterLevel(th_beacon_[beacon.lit], 1.0);
    v.SetThrusterLevel(th_beacon_[beacon.put_out], 0.0);
  }
  // A gear at rest makes none of the calls below. Past this point, any status other than
  // GEAR_LOWERING is handled as raising.
  if (gear_status_ < GEAR_LOWERING) return;
  const double step = oapiGetSimStep() * 0.15;
  if (gear_status_ == GEAR_LOWERING) {
    if (gear_proportion_ > 0) {
      // Clamping lands on exactly 0, and the status changes only on the following frame, which
      // still makes the gear calls. With frames of 0.02 s the step is 0.003, so 0.002 becomes 0
      // first and GEAR_DOWN follows one frame later.
      gear_proportion_ = gear_proportion_ - step < 0 ? 0.0 : gear_proportion_ - step;
    } else {
      gear_status_ = GEAR_DOWN;
    }
  } else if (gear_proportion_ >= 1) {
    gear_status_ = GEAR_UP;
  } else {
    gear_proportion_ = gear_proportion_ + step > 1 ? 1.0 : gear_proportion_ + step;
  }
  v.SetAnimation(anim_gear_, gear_proportion_);
  // The exact comparison works because the raising branch assigns 1.0 itself; a gear still in
  // motion keeps the extended contact set.
  const Contact& c = gear_proportion_ == 1 ? kRetracted : kExtended;
  v.SetTouchdownPoints(c.touchdown[0], c.touchdown[1], c.touchdown[2]);
  v.SetSurfaceFrictionCoeff(c.mu_lng, c.mu_lat);
  v.SetDockParams(c.dock[0], c.dock[1], c.dock[2]);
}

std::vector<std::string> TraceWithoutVessel(const std::vector<headless::Call>& log) {
  std::vector<std::string> lines;
  lines.reserve(log.size());
  // Each call is taken by value, since its vessel field is overwritten and the log must stay as it
  // was.
  for (headless::Call call : log) {
    call.vessel = 0;
    lines.push_back(headless::TraceLine(call, ""));
  }
  return lines;
}

}  // namespace ostrel_bench
