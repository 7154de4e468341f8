// Random sequences of vessels, commands and scenario loads, on the checked
// host; the workers and their parent.
#include "validator/fuzz.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "files/output_text.h"
#include "headless/crash_record.h"
#include "headless/module_library.h"
#include "validator/child_files.h"
#include "validator/child_process.h"
#include "validator/flight_driver.h"
#include "validator/fuzz_campaign.h"
#include "validator/fuzz_sequence.h"
#include "validator/output_tail.h"
#include "validator/stop_signals.h"

namespace validator {

namespace {

namespace fs = std::filesystem;

// Runs seeded random sequences against a module and reports contract violations, exceptions,
// crashes and hangs. RunFuzz chooses the mode: joining reports, working as a child, replaying one
// seed, a campaign, or a timed run. The timed run starts child processes of its own program, each
// calling RunSequence for seed after seed, and stops at the first finding. Workers report through
// files: the status file names the seed in progress, and the crash record and output help explain
// a bad end. A sequence draws its random choices from its seed, which is why a seed is enough for
// a replay.
constexpr double kHangSeconds = 20;  // a sequence that runs longer is a hang

int Below(std::mt19937_64& rng, int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

// The sequence of `seed`, which the module's exception out of a callback
// ends (ModuleFault).
SequenceResult Drive(const headless::ModuleLibrary& module, unsigned long long seed,
                     std::vector<std::string>* trace) {
  // Every draw below comes from this generator, so adding, removing or reordering one changes what
  // existing seeds replay.
  std::mt19937_64 rng(seed);
  FlightDriver driver(module);
  driver.KeepCalls(trace != nullptr);
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> saved;
  int serial = 0;
  const int start = 1 + Below(rng, 4);
  for (int i = 0; i < start; ++i) {
    // The serial only grows, even when creation fails, so a name is never used twice in a
    // sequence, not even after its vessel has exited.
    const std::string name = "V" + std::to_string(++serial);
    if (driver.Create(name)) names.push_back(name);
  }
  const int rounds = 4 + Below(rng, 8);
  for (int round = 0; round < rounds; ++round) {
    if (!names.empty()) {
      // Each of the 4 to 11 rounds flies 5 to 44 frames.
      driver.Run(RandomFlight(rng, static_cast<int>(names.size()), 5 + Below(rng, 40)), names);
      const std::string& who = names[static_cast<std::size_t>(Below(rng, names.size()))];
      std::vector<std::string> lines;
      for (const ScenarioLine& l : driver.Save(who)) lines.push_back(l.text);
      // Saved texts outlive their vessels, so a later round can load one into a different vessel
      // or long after it was written.
      saved.push_back(lines);
    }
    switch (Below(rng, 4)) {
      case 0:
        // Exits can leave no vessels at all, hence this test and the ones around the flight and
        // the load; a later round may create one again.
        if (!names.empty()) {
          const auto at = static_cast<std::size_t>(Below(rng, names.size()));
          driver.Exit(names[at]);
          names.erase(names.begin() + static_cast<std::ptrdiff_t>(at));
        }
        break;
      case 1: {
        const std::string name = "V" + std::to_string(++serial);
        if (driver.Create(name)) names.push_back(name);
        break;
      }
      case 2:
        if (!names.empty() && !saved.empty()) {
          driver.Load(names[static_cast<std::size_t>(Below(rng, names.size()))],
                      saved[static_cast<std::size_t>(Below(rng, saved.size()))]);
        }
        break;
      default:
        break;
    }
  }
  // The remaining vessels exit before the violations are read, so that those recorded during their
  // exit count too.
  for (const std::string& name : names) driver.Exit(name);
  SequenceResult r;
  r.errors = driver.violations().errors;
  r.ok = r.errors == 0;
  r.violations = driver.violations().first;
  if (trace != nullptr) *trace = driver.Trace();
  return r;
}

}  // namespace

SequenceResult RunSequence(const headless::ModuleLibrary& module, unsigned long long seed,
                           std::vector<std::string>* trace) {
  // An exception the module throws out of a callback is a finding, told with
  // where it was thrown from.
  try {
    return Drive(module, seed, trace);
  } catch (const ModuleFault& fault) {
    SequenceResult r;
    r.ok = false;
    r.errors = 1;
    r.violations = {fault.what()};
    return r;
  }
}

namespace {

int Replay(const FuzzOptions& o, const headless::ModuleLibrary& module, std::ostream& out,
           std::ostream& err) {
  std::vector<std::string> trace;
  // Without a trace path the null pointer keeps call logging off.
  const SequenceResult r = RunSequence(module, o.seed, o.trace.empty() ? nullptr : &trace);
  // The trace is written before the result is judged, so a sequence with violations still leaves
  // the file.
  if (!o.trace.empty()) {
    std::string text;
    for (const std::string& line : trace) text += line + '\n';
    std::string error;
    if (!files::WriteOutputText(o.trace, text, &error)) {
      err << error << '\n';
      return 1;
    }
  }
  if (r.ok) {
    out << "fuzz: seed " << o.seed << ": no violation\n";
    return 0;
  }
  out << "fuzz: seed " << o.seed << ": " << r.errors << " violation(s) of the host's contract\n";
  for (const std::string& v : r.violations) out << "  " << v << '\n';
  return 1;
}

int Worker(const FuzzOptions& o, const headless::ModuleLibrary& module) {
  const auto start = Clock::now();
  // Workers start at neighbouring seeds and step by their number, so none repeats another's: with
  // base 100 and 3 jobs, worker 1 runs 101, 104, 107.
  for (unsigned long long seed = o.first_seed;; seed += o.stride) {
    // Time is checked only between sequences, so the last one started is finished and the worker
    // may run past its duration.
    if (Since(start) >= o.duration) {
      // The worker's end, told: one that ends without it ended otherwise.
      WriteStatus(o.status_file, "done " + std::to_string(seed) + "\n");
      return 0;
    }
    // Written before the sequence starts, so that the file still names the seed if the process
    // dies in the middle.
    WriteStatus(o.status_file, "running " + std::to_string(seed) + "\n");
    const SequenceResult r = RunSequence(module, seed, nullptr);
    if (!r.ok) {
      // The seed must stay alone on the first line, after one space: the parent cuts it out there
      // and takes the rest as the violations.
      std::string text = "failed " + std::to_string(seed) + "\n";
      for (const std::string& v : r.violations) text += v + "\n";
      WriteStatus(o.status_file, text);
      return 1;
    }
  }
}

}  // namespace

int RunFuzz(const FuzzOptions& o, std::ostream& out, std::ostream& err) {
  // Joining comes before the module is opened, so it works without one.
  if (o.join) return JoinFuzzReports(o, out, err);
  std::string error;
  const auto module = headless::ModuleLibrary::Open(o.module, &error);
  if (!module) {
    err << error << '\n';
    return 1;
  }
  if (o.worker) {
    // The record is opened before any sequence runs, so that it is in place for the first one.
    if (!o.crash_record.empty() && !headless::OpenCrashRecord(o.crash_record, &error)) {
      err << "ostrel-host: " << error << '\n';
      return 1;
    }
    if (o.count > 0) return CampaignWorker(o, *module);
    return Worker(o, *module);
  }
  if (o.seed_given) return Replay(o, *module, out, err);
  if (o.runs > 0) return RunCampaign(o, out, err);

  // The random device supplies the bits from 16 up and the clock the low 16, so separate runs are
  // unlikely to cover the same seeds.
  const unsigned long long base =
      (static_cast<unsigned long long>(std::random_device{}()) << 16) ^
      static_cast<unsigned long long>(Clock::now().time_since_epoch().count() & 0xffff);
  const int jobs = std::max(o.jobs, 1);
  const std::string self = SelfPath();
  std::random_device random;
  const fs::path folder = fs::temp_directory_path() / ("ostrel-fuzz-" + std::to_string(random()));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (self.empty() || ec) {
    err << "ostrel-host: cannot start the fuzz workers\n";
    return 1;
  }
  out << "fuzz " << o.module << ": " << jobs << " worker(s) for " << o.duration << " s, seeds from "
      << base << '\n';
  out.flush();
  struct Running {
    std::unique_ptr<ChildProcess> child;
    std::string status;
    std::string output;
    std::string record;
    std::string last;
    Clock::time_point changed;
    bool done = false;
  };
  CatchStopSignals();
  std::vector<Running> workers(static_cast<std::size_t>(jobs));
  char duration[32];
  // 17 significant digits carry a double through text unchanged, so each worker gets exactly the
  // parent's duration.
  std::snprintf(duration, sizeof duration, "%.17g", o.duration);
  for (int i = 0; i < jobs; ++i) {
    Running& w = workers[static_cast<std::size_t>(i)];
    w.status = (folder / (std::to_string(i) + ".status")).string();
    w.output = (folder / (std::to_string(i) + ".out")).string();
    w.record = (folder / (std::to_string(i) + ".record")).string();
    w.child = std::make_unique<ChildProcess>();
    // The hang clock starts here, so a worker that never writes a status is caught too.
    w.changed = Clock::now();
    const std::vector<std::string> argv = {self,
                                           "fuzz",
                                           "--worker",
                                           "--first-seed",
                                           std::to_string(base + static_cast<unsigned>(i)),
                                           "--stride",
                                           std::to_string(jobs),
                                           "--status-file",
                                           w.status,
                                           "--crash-record",
                                           w.record,
                                           "--duration",
                                           duration,
                                           "--",
                                           o.module};
    if (!w.child->Start(argv, w.output, &error)) {
      err << "ostrel-host: " << error << '\n';
      return 1;
    }
  }
  int status = 0;
  std::string found;
  std::size_t left = workers.size();
  while (left > 0 && found.empty()) {
    if (const int sig = StopSignal(); sig != 0) {
      workers.clear();  // ends every worker
      StopNow(sig, folder.string());
    }
    for (Running& w : workers) {
      if (w.done) continue;
      const std::string now = ReadFile(w.status);
      if (now != w.last) {
        w.last = now;
        // A worker writes a status before each sequence, so the limit applies to one sequence and
        // not to the worker's whole run.
        w.changed = Clock::now();
      }
      // For "running 57\n" the space is at 7 and the newline at 10, so 10 - 7 - 1 = 2 characters
      // from 8 give "57". Before the first status both searches return npos, and the unsigned
      // arithmetic wraps to substr(0, npos), an empty text.
      const std::string seed_text =
          w.last.substr(w.last.find(' ') + 1, w.last.find('\n') - w.last.find(' ') - 1);
      if (w.child->Poll()) {
        w.done = true;
        --left;
        // The file is read again after Poll, because the worker may have written its end between
        // the read above and its exit.
        const bool told_end = ReadFile(w.status).rfind("done ", 0) == 0;
        if (w.child->crashed) {
          const std::string doing = headless::ReadCrashRecord(w.record);
          found = "seed " + seed_text + " crashed the module: " + w.child->crash +
                  (doing.empty() ? std::string() : " " + doing);
        } else if (w.child->exit_code == 0 && !told_end) {
          // Exit status 0 alone does not prove a normal end: module code that calls exit(0) would
          // look the same, so the "done" line is required.
          found = "a worker ended with status 0 without telling its end, at seed " + seed_text +
                  ":\n" + ReadTail(w.output);
        } else if (w.child->exit_code != 0) {
          found = w.last.rfind("failed ", 0) == 0
                      ? "seed " + seed_text + " broke the host's contract:\n" +
                            w.last.substr(w.last.find('\n') + 1)
                      : "a worker exited with status " + std::to_string(w.child->exit_code) +
                            " at seed " + seed_text + ":\n" + ReadTail(w.output);
        }
      } else if (Since(w.changed) > kHangSeconds) {
        w.child->Kill();
        w.done = true;
        --left;
        found = "seed " + seed_text + " ran for more than " +
                std::to_string(static_cast<int>(kHangSeconds)) + " s (killed)";
      }
      if (!found.empty()) {
        status = 1;
        out << "fuzz: " << found << "\nreplay: ostrel-host fuzz --seed " << seed_text << " "
            << o.module << '\n';
        break;
      }
    }
    // The pause keeps the parent from using a whole processor while it polls.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The workers go before the folder, since they write their files in it. With ec given, a failed
  // removal does not throw and leaves the result as it is.
  workers.clear();  // kills the workers still running
  fs::remove_all(folder, ec);
  if (status == 0) out << "fuzz: no violation and no crash in " << o.duration << " s\n";
  return status;
}

}  // namespace validator
