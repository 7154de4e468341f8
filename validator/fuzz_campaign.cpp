// The campaign's parent, its workers, its report and the joining of shares.
#include "validator/fuzz_campaign.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "headless/crash_record.h"
#include "validator/child_files.h"
#include "validator/child_process.h"
#include "validator/fuzz_sequence.h"
#include "validator/output_tail.h"
#include "validator/stop_signals.h"

namespace validator {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Splits a range of seeds among worker processes, restarts a worker after a seed that ends it, and
// gathers what failed into one report. RunCampaign and CampaignWorker meet only through files: the
// status file tells the parent which seed is running, and the findings file carries the violations
// back. Crashes, hangs and odd exits are found by the parent itself, which polls its children.
// Both RunCampaign and JoinFuzzReports fill a Campaign, sort its findings, then print it and, if
// asked, write it as JSON.
constexpr double kHangSeconds = 20;  // a sequence that runs longer is a hang

struct Finding {
  unsigned long long seed = 0;
  std::string kind;  // "violation", "crash", "hang", "exit"
  std::string detail;
};

// The one shape of a finding, used for the worker's lines and for the report's list. RunCampaign
// and JoinFuzzReports read these same three keys back, so a key renamed here must change there
// too.
json FindingJson(const Finding& f) {
  return json{{"seed", f.seed}, {"kind", f.kind}, {"detail", f.detail}};
}

// Findings arrive in the order workers fail, with violations added last; sorting by seed makes the
// list independent of that timing.
void SortFindings(std::vector<Finding>* findings) {
  std::sort(findings->begin(), findings->end(),
            [](const Finding& a, const Finding& b) { return a.seed < b.seed; });
}

// What a campaign or the join of its shares found.
struct Campaign {
  std::string module;
  // The base of the whole campaign, even in a share's report, so that shares can be matched when
  // joined.
  unsigned long long base_seed = 0;
  // Also the whole campaign's number; a share's own number is in seeds_run.
  unsigned long long runs = 0;
  Shard shard;
  int shares_joined = 0;  // of a join: the number of shares
  unsigned long long seeds_run = 0;
  // Elapsed time for a campaign; for a join, the sum over the shares, which may have run side by
  // side.
  double seconds = 0;
  std::vector<Finding> findings;
};

void PrintFindings(const Campaign& c, std::ostream& out) {
  for (const Finding& f : c.findings) {
    out << "fuzz: seed " << f.seed << ": " << f.kind << ": " << f.detail << '\n';
  }
  out << "fuzz: " << c.seeds_run << " seed(s) run, " << c.findings.size() << " failing";
  if (!c.findings.empty()) {
    out << ":";
    for (const Finding& f : c.findings) out << ' ' << f.seed;
    out << "\nreplay one: ostrel-host fuzz --seed SEED " << c.module;
  }
  out << '\n';
}

// Writes "shard" only for a share and "shares" only for a join. A report without "shard" is read
// by JoinFuzzReports as index 0 of count 0, so an undivided campaign can be joined as its own
// single share.
bool WriteCampaign(const std::string& path, const Campaign& c, std::string* error) {
  json findings = json::array();
  for (const Finding& f : c.findings) findings.push_back(FindingJson(f));
  json doc = {{"command", "fuzz"},    {"module", c.module},       {"base_seed", c.base_seed},
              {"runs", c.runs},       {"seeds_run", c.seeds_run}, {"seconds", c.seconds},
              {"findings", findings}, {"ok", c.findings.empty()}};
  if (c.shard.count > 0) doc["shard"] = {{"index", c.shard.index}, {"count", c.shard.count}};
  if (c.shares_joined > 0) doc["shares"] = c.shares_joined;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  // Details can hold text from the module; bytes that are not UTF-8 are replaced, since the
  // default handler would throw.
  f << doc.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
  // Closed before the test, so that a failure to flush the last bytes is noticed as well.
  f.close();
  if (!f) {
    *error = path + ": cannot write the report";
    return false;
  }
  return true;
}

std::string Number(unsigned long long n) { return std::to_string(n); }

// The worker's own report of how it ended (such as an exit() from a
// callback): its last line that begins with the program's name, from the
// bounded tail of its output; what else it printed (a sanitizer's report,
// with addresses that differ from run to run) is left out.
std::string OwnReport(const std::string& output) {
  // A shortened tail begins with "[...]", so a first line cut in the middle can't match the
  // program's name below.
  std::istringstream lines(ReadTail(output));
  std::string report;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("ostrel-host: ", 0) == 0) report = line;
  }
  return report;
}

}  // namespace

// Tells the parent the seed before running it, since a crash leaves no later chance to do so.
// Violations don't change the exit status: the parent takes any status but 0 as a finding of its
// own, so 0 with "done" as the last status means that all seeds were gone through.
int CampaignWorker(const FuzzOptions& o, const headless::ModuleLibrary& module) {
  for (unsigned long long m = 0; m < o.count; ++m) {
    const unsigned long long seed = o.first_seed + m * o.stride;
    WriteStatus(o.status_file, "running " + Number(seed) + "\n");
    const SequenceResult r = RunSequence(module, seed, nullptr);
    if (!r.ok) {
      const Finding f{seed, "violation",
                      Number(r.errors) + " violation(s) of the host's contract; the first: " +
                          (r.violations.empty() ? std::string() : r.violations.front())};
      // Opened for appending and closed again for each finding, so that findings made earlier
      // survive a later crash and the restart that follows it.
      std::ofstream findings(o.findings_file, std::ios::binary | std::ios::app);
      // An indent of -1 puts the object on one line, and line breaks inside strings are escaped,
      // so the parent can read one finding a line.
      findings << FindingJson(f).dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
    }
  }
  WriteStatus(o.status_file, "done\n");
  return 0;
}

// Deals the share's seeds out to workers, then polls them until each has told its end. A seed that
// crashes, hangs or exits its worker becomes a finding, and a new worker takes over the seeds
// behind it. Returns 0 only when there are no findings and any report asked for was written.
int RunCampaign(const FuzzOptions& o, std::ostream& out, std::ostream& err) {
  Campaign c;
  c.module = o.module;
  c.runs = o.runs;
  c.shard = o.shard;
  // Without a given base, 32 random bits are shifted up by 16 and the clock's low 16 bits fill the
  // gap, which gives a base below 2^48.
  c.base_seed =
      o.base_seed_given
          ? o.base_seed
          : (static_cast<unsigned long long>(std::random_device{}()) << 16) ^
                static_cast<unsigned long long>(Clock::now().time_since_epoch().count() & 0xffff);
  // The share's seeds: base + i for the positions i it takes, K, K + N, ...
  const auto n = static_cast<unsigned long long>(std::max(o.shard.count, 1));
  const auto k = static_cast<unsigned long long>(o.shard.count > 0 ? o.shard.index : 0);
  // The number of positions k, k + n, ... below runs, rounded up. With 10 runs and 3 shares, share
  // 0 gets 12 / 3 = 4 (0, 3, 6, 9) and share 1 gets 11 / 3 = 3 (1, 4, 7). The test against k keeps
  // the unsigned subtraction from wrapping when there are fewer runs than shares.
  const unsigned long long mine = o.runs > k ? (o.runs - k + n - 1) / n : 0;
  const auto jobs = static_cast<unsigned long long>(std::max(o.jobs, 1));
  out << "fuzz " << o.module << ": seeds " << c.base_seed << " to " << c.base_seed + o.runs - 1;
  if (o.shard.count > 0) out << ", share " << o.shard.index << " of " << o.shard.count;
  out << ": " << mine << " seed(s) in " << std::min(jobs, std::max(mine, 1ull)) << " worker(s)\n";
  out.flush();

  const std::string self = SelfPath();
  std::random_device random;
  const fs::path folder =
      fs::temp_directory_path() / ("ostrel-fuzz-campaign-" + std::to_string(random()));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (self.empty() || ec) {
    err << "ostrel-host: cannot start the fuzz workers\n";
    return 1;
  }
  // Worker w runs the share's seeds w, w + J, ...: from its first by N J.
  struct Worker {
    std::unique_ptr<ChildProcess> child;
    unsigned long long first = 0;
    unsigned long long stride = 1;
    // Always at least 1 when a worker is started.
    unsigned long long count = 0;  // seeds left from `first`
    std::string status;
    std::string findings;
    std::string output;
    std::string record;
    // The status text last seen; a change in it is the sign of progress that resets `changed`.
    std::string last;
    Clock::time_point changed;
  };
  CatchStopSignals();
  std::vector<Worker> workers;
  // Used for the first start and for each restart; the caller sets first, stride and count
  // beforehand. The findings file is left alone, as it may hold violations from the worker before.
  const auto start = [&](Worker& w, std::string* error) {
    w.child = std::make_unique<ChildProcess>();
    w.last.clear();
    // The old text names the seed that ended the former worker. Were it left, a worker dying
    // before its first status would be charged with a seed below its `first`, and the count of
    // seeds done would wrap.
    WriteStatus(w.status, "");
    // A record left by a worker that crashed before is not this one's.
    std::error_code removed;
    fs::remove(w.record, removed);
    w.changed = Clock::now();
    const std::vector<std::string> argv = {self,
                                           "fuzz",
                                           "--worker",
                                           "--first-seed",
                                           Number(w.first),
                                           "--stride",
                                           Number(w.stride),
                                           "--count",
                                           Number(w.count),
                                           "--status-file",
                                           w.status,
                                           "--findings-file",
                                           w.findings,
                                           "--crash-record",
                                           w.record,
                                           "--",
                                           o.module};
    return w.child->Start(argv, w.output, error);
  };
  const auto t0 = Clock::now();
  // No more workers than seeds, so none starts with a count of 0.
  for (unsigned long long w = 0; w < std::min(jobs, mine); ++w) {
    Worker wk;
    // Example: base 1000, 10 runs, share 1 of 3 and 2 jobs give 3 seeds. Worker 0 starts at 1001
    // with stride 6 and count 2 (1001, 1007); worker 1 starts at 1004 with count 1.
    wk.first = c.base_seed + k + n * w;
    wk.stride = n * jobs;
    wk.count = (mine - w + jobs - 1) / jobs;
    const std::string base = (folder / std::to_string(w)).string();
    wk.status = base + ".status";
    wk.findings = base + ".findings";
    wk.output = base + ".out";
    wk.record = base + ".record";
    std::string error;
    if (!start(wk, &error)) {
      err << "ostrel-host: " << error << '\n';
      return 1;
    }
    workers.push_back(std::move(wk));
  }
  std::size_t left = workers.size();
  while (left > 0) {
    if (const int sig = StopSignal(); sig != 0) {
      workers.clear();  // ends every worker
      StopNow(sig, folder.string());
    }
    for (Worker& w : workers) {
      // A null child marks a worker that has finished all its seeds.
      if (w.child == nullptr) continue;
      const bool ended = w.child->Poll();
      // Read after the poll: a worker that has ended wrote its last status
      // whole, while one that runs may be rewriting it.
      const std::string now = ReadFile(w.status);
      if (now != w.last) {
        w.last = now;
        w.changed = Clock::now();
      }
      const bool running = w.last.rfind("running ", 0) == 0;
      // The number starts after the 8 characters of "running ". A worker that ends before naming a
      // seed is charged with its first one, so that each restart still leaves at least one seed
      // behind and the loop comes to an end.
      const unsigned long long seed =
          running ? std::strtoull(w.last.c_str() + 8, nullptr, 10) : w.first;  // where it was
      Finding f{seed, "", ""};
      if (ended) {
        // The order matters: a crash is told apart first, then a status other than 0, and only
        // then is a missing "done" looked at.
        if (w.child->crashed) {
          const std::string doing = headless::ReadCrashRecord(w.record);
          f.kind = "crash";
          f.detail = "the module crashed the worker: " + w.child->crash +
                     (doing.empty() ? std::string() : " " + doing);
        } else if (w.child->exit_code != 0) {
          f.kind = "exit";
          const std::string said = OwnReport(w.output);
          f.detail = "the worker exited with status " + std::to_string(w.child->exit_code) +
                     (said.empty() ? std::string() : ": " + said);
        } else if (w.last != "done\n") {
          // The worker's end is told: one that ends without it ended otherwise.
          f.kind = "exit";
          f.detail = "the worker ended with status 0 without telling its end";
        } else {
          w.child.reset();
          --left;
          continue;
        }
      } else if (Since(w.changed) > kHangSeconds) {
        w.child->Kill();
        f.kind = "hang";
        f.detail =
            "ran for more than " + std::to_string(static_cast<int>(kHangSeconds)) + " s (killed)";
      } else {
        continue;
      }
      c.findings.push_back(f);
      // The rest of this worker's seeds, after the one that ended it.
      const unsigned long long done = (seed - w.first) / w.stride + 1;
      w.child.reset();
      if (done >= w.count) {
        --left;
        continue;
      }
      w.first = seed + w.stride;
      w.count -= done;
      std::string error;
      if (!start(w, &error)) {
        err << "ostrel-host: " << error << '\n';
        return 1;
      }
    }
    if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Read only after all workers have ended. A line that is not a whole JSON object, such as one
  // cut short by a crash, is passed over.
  for (const Worker& w : workers) {
    std::istringstream lines(ReadFile(w.findings));
    for (std::string line; std::getline(lines, line);) {
      const json j = json::parse(line, nullptr, false);
      if (j.is_object()) {
        c.findings.push_back({j.value("seed", 0ull), j.value("kind", ""), j.value("detail", "")});
      }
    }
  }
  fs::remove_all(folder, ec);
  SortFindings(&c.findings);
  // All of the share's seeds count as run, including those that ended their worker.
  c.seeds_run = mine;
  c.seconds = Since(t0);
  PrintFindings(c, out);
  std::string error;
  if (!o.json.empty() && !WriteCampaign(o.json, c, &error)) {
    err << error << '\n';
    return 1;
  }
  return c.findings.empty() ? 0 : 1;
}

// Takes the first report as the measure for the others, then demands each share exactly once
// before it adds anything up for printing.
int JoinFuzzReports(const FuzzOptions& o, std::ostream& out, std::ostream& err) {
  Campaign c;
  std::set<int> shares;
  // -1 means no report read yet; 0 can't serve, as it is the count of an undivided campaign.
  int count = -1;
  for (const std::string& path : o.join_files) {
    // With exceptions turned off, text that isn't JSON gives a discarded value, which the next
    // test turns into an error message.
    const json doc = json::parse(ReadFile(path), nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || doc.value("command", "") != "fuzz") {
      err << "ostrel-host: " << path << ": not the JSON report of a fuzz campaign\n";
      return 1;
    }
    const json shard = doc.value("shard", json::object());
    const int index = shard.value("index", 0);
    const int n = shard.value("count", 0);
    if (count < 0) {
      count = n;
      c.module = doc.value("module", "");
      c.base_seed = doc.value("base_seed", 0ull);
      c.runs = doc.value("runs", 0ull);
    } else if (n != count || doc.value("module", "") != c.module ||
               doc.value("base_seed", 0ull) != c.base_seed || doc.value("runs", 0ull) != c.runs) {
      err << "ostrel-host: " << path
          << ": a share of another campaign (its module, base seed, runs or number of shares "
             "differ from the first report's)\n";
      return 1;
    }
    if (!shares.insert(index).second) {
      err << "ostrel-host: " << path << ": share " << index << " given twice\n";
      return 1;
    }
    c.seeds_run += doc.value("seeds_run", 0ull);
    c.seconds += doc.value("seconds", 0.0);
    for (const json& f : doc.value("findings", json::array())) {
      c.findings.push_back({f.value("seed", 0ull), f.value("kind", ""), f.value("detail", "")});
    }
  }
  std::string missing;
  // A count of 0, or no report at all, still asks for share 0. With a count of 3 and shares 0 and
  // 2 given, the message names share 1.
  for (int k = 0; k < std::max(count, 1); ++k) {
    if (shares.count(k) == 0) missing += (missing.empty() ? "" : ", ") + std::to_string(k);
  }
  if (!missing.empty()) {
    err << "ostrel-host: the reports lack share(s) " << missing << " of " << std::max(count, 1)
        << '\n';
    return 1;
  }
  SortFindings(&c.findings);
  c.shares_joined = static_cast<int>(o.join_files.size());
  out << "fuzz " << c.module << ": seeds " << c.base_seed << " to " << c.base_seed + c.runs - 1
      << ", " << c.shares_joined << " share(s) joined\n";
  PrintFindings(c, out);
  std::string error;
  if (!o.json.empty() && !WriteCampaign(o.json, c, &error)) {
    err << error << '\n';
    return 1;
  }
  return c.findings.empty() ? 0 : 1;
}

}  // namespace validator
