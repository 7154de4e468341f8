// Random sequences of vessels, commands and scenario loads, on the checked
// host; the workers and their parent.
#include "validator/fuzz.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <random>
#include <vector>

#include "files/output_text.h"
#include "headless/host.h"
#include "headless/module_library.h"
#include "validator/child_channel.h"
#include "validator/child_clock.h"
#include "validator/child_process.h"
#include "validator/child_report.h"
#include "validator/descendants.h"
#include "validator/flight_driver.h"
#include "validator/fuzz_campaign.h"
#include "validator/fuzz_sequence.h"
#include "validator/random_draws.h"
#include "validator/stop_signals.h"
#include "validator/worker_channel.h"

namespace validator {

namespace {

// The sequence of `seed`, which the module's exception out of a callback
// ends (ModuleFault).
SequenceResult Drive(const headless::ModuleLibrary& module, unsigned long long seed,
                     std::vector<std::string>* trace) {
  std::mt19937_64 rng(seed);
  FlightDriver driver(module);
  const headless::CallbackWatch& watch = headless::Host::instance().Watch();
  const std::uint64_t calls_before = watch.serial.load(std::memory_order_relaxed);
  driver.KeepCalls(trace != nullptr);
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> saved;
  int serial = 0;
  const int start = 1 + Below(rng, 4);
  for (int i = 0; i < start; ++i) {
    const std::string name = "V" + std::to_string(++serial);
    if (driver.Create(name)) names.push_back(name);
  }
  const int rounds = 4 + Below(rng, 8);
  for (int round = 0; round < rounds; ++round) {
    if (!names.empty()) {
      driver.Run(RandomFlight(rng, static_cast<int>(names.size()), 5 + Below(rng, 40)), names);
      const std::string& who = names[static_cast<std::size_t>(Below(rng, names.size()))];
      std::vector<std::string> lines;
      for (const ScenarioLine& l : driver.Save(who)) lines.push_back(l.text);
      saved.push_back(lines);
    }
    switch (Below(rng, 4)) {
      case 0:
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
  for (const std::string& name : names) driver.Exit(name);
  SequenceResult r;
  // The serial advances as a callback begins and as it ends.
  r.calls = (watch.serial.load(std::memory_order_relaxed) - calls_before) / 2;
  r.vessel_frames = static_cast<unsigned long long>(driver.vessel_frames());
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
  for (unsigned long long seed = o.first_seed;; seed += o.stride) {
    if (Since(start) >= o.duration) {
      // The worker's end, told: one that ends without it ended otherwise.
      Send("done", std::to_string(seed));
      return 0;
    }
    Send("running", std::to_string(seed));
    const SequenceResult r = RunSequence(module, seed, nullptr);
    Send("ran", std::to_string(seed) + " " + std::to_string(r.calls) + " " +
                    std::to_string(r.vessel_frames));
    if (!r.ok) {
      const nlohmann::json j = {{"seed", seed}, {"violations", r.violations}};
      Send("failed", j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      return 1;
    }
  }
}

}  // namespace

int RunFuzz(const FuzzOptions& o, std::ostream& out, std::ostream& err) {
  if (o.join) return JoinFuzzReports(o, out, err);
  std::string error;
  const auto module = headless::ModuleLibrary::Open(o.module, &error);
  if (!module) {
    err << error << '\n';
    return 1;
  }
  if (o.worker) {
    if (!OpenChannel(o.channel, &error)) {
      err << "ostrel-host: " << error << '\n';
      return 1;
    }
    if (o.count > 0) return CampaignWorker(o, *module);
    return Worker(o, *module);
  }
  if (o.seed_given) {
    // The replay runs the module here: what it starts ends with the replay.
    ContainDescendants();
    const int status = Replay(o, *module, out, err);
    EndStrays();
    return status;
  }
  if (o.runs > 0) return RunCampaign(o, out, err);

  Containment contain;
  if (!Contain(o.containment, &contain, &error)) {
    err << "ostrel-host: " << error << '\n';
    return 1;
  }
  const unsigned long long base =
      (static_cast<unsigned long long>(std::random_device{}()) << 16) ^
      static_cast<unsigned long long>(Clock::now().time_since_epoch().count() & 0xffff);
  const int jobs = std::max(o.jobs, 1);
  const std::string self = SelfPath();
  const std::string folder = MakeWorkFolder("ostrel-fuzz-", &error);
  if (self.empty() || folder.empty()) {
    err << "ostrel-host: cannot start the fuzz workers\n";
    return 1;
  }
  out << "fuzz " << o.module << ": " << jobs << " worker(s) for " << o.duration << " s, seeds from "
      << base << ContainmentText(contain) << '\n';
  out.flush();
  CatchStopSignals();
  std::vector<WorkerState> workers(static_cast<std::size_t>(jobs));
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.17g", o.duration);
  for (int i = 0; i < jobs; ++i) {
    WorkerState& w = workers[static_cast<std::size_t>(i)];
    w.first = base + static_cast<unsigned>(i);
    w.stride = static_cast<unsigned long long>(jobs);
    w.next = w.first;
    w.changed = Clock::now();
    ChildSpec spec;
    spec.argv = {self,
                 "fuzz",
                 "--worker",
                 "--first-seed",
                 std::to_string(w.first),
                 "--stride",
                 std::to_string(jobs),
                 "--duration",
                 duration,
                 "--",
                 o.module};
    spec.folder = folder + "/" + std::to_string(i);
    std::error_code ec;
    std::filesystem::create_directory(spec.folder, ec);
    spec.memory_bytes = contain.memory_bytes;
    spec.sandbox = contain.sandbox;
    w.child = std::make_unique<ChildProcess>();
    if (!w.child->Start(spec, &error)) {
      err << "ostrel-host: " << error << '\n';
      return 1;
    }
  }
  int status = 0;
  std::string found;
  std::string replay;
  std::size_t left = workers.size();
  FuzzTally tally;
  while (left > 0 && found.empty()) {
    if (const int sig = StopSignal(); sig != 0) {
      workers.clear();  // ends every worker
      StopNow(sig, folder);
    }
    for (DescendantSignal d; TakeDescendantSignal(&d);) {
      found = std::string("a process of the module (pid ") + std::to_string(d.sender) + ") sent " +
              StopSignalName(d.sig) + " to the validator, which ignored it";
    }
    for (WorkerState& w : workers) {
      if (w.child == nullptr || !found.empty()) continue;
      const bool ended = w.child->Poll();
      if (Follow(w, w.child->TakeMessages(), &tally, &found)) w.changed = Clock::now();
      if (found.empty()) found = ChannelTampering(*w.child);
      if (found.empty() && !w.reports.empty()) {
        std::string text;
        for (const std::string& v : w.reports.front().violations) text += v + "\n";
        found = "seed " + std::to_string(w.reports.front().seed) + " broke the host's contract:\n" +
                text;
      }
      if (!found.empty()) {
        replay = std::to_string(w.running);
        break;
      }
      const std::string seed_text = std::to_string(w.running);
      if (ended) {
        const std::string said = EndedText(w.messages);
        if (w.child->crashed) {
          found = "seed " + seed_text +
                  " crashed the module: " + CrashText(*w.child, w.messages, o.module);
        } else if (!said.empty()) {
          found = "a worker exited with status " + std::to_string(w.child->exit_code);
          found += " at seed " + seed_text;
          found += ": " + said;
        } else if (w.child->exit_code != 0 || !w.told_end) {
          found = std::string(w.child->exit_code == 0
                                  ? "a worker ended with status 0 without telling its end"
                                  : "a worker exited with status " +
                                        std::to_string(w.child->exit_code)) +
                  ", at seed " + seed_text + ":\n" + w.child->Output();
        }
        if (!found.empty()) replay = seed_text;
        w.child.reset();
        --left;
      } else if (Since(w.changed) > kHangSeconds) {
        w.child->Kill();
        w.child.reset();
        --left;
        found = "seed " + seed_text + " ran for more than " +
                std::to_string(static_cast<int>(kHangSeconds)) + " s (killed)";
        replay = seed_text;
      }
      if (!found.empty()) break;
    }
    std::vector<ChildProcess*> children;
    children.reserve(workers.size());
    for (const WorkerState& w : workers) children.push_back(w.child.get());
    ChildProcess::Wait(children, 20);
  }
  workers.clear();  // kills the workers still running
  EndStrays();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (!found.empty()) {
    status = 1;
    out << "fuzz: " << found << "\nreplay: ostrel-host fuzz --seed " << replay << " " << o.module
        << '\n';
  }
  out << "fuzz: " << TallyText(tally) << '\n';
  if (status == 0) out << "fuzz: no violation and no crash in " << o.duration << " s\n";
  return status;
}

}  // namespace validator
