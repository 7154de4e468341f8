// The validator's named tests: each with a one-line description, the
// callbacks it needs and the function that runs it.
#pragma once

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "headless/module_library.h"
#include "physics/craft.h"
#include "validator/levels.h"
#include "validator/result.h"
#include "validator/violation_summary.h"

namespace validator {

// What a test gets: the module, the level of effort and its random source.
struct TestContext {
  std::string module_path;
  int strictness = 5;
  unsigned long long seed = 0;
  double frame_budget_ns = 0;                  // 0: the frame cost is reported only
  double gravity = physics::kStandardGravity;  // m/s², of the definition test's hover check
  Level level{};
  std::mt19937_64 rng;
  std::unique_ptr<headless::ModuleLibrary> library;

  // Unloads the module library and loads it again; false (with *error) when
  // it does not load.
  bool Reload(std::string* error);
};

struct TestInfo {
  const char* name;
  const char* description;
  std::vector<const char*> needs;  // callbacks without which the test is SKIPPED
  double timeout_seconds;          // default time limit of one run in a child process
  Outcome (*run)(TestContext&);
};

// Every test, in the order they run.
const std::vector<TestInfo>& Registry();
const TestInfo* FindTest(const std::string& name);

// Runs one test in this process: loads the module, skips the test when a
// callback it needs is missing, and turns an exception into FAILED.
Outcome RunHere(const TestInfo& test, const std::string& module_path, int strictness,
                unsigned long long seed, double frame_budget_ns, double gravity);

// The host's record of violations as an outcome: FAILED naming the first
// few errors, or PASSED; the first warnings, each "RULE: what", are the
// outcome's warnings.
Outcome FromViolations(const ViolationSummary& v, const std::string& during);

// The test bodies (validator/tests_*.cpp).
Outcome TestLibrary(TestContext& ctx);
Outcome TestLifecycle(TestContext& ctx);
Outcome TestClassDefinition(TestContext& ctx);
Outcome TestDefinitionChecks(TestContext& ctx);
Outcome TestContract(TestContext& ctx);
Outcome TestStateRoundTrip(TestContext& ctx);
Outcome TestStateReload(TestContext& ctx);
Outcome TestGarbageState(TestContext& ctx);
Outcome TestIndependence(TestContext& ctx);
Outcome TestDeterminism(TestContext& ctx);
Outcome TestFreshMemory(TestContext& ctx);
Outcome TestPlacement(TestContext& ctx);
Outcome TestAllocation(TestContext& ctx);
Outcome TestHeapGrowth(TestContext& ctx);
Outcome TestGuardedHeap(TestContext& ctx);
Outcome TestFrameCost(TestContext& ctx);

}  // namespace validator
