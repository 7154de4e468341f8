// Reading a scenario file of many vessel blocks.
//
//   scenario/read/<N>      ReadScenarioFile on a file of N blocks, each as a
//                          saved craft's (seven items), from the page cache:
//                          every block kept
//   scenario/store/<N>     the same file as a flight reads it: a fresh
//                          ScenarioStore that wants the last block finds it,
//                          the whole file read and checked, one block kept
//   scenario/vessels/<K>   a flight script of K lines `vessel Vi from
//                          big.scn` on a file of 200,000 small blocks (12 MB),
//                          run by the host program's runner on a headless
//                          session with the module: the file is read once,
//                          so K = 40 costs the read and 40 vessels, not 40
//                          reads
//
// The files are written once, to the system's temporary folder, before the
// timing starts. `blocks_per_second` is N over the time of one read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "bench/bench_support.h"
#include "headless/scenario_file.h"
#include "headless/scenario_store.h"
#include "headless/session.h"
#include "ostrel-host/flight_runner.h"
#include "ostrel-host/flight_script.h"

namespace ostrel_bench {
namespace {

namespace fs = std::filesystem;

std::string ScenarioText(long long blocks) {
  std::string text = "# many craft\n\n";
  for (long long i = 0; i < blocks; ++i) {
    text += "BEGIN_VESSEL craft-" + std::to_string(i) +
            "\n  STATUS LANDED\n  ATTMODE 1\n  PRPMASS 1 5000\n  PRPMASS 2 700\n"
            "  PRPMASS 3 1\n  PRPMASS 4 700\n  GEAR 1 1.0000\nEND_VESSEL\n";
  }
  return text;
}

// The file of N craft blocks, written once.
fs::path CraftFile(long long blocks) {
  fs::path path = fs::temp_directory_path() / ("ostrel-bench-" + std::to_string(blocks) + ".scn");
  std::ofstream(path, std::ios::binary) << ScenarioText(blocks);
  return path;
}

void Remove(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

void ScenarioRead(benchmark::State& state) {
  const long long blocks = state.range(0);
  const fs::path path = CraftFile(blocks);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    std::string error;
    auto file = headless::ReadScenarioFile(path.string(), &error);
    if (!file || file->blocks.size() != static_cast<std::size_t>(blocks)) {
      state.SkipWithError(("the file did not read back: " + error).c_str());
      break;
    }
    benchmark::DoNotOptimize(file);
  }
  state.counters["blocks_per_second"] = benchmark::Counter(
      static_cast<double>(blocks), benchmark::Counter::kIsIterationInvariantRate);
  Remove(path);
}
BENCHMARK(ScenarioRead)
    ->Name("scenario/read")
    ->Arg(10'000)
    ->Arg(40'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Apply([](benchmark::internal::Benchmark* b) { WithMinimum(b); });

void ScenarioStoreRead(benchmark::State& state) {
  const long long blocks = state.range(0);
  const fs::path path = CraftFile(blocks);
  const std::string last = "craft-" + std::to_string(blocks - 1);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    headless::ScenarioStore store;
    store.Want(path.string(), last);
    std::string error;
    const headless::ScenarioBlock* block = store.Find(path.string(), last, &error);
    if (block == nullptr || block->lines.size() != 7) {
      state.SkipWithError(("the block did not read: " + error).c_str());
      break;
    }
    benchmark::DoNotOptimize(block);
  }
  state.counters["blocks_per_second"] = benchmark::Counter(
      static_cast<double>(blocks), benchmark::Counter::kIsIterationInvariantRate);
  Remove(path);
}
BENCHMARK(ScenarioStoreRead)
    ->Name("scenario/store")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Apply([](benchmark::internal::Benchmark* b) { WithMinimum(b); });

constexpr long long kBigBlocks = 200'000;

void ManyVesselsFromOneFile(benchmark::State& state) {
  const long long vessels = state.range(0);
  const fs::path path = fs::temp_directory_path() / "ostrel-bench-big.scn";
  {
    std::string text = "# many small blocks\n";
    for (long long i = 0; i < kBigBlocks; ++i) {
      text += "BEGIN_VESSEL V" + std::to_string(i) + "\n  STATUS LANDED\n  ATTMODE 1\nEND_VESSEL\n";
    }
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string lines;
  for (long long i = 0; i < vessels; ++i) {
    lines += "vessel V" + std::to_string(i * (kBigBlocks / vessels)) + " from big.scn\n";
  }
  std::string error;
  std::optional<ostrel_host::FlightScript> script =
      ostrel_host::ParseFlightScript("many.flight", lines, &error);
  if (!script) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (headless::FlightCommand& c : script->commands) c.path = path.string();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    headless::Session session((BeforeHostReset(), Module()));
    QuietHost();
    ostrel_host::FlightRunner runner(session, ostrel_host::FlightOutput{});
    if (!runner.Run(*script)) {
      state.SkipWithError("the flight did not run");
      break;
    }
  }
  state.counters["per_vessel"] = benchmark::Counter(
      static_cast<double>(vessels),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  Remove(path);
}
BENCHMARK(ManyVesselsFromOneFile)
    ->Name("scenario/vessels")
    ->Arg(1)
    ->Arg(40)
    ->Unit(benchmark::kMillisecond)
    ->Apply([](benchmark::internal::Benchmark* b) { WithMinimum(b); });

}  // namespace
}  // namespace ostrel_bench
