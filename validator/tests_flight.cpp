// The validator's flight tests: the contract over a random flight, the
// independence of vessels and the determinism of a flight.
#include <string>
#include <vector>

#include "headless/host.h"
#include "validator/flight_driver.h"
#include "validator/registry.h"

namespace validator {

namespace {

constexpr double kLateClock = 10 * 365.25 * 86400;  // s: a clock started a decade in

// Counts from 1, so Names(2) gives V1 and V2, while a Command's vessel is an index from 0 into
// this list: vessel 0 flies V1.
std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back("V" + std::to_string(i));
  return names;
}

// Stops at the first vessel that cannot be created and writes *failure only then, so a caller
// returns it only when the result is false.
bool CreateAll(FlightDriver& driver, const std::vector<std::string>& names, Outcome* failure) {
  for (const std::string& name : names) {
    if (!driver.Create(name)) {
      *failure = Failed("ovcInit returned no instance for " + name);
      return false;
    }
  }
  return true;
}

}  // namespace

Outcome TestContract(TestContext& ctx) {
  FlightDriver driver(*ctx.library);
  headless::Host& host = headless::Host::instance();
  const std::vector<std::string> names = Names(2);
  Outcome failure;
  if (!CreateAll(driver, names, &failure)) return failure;
  // Every key in flight, with the key-state array followed by an
  // inaccessible page, and again on the ground, with one before it.
  driver.Run(KeySweep(0), names);
  driver.session().SetGroundContact(driver.session().Get(names[0]), true);
  host.SetLentSide(headless::LentSide::Before);
  driver.Run(KeySweep(0), names);
  host.SetLentSide(headless::LentSide::After);
  driver.session().SetGroundContact(driver.session().Get(names[0]), false);
  driver.Run(RandomFlight(ctx.rng, static_cast<int>(names.size()), ctx.level.frames), names);
  // The times users' flights reach: frames of an hour, a day and a year,
  // then a clock a decade on and a flight from there.
  driver.Run(LongFrames(), names);
  host.SetSimTime(host.SimTime() + kLateClock);
  driver.Run(RandomFlight(ctx.rng, static_cast<int>(names.size()), ctx.level.frames / 4), names);
  for (const std::string& name : names) driver.Save(name);
  for (const std::string& name : names) driver.Exit(name);
  Outcome o = FromViolations(driver.violations(), "in the flight");
  o.notes.push_back(std::to_string(driver.frames()) + " frames");
  return o;
}

Outcome TestIndependence(TestContext& ctx) {
  const std::vector<std::string> names = Names(ctx.level.vessels);
  // Drawn once, before the first run: a second draw would advance ctx.rng and give the lone vessel
  // other commands.
  const std::vector<Command> flight =
      RandomFlight(ctx.rng, static_cast<int>(names.size()), ctx.level.frames / 2);
  FlightDriver together(*ctx.library);
  // Recording starts before the vessels are created, so that their creation is among the compared
  // calls.
  together.KeepCalls(true);
  Outcome failure;
  if (!CreateAll(together, names, &failure)) return failure;
  together.Run(flight, names);
  for (const std::string& name : names) together.Exit(name);
  Outcome o = FromViolations(together.violations(), "with the vessels flying together");
  if (o.status != Status::Passed) return o;
  // Each vessel again, alone, with its own commands and every frame.
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::vector<Command> own;
    for (const Command& c : flight) {
      // For the second of three vessels i is 1: commands for 0 and 2 are dropped, while its own
      // and the Frames commands stay, so the same time passes for it as beside the others.
      if (c.op != headless::FlightOp::Frames && c.vessel != static_cast<int>(i)) continue;
      Command mine = c;
      // The lone run has a list of one name, so what was index 1 becomes index 0.
      mine.vessel = 0;
      own.push_back(mine);
    }
    FlightDriver alone(*ctx.library);
    alone.KeepCalls(true);
    const std::vector<std::string> just = {names[i]};
    if (!CreateAll(alone, just, &failure)) return failure;
    alone.Run(own, just);
    alone.Exit(names[i]);
    const std::string diff =
        FirstDifference(together.Calls(names[i]), alone.Calls(names[i]), "with others", "alone");
    if (!diff.empty())
      return Failed(names[i] + " behaves differently beside other vessels: " + diff);
  }
  o.notes.push_back(std::to_string(names.size()) + " vessels, " +
                    std::to_string(together.frames()) + " frames");
  return o;
}

// Flies one command list twice on the same loaded library and compares the whole traces. The
// library is not reloaded in between, so static state the first pass leaves in the module is there
// for the second.
Outcome TestDeterminism(TestContext& ctx) {
  const std::vector<std::string> names = Names(2);
  const std::vector<Command> flight =
      RandomFlight(ctx.rng, static_cast<int>(names.size()), ctx.level.frames / 2);
  std::vector<std::string> traces[2];
  for (std::vector<std::string>& trace : traces) {
    FlightDriver driver(*ctx.library);
    driver.KeepCalls(true);
    Outcome failure;
    if (!CreateAll(driver, names, &failure)) return failure;
    driver.Run(flight, names);
    for (const std::string& name : names) driver.Exit(name);
    Outcome o = FromViolations(driver.violations(), "in the flight");
    if (o.status != Status::Passed) return o;
    // Kept outside the loop because the driver ends with each pass.
    trace = driver.Trace();
  }
  const std::string diff = FirstDifference(traces[0], traces[1], "first run", "second run");
  if (!diff.empty()) return Failed("the same flight gives another trace: " + diff);
  Outcome o;
  o.notes.push_back(std::to_string(traces[0].size()) + " trace lines, twice");
  return o;
}

}  // namespace validator
