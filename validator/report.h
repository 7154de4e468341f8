// The validator's reports: the text for people, JSON, and JUnit XML for CI.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "validator/result.h"

namespace validator {

struct RunInfo {
  std::string module;
  int strictness = 0;
  unsigned long long seed = 0;
  double seconds = 0;
  int shard_index = 0;
  int shard_count = 0;  // 0: the whole run, not a share
};

// One result as the text report shows it (one or more lines).
void PrintResult(std::ostream& out, const TestRecord& r);
// "N tests: P passed, F failed, C crashed, T timed out, S skipped (seed X)".
std::string SummaryLine(const std::vector<TestRecord>& records, unsigned long long seed);
// True when nothing failed, crashed or timed out.
bool AllGood(const std::vector<TestRecord>& records);

bool WriteJson(const std::string& path, const RunInfo& info, const std::vector<TestRecord>& records,
               std::string* error);
bool WriteJunit(const std::string& path, const RunInfo& info,
                const std::vector<TestRecord>& records, std::string* error);

// A test record as a JSON report holds it, and back (for joining shares).
bool RecordFromJson(const std::string& text, TestRecord* r);

// A test's outcome as the child hands it to the parent, and back.
std::string OutcomeToJson(const Outcome& o);
bool OutcomeFromJson(const std::string& text, Outcome* o);

}  // namespace validator
