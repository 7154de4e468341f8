// Reading a scenario file of many vessel blocks.
//
//   scenario/read/<N>  ReadScenarioFile on a file of N blocks, each as a
//                      saved craft's (seven items), from the page cache
//
// The file is written once per N, to the system's temporary folder, before
// the timing starts. `blocks_per_second` is N over the time of one read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "headless/scenario_file.h"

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

void ScenarioRead(benchmark::State& state) {
  const long long blocks = state.range(0);
  const fs::path path =
      fs::temp_directory_path() / ("ostrel-bench-" + std::to_string(blocks) + ".scn");
  std::ofstream(path, std::ios::binary) << ScenarioText(blocks);
  for (auto _ : state) {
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
  std::error_code ec;
  fs::remove(path, ec);
}
BENCHMARK(ScenarioRead)
    ->Name("scenario/read")
    ->Arg(10'000)
    ->Arg(40'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Apply([](benchmark::internal::Benchmark* b) { WithMinimum(b); });

}  // namespace
}  // namespace ostrel_bench
