// The validator's tests of loading, creating and destroying instances and of
// the class definition.
#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "validator/class_description.h"
#include "validator/flight_driver.h"
#include "validator/needed_libraries.h"
#include "validator/registry.h"

namespace validator {

namespace {

// The number becomes a std::string first, so this joins text, V and 3 giving V3; adding the int
// itself would move the pointer.
std::string Name(const char* prefix, int i) { return prefix + std::to_string(i); }

// The calls of one instance's creation and class definition.
std::vector<std::string> Definition(const headless::ModuleLibrary& library, Outcome* failure) {
  // The driver is local and only strings leave this function, so no driver made here is still
  // around when TestLifecycle reloads the library.
  FlightDriver driver(library);
  driver.KeepCalls(true);
  if (!driver.Create("V")) {
    *failure = Failed("ovcInit returned no instance");
    // An empty list alone does not tell a failure, so the caller looks at the status of *failure.
    return {};
  }
  return driver.Calls("V");
}

}  // namespace

Outcome TestLibrary(TestContext& ctx) {
  const headless::Callbacks& cb = ctx.library->callbacks();
  Outcome o;
  std::string missing;
  auto note = [&](const char* name, const void* fn) {
    if (fn == nullptr) missing += std::string(missing.empty() ? "" : ", ") + name;
  };
  note("ovcSetClassCaps", reinterpret_cast<const void*>(cb.ovcSetClassCaps));
  note("ovcLoadStateEx", reinterpret_cast<const void*>(cb.ovcLoadStateEx));
  note("ovcSaveState", reinterpret_cast<const void*>(cb.ovcSaveState));
  note("ovcTimestep", reinterpret_cast<const void*>(cb.ovcTimestep));
  note("ovcConsumeBufferedKey", reinterpret_cast<const void*>(cb.ovcConsumeBufferedKey));
  o.notes.push_back(missing.empty() ? "all seven callbacks resolve"
                                    : "callbacks not present (never called): " + missing);
  // The module must name the host library among the libraries it needs:
  // without that it loads only into a program that has the host library
  // loaded already, which supplies the host's operations by chance.
  const std::optional<std::string> host = SonameAt(reinterpret_cast<const void*>(&oapiGetSimStep));
  if (!host) {
#if defined(_WIN32)
    // A DLL that calls the host's operations is linked with the host's
    // import library, or it does not build.
    o.notes.push_back("a DLL names the host DLL by being built: its link is not checked");
#else
    o.notes.push_back("the host library has no SONAME here: its link is not checked");
#endif
    return o;
  }
  const std::optional<std::vector<std::string>> chain =
      NeededChain(reinterpret_cast<const void*>(cb.ovcInit), *host);
  if (!chain) {
    Outcome failed = Failed(
        "the module does not name the host library " + *host +
        " among the libraries it needs (its ELF NEEDED entries or theirs): it was built without "
        "linking the host library, and takes the host's operations from whatever program "
        "loaded it. Link it against the host library: target_link_libraries(MODULE PRIVATE "
        "Ostrel::host) after find_package(Ostrel), or `pkg-config --libs ostrel-host` "
        "(-lostrel_headless) on the link line; -Wl,--no-undefined then makes a missing link an "
        "error of the build");
    failed.notes = o.notes;
    return failed;
  }
  std::string through;
  for (std::size_t i = 0; i + 1 < chain->size(); ++i) through += " through " + (*chain)[i];
  o.notes.push_back("needs the host library " + *host + through);
  return o;
}

// Creates and exits instances in several orders on one driver, then compares the class definition
// across a reload. The driver has its own block so that it is gone before ctx.Reload runs.
Outcome TestLifecycle(TestContext& ctx) {
  const int many = ctx.level.instances;
  // Counts on through all the phases, so no name is used twice, and it outlives the block for the
  // closing note.
  int serial = 0;
  {
    FlightDriver driver(*ctx.library);
    auto create = [&](std::vector<std::string>* alive) -> bool {
      const std::string name = Name("V", ++serial);
      if (!driver.Create(name)) return false;
      // Reached only after a successful creation, so alive lists exactly the vessels that still
      // need an ovcExit.
      alive->push_back(name);
      return true;
    };
    // One, then many in each order of destruction.
    std::vector<std::string> alive;
    if (!create(&alive)) return Failed("ovcInit returned no instance for the first vessel");
    driver.Frame(0.02);
    driver.Exit(alive.front());
    alive.clear();
    for (const char* order : {"first-in-first-out", "last-in-first-out", "random"}) {
      for (int i = 0; i < many; ++i) {
        if (!create(&alive)) {
          return Failed(std::string("ovcInit returned no instance (") + order + ", instance " +
                        std::to_string(i + 1) + ")");
        }
      }
      driver.Frame(0.02);
      // As a std::string the comparisons below look at the text, not at pointers.
      // First-in-first-out needs no branch, since alive is already in order of creation.
      const std::string o = order;
      if (o == "last-in-first-out") std::reverse(alive.begin(), alive.end());
      if (o == "random") std::shuffle(alive.begin(), alive.end(), ctx.rng);
      for (const std::string& name : alive) driver.Exit(name);
      alive.clear();
    }
    // Creation and destruction interleaved with frames.
    for (int i = 0; i < many * 2; ++i) {
      // Two of the three equally likely draws create, so the number alive tends to grow. An empty
      // list always creates, which also keeps alive.size() - 1 below from wrapping around.
      const bool make = alive.empty() || std::uniform_int_distribution<int>(0, 2)(ctx.rng) != 0;
      if (make) {
        if (!create(&alive)) return Failed("ovcInit returned no instance (interleaved)");
      } else {
        const auto at = std::uniform_int_distribution<std::size_t>(0, alive.size() - 1)(ctx.rng);
        // The exit comes before the erase, because the name is read from the element about to be
        // removed.
        driver.Exit(alive[at]);
        alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(at));
      }
      driver.Frame(0.02);
    }
    for (const std::string& name : alive) driver.Exit(name);
    // Asked only after the last vessels have exited, so that violations during those exits count
    // as well.
    Outcome o = FromViolations(driver.violations(), "while instances were created and destroyed");
    if (o.status != Status::Passed) return o;
  }
  // A host may hand ovcExit a null instance (one whose ovcInit failed).
  ctx.library->callbacks().ovcExit(nullptr);

  // The class definition before and after the library is unloaded.
  Outcome failure;
  const std::vector<std::string> before = Definition(*ctx.library, &failure);
  // An Outcome starts as Passed, so any other status means that Definition wrote a failure.
  if (failure.status != Status::Passed) return failure;
  std::string error;
  if (!ctx.Reload(&error)) return Failed("the library does not load a second time: " + error);
  // ctx.library is dereferenced afresh here, so the new definition comes from what the reload left
  // there.
  const std::vector<std::string> after = Definition(*ctx.library, &failure);
  if (failure.status != Status::Passed) return failure;
  const std::string diff = FirstDifference(before, after, "before the reload", "after it");
  if (!diff.empty()) return Failed("the reloaded library defines another class: " + diff);
  Outcome o;
  // With many at 10, the single vessel and three orders make 31, and the interleaved steps add up
  // to 20 more. The two vessels made by Definition are not counted.
  o.notes.push_back(std::to_string(serial) + " instances created and destroyed");
  return o;
}

// Keeps all instances alive on one driver and compares each definition with that of the first.
// Violations and the findings of CheckDefinition are added afterwards, the findings as warnings
// only.
Outcome TestClassDefinition(TestContext& ctx) {
  FlightDriver driver(*ctx.library);
  driver.KeepCalls(true);
  const int count = ctx.level.instances;
  for (int i = 1; i <= count; ++i) {
    if (!driver.Create(Name("V", i))) {
      return Failed("ovcInit returned no instance for instance " + std::to_string(i));
    }
    // Frames between creations, so that an instance made later finds the
    // module in another state.
    driver.Frame(0.02);
  }
  // Each definition: the calls up to the first frame.
  auto definition = [&](const std::string& name) {
    // A copy, so that cutting it short leaves the driver's record as it was.
    std::vector<std::string> calls = driver.Calls(name);
    const auto frame = std::find_if(calls.begin(), calls.end(), [](const std::string& line) {
      return line.find("\"ovcTimestep\"") != std::string::npos;
    });
    // Without an ovcTimestep line, frame equals calls.end() and nothing is erased.
    calls.erase(frame, calls.end());
    return calls;
  };
  const std::vector<std::string> first = definition("V1");
  for (int i = 2; i <= count; ++i) {
    const std::string diff = FirstDifference(first, definition(Name("V", i)), "instance 1",
                                             "instance " + std::to_string(i));
    if (!diff.empty()) return Failed("the class definitions differ: " + diff);
  }
  Outcome o = FromViolations(driver.violations(), "in the class definition");
  // Describing V1 alone is enough, since the loop above has shown the other definitions equal to
  // it.
  for (const DefinitionFinding& f :
       CheckDefinition(DescribeClass(driver.session().View("V1").Definition()))) {
    o.warnings.push_back(std::string(f.rule) + ": " + f.message);
  }
  o.notes.push_back(std::to_string(first.size()) + " calls in each definition");
  return o;
}

}  // namespace validator
