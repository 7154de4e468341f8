// The `validate` command: selection of tests, child processes with time
// limits or runs in this process, and the reports.
#include "validator/validate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <thread>
#include <utility>

#include "headless/contract.h"
#include "headless/contract_table.h"
#include "headless/crash_record.h"
#include "validator/child_files.h"
#include "validator/child_process.h"
#include "validator/output_tail.h"
#include "validator/registry.h"
#include "validator/report.h"
#include "validator/stop_signals.h"
#include "validator/watchdog.h"

namespace validator {

namespace {

namespace fs = std::filesystem;

// How long after its limit a child that has not reported is killed.
constexpr double kKillGraceSeconds = 5;

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// The last lines of a child's output, for a crash report.
std::string Tail(const std::string& text, std::size_t lines) {
  std::size_t at = text.size();
  for (std::size_t n = 0; n <= lines && at > 0; ++n) {
    const std::size_t nl = text.rfind('\n', at - 1);
    if (nl == std::string::npos) {
      at = 0;
      break;
    }
    at = nl;
    if (n == lines) ++at;
  }
  return text.substr(at == 0 ? 0 : at);
}

struct Job {
  const TestInfo* test = nullptr;
  unsigned long long seed = 0;
  std::size_t slot = 0;  // index into the records
};

// A private folder for the children's result and output files.
std::string MakeWorkFolder(std::string* error) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path p = fs::temp_directory_path() /
                       ("ostrel-validate-" + std::to_string(random()) + std::to_string(attempt));
    std::error_code ec;
    if (fs::create_directory(p, ec)) return p.string();
  }
  *error = "cannot make a temporary folder in " + fs::temp_directory_path().string();
  return "";
}

// The runs to make, each made as it is taken: test by test, then repeat by
// repeat, with seeds S, S+1, ..., of the whole run those the share takes.
// The record of a run is added when it is taken, so that no more is held
// than has been started.
class JobSource {
 public:
  JobSource(std::vector<const TestInfo*> tests, int repeat, unsigned long long seed, Shard shard)
      : tests_(std::move(tests)),
        seed_(seed),
        shard_(shard),
        total_(tests_.size() * static_cast<std::size_t>(std::max(repeat, 1))) {
    Skip();
  }

  bool Done() const { return position_ >= total_; }
  // The runs of the whole run, and those of them this share takes.
  std::size_t Total() const { return total_; }
  std::size_t Taken() const {
    if (shard_.count == 0) return total_;
    const auto n = static_cast<std::size_t>(shard_.count);
    const auto k = static_cast<std::size_t>(shard_.index);
    return total_ > k ? (total_ - k - 1) / n + 1 : 0;
  }

  Job Next(std::vector<TestRecord>* records) {
    const TestInfo* t = tests_[position_ % tests_.size()];
    TestRecord r;
    r.name = t->name;
    r.description = t->description;
    r.seed = seed_ + static_cast<unsigned long long>(position_ / tests_.size());
    r.index = position_;
    records->push_back(std::move(r));
    ++position_;
    Skip();
    return Job{t, records->back().seed, records->size() - 1};
  }

 private:
  void Skip() {
    while (position_ < total_ && !shard_.Takes(position_)) ++position_;
  }

  std::vector<const TestInfo*> tests_;
  unsigned long long seed_;
  Shard shard_;
  std::size_t total_;
  std::size_t position_ = 0;
};

// Runs the jobs in child processes, at most `jobs` at a time.
bool RunChildren(const ValidateOptions& o, JobSource& queue, std::vector<TestRecord>* records,
                 std::ostream& out, std::string* error) {
  const std::string self = SelfPath();
  if (self.empty()) {
    *error = "cannot find this program's own path to start its children";
    return false;
  }
  const std::string folder = MakeWorkFolder(error);
  if (folder.empty()) return false;
  struct Running {
    Job job;
    std::unique_ptr<ChildProcess> child;
    Clock::time_point start;
    double limit = 0;
    std::string result;
    std::string output;
    std::string record;
  };
  std::vector<Running> running;
  int serial = 0;
  bool ok = true;
  CatchStopSignals();
  while (ok && (!queue.Done() || !running.empty())) {
    if (const int sig = StopSignal(); sig != 0) {
      running.clear();  // ends every child
      StopNow(sig, folder);
    }
    while (!queue.Done() && static_cast<int>(running.size()) < std::max(o.jobs, 1)) {
      Running r;
      r.job = queue.Next(records);
      const std::string base = folder + "/" + std::to_string(++serial);
      r.result = base + ".result";
      r.output = base + ".out";
      r.record = base + ".record";
      char budget[32];
      std::snprintf(budget, sizeof budget, "%.17g", o.frame_budget_ns);
      std::vector<std::string> argv = {self,
                                       "validate",
                                       "--run-one",
                                       r.job.test->name,
                                       "--result-file",
                                       r.result,
                                       "--crash-record",
                                       r.record,
                                       "--strictness",
                                       std::to_string(o.strictness),
                                       "--seed",
                                       std::to_string(r.job.seed),
                                       "--frame-budget-ns",
                                       budget,
                                       "--",
                                       o.module};
      r.child = std::make_unique<ChildProcess>();
      r.limit = o.timeout > 0 ? o.timeout : r.job.test->timeout_seconds;
      // The child's watchdog reports first, naming what runs; the kill is
      // for a child too stuck to.
      argv.insert(argv.end() - 2,
                  {"--timeout", Number(r.limit), "--callback-timeout", Number(o.callback_timeout)});
      r.start = Clock::now();
      if (!r.child->Start(argv, r.output, error)) {
        ok = false;
        break;
      }
      running.push_back(std::move(r));
    }
    for (std::size_t i = 0; i < running.size();) {
      Running& r = running[i];
      TestRecord& rec = (*records)[r.job.slot];
      bool done = r.child->Poll();
      if (!done && Since(r.start) > r.limit + kKillGraceSeconds) {
        r.child->Kill();
        rec.outcome = Outcome{Status::Timeout,
                              "no result within " + std::to_string(static_cast<int>(r.limit)) +
                                  " s; the child was killed",
                              {},
                              {},
                              {}};
        done = true;
      } else if (done) {
        const std::string text = ReadFile(r.result);
        const std::string output = ReadTail(r.output);
        if (r.child->crashed) {
          const std::string doing = headless::ReadCrashRecord(r.record);
          rec.outcome = Outcome{Status::Crashed,
                                "the child ended by " + r.child->crash +
                                    (doing.empty() ? std::string() : " " + doing),
                                {},
                                {},
                                {}};
        } else if (!OutcomeFromJson(text, &rec.outcome)) {
          rec.outcome = Outcome{Status::Crashed,
                                "the child exited with status " +
                                    std::to_string(r.child->exit_code) + " and no result",
                                {},
                                {},
                                {}};
        }
        if (rec.outcome.status == Status::Crashed && !output.empty()) {
          rec.outcome.reason += "\nits last output:\n" + Tail(output, 12);
        }
      }
      if (done) {
        if (o.warnings_as_errors) WarningsAsErrors(&rec.outcome);
        rec.seconds = Since(r.start);
        PrintResult(out, rec);
        out.flush();
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    if (!running.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  running.clear();  // kills what still runs
  std::error_code ec;
  fs::remove_all(folder, ec);
  return ok;
}

}  // namespace

int RunValidate(const ValidateOptions& o, std::ostream& out, std::ostream& err) {
  if (o.list) {
    for (const TestInfo& t : Registry()) {
      char line[64];
      std::snprintf(line, sizeof line, "%-17s ", t.name);
      out << line << t.description << '\n';
    }
    return 0;
  }
  if (o.contract) {
    out << headless::ContractTableMarkdown();
    return 0;
  }
  if (o.rules) {
    std::size_t count = 0;
    const headless::ContractRule* rules = headless::ContractRules(&count);
    for (std::size_t i = 0; i < count; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "%-27s %-8s ", rules[i].id,
                    rules[i].severity == headless::Severity::Warning ? "warning" : "error");
      out << line << rules[i].description << '\n';
    }
    return 0;
  }
  for (const auto* names : {&o.only, &o.skip}) {
    for (const std::string& n : *names) {
      if (FindTest(n) == nullptr) {
        err << "ostrel-host: no validator test named '" << n << "' (--list names them)\n";
        return 2;
      }
    }
  }
  if (o.join) return JoinValidateReports(o.join_files, o.json, o.junit, out, err);
  // A child: one test, its outcome into the result file.
  if (!o.run_one.empty()) {
    const TestInfo* t = FindTest(o.run_one);
    if (t == nullptr) {
      err << "ostrel-host: no validator test named '" << o.run_one << "'\n";
      return 2;
    }
    std::string record_error;
    if (!o.crash_record.empty() && !headless::OpenCrashRecord(o.crash_record, &record_error)) {
      err << "ostrel-host: " << record_error << '\n';
      return 1;
    }
    const auto write = [&](const Outcome& outcome) {
      std::ofstream f(o.result_file, std::ios::binary | std::ios::trunc);
      f << OutcomeToJson(outcome) << '\n';
      f.close();
      return static_cast<bool>(f);
    };
    Outcome outcome;
    {
      const Watchdog watchdog(WatchdogLimits{o.callback_timeout, o.timeout}, write);
      outcome = RunHere(*t, o.module, o.strictness, o.seed, o.frame_budget_ns);
    }
    return write(outcome) ? 0 : 1;
  }

  const unsigned long long seed =
      o.seed_given
          ? o.seed
          : (static_cast<unsigned long long>(std::random_device{}()) << 20) ^
                static_cast<unsigned long long>(Clock::now().time_since_epoch().count() & 0xfffff);
  std::vector<const TestInfo*> tests;
  for (const TestInfo& t : Registry()) {
    auto listed = [&](const std::vector<std::string>& names) {
      for (const std::string& n : names) {
        if (n == t.name) return true;
      }
      return false;
    };
    if (!o.only.empty() && !listed(o.only)) continue;
    if (listed(o.skip)) continue;
    tests.push_back(&t);
  }
  std::vector<TestRecord> records;
  JobSource queue(std::move(tests), o.repeat, seed, o.shard);
  out << "validate " << o.module << ": strictness " << o.strictness << ", seed " << seed
      << (o.in_process ? ", in this process" : "");
  if (o.shard.count > 0) {
    out << ", share " << o.shard.index << " of " << o.shard.count << " (" << queue.Taken() << " of "
        << queue.Total() << " runs)";
  }
  out << '\n';
  out.flush();
  const auto start = Clock::now();
  if (o.in_process) {
    while (!queue.Done()) {
      const Job j = queue.Next(&records);
      TestRecord& rec = records[j.slot];
      const auto t0 = Clock::now();
      rec.outcome = RunHere(*j.test, o.module, o.strictness, j.seed, o.frame_budget_ns);
      if (o.warnings_as_errors) WarningsAsErrors(&rec.outcome);
      rec.seconds = Since(t0);
      PrintResult(out, rec);
      out.flush();
    }
  } else {
    std::string error;
    if (!RunChildren(o, queue, &records, out, &error)) {
      err << "ostrel-host: " << error << '\n';
      return 1;
    }
  }
  out << SummaryLine(records, seed) << '\n';
  RunInfo info{o.module, o.strictness, seed, Since(start), o.shard.index, o.shard.count};
  std::string error;
  if (!o.json.empty() && !WriteJson(o.json, info, records, &error)) {
    err << error << '\n';
    return 1;
  }
  if (!o.junit.empty() && !WriteJunit(o.junit, info, records, &error)) {
    err << error << '\n';
    return 1;
  }
  return AllGood(records) ? 0 : 1;
}

}  // namespace validator
