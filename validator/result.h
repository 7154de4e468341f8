// What a validator test found: its result, the reason and the violations.
#pragma once

#include <string>
#include <vector>

namespace validator {

enum class Status { Passed, Failed, Crashed, Timeout, Skipped };

// "PASSED", "FAILED", "CRASHED", "TIMEOUT", "SKIPPED".
const char* StatusName(Status s);
// The status named by StatusName; false when the text names none.
bool ParseStatus(const std::string& text, Status* out);

struct Outcome {
  Status status = Status::Passed;
  std::string reason;                   // why it failed, crashed or was skipped
  std::vector<std::string> violations;  // the first violations, described
  std::vector<std::string> notes;       // measurements and remarks (reported only)
  // What is almost always a mistake but breaks no rule ("RULE: what"): shown
  // in every report, a failure only under --warnings-as-errors.
  std::vector<std::string> warnings;
};

// Under --warnings-as-errors: a PASSED outcome with warnings becomes FAILED.
void WarningsAsErrors(Outcome* o);

// One run of one test.
struct TestRecord {
  std::string name;
  std::string description;
  unsigned long long seed = 0;
  double seconds = 0;
  Outcome outcome;
  std::size_t index = 0;  // position in the whole run (tests times repeats)
};

// Builders for the common outcomes.
inline Outcome Passed() { return {}; }
inline Outcome Failed(std::string reason) {
  return {Status::Failed, std::move(reason), {}, {}, {}};
}
inline Outcome Skipped(std::string reason) {
  return {Status::Skipped, std::move(reason), {}, {}, {}};
}

}  // namespace validator
