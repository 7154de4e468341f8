// Shares of a run and the joining of their reports.
#include "validator/shards.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>

#include "headless/file_reader.h"
#include "validator/report.h"
#include "validator/report_fields.h"
#include "validator/share_reading.h"

namespace validator {

using nlohmann::json;

bool ParseShard(const std::string& text, Shard* out, std::string* error) {
  const std::size_t slash = text.find('/');
  // The limit of nine digits keeps std::stoi within a 32-bit int, so it cannot throw. Allowing
  // digits alone also refuses signs, spaces and a second slash.
  const auto number = [](const std::string& s, int* n) {
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    *n = std::stoi(s);
    return true;
  };
  Shard s;
  // The number check admits no minus sign, so only the upper bound of the index is tested: "3/4"
  // passes, "4/4" and "0/0" do not. *out stays untouched on failure.
  if (slash == std::string::npos || !number(text.substr(0, slash), &s.index) ||
      !number(text.substr(slash + 1), &s.count) || s.count < 1 || s.index >= s.count) {
    *error = "--shard takes K/N, the share K of N counted from 0 (0 <= K < N): " + text;
    return false;
  }
  *out = s;
  return true;
}

bool ReadShareReport(const std::string& path, const char* command, json* doc, std::string* error) {
  const std::optional<std::string> text = headless::ReadBoundedFile(path, "read the report", error);
  if (!text) return false;
  *doc = json::parse(*text, nullptr, false);
  // The parse runs with exceptions off, so malformed text yields a discarded value instead of a
  // throw. Text such as [1] parses, but is refused here because it is not an object.
  if (doc->is_discarded() || !doc->is_object()) {
    *error = path + ": not a JSON report (a JSON object)";
    return false;
  }
  ReportFields f(*doc, path);
  int format = 0;
  // The format is checked before the other fields, so that a report of another form is answered
  // with advice to run the share again, not with a complaint about one field.
  if (!f.Has("format")) {
    *error = path +
             ": a report of an older form (no 'format'); this program joins reports of "
             "format " +
             std::to_string(kReportFormat) + ": run the share again";
    return false;
  }
  if (!f.Int("format", &format)) {
    *error = f.error();
    return false;
  }
  if (format != kReportFormat) {
    *error = path + ": a report of format " + std::to_string(format) +
             "; this program joins reports of format " + std::to_string(kReportFormat) +
             ": run the share with the same program";
    return false;
  }
  std::string kind;
  if (!f.Text("command", &kind)) {
    *error = f.error();
    return false;
  }
  if (kind != command) {
    *error = path + ": the report of '" + kind + "', not of '" + command + "'";
    return false;
  }
  return true;
}

bool ReadShareIndex(ReportFields& f, const std::string& path, Shard* out, std::string* error) {
  Shard s{0, 1};
  if (f.Has("shard")) {
    const json* shard = f.Object("shard");
    if (shard != nullptr) {
      ReportFields g(*shard, path, "shard");
      g.Int("index", &s.index);
      g.Int("count", &s.count);
      // The range is judged only once both numbers were read. Index 3 of count 3 is refused, since
      // the last share of three is 2.
      if (g.ok() && (s.count < 1 || s.index < 0 || s.index >= s.count)) {
        g.Reject("index", "must be from 0 to the count less 1, the count 1 or more");
      }
      if (!g.ok()) {
        *error = g.error();
        return false;
      }
    }
  }
  // A null from Object skips the block above, so its failure is caught here through the reader's
  // own state.
  if (!f.ok()) {
    *error = f.error();
    return false;
  }
  *out = s;
  return true;
}

// Share k takes k, k + n, k + 2n and so on below total. With total 10 and n 3, share 0 gets 9 / 3
// + 1 = 4 runs and shares 1 and 2 get 3 each. The test total > k keeps the unsigned subtraction
// from wrapping; a count of 0 is treated as one share holding everything.
std::size_t ShareSize(unsigned long long total, const Shard& s) {
  const auto n = static_cast<unsigned long long>(std::max(s.count, 1));
  const auto k = static_cast<unsigned long long>(s.count > 0 ? s.index : 0);
  return total > k ? static_cast<std::size_t>((total - k - 1) / n + 1) : 0;
}

// Checks every file and gathers its records before anything is printed or written, so a refused
// report leaves no partial output. The first file sets what the others must match.
int JoinValidateReports(const std::vector<std::string>& files, const std::string& json_path,
                        const std::string& junit_path, std::ostream& out, std::ostream& err) {
  RunInfo info;
  std::vector<TestRecord> records;
  std::set<int> shares;
  // -1 means no report was read yet; ReadShareIndex yields counts of 1 or more.
  int count = -1;
  std::set<std::size_t> positions;
  const auto fail = [&](const std::string& text) {
    err << "ostrel-host: " << text << '\n';
    return 1;
  };
  for (const std::string& path : files) {
    json doc;
    std::string error;
    if (!ReadShareReport(path, "validate", &doc, &error)) return fail(error);
    ReportFields f(doc, path);
    Shard shard;
    if (!ReadShareIndex(f, path, &shard, &error)) return fail(error);
    RunInfo mine;
    double seconds = 0;
    // The results of these reads are not tested one by one: the reader keeps the failure, and
    // f.ok() must be checked before tests is dereferenced.
    f.Text("module", &mine.module);
    f.Text("module_sha256", &mine.module_sha256);
    f.Texts("tests_chosen", &mine.tests);
    f.Int("repeat", &mine.repeat);
    f.Count("runs", &mine.runs);
    f.Int("strictness", &mine.strictness);
    f.Count("seed", &mine.seed);
    f.Number("seconds", &seconds);
    const json* tests = f.Array("tests");
    if (!f.ok()) return fail(f.error());
    // Three tests repeated 4 times must give 12 runs. Refusing an empty test list also keeps the
    // modulo and division by the number of tests below from dividing by zero.
    if (mine.tests.empty() || mine.repeat < 1 ||
        mine.runs != mine.tests.size() * static_cast<unsigned long long>(mine.repeat)) {
      return fail(path + ": field 'runs' is not the tests chosen times the repeats");
    }
    if (count < 0) {
      count = shard.count;
      info = mine;
    } else if (shard.count != count || mine.module != info.module ||
               mine.module_sha256 != info.module_sha256 || mine.tests != info.tests ||
               mine.repeat != info.repeat || mine.strictness != info.strictness ||
               mine.seed != info.seed) {
      return fail(path +
                  ": a share of another run (its module or the digest of its library, tests, "
                  "repeats, strictness, seed or number of shares differ from the first report's)");
    }
    if (!shares.insert(shard.index).second) {
      return fail(path + ": share " + std::to_string(shard.index) + " given twice");
    }
    // The total is the sum of the shares' times, not the time elapsed when they ran side by side.
    info.seconds += seconds;
    std::size_t taken = 0;
    for (std::size_t i = 0; i < tests->size(); ++i) {
      TestRecord r;
      const std::string at = "tests[" + std::to_string(i) + "]";
      if (!RecordFromJson((*tests)[i], path, at, &r, &error)) return fail(error);
      // The record is the run its position says: of this share, its test
      // and its seed.
      const std::size_t n = info.tests.size();
      // The tests cycle fastest and the seed rises by one per repeat. With 3 tests and seed 100,
      // run 7 is test 7 % 3 = 1 with seed 100 + 7 / 3 = 102. The bound on r.index comes first.
      if (r.index >= info.runs || !shard.Takes(r.index) || r.name != info.tests[r.index % n] ||
          r.seed != info.seed + r.index / n) {
        std::string what = path;
        what += ": " + at;
        what += " (run " + std::to_string(r.index);
        what += ", test '" + r.name;
        what += "', seed " + std::to_string(r.seed);
        what += ") is not a run of share " + std::to_string(shard.index);
        what += " of " + std::to_string(shard.count);
        return fail(what);
      }
      // Refusing repeated positions makes taken a count of distinct runs, which the size check
      // after the loop relies on.
      if (!positions.insert(r.index).second) {
        return fail(path + ": run " + std::to_string(r.index) + " is in two shares");
      }
      records.push_back(r);
      ++taken;
    }
    // The records are distinct and all belong to this share, so an equal count proves that none is
    // missing.
    if (taken != ShareSize(info.runs, shard)) {
      return fail(path + ": share " + std::to_string(shard.index) + " holds " +
                  std::to_string(taken) + " of its " + std::to_string(ShareSize(info.runs, shard)) +
                  " runs");
    }
  }
  std::string missing;
  // With no files count is still -1, and the maximum makes this report share 0 of 1 as missing.
  for (int k = 0; k < std::max(count, 1); ++k) {
    if (shares.count(k) == 0) missing += (missing.empty() ? "" : ", ") + std::to_string(k);
  }
  if (!missing.empty()) {
    err << "ostrel-host: the reports lack share(s) " << missing << " of " << std::max(count, 1)
        << '\n';
    return 1;
  }
  // Files may come in any order and each holds every N-th run, so sorting by position restores the
  // order of the whole run. Positions are unique, so no ties arise.
  std::sort(records.begin(), records.end(),
            [](const TestRecord& a, const TestRecord& b) { return a.index < b.index; });
  info.shard_count = 0;
  out << "validate " << info.module << ": strictness " << info.strictness << ", seed " << info.seed
      << ", " << files.size() << " share(s) joined\n";
  for (const TestRecord& r : records) PrintResult(out, r);
  out << SummaryLine(records, info.seed) << '\n';
  std::string error;
  // The results are already printed by now; a failed write still turns the exit status to 1, and a
  // failure here skips the JUnit report.
  if (!json_path.empty() && !WriteJson(json_path, info, records, &error)) {
    err << error << '\n';
    return 1;
  }
  if (!junit_path.empty() && !WriteJunit(junit_path, info, records, &error)) {
    err << error << '\n';
    return 1;
  }
  return AllGood(records) ? 0 : 1;
}

}  // namespace validator
