// The `validate` command: selection of tests, child processes with time
// limits or runs in this process, and the reports.
#include "validator/validate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
#include <utility>

#include "headless/contract.h"
#include "headless/contract_table.h"
#include "validator/child_channel.h"
#include "validator/child_clock.h"
#include "validator/child_process.h"
#include "validator/child_report.h"
#include "validator/containment.h"
#include "validator/descendants.h"
#include "validator/module_digest.h"
#include "validator/registry.h"
#include "validator/report.h"
#include "validator/stop_signals.h"
#include "validator/watchdog.h"

namespace validator {

namespace {

namespace fs = std::filesystem;

// How long after its limit a child that has not reported is killed.
constexpr double kKillGraceSeconds = 5;

// Seventeen significant digits are enough for a double to survive the trip through text, so the
// child reads back exactly the limit or gravity the parent held. The longest such text, as in
// -1.7976931348623157e+308, is 24 characters and fits the buffer.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// The last lines of a child's output, for a crash report.
std::string Tail(const std::string& text, std::size_t lines) {
  std::size_t at = text.size();
  // Walks back one newline per pass, lines + 1 passes in all, because the first pass uses up the
  // newline that ends the output. For "a\nb\n" and one line, the passes stop at 3 and then at 1,
  // and the step past that newline gives "b\n". The test of at > 0 also keeps at - 1 from wrapping
  // on empty text.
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

// Refers to its record by index and not by pointer, because the records vector grows with each job
// taken and may move its elements.
struct Job {
  const TestInfo* test = nullptr;
  unsigned long long seed = 0;
  std::size_t slot = 0;  // index into the records
};

// The runs to make, each made as it is taken: test by test, then repeat by
// repeat, with seeds S, S+1, ..., of the whole run those the share takes.
// The record of a run is added when it is taken, so that no more is held
// than has been started.
class JobSource {
 public:
  // The constructor's Skip sets up the invariant that the other methods rely on: position_ is
  // either a run this share takes or total_. A repeat below 1 counts as 1, and an empty test list
  // gives a total of 0, so the queue is done at once.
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
  // Counts the positions k, k + n, k + 2n, ... below the total without walking them. With 10 runs,
  // n = 4 and k = 1 these are 1, 5 and 9, and (10 - 1 - 1) / 4 + 1 = 3. The check of total_ > k
  // keeps the unsigned subtraction from wrapping. This must agree with what Shard::Takes selects.
  std::size_t Taken() const {
    if (shard_.count == 0) return total_;
    const auto n = static_cast<std::size_t>(shard_.count);
    const auto k = static_cast<std::size_t>(shard_.index);
    return total_ > k ? (total_ - k - 1) / n + 1 : 0;
  }

  // Call only while Done() is false; with no tests the modulo would divide by zero. With 3 tests,
  // position 7 is test 7 % 3 = 1 with seed S + 7 / 3 = S + 2. The record's index is the place in
  // the whole run, while the job's slot is the place among this share's records.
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

  // The order of these members matters: total_ is computed from tests_, which must already hold
  // the list moved out of the constructor's parameter.
  std::vector<const TestInfo*> tests_;
  unsigned long long seed_;
  Shard shard_;
  std::size_t total_;
  std::size_t position_ = 0;
};

// What a child's channel and end say of its run: its one result, when the
// child exited as a child that sent it does and the result is of the run
// it was given; otherwise how it ended, as CRASHED.
Outcome ChildOutcome(const ChildProcess& child, const std::vector<std::string>& messages,
                     const Job& job, const std::string& module) {
  const auto crashed = [](std::string reason) {
    return Outcome{Status::Crashed, std::move(reason), {}, {}, {}};
  };
  // The checks run from the strongest evidence to the weakest, and the first that fails decides. A
  // crash or a tampered channel is settled before any message is trusted as a result.
  if (child.crashed) return crashed("the child ended by " + CrashText(child, messages, module));
  if (const std::string tampering = ChannelTampering(child); !tampering.empty()) {
    return crashed(tampering);
  }
  const std::vector<std::string> results = MessagesOf(messages, "result");
  const std::string ended = EndedText(messages);
  const std::string status = "the child exited with status " + std::to_string(child.exit_code);
  // A message about how the child ended outweighs a result, even when one was also sent.
  if (!ended.empty()) return crashed(status + ": " + ended);
  if (results.empty()) return crashed(status + " and no result");
  if (results.size() > 1) {
    return crashed(status + " and " + std::to_string(results.size()) +
                   " results, where a child sends one: the module wrote into its channel");
  }
  Outcome outcome;
  std::string test;
  unsigned long long seed = 0;
  if (!OutcomeFromJson(results.front(), &outcome, &test, &seed)) {
    return crashed(status + " and a result that cannot be read");
  }
  // Name and seed together identify a run, as repeats of one test differ only in their seed.
  if (test != job.test->name || seed != job.seed) {
    return crashed(status + " and the result of another run (test '" + test + "', seed " +
                   std::to_string(seed) + "): the module wrote into its channel");
  }
  // The watchdog's TIMEOUT ends the child with status 3; every other result
  // is sent by a child that then exits with 0.
  const int expected = outcome.status == Status::Timeout ? 3 : 0;
  if (child.exit_code != expected) {
    return crashed(status + " after its result " + StatusName(outcome.status) +
                   ", which a child that sends it exits with " + std::to_string(expected) +
                   " after: the result is not believed");
  }
  return outcome;
}

// Runs the jobs in child processes, at most `jobs` at a time.
bool RunChildren(const ValidateOptions& o, const Containment& contain, JobSource& queue,
                 std::vector<TestRecord>* records, std::ostream& out, int* stray_signals,
                 std::string* error) {
  const std::string self = SelfPath();
  if (self.empty()) {
    *error = "cannot find this program's own path to start its children";
    return false;
  }
  const std::string folder = MakeWorkFolder("ostrel-validate-", error);
  if (folder.empty()) return false;
  struct Running {
    Job job;
    std::unique_ptr<ChildProcess> child;
    Clock::time_point start;
    double limit = 0;
    std::string folder;
    std::vector<std::string> messages;
    std::vector<std::string> signals;  // stop signals its processes sent the validator
  };
  std::vector<Running> running;
  int serial = 0;
  bool ok = true;
  CatchStopSignals();
  // Erasing the entry comes before the pids are gathered, so the ended child is not among those
  // kept. References into running are invalid after this call, so it has to be the last thing done
  // with an entry.
  const auto drop = [&](std::size_t i) {
    std::error_code ec;
    fs::remove_all(running[i].folder, ec);
    running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    // What the ended child's processes left running ends now.
    std::vector<int> keep;
    keep.reserve(running.size());
    for (const Running& r : running) keep.push_back(r.child->Pid());
    EndStrays(keep);
  };
  while (ok && (!queue.Done() || !running.empty())) {
    // The children end before the work folder is passed on, since each one has its own folder
    // inside it.
    if (const int sig = StopSignal(); sig != 0) {
      running.clear();  // ends every child
      StopNow(sig, folder);
    }
    // Signals are handed out before the children are polled, while a child that has just ended
    // still has its entry in running. One whose child is no longer there can't be put on a record
    // already printed, so it is counted and makes the whole command fail.
    for (DescendantSignal d; TakeDescendantSignal(&d);) {
      const std::string text = "a process of the module (pid " + std::to_string(d.sender) +
                               ") sent " + StopSignalName(d.sig) +
                               " to the validator, which ignored it";
      bool told = false;
      for (Running& r : running) {
        if (r.child->Pid() == d.child) {
          r.signals.push_back(text);
          told = true;
        }
      }
      if (!told) {
        out << "validate: " << text << " (its test had ended)\n";
        ++*stray_signals;
      }
    }
    // Tops up to the job limit on each pass, so a new run starts as soon as a place is free. A
    // jobs value below 1 counts as 1; otherwise the loop would never start anything.
    while (!queue.Done() && static_cast<int>(running.size()) < std::max(o.jobs, 1)) {
      Running r;
      r.job = queue.Next(records);
      // The serial number gives each run a folder of its own, so repeats of one test can run side
      // by side.
      r.folder = folder + "/" + std::to_string(++serial);
      std::error_code ec;
      fs::create_directory(r.folder, ec);
      char budget[32];
      std::snprintf(budget, sizeof budget, "%.17g", o.frame_budget_ns);
      // A timeout given for the command replaces the test's own. The same limit goes to the
      // child's watchdog and to the kill below: with 30 s, the child is killed once more than 35 s
      // have passed.
      r.limit = o.timeout > 0 ? o.timeout : r.job.test->timeout_seconds;
      // The child's watchdog reports first, naming what runs; the kill is
      // for a child too stuck to.
      ChildSpec spec;
      // The child gets what shapes a single run. Treating warnings as errors is not passed on,
      // because the parent applies it to the outcome afterwards. The "--" keeps a module path that
      // starts with a dash from being read as an option.
      spec.argv = {self,
                   "validate",
                   "--run-one",
                   r.job.test->name,
                   "--strictness",
                   std::to_string(o.strictness),
                   "--seed",
                   std::to_string(r.job.seed),
                   "--frame-budget-ns",
                   budget,
                   "--timeout",
                   Number(r.limit),
                   "--callback-timeout",
                   Number(o.callback_timeout),
                   "--gravity",
                   Number(o.gravity),
                   "--",
                   o.module};
      spec.folder = r.folder;
      spec.memory_bytes = contain.memory_bytes;
      spec.sandbox = contain.sandbox;
      r.child = std::make_unique<ChildProcess>();
      r.start = Clock::now();
      // The break leaves only the filling loop: children already running are polled once more
      // before the outer loop sees ok as false. The record just added stays without an outcome,
      // but the caller then returns before any summary or report.
      if (!r.child->Start(spec, error)) {
        ok = false;
        break;
      }
      running.push_back(std::move(r));
    }
    for (std::size_t i = 0; i < running.size();) {
      Running& r = running[i];
      TestRecord& rec = (*records)[r.job.slot];
      bool done = r.child->Poll();
      // Messages are taken after Poll on the final pass too, so a result sent just before the exit
      // is there when ChildOutcome looks for it.
      for (std::string& m : r.child->TakeMessages()) r.messages.push_back(std::move(m));
      // Lateness counts only for a child that is still running. One that has ended is judged by
      // its result, however long it took.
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
        rec.outcome = ChildOutcome(*r.child, r.messages, r.job, o.module);
        const std::string output = r.child->Output();
        if (rec.outcome.status == Status::Crashed && !output.empty()) {
          rec.outcome.reason += "\nits last output:\n" + Tail(output, 12);
        }
      }
      if (done) {
        // A signal sent to the validator turns a pass or a skip into a failure. A run that already
        // failed, crashed or timed out keeps its status and reason, and in each case the signals
        // go to the front of the violations.
        if (!r.signals.empty()) {
          Outcome& oc = rec.outcome;
          if (oc.status == Status::Passed || oc.status == Status::Skipped) {
            oc.status = Status::Failed;
            oc.reason = r.signals.front();
          }
          oc.violations.insert(oc.violations.begin(), r.signals.begin(), r.signals.end());
        }
        if (o.warnings_as_errors) WarningsAsErrors(&rec.outcome);
        rec.seconds = Since(r.start);
        PrintResult(out, rec);
        out.flush();
        // The next child moves into place i, so the index stays as it is here and advances only
        // past a child that still runs.
        drop(i);
      } else {
        ++i;
      }
    }
    // Waits for the children instead of spinning on Poll. When none are left the wait is skipped
    // and the next jobs start at once.
    if (!running.empty()) {
      std::vector<ChildProcess*> children;
      children.reserve(running.size());
      for (const Running& r : running) children.push_back(r.child.get());
      ChildProcess::Wait(children, 5);
    }
  }
  // Entries remain here only after a failed start. They go before the folder is removed, since
  // their processes may still be using it.
  running.clear();  // kills what still runs
  EndStrays();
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
  // Names are checked before anything runs, those to skip as well, so a misspelt one ends the
  // command with status 2 instead of quietly changing the selection.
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
    std::string channel_error;
    if (!o.channel.empty() && !OpenChannel(o.channel, &channel_error)) {
      err << "ostrel-host: " << channel_error << '\n';
      return 1;
    }
    // Both the watchdog and the normal end below report through this one function, and the parent
    // accepts exactly one result per child. The seed sent is the one given on the command line,
    // which the parent compares with its job.
    const auto send = [&](const Outcome& outcome) {
      SendResultOnce("result", OutcomeToJson(outcome, t->name, o.seed));
      return true;
    };
    Outcome outcome;
    {
      // The inner block destroys the watchdog before the outcome is sent, so its limits cover the
      // test and not the reporting.
      const Watchdog watchdog(WatchdogLimits{o.callback_timeout, o.timeout}, send);
      outcome = RunHere(*t, o.module, o.strictness, o.seed, o.frame_budget_ns, o.gravity);
    }
    send(outcome);
    // The status is 0 even when the test failed: the verdict travels in the message, and the
    // parent disbelieves a result other than a timeout that comes with another status.
    return 0;
  }

  // The shift leaves the low 20 bits zero and the clock fills them. The seed is printed in the
  // header line and the summary, so a run with a random seed can be repeated by giving it.
  const unsigned long long seed =
      o.seed_given
          ? o.seed
          : (static_cast<unsigned long long>(std::random_device{}()) << 20) ^
                static_cast<unsigned long long>(Clock::now().time_since_epoch().count() & 0xfffff);
  std::vector<const TestInfo*> tests;
  std::vector<std::string> chosen;
  // The registry sets the order of the tests, not the options, and a name listed twice still
  // selects its test once. A test that is both chosen and skipped is left out. The names are kept
  // apart because the list of tests is moved into the queue, while the report needs them at the
  // end.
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
    chosen.emplace_back(t.name);
  }
  Containment contain;
  std::string contain_error;
  if (!Contain(o.containment, &contain, &contain_error)) {
    err << "ostrel-host: " << contain_error << '\n';
    return 1;
  }
  std::vector<TestRecord> records;
  JobSource queue(std::move(tests), o.repeat, seed, o.shard);
  out << "validate " << o.module << ": strictness " << o.strictness << ", seed " << seed
      << (o.in_process ? ", in this process" : ContainmentText(contain));
  if (o.shard.count > 0) {
    out << ", share " << o.shard.index << " of " << o.shard.count << " (" << queue.Taken() << " of "
        << queue.Total() << " runs)";
  }
  out << '\n';
  out.flush();
  const auto start = Clock::now();
  int stray_signals = 0;
  if (o.in_process) {
    // Runs go one after another with no watchdog around them, so neither time limit applies in
    // this branch.
    while (!queue.Done()) {
      const Job j = queue.Next(&records);
      TestRecord& rec = records[j.slot];
      const auto t0 = Clock::now();
      rec.outcome = RunHere(*j.test, o.module, o.strictness, j.seed, o.frame_budget_ns, o.gravity);
      if (o.warnings_as_errors) WarningsAsErrors(&rec.outcome);
      rec.seconds = Since(t0);
      PrintResult(out, rec);
      out.flush();
    }
  } else {
    std::string error;
    if (!RunChildren(o, contain, queue, &records, out, &stray_signals, &error)) {
      err << "ostrel-host: " << error << '\n';
      return 1;
    }
  }
  EndStrays();
  out << SummaryLine(records, seed) << '\n';
  RunInfo info;
  info.module = o.module;
  std::string digest_error;
  info.module_sha256 = FileSha256(o.module, &digest_error);
  info.strictness = o.strictness;
  info.seed = seed;
  info.seconds = Since(start);
  info.shard_index = o.shard.index;
  info.shard_count = o.shard.count;
  info.tests = chosen;
  info.repeat = std::max(o.repeat, 1);
  // This is the size of the whole run, not of the share, so a share's report can hold fewer
  // records than this number.
  info.runs = queue.Total();
  std::string error;
  if (!o.json.empty() && !WriteJson(o.json, info, records, &error)) {
    err << error << '\n';
    return 1;
  }
  if (!o.junit.empty() && !WriteJunit(o.junit, info, records, &error)) {
    err << error << '\n';
    return 1;
  }
  // Stray signals count here because the tests they came from had already been reported, so no
  // record shows them.
  return AllGood(records) && stray_signals == 0 ? 0 : 1;
}

}  // namespace validator
