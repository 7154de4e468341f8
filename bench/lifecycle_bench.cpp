// Creating a vessel (ovcInit then ovcSetClassCaps) and destroying it
// (ovcExit), for the first vessel after the library is loaded and for later
// ones.
//
//   lifecycle/create/first  ovcInit + ovcSetClassCaps of the first vessel of a
//                           fresh load: the fourteen shared transform records
//                           are built during this ovcInit, and the code and
//                           data of the newly mapped library are touched for
//                           the first time
//   lifecycle/create/later  the same for a vessel of a library whose records
//                           already exist
//   lifecycle/exit/first    ovcExit of that first vessel
//   lifecycle/exit/later    ovcExit of later vessels, timed in batches of 64
//
// "First" needs a library that is really loaded afresh on every iteration:
// the module file is copied once to a private temporary path (so that the
// library loaded by the other benchmarks does not keep it mapped), opened
// before the iteration, closed after it, and checked to be unloaded. The
// creation of the host vessel, the loading and unloading and the host's
// reset between batches are outside the timed region; times are taken with
// the steady clock around the callbacks alone (lifecycle/clock gives the
// cost of one reading of that clock pair).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace ostrel_bench {
namespace {

using Clock = std::chrono::steady_clock;
using headless::Host;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The module file copied to a private path, removed at the end of the run.
class PrivateCopy {
 public:
  PrivateCopy() {
    char dir[] = "/tmp/ostrel-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) return;
    dir_ = dir;
    path_ = dir_ + "/Ostrel_1.so";
    std::error_code error;
    std::filesystem::copy_file(ModulePath(), path_, error);
    if (error) path_.clear();
  }
  PrivateCopy(const PrivateCopy&) = delete;
  PrivateCopy& operator=(const PrivateCopy&) = delete;
  ~PrivateCopy() {
    std::error_code error;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, error);
  }
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

const PrivateCopy& Copy() {
  static const PrivateCopy copy;
  return copy;
}

bool Loaded(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h == nullptr) return false;
  dlclose(h);
  return true;
}

// Host vessels pile up in the host until it is reset; the reset, outside the
// timed region, also turns the log back on.
void ResetHostEvery(int count, int* since) {
  if (++*since < count) return;
  *since = 0;
  ResetQuietHost();
}

enum class Phase { Create, Exit };

void FirstVessel(benchmark::State& state, Phase phase) {
  const std::string& path = Copy().path();
  if (path.empty()) {
    state.SkipWithError("cannot copy the module library");
    return;
  }
  Host& host = ResetQuietHost();
  int since_reset = 0;
  double init_s = 0;
  double caps_s = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    std::string error;
    std::unique_ptr<headless::ModuleLibrary> lib = headless::ModuleLibrary::Open(path, &error);
    if (lib == nullptr) {
      state.SkipWithError(error.c_str());
      return;
    }
    const headless::Callbacks& cb = lib->callbacks();
    VesselHandle h = host.CreateVessel("first", 1);
    ConfigFileHandle cfg = host.NewConfigFile();
    host.SetActiveVessel(h);
    const Clock::time_point t0 = Clock::now();
    VESSEL* v = cb.ovcInit(h, 1);
    const Clock::time_point t1 = Clock::now();
    cb.ovcSetClassCaps(v, cfg);
    const Clock::time_point t2 = Clock::now();
    cb.ovcExit(v);
    const Clock::time_point t3 = Clock::now();
    host.DestroyVessel(h);
    lib.reset();
    if (Loaded(path)) {
      state.SkipWithError("the module library stayed loaded after it was closed");
      return;
    }
    init_s += Seconds(t0, t1);
    caps_s += Seconds(t1, t2);
    state.SetIterationTime(phase == Phase::Create ? Seconds(t0, t2) : Seconds(t2, t3));
    ResetHostEvery(256, &since_reset);
  }
  if (phase == Phase::Create) {
    const double n = static_cast<double>(state.iterations());
    state.counters["init_ns"] = init_s * 1e9 / n;
    state.counters["caps_ns"] = caps_s * 1e9 / n;
  }
}

void LaterVessels(benchmark::State& state, Phase phase) {
  const headless::Callbacks& cb = Module().callbacks();
  Host& host = ResetQuietHost();
  // The records are built by the first vessel of the run, whichever
  // benchmark made it; this one makes sure it has been made.
  VesselHandle first = host.CreateVessel("first", 1);
  cb.ovcExit(cb.ovcInit(first, 1));
  const int batch = phase == Phase::Create ? 1 : 64;
  std::vector<VesselHandle> handles(static_cast<std::size_t>(batch));
  std::vector<VESSEL*> vessels(static_cast<std::size_t>(batch));
  int since_reset = 0;
  double init_s = 0;
  double caps_s = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    for (VesselHandle& h : handles) h = host.CreateVessel("later", 1);
    ConfigFileHandle cfg = host.NewConfigFile();
    double create_s = 0;
    for (int i = 0; i < batch; ++i) {
      host.SetActiveVessel(handles[i]);
      const Clock::time_point t0 = Clock::now();
      vessels[i] = cb.ovcInit(handles[i], 1);
      const Clock::time_point t1 = Clock::now();
      cb.ovcSetClassCaps(vessels[i], cfg);
      const Clock::time_point t2 = Clock::now();
      init_s += Seconds(t0, t1);
      caps_s += Seconds(t1, t2);
      create_s += Seconds(t0, t2);
    }
    const Clock::time_point t3 = Clock::now();
    for (VESSEL* v : vessels) cb.ovcExit(v);
    const Clock::time_point t4 = Clock::now();
    for (VesselHandle h : handles) host.DestroyVessel(h);
    state.SetIterationTime(phase == Phase::Create ? create_s : Seconds(t3, t4));
    ResetHostEvery(256 / batch, &since_reset);
  }
  const double n = static_cast<double>(state.iterations()) * batch;
  if (phase == Phase::Create) {
    state.counters["init_ns"] = init_s * 1e9 / n;
    state.counters["caps_ns"] = caps_s * 1e9 / n;
  } else {
    state.SetItemsProcessed(state.iterations() * batch);
    state.counters["per_vessel"] =
        benchmark::Counter(n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }
}

// The cost of the clock readings that bracket each timed callback.
void ClockPair(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    const Clock::time_point t0 = Clock::now();
    const Clock::time_point t1 = Clock::now();
    total += Seconds(t0, t1);
    state.SetIterationTime(Seconds(t0, t1));
  }
  benchmark::DoNotOptimize(total);
}

const bool kRegistered = [] {
  WithMinimum(benchmark::RegisterBenchmark("lifecycle/create/first", FirstVessel, Phase::Create))
      ->UseManualTime()
      ->Iterations(2000);
  WithMinimum(benchmark::RegisterBenchmark("lifecycle/create/later", LaterVessels, Phase::Create))
      ->UseManualTime();
  WithMinimum(benchmark::RegisterBenchmark("lifecycle/exit/first", FirstVessel, Phase::Exit))
      ->UseManualTime()
      ->Iterations(2000);
  // Each batch of 64 exits needs 64 creations first, which take a hundred
  // times longer than the exits; a fixed count keeps the run short.
  WithMinimum(benchmark::RegisterBenchmark("lifecycle/exit/later", LaterVessels, Phase::Exit))
      ->UseManualTime()
      ->Iterations(5000);
  WithMinimum(benchmark::RegisterBenchmark("lifecycle/clock", ClockPair))->UseManualTime();
  return true;
}();

}  // namespace
}  // namespace ostrel_bench
