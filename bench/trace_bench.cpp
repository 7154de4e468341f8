// Writing the trace: frames of a fleet with the trace as the only consumer
// of calls, as `ostrel-host --trace` runs them, into a stream that keeps
// nothing.
//
//   trace/frames/<N>  one frame of N vessels (N = 1, 10,000), each call's
//                     line written straight from its arguments; the
//                     counter bytes_per_second is the trace's bytes over the
//                     frame's whole time, the frame's own work included
//   trace/create/<N>  N vessels created and exited, their definitions traced
//
// The vessels come from a session of their own, which resets the host.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "bench/bench_support.h"
#include "headless/session.h"
#include "headless/trace_json.h"

namespace ostrel_bench {
namespace {

// A stream buffer that counts what it is given and keeps none of it.
class CountingSink : public std::streambuf {
 public:
  std::size_t bytes() const { return bytes_; }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) ++bytes_;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* /*s*/, std::streamsize n) override {
    bytes_ += static_cast<std::size_t>(n);
    return n;
  }

 private:
  std::size_t bytes_ = 0;
};

void TraceFrames(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  BeforeHostReset();
  headless::Session session(Module());
  for (std::size_t i = 0; i < n; ++i) session.Create("V" + std::to_string(i));
  CountingSink sink;
  std::ostream out(&sink);
  headless::TraceWriter writer(out);
  headless::Host& host = headless::Host::instance();
  host.SetTrace(&writer);
  for (auto _ : state) session.Frame(0.02);
  writer.Flush();
  host.SetTrace(nullptr);
  state.SetBytesProcessed(static_cast<std::int64_t>(sink.bytes()));
  state.counters["bytes_per_frame"] =
      static_cast<double>(sink.bytes()) / static_cast<double>(state.iterations());
}

void TraceCreate(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  BeforeHostReset();
  CountingSink sink;
  std::ostream out(&sink);
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto session = std::make_unique<headless::Session>(Module());
    headless::TraceWriter writer(out);
    headless::Host::instance().SetTrace(&writer);
    const std::size_t from = sink.bytes();
    state.ResumeTiming();
    for (std::size_t i = 0; i < n; ++i) session->Create("V" + std::to_string(i));
    for (std::size_t i = 0; i < n; ++i) session->Exit("V" + std::to_string(i));
    writer.Flush();
    state.PauseTiming();
    headless::Host::instance().SetTrace(nullptr);
    bytes += sink.bytes() - from;
    session.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

BENCHMARK(TraceFrames)->Name("trace/frames")->Arg(1)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(TraceCreate)->Name("trace/create")->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ostrel_bench
