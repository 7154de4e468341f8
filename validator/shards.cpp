// Shares of a run and the joining of their reports.
#include "validator/shards.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <sstream>

#include "validator/report.h"

namespace validator {

using nlohmann::json;

// Parses the K/N of a share and joins the JSON reports of all shares into one result.
// JoinValidateReports takes the run's settings from the first report and holds the others to them,
// then collects the records while checking that no share or position comes twice. Only when shares
// 0 to N-1 are all there does it sort, print and write, so a refused join leaves no report behind.
bool ParseShard(const std::string& text, Shard* out, std::string* error) {
  const std::size_t slash = text.find('/');
  const auto number = [](const std::string& s, int* n) {
    // Nine digits at most keep stoi in range (999999999 fits a 32-bit int), and the digits-only
    // test refuses signs and spaces.
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    *n = std::stoi(s);
    return true;
  };
  Shard s;
  if (slash == std::string::npos || !number(text.substr(0, slash), &s.index) ||
      !number(text.substr(slash + 1), &s.count) || s.count < 1 || s.index >= s.count) {
    *error = "--shard takes K/N, the share K of N counted from 0 (0 <= K < N): " + text;
    return false;
  }
  *out = s;
  return true;
}

namespace {

bool ReadJson(const std::string& path, json* doc, std::string* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    *error = path + ": cannot read the report";
    return false;
  }
  std::ostringstream text;
  text << f.rdbuf();
  *doc = json::parse(text.str(), nullptr, false);
  if (doc->is_discarded() || !doc->is_object()) {
    *error = path + ": not a JSON report";
    return false;
  }
  return true;
}

}  // namespace

int JoinValidateReports(const std::vector<std::string>& files, const std::string& json_path,
                        const std::string& junit_path, std::ostream& out, std::ostream& err) {
  RunInfo info;
  std::vector<TestRecord> records;
  std::set<int> shares;
  // Negative until the first report is read, since 0 is a real count: that of an unsplit run.
  int count = -1;
  std::set<std::size_t> positions;
  for (const std::string& path : files) {
    json doc;
    std::string error;
    if (!ReadJson(path, &doc, &error)) {
      err << "ostrel-host: " << error << '\n';
      return 1;
    }
    // The report of an unsplit run has no shard entry and reads as share 0 of count 0, so it can
    // be joined alone.
    const json shard = doc.value("shard", json::object());
    const int index = shard.value("index", 0);
    const int n = shard.value("count", 0);
    const std::string module = doc.value("module", "");
    const int strictness = doc.value("strictness", 0);
    const auto seed = doc.value("seed", 0ull);
    if (count < 0) {
      count = n;
      info.module = module;
      info.strictness = strictness;
      info.seed = seed;
    } else if (n != count || module != info.module || strictness != info.strictness ||
               seed != info.seed) {
      err << "ostrel-host: " << path
          << ": a share of another run (its module, strictness, seed or number of shares "
             "differ from the first report's)\n";
      return 1;
    }
    if (!shares.insert(index).second) {
      err << "ostrel-host: " << path << ": share " << index << " given twice\n";
      return 1;
    }
    // The sum of the shares' times, which exceeds the elapsed time when they ran side by side.
    info.seconds += doc.value("seconds", 0.0);
    for (const json& t : doc.value("tests", json::array())) {
      TestRecord r;
      if (!RecordFromJson(t.dump(), &r)) {
        err << "ostrel-host: " << path << ": a test record that cannot be read\n";
        return 1;
      }
      if (!positions.insert(r.index).second) {
        err << "ostrel-host: " << path << ": run " << r.index << " is in two shares\n";
        return 1;
      }
      records.push_back(r);
    }
  }
  std::string missing;
  // With count 3 and shares 0 and 2 given, missing becomes "1". The maximum makes an unsplit run
  // need share 0, and an empty file list fails the same way.
  for (int k = 0; k < std::max(count, 1); ++k) {
    if (shares.count(k) == 0) missing += (missing.empty() ? "" : ", ") + std::to_string(k);
  }
  if (!missing.empty()) {
    err << "ostrel-host: the reports lack share(s) " << missing << " of " << std::max(count, 1)
        << '\n';
    return 1;
  }
  // Shares interleave: of two, share 0 holds positions 0, 2, 4 and share 1 holds 1, 3, so the
  // order of the files is not that of the run.
  std::sort(records.begin(), records.end(),
            [](const TestRecord& a, const TestRecord& b) { return a.index < b.index; });
  out << "validate " << info.module << ": strictness " << info.strictness << ", seed " << info.seed
      << ", " << files.size() << " share(s) joined\n";
  for (const TestRecord& r : records) PrintResult(out, r);
  out << SummaryLine(records, info.seed) << '\n';
  std::string error;
  // info.shard_count is still 0 here, so the joined report is written as a whole run.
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
