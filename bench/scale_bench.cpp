// One frame over many vessels, and the memory they take.
//
//   scale/module/<N>  one frame of N vessels: for each vessel, in creation
//                     order, the host makes it the active vessel and calls
//                     ovcTimestep, as the headless session's frame does
//   scale/floor/<N>   the same frame with FloorVessel::Frame in place of the
//                     module, over the same host vessels
//
// `per_vessel` is the time of one frame divided by N. All vessels fly with the
// gear down; frames are 0.02 s long.
//
// Memory counters (scale/module only), measured with mallinfo2 around the
// creation of the N vessels (ovcInit and ovcSetClassCaps each):
//   instance_bytes         sizeof(OstrelVessel)
//   module_heap_per_vessel heap taken by one instance, the allocator's chunk
//                          overhead included
//   host_heap_per_vessel   memory taken by the headless host's state of one
//                          vessel, from the heap and from its record arena
//                          (its slot, per-frame block, contact and
//                          class parameters; the class's lists of tanks,
//                          thrusters, groups, flares and animations are
//                          shared by the vessels and kept once)
//   module_heap_MiB, host_heap_MiB  the same for all N vessels
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "headless/record_arena.h"
#include "module/ostrel_vessel.h"

namespace ostrel_bench {
namespace {

using headless::Host;

constexpr double kStep = 0.02;

// The heap in use, and what the host's record arena handed out (its slots,
// cold records and per-frame blocks lie there, outside the heap).
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd + headless::RecordArena::Instance().Used();
}

// N vessels created by the module in a fresh host, kept from one run of a
// benchmark to the next while N stays the same.
class Fleet {
 public:
  explicit Fleet(std::size_t n) : cb_(Module().callbacks()) {
    Host& host = ResetQuietHost();
    handles_.reserve(n);
    instances_.reserve(n);
    const std::size_t before = HeapInUse();
    for (std::size_t i = 0; i < n; ++i) {
      VesselHandle h = host.CreateVessel("V" + std::to_string(i + 1), 1);
      host.SetActiveVessel(h);
      VESSEL* v = cb_.ovcInit(h, 1);
      host.SetActiveVessel(h);
      cb_.ovcSetClassCaps(v, host.NewConfigFile());
      host.ClassDefined(*host.Resolve(h));  // as the session does
      handles_.push_back(h);
      instances_.push_back(v);
      // The allocator's chunk is its usable size plus one size word.
      module_heap_ += malloc_usable_size(v) + sizeof(std::size_t);
    }
    host.SetActiveVessel(nullptr);
    heap_ = HeapInUse() - before;
  }
  Fleet(const Fleet&) = delete;
  Fleet& operator=(const Fleet&) = delete;
  ~Fleet() {
    for (VESSEL* v : instances_) cb_.ovcExit(v);
  }

  std::size_t size() const { return instances_.size(); }
  std::size_t module_heap() const { return module_heap_; }
  std::size_t host_heap() const { return heap_ - module_heap_; }

  // Out of line so that a profiler can be told to count inside the frames only
  // (valgrind --toggle-collect=*Fleet::ModuleFrame*).
  [[gnu::noinline]] void ModuleFrame(Host& host) {
    host.SetSimStep(kStep);
    host.SetSimTime(host.SimTime() + kStep);
    const double simt = host.SimTime();
    OvcTimestepFn* const timestep = cb_.ovcTimestep;
    const std::size_t n = instances_.size();
    for (std::size_t i = 0; i < n; ++i) {
      host.SetActiveVessel(handles_[i]);
      timestep(instances_[i], simt);
    }
  }

  // Binds a FloorVessel to every host vessel, once.
  void PrepareFloor() {
    if (!floors_.empty()) return;
    for (VESSEL* v : instances_) floors_.emplace_back(*static_cast<const OstrelVessel*>(v));
  }

  [[gnu::noinline]] void FloorFrame(Host& host) {
    host.SetSimStep(kStep);
    host.SetSimTime(host.SimTime() + kStep);
    for (FloorVessel& f : floors_) {
      host.SetActiveVessel(f.handle());
      f.Frame();
    }
  }

 private:
  const headless::Callbacks& cb_;
  std::vector<VesselHandle> handles_;
  std::vector<VESSEL*> instances_;
  std::deque<FloorVessel> floors_;
  std::size_t module_heap_ = 0;
  std::size_t heap_ = 0;
};

// Owned here rather than by a static object, so that it is released (the
// module's instances exited) before the module library is unloaded at exit.
Fleet* g_fleet = nullptr;

void ReleaseFleet() {
  delete g_fleet;
  g_fleet = nullptr;
}

Fleet& FleetOf(std::size_t n) {
  if (g_fleet != nullptr && g_fleet->size() == n) return *g_fleet;
  ReleaseFleet();
  // Functions registered with atexit after the library was loaded run before
  // it is unloaded.
  Module();
  static const bool kReleasedAtExit = std::atexit(ReleaseFleet) == 0;
  if (!kReleasedAtExit) std::fprintf(stderr, "the vessels will not be exited at the end\n");
  g_fleet = new Fleet(n);
  SetHostVesselKeeper(ReleaseFleet);
  return *g_fleet;
}

void ModuleScale(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Fleet& fleet = FleetOf(n);
  Host& host = QuietHost();
  for (auto _ : state) fleet.ModuleFrame(host);  // NOLINT(clang-analyzer-deadcode.DeadStores)
  PerVessel(state, n);
  const double count = static_cast<double>(n);
  // The module's own record, not the host's: what one vessel costs the
  // module, which no description of the host-side state tells.
  state.counters["instance_bytes"] = static_cast<double>(sizeof(OstrelVessel));
  state.counters["module_heap_per_vessel"] = static_cast<double>(fleet.module_heap()) / count;
  state.counters["host_heap_per_vessel"] = static_cast<double>(fleet.host_heap()) / count;
  state.counters["module_heap_MiB"] = static_cast<double>(fleet.module_heap()) / (1 << 20);
  state.counters["host_heap_MiB"] = static_cast<double>(fleet.host_heap()) / (1 << 20);
}

void FloorScale(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Fleet& fleet = FleetOf(n);
  fleet.PrepareFloor();
  Host& host = QuietHost();
  for (auto _ : state) fleet.FloorFrame(host);  // NOLINT(clang-analyzer-deadcode.DeadStores)
  PerVessel(state, n);
}

const bool kRegistered = [] {
  for (const std::int64_t n : {1, 100, 10000, 100000}) {
    WithMinimum(benchmark::RegisterBenchmark("scale/module", ModuleScale))->Arg(n)->UseRealTime();
    WithMinimum(benchmark::RegisterBenchmark("scale/floor", FloorScale))->Arg(n)->UseRealTime();
  }
  return true;
}();

}  // namespace
}  // namespace ostrel_bench
