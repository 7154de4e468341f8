// The validator's placement tests: the same flight of one vessel, each in a
// fresh process, with the module's fresh memory filled with two patterns,
// with its heap blocks at other addresses, and with the vessel created
// first, second, after an exited vessel and beside live ones. A difference
// in the vessel's calls names what the module depends on.
#include <cstring>
#include <string>
#include <vector>

#include "validator/alloc_count.h"
#include "validator/flight_driver.h"
#include "validator/fresh_run.h"
#include "validator/line_texts.h"
#include "validator/module_heap.h"
#include "validator/registry.h"

namespace validator {

using headless::Host;

namespace {

// Fills the stack below the caller with `byte`, where the callbacks the
// caller makes next will find their locals.
[[gnu::noinline]] void PaintStack(unsigned char byte) {
  unsigned char area[16384];
  std::memset(area, byte, sizeof area);
  asm volatile("" : : "r"(area) : "memory");  // the fill is not optimised away
}

// The probe's flight for vessel 0: every group at a level, every tank part
// full, contact and attitude changes, every key, a random flight, a save.
std::vector<Command> ProbeFlight(std::mt19937_64& rng, int frames) {
  std::vector<Command> flight;
  Command c;
  c.vessel = 0;
  c.op = headless::FlightOp::Level;
  c.value = 0.75;
  for (int g = 0; g < 8; ++g) {
    c.index = g;
    flight.push_back(c);
  }
  c.op = headless::FlightOp::Mass;
  c.value = 0.6;
  for (int t = 0; t < 4; ++t) {
    c.index = t;
    flight.push_back(c);
  }
  c = Command{};
  c.op = headless::FlightOp::Frames;
  c.count = 1;
  c.step = 0.05;
  flight.push_back(c);
  const std::vector<Command> keys = KeySweep(0);
  flight.insert(flight.end(), keys.begin(), keys.end());
  const std::vector<Command> random = RandomFlight(rng, 1, frames);
  flight.insert(flight.end(), random.begin(), random.end());
  c = Command{};
  c.vessel = 0;
  c.op = headless::FlightOp::Save;
  flight.push_back(c);
  return flight;
}

// Where the probed vessel is created.
struct Placement {
  const char* what;
  int alive_before = 0;   // vessels created before it and alive
  int exited_before = 0;  // vessels created and exited before it
  int alive_after = 0;    // vessels created after it
};

struct Memory {
  HeapWatch heap;
  unsigned char stack = 0xA5;
};

// The probed vessel's calls through the flight, a save, a load of what it
// saved, frames and a save.
std::vector<std::string> Probe(TestContext& ctx, const std::vector<Command>& flight,
                               const Memory& memory, const Placement& placement) {
  FlightDriver driver(*ctx.library);
  std::string why;
  const bool watched = AllocCountingAvailable(&why);
  if (watched) {
    BeginHeapWatch(reinterpret_cast<const void*>(ctx.library->callbacks().ovcInit),
                   &Host::instance(), memory.heap);
  }
  std::vector<std::string> names = {"X"};
  for (int i = 0; i < placement.exited_before; ++i) {
    const std::string name = "E" + std::to_string(i + 1);
    driver.Create(name);
    driver.Key(name, 0x22, true);
    driver.Exit(name);
  }
  for (int i = 0; i < placement.alive_before; ++i) {
    names.push_back("A" + std::to_string(i + 1));
    driver.Create(names.back());
  }
  driver.KeepCalls(true);
  PaintStack(memory.stack);
  driver.Create("X");
  for (int i = 0; i < placement.alive_after; ++i) {
    names.push_back("B" + std::to_string(i + 1));
    driver.Create(names.back());
  }
  for (const Command& c : flight) {
    PaintStack(memory.stack);
    driver.Apply(c, names);
  }
  PaintStack(memory.stack);
  const std::vector<std::string> saved = Texts(driver.Save("X"));
  PaintStack(memory.stack);
  driver.Load("X", saved);
  for (int f = 0; f < 10; ++f) {
    PaintStack(memory.stack);
    driver.Frame(0.05);
  }
  PaintStack(memory.stack);
  driver.Save("X");
  driver.KeepCalls(false);
  if (watched) EndHeapWatch();
  return driver.Calls("X");
}

const Placement kFirst{"created first in a fresh process", 0, 0, 0};

// A probe that flew nothing compares nothing: the test cannot pass on it.
constexpr const char* kNoCalls =
    "the probed vessel made no calls in a fresh process (not even ovcInit's), so nothing could "
    "be compared";

}  // namespace

Outcome TestFreshMemory(TestContext& ctx) {
  const std::vector<Command> flight = ProbeFlight(ctx.rng, ctx.level.frames);
  std::string why;
  const bool heap = AllocCountingAvailable(&why);
  ReserveHeapWatch();
  struct Experiment {
    const char* what;
    const char* cause;
    Memory memory;
  };
  Memory base;
  base.heap.fill = 0xA5;
  std::vector<Experiment> experiments;
  Memory other = base;
  other.heap.fill = 0x5A;
  other.stack = 0x5A;
  experiments.push_back({heap ? "its fresh heap blocks and the stack below its callbacks filled "
                                "with 0x5A rather than 0xA5"
                              : "the stack below its callbacks filled with 0x5A rather than 0xA5",
                         "depends on uninitialised memory", other});
  // Zero too: a member tested against zero behaves alike under two other
  // fills.
  Memory zero = base;
  zero.heap.fill = 0;
  zero.stack = 0;
  experiments.push_back({heap ? "its fresh heap blocks and the stack below its callbacks filled "
                                "with zero rather than 0xA5"
                              : "the stack below its callbacks filled with zero rather than 0xA5",
                         "depends on uninitialised memory", zero});
  if (heap) {
    for (const std::size_t offset : {16u, 32u, 4144u}) {
      Memory moved = base;
      moved.heap.offset = offset;
      experiments.push_back({nullptr, "depends on where the instance lives", moved});
    }
  }
  std::string error;
  const auto reference = RunFresh(
      ctx, [&] { return Probe(ctx, flight, base, kFirst); }, &error);
  if (!reference) return Failed(error);
  if (reference->empty()) return Failed(kNoCalls);
  for (const Experiment& e : experiments) {
    const auto calls = RunFresh(
        ctx, [&] { return Probe(ctx, flight, e.memory, kFirst); }, &error);
    if (!calls) return Failed(error);
    const std::string what = e.what != nullptr
                                 ? e.what
                                 : "its heap blocks placed " +
                                       std::to_string(e.memory.heap.offset) + " bytes further on";
    const std::string diff = FirstDifference(*reference, *calls, "first run", "second run");
    if (!diff.empty()) {
      std::string reason = std::string("the vessel's behaviour ") + e.cause;
      reason += ": the same flight with ";
      reason += what;
      reason += " makes other calls: ";
      reason += diff;
      return Failed(reason);
    }
  }
  Outcome o;
  o.notes.push_back("the same flight " + std::to_string(experiments.size() + 1) +
                    " times in fresh processes, " + std::to_string(reference->size()) +
                    " calls each");
  if (!heap) o.notes.push_back("only the stack was filled: " + why);
  return o;
}

Outcome TestPlacement(TestContext& ctx) {
  const std::vector<Command> flight = ProbeFlight(ctx.rng, ctx.level.frames);
  Memory base;
  base.heap.fill = 0xA5;
  ReserveHeapWatch();
  std::string error;
  const auto reference = RunFresh(
      ctx, [&] { return Probe(ctx, flight, base, kFirst); }, &error);
  if (!reference) return Failed(error);
  if (reference->empty()) return Failed(kNoCalls);
  const std::vector<Placement> placements = {
      {"created second, after a vessel still alive", 1, 0, 0},
      {"created after a vessel that was created and exited", 0, 1, 0},
      {"created third, beside two live vessels", 2, 0, 0},
      {"created first, with two vessels created after it", 0, 0, 2},
  };
  for (const Placement& p : placements) {
    const auto calls = RunFresh(
        ctx, [&] { return Probe(ctx, flight, base, p); }, &error);
    if (!calls) return Failed(error);
    const std::string diff = FirstDifference(*reference, *calls, "first", "placed so");
    if (diff.empty()) continue;
    // Another place is another address too: placed elsewhere alone, the
    // vessel tells an address from an order.
    std::string why;
    if (AllocCountingAvailable(&why)) {
      for (const std::size_t offset : {16u, 32u, 4144u}) {
        Memory moved = base;
        moved.heap.offset = offset;
        const auto alone = RunFresh(
            ctx, [&] { return Probe(ctx, flight, moved, kFirst); }, &error);
        if (alone && *alone != *reference) {
          return Failed(std::string("the vessel's behaviour depends on where the instance lives "
                                    "(also alone with its blocks placed elsewhere), not on the "
                                    "order: ") +
                        p.what + ": " + diff);
        }
      }
    }
    return Failed(std::string("the vessel's behaviour depends on the other vessels of the "
                              "process: ") +
                  p.what + ", it makes other calls than " + kFirst.what + ": " + diff);
  }
  Outcome o;
  o.notes.push_back(std::to_string(placements.size() + 1) + " placements in fresh processes, " +
                    std::to_string(reference->size()) + " calls each");
  return o;
}

}  // namespace validator
