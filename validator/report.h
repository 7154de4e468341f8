// The validator's reports: the text for people, JSON, and JUnit XML for CI.
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "validator/result.h"

namespace validator {

// The form of the JSON reports of validate and fuzz: a report of another
// form is refused by --join, which cannot know what its fields meant.
inline constexpr int kReportFormat = 2;

struct RunInfo {
  std::string module;
  std::string module_sha256;  // of the module library's file
  int strictness = 0;
  unsigned long long seed = 0;
  double seconds = 0;
  int shard_index = 0;
  int shard_count = 0;             // 0: the whole run, not a share
  std::vector<std::string> tests;  // the tests chosen, in the order of the run
  int repeat = 1;
  unsigned long long runs = 0;  // of the whole run: tests times repeats
};

// Text a module gave, as XML 1.0 can carry it: the markup's characters as
// entities, and every byte that is not of a valid UTF-8 character or is a
// character XML forbids (controls but tab and line ends, U+FFFE, U+FFFF)
// shown as \xHH.
std::string XmlText(const std::string& text);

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

// A test record as a JSON report holds it, read back (for joining shares)
// from `j`, the record at `path` of the report `where`; false with *error
// naming the first field missing or of another type.
bool RecordFromJson(const nlohmann::json& j, const std::string& where, const std::string& path,
                    TestRecord* r, std::string* error);

// A test's outcome as the child hands it to the parent, naming the run's
// test and seed, and back.
std::string OutcomeToJson(const Outcome& o, const std::string& test, unsigned long long seed);
bool OutcomeFromJson(const std::string& text, Outcome* o, std::string* test,
                     unsigned long long* seed);

}  // namespace validator
