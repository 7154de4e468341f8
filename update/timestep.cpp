// Per-frame update (host context: frame, once per vessel per frame).
//
// The steps run in a fixed order; rates come from the host's frame step,
// while the beacon sequence and the main tank's regeneration count frames.
#include <array>
#include <cstddef>
#include <cstdint>

#include "module/ostrel_vessel.h"

namespace {

constexpr double kSpinRate = 0.2;    // one turn in 5 s
constexpr double kCycleRate = 0.05;  // one cycle in 20 s
constexpr double kWrapLimit = 1;

constexpr double kBeaconTankMass = 1.0;
constexpr double kMainTankLimit = 5000;  // also the main gauge's full scale
constexpr double kRegeneration = 0.1;    // kg per frame, not scaled by the step
constexpr double kRcsTankScale = 700;

constexpr std::int32_t kBeaconPeriodEnd = 80;

// Eight windows of the beacon counter, bounds excluded: inside a window its
// thruster is lit and the one before it on the ring put out, on every frame.
struct BeaconWindow {
  std::int32_t after;   // first counter value not in the window, below it
  std::int32_t before;  // first counter value not in the window, above it
  int lit;              // th_beacon index set to 1.0
  int put_out;          // th_beacon index set to 0.0
};
constexpr BeaconWindow kBeaconWindows[] = {
    {0, 10, 1, 8},  {10, 20, 2, 1}, {20, 30, 3, 2}, {30, 40, 4, 3},
    {40, 50, 5, 4}, {50, 60, 6, 5}, {60, 70, 7, 6}, {70, 80, 8, 7},
};

// What the windows give each counter value, 0 to the period's end: the two
// th_beacon indices of its window, or none (lit -1). Built from the windows
// once, at compile time, so that a frame looks its step up rather than
// searching the windows.
struct BeaconStep {
  std::int8_t lit = -1;
  std::int8_t put_out = -1;
};
constexpr std::array<BeaconStep, kBeaconPeriodEnd + 1> kBeaconSteps = [] {
  std::array<BeaconStep, kBeaconPeriodEnd + 1> steps{};
  for (std::int32_t counter = 0; counter <= kBeaconPeriodEnd; ++counter) {
    for (const BeaconWindow& window : kBeaconWindows) {
      if (counter > window.after && counter < window.before) {
        steps[static_cast<std::size_t>(counter)] = {static_cast<std::int8_t>(window.lit),
                                                    static_cast<std::int8_t>(window.put_out)};
        break;
      }
    }
  }
  return steps;
}();

// A proportion above the limit restarts from 0; the part above it is dropped.
double Advance(double proportion, double delta) {
  if (proportion > kWrapLimit) {
    proportion = 0;
  }
  return proportion + delta;
}

}  // namespace

void OstrelVessel::Timestep(double /*simt*/) {
  spin_proportion = Advance(spin_proportion, oapiGetSimStep() * kSpinRate);
  SetAnimation(anim_spin, spin_proportion);
  cycle_proportion = Advance(cycle_proportion, oapiGetSimStep() * kCycleRate);
  SetAnimation(anim_cycle, cycle_proportion);

  SetPropellantMass(ph_beacon, kBeaconTankMass);

  // The main tank regenerates on frames on which no engine fires.
  const bool engine_firing = GetThrusterGroupLevel(thg_main) > 0 ||
                             GetThrusterGroupLevel(thg_retro) > 0 ||
                             GetThrusterGroupLevel(thg_hover) > 0;
  if (!engine_firing && GetPropellantMass(ph_main) < kMainTankLimit) {
    SetPropellantMass(ph_main, GetPropellantMass(ph_main) + kRegeneration);
  }

  SetAnimation(anim_main_gauge, GetPropellantMass(ph_main) / kMainTankLimit);
  SetAnimation(anim_rcs_gauge, GetPropellantMass(ph_rcs) / kRcsTankScale);

  SetAnimation(anim_main_indicator, GetThrusterGroupLevel(thg_main));
  SetAnimation(anim_retro_indicator, GetThrusterGroupLevel(thg_retro));
  SetAnimation(anim_hover_indicator, GetThrusterGroupLevel(thg_hover));

  if (++beacon_counter > kBeaconPeriodEnd) {
    beacon_counter = 0;
  }
  // The counter lies within 0 to the period's end: it starts at 0 and only
  // this step changes it.
  const BeaconStep step = kBeaconSteps[static_cast<std::size_t>(beacon_counter)];
  if (step.lit >= 0) {
    SetThrusterLevel(th_beacon[step.lit], 1.0);
    SetThrusterLevel(th_beacon[step.put_out], 0.0);
  }

  AdvanceGear();
}
