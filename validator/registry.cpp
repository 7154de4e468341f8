// The table of the validator's tests and running one of them in-process.
#include "validator/registry.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "headless/callback_fault.h"
#include "validator/flight_driver.h"

namespace validator {

// Lists the validator's tests and runs one of them against a module inside the calling process.
// FindTest looks an entry up by name. RunHere fills a TestContext, opens the library and skips the
// test when a callback it needs is absent; otherwise it calls the entry's function and turns an
// exception that escapes it into a failed Outcome. FromViolations brings a summary of contract
// violations into the same Outcome form.
const std::vector<TestInfo>& Registry() {
  // Built on the first call and kept until the program ends, so the pointers FindTest hands out
  // stay valid.
  static const std::vector<TestInfo> tests = {
      {"library",
       "the library loads with immediate binding and its callbacks resolve",
       {},
       30,
       &TestLibrary},
      {"lifecycle",
       "instances created and destroyed one, then many, in FIFO, LIFO and random order; "
       "ovcExit(null); a reloaded library defines the same class",
       {},
       60,
       &TestLifecycle},
      {"class-definition",
       "every instance makes the same class-definition calls with the same values",
       {"ovcSetClassCaps"},
       60,
       &TestClassDefinition},
      {"definition",
       "the class definition's mass, moments, thruster groups, contact sets and docking port "
       "make sense (the checks of `ostrel-host lint`)",
       {"ovcSetClassCaps"},
       60,
       &TestDefinitionChecks},
      {"contract",
       "a random flight (every key, random steps, contact and attitude) breaks no rule of the "
       "host's contract",
       {"ovcTimestep"},
       120,
       &TestContract},
      {"state-round-trip",
       "a saved state loads into a fresh instance that saves the same text, and two instances "
       "loaded alike then make the same calls",
       {"ovcSaveState", "ovcLoadStateEx"},
       120,
       &TestStateRoundTrip},
      {"state-reload",
       "after each key the module answers and after random flights, the saved state loaded "
       "into a fresh vessel saves as the same text; the original and the reloaded vessel then "
       "fly alike (a warning, state-not-saved, where not)",
       {"ovcSaveState", "ovcLoadStateEx"},
       120,
       &TestStateReload},
      {"garbage-state",
       "random and hostile scenario blocks neither crash the module nor lead to a violation "
       "in the frames after",
       {"ovcLoadStateEx"},
       180,
       &TestGarbageState},
      {"independence",
       "vessels under interleaved commands each make exactly the calls they make alone",
       {"ovcTimestep"},
       120,
       &TestIndependence},
      {"determinism",
       "the same random flight twice gives the identical trace",
       {"ovcTimestep"},
       120,
       &TestDeterminism},
      {"fresh-memory",
       "the same flight of one vessel (every key, a save and a load) in fresh processes, with "
       "fresh memory filled with two patterns and zero and heap blocks at other addresses, makes "
       "the same calls",
       {},
       120,
       &TestFreshMemory},
      {"placement",
       "the same flight of one vessel in fresh processes, created first, second, after an "
       "exited vessel and beside live ones, makes the same calls",
       {},
       120,
       &TestPlacement},
      {"allocation",
       "no heap allocation in the frame, key, save and load callbacks",
       {"ovcTimestep"},
       120,
       &TestAllocation},
      {"heap-growth",
       "the heap the module holds does not grow as instances are created and exited",
       {},
       60,
       &TestHeapGrowth},
      {"guarded-heap",
       "every heap block of the module has a poisoned red zone after it, checked after every "
       "callback of a flight",
       {},
       120,
       &TestGuardedHeap},
      {"frame-cost",
       "the frame callback's cost per vessel (fails over the budget, 1 ms by default)",
       {"ovcTimestep"},
       120,
       &TestFrameCost},
  };
  return tests;
}

const TestInfo* FindTest(const std::string& name) {
  for (const TestInfo& t : Registry()) {
    if (name == t.name) return &t;
  }
  return nullptr;
}

bool TestContext::Reload(std::string* error) {
  // The old library is let go before the path is opened again. While it is still loaded, the
  // system's loader would hand back the same image with its globals as they were, and nothing
  // would be loaded afresh. When opening fails, library stays null, so a test must look at the
  // result before using it.
  library.reset();
  library = headless::ModuleLibrary::Open(module_path, error);
  return library != nullptr;
}

namespace {

bool Has(const headless::Callbacks& cb, const std::string& name) {
  if (name == "ovcSetClassCaps") return cb.ovcSetClassCaps != nullptr;
  if (name == "ovcLoadStateEx") return cb.ovcLoadStateEx != nullptr;
  if (name == "ovcSaveState") return cb.ovcSaveState != nullptr;
  if (name == "ovcTimestep") return cb.ovcTimestep != nullptr;
  if (name == "ovcConsumeBufferedKey") return cb.ovcConsumeBufferedKey != nullptr;
  // A name not listed above counts as present. A callback newly named in a test's needs must be
  // added here, or the test runs on modules that lack it.
  return true;
}

// A fixed hash of a test's name (FNV-1a), the same on every platform.
unsigned NameHash(const std::string& name) {
  unsigned h = 2166136261u;
  for (const char c : name) {
    // The cast keeps a byte above 127 from being sign-extended where char is signed, which would
    // give another hash on such platforms.
    h ^= static_cast<unsigned char>(c);
    // Overflow is meant here: unsigned arithmetic wraps, which keeps the low 32 bits.
    h *= 16777619u;
  }
  return h;
}

// A test stopped by an exception: the module's, when it left a callback's
// mark (the callback, vessel and frame it was thrown from), else the test's.
Outcome Stopped(const char* what) {
  // The module's mark is looked for first, so that a throw from a callback is told as the module's
  // failure. A null what stands for an exception that is no std::exception and has no text.
  if (std::optional<std::string> module = headless::ModuleException(what)) return Failed(*module);
  return Failed(what != nullptr ? std::string("the test stopped: ") + what
                                : std::string("the test stopped"));
}

}  // namespace

Outcome RunHere(const TestInfo& test, const std::string& module_path, int strictness,
                unsigned long long seed, double frame_budget_ns, double gravity) {
  // A test of validate compares the whole process state after every callback.
  FlightDriver::SetWideChecks(true);
  TestContext ctx;
  ctx.module_path = module_path;
  ctx.strictness = strictness;
  ctx.seed = seed;
  ctx.frame_budget_ns = frame_budget_ns;
  ctx.gravity = gravity;
  ctx.level = LevelFor(strictness);
  // Each test draws from its own stream, so that one test's draws do not
  // depend on which others run.
  std::seed_seq seq{static_cast<unsigned>(seed), static_cast<unsigned>(seed >> 32),
                    NameHash(test.name)};
  // Both halves of the 64-bit seed go in, so the seeds 1 and 4294967297, whose low halves are both
  // 1, give different streams. The same seed and test name repeat the same draws.
  ctx.rng.seed(seq);
  std::string error;
  ctx.library = headless::ModuleLibrary::Open(module_path, &error);
  // A library that does not open fails the test; only a missing callback skips it.
  if (!ctx.library) return Failed(error);
  // Checked before the test's function is called, so the function can count on the callbacks its
  // entry names. The first one missing is the one reported.
  for (const char* need : test.needs) {
    if (!Has(ctx.library->callbacks(), need)) {
      return Skipped(std::string("the module has no ") + need);
    }
  }
  // The context is declared outside the try, so the library is still loaded while a handler runs.
  // An exception thrown by the module may have its code there, and calling what() after an unload
  // would crash.
  try {
    return test.run(ctx);
  } catch (const ModuleFault& fault) {
    // A ModuleFault already tells what went wrong, so its text is used as it is, without the
    // search for a mark that Stopped makes.
    return Failed(fault.what());
  } catch (const std::exception& e) {
    return Stopped(e.what());
  } catch (...) {
    return Stopped(nullptr);
  }
}

Outcome FromViolations(const ViolationSummary& v, const std::string& during) {
  Outcome o;
  // Without errors the status and reason keep their defaults, and warnings alone do not fail the
  // outcome here.
  if (v.errors > 0) {
    o.status = Status::Failed;
    o.reason = std::to_string(v.errors) + " violation(s) of the host's contract " + during;
    o.violations = v.first;
  }
  // Each warning the host kept, named by its rule, counts among the run's
  // warnings; those past the kept ones are told in a note.
  o.warnings.insert(o.warnings.end(), v.first_warnings.begin(), v.first_warnings.end());
  // The count may exceed the warnings kept: with 12 counted and 10 kept, ten are listed and the
  // note says 12, the first 10 shown.
  if (v.warnings > v.first_warnings.size()) {
    o.notes.push_back(std::to_string(v.warnings) + " warning(s) of the host's contract " + during +
                      ", the first " + std::to_string(v.first_warnings.size()) + " shown");
  }
  return o;
}

}  // namespace validator
