// What the benchmark programs share: the module library loaded as the host
// loads it, the host with its call log off, and the floor of the per-frame
// update.
//
// The floor is the sequence of host calls that one frame of the update cannot
// do without, made directly on a plain VESSEL: the same operations, in the
// same order, with the same arguments, and only the arithmetic that forms
// those arguments. A FloorVessel is bound to a host vessel that the module
// defined (so its tanks, groups, thrusters and animations are those of an
// Ostrel craft) and uses the handles that the module stored for that vessel.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "headless/host.h"
#include "headless/module_library.h"
#include "host/vessel_api.h"

class OstrelVessel;

namespace ostrel_bench {

// Adds the smallest value over the repetitions to a benchmark's aggregates:
// on a shared machine the other programs only ever add time, so the fastest
// repetition is the one least disturbed.
benchmark::internal::Benchmark* WithMinimum(benchmark::internal::Benchmark* b);

// Reports a benchmark whose every iteration is one frame of `n` vessels: the
// items processed, and `per_vessel`, the time of one frame divided by n.
void PerVessel(benchmark::State& state, std::size_t n);

// The module library: the path in OSTREL_MODULE, else the one built with the
// benchmarks. Loaded on first use and kept for the whole run; a load failure
// ends the program with a message.
std::string ModulePath();
const headless::ModuleLibrary& Module();

// The host with its call log off, as every benchmark runs it.
headless::Host& QuietHost();

// Benchmarks that keep host vessels from one run to the next register a
// release function; every benchmark calls BeforeHostReset before it resets the
// host (directly or by starting a session), so that those vessels are exited
// while their host state still exists.
void SetHostVesselKeeper(void (*release)());
void BeforeHostReset();
// BeforeHostReset, then the reset, with the log off afterwards.
headless::Host& ResetQuietHost();

// One frame of the update done without the module.
class FloorVessel {
 public:
  // Binds a plain VESSEL to the host vessel of `source` and copies the
  // handles that the module stored in it. The gear starts as `source` has it.
  explicit FloorVessel(const OstrelVessel& source);
  FloorVessel(const FloorVessel&) = delete;
  FloorVessel& operator=(const FloorVessel&) = delete;

  void Frame();

  VesselHandle handle() const { return vessel_.GetHandle(); }

 private:
  VESSEL vessel_;

  unsigned int anim_spin_;
  unsigned int anim_cycle_;
  unsigned int anim_main_gauge_;
  unsigned int anim_rcs_gauge_;
  unsigned int anim_main_indicator_;
  unsigned int anim_retro_indicator_;
  unsigned int anim_hover_indicator_;
  unsigned int anim_gear_;
  ThrusterGroupHandle thg_main_;
  ThrusterGroupHandle thg_retro_;
  ThrusterGroupHandle thg_hover_;
  PropellantHandle ph_main_;
  PropellantHandle ph_rcs_;
  PropellantHandle ph_beacon_;
  ThrusterHandle th_beacon_[10];

  double spin_ = 0;
  double cycle_ = 0;
  std::int32_t beacon_counter_ = 0;
  std::int32_t gear_status_;
  double gear_proportion_;
};

// The host calls of the last frames, each as one line of the trace with the
// vessel's name left out, so that two vessels' frames can be compared.
std::vector<std::string> TraceWithoutVessel(const std::vector<headless::Call>& log);

}  // namespace ostrel_bench
