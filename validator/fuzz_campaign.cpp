// The campaign's parent, its workers, its report and the joining of shares.
#include "validator/fuzz_campaign.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <random>
#include <set>
#include <string>

#include "files/output_text.h"
#include "validator/child_channel.h"
#include "validator/child_clock.h"
#include "validator/child_process.h"
#include "validator/child_report.h"
#include "validator/containment.h"
#include "validator/descendants.h"
#include "validator/fuzz_sequence.h"
#include "validator/module_digest.h"
#include "validator/report.h"
#include "validator/report_fields.h"
#include "validator/share_reading.h"
#include "validator/stop_signals.h"
#include "validator/worker_channel.h"

namespace validator {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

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
  std::string module_sha256;
  unsigned long long base_seed = 0;
  unsigned long long runs = 0;
  Shard shard;
  int shares_joined = 0;  // of a join: the number of shares
  unsigned long long seeds_run = 0;
  FuzzTally tally;  // the sequences run to their end, their calls and vessel-frames
  // Elapsed time for a campaign; for a join, the sum over the shares, which may have run side by
  // side.
  double seconds = 0;
  std::vector<Finding> findings;
};

void PrintFindings(const Campaign& c, std::ostream& out) {
  for (const Finding& f : c.findings) {
    out << "fuzz: seed " << f.seed << ": " << f.kind << ": " << f.detail << '\n';
  }
  out << "fuzz: " << c.seeds_run << " seed(s) run (" << TallyText(c.tally) << "), "
      << c.findings.size() << " failing";
  if (!c.findings.empty()) {
    out << ":";
    for (const Finding& f : c.findings) out << ' ' << f.seed;
    out << "\nreplay one: ostrel-host fuzz --seed SEED " << c.module;
  }
  out << '\n';
}

bool WriteCampaign(const std::string& path, const Campaign& c, std::string* error) {
  json findings = json::array();
  for (const Finding& f : c.findings) findings.push_back(FindingJson(f));
  json doc = {{"format", kReportFormat},  {"command", "fuzz"},
              {"module", c.module},       {"module_sha256", c.module_sha256},
              {"base_seed", c.base_seed}, {"runs", c.runs},
              {"seeds_run", c.seeds_run}, {"sequences_ended", c.tally.runs},
              {"calls", c.tally.calls},   {"vessel_frames", c.tally.vessel_frames},
              {"seconds", c.seconds},     {"findings", findings},
              {"ok", c.findings.empty()}};
  if (c.shard.count > 0) doc["shard"] = {{"index", c.shard.index}, {"count", c.shard.count}};
  if (c.shares_joined > 0) doc["shares"] = c.shares_joined;
  return files::WriteOutputText(
      path, doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n", error);
}

std::string Number(unsigned long long n) { return std::to_string(n); }

}  // namespace

int CampaignWorker(const FuzzOptions& o, const headless::ModuleLibrary& module) {
  unsigned long long seed = o.first_seed;
  for (unsigned long long m = 0; m < o.count; ++m, seed += o.stride) {
    Send("running", Number(seed));
    const SequenceResult r = RunSequence(module, seed, nullptr);
    Send("ran", Number(seed) + " " + Number(r.calls) + " " + Number(r.vessel_frames));
    if (!r.ok) {
      const json j = {{"seed", seed}, {"errors", r.errors}, {"violations", r.violations}};
      Send("failed", j.dump(-1, ' ', false, json::error_handler_t::replace));
    }
  }
  Send("done", Number(seed));
  return 0;
}

int RunCampaign(const FuzzOptions& o, std::ostream& out, std::ostream& err) {
  Campaign c;
  c.module = o.module;
  std::string digest_error;
  c.module_sha256 = FileSha256(o.module, &digest_error);
  c.runs = o.runs;
  c.shard = o.shard;
  c.base_seed =
      o.base_seed_given
          ? o.base_seed
          : (static_cast<unsigned long long>(std::random_device{}()) << 16) ^
                static_cast<unsigned long long>(Clock::now().time_since_epoch().count() & 0xffff);
  // The share's seeds: base + i for the positions i it takes, K, K + N, ...
  const auto n = static_cast<unsigned long long>(std::max(o.shard.count, 1));
  const auto k = static_cast<unsigned long long>(o.shard.count > 0 ? o.shard.index : 0);
  const unsigned long long mine = o.runs > k ? (o.runs - k + n - 1) / n : 0;
  const auto jobs = static_cast<unsigned long long>(std::max(o.jobs, 1));
  out << "fuzz " << o.module << ": seeds " << c.base_seed << " to " << c.base_seed + o.runs - 1;
  if (o.shard.count > 0) out << ", share " << o.shard.index << " of " << o.shard.count;
  out << ": " << mine << " seed(s) in " << std::min(jobs, std::max(mine, 1ull)) << " worker(s)\n";
  out.flush();

  Containment contain;
  std::string error;
  if (!Contain(o.containment, &contain, &error)) {
    err << "ostrel-host: " << error << '\n';
    return 1;
  }
  const std::string self = SelfPath();
  const std::string folder = MakeWorkFolder("ostrel-fuzz-campaign-", &error);
  if (self.empty() || folder.empty()) {
    err << "ostrel-host: cannot start the fuzz workers\n";
    return 1;
  }
  // Worker w runs the share's seeds w, w + J, ...: from its first by N J.
  struct Worker {
    WorkerState state;
    unsigned long long count = 0;  // seeds left from state.first
    std::string folder;
  };
  CatchStopSignals();
  std::vector<Worker> workers;
  const auto start = [&](Worker& w, std::string* why) {
    WorkerState fresh;
    fresh.first = w.state.first;
    fresh.stride = w.state.stride;
    fresh.next = fresh.first;
    fresh.running = fresh.first;
    fresh.changed = Clock::now();
    fresh.child = std::make_unique<ChildProcess>();
    w.state = std::move(fresh);
    ChildSpec spec;
    spec.argv = {self,
                 "fuzz",
                 "--worker",
                 "--first-seed",
                 Number(w.state.first),
                 "--stride",
                 Number(w.state.stride),
                 "--count",
                 Number(w.count),
                 "--",
                 o.module};
    spec.folder = w.folder;
    spec.memory_bytes = contain.memory_bytes;
    spec.sandbox = contain.sandbox;
    return w.state.child->Start(spec, why);
  };
  const auto t0 = Clock::now();
  for (unsigned long long w = 0; w < std::min(jobs, mine); ++w) {
    Worker wk;
    wk.state.first = c.base_seed + k + n * w;
    wk.state.stride = n * jobs;
    wk.count = (mine - w + jobs - 1) / jobs;
    wk.folder = folder + "/" + std::to_string(w);
    std::error_code ec;
    fs::create_directory(wk.folder, ec);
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
      StopNow(sig, folder);
    }
    for (DescendantSignal d; TakeDescendantSignal(&d);) {
      for (Worker& w : workers) {
        if (w.state.child != nullptr && w.state.child->Pid() == d.child) {
          c.findings.push_back({w.state.running, "signal",
                                "a process of the module (pid " + std::to_string(d.sender) +
                                    ") sent " + StopSignalName(d.sig) +
                                    " to the validator, which ignored it"});
        }
      }
    }
    const std::size_t running_before = left;
    bool restarted = false;
    for (Worker& wk : workers) {
      WorkerState& w = wk.state;
      if (w.child == nullptr) continue;
      const bool ended = w.child->Poll();
      std::string forged;
      if (Follow(w, w.child->TakeMessages(), &c.tally, &forged)) w.changed = Clock::now();
      if (forged.empty()) forged = ChannelTampering(*w.child);
      for (const WorkerReport& r : w.reports) {
        c.findings.push_back({r.seed, "violation",
                              Number(r.errors) +
                                  " violation(s) of the host's contract; the first: " +
                                  (r.violations.empty() ? std::string() : r.violations.front())});
      }
      w.reports.clear();
      // The seed the worker was at: the one it runs, or, between seeds, the
      // one it had to run next.
      const unsigned long long seed = w.in_seed ? w.running : w.next;
      Finding f{seed, "", ""};
      if (!forged.empty()) {
        w.child->Kill();
        f.kind = "forged";
        f.detail = forged;
      } else if (ended) {
        const std::string said = EndedText(w.messages);
        if (w.child->crashed) {
          f.kind = "crash";
          f.detail = "the module crashed the worker: " + CrashText(*w.child, w.messages, o.module);
        } else if (w.child->exit_code != 0 || !said.empty()) {
          f.kind = "exit";
          f.detail = "the worker exited with status " + std::to_string(w.child->exit_code) +
                     (said.empty() ? std::string() : ": " + said);
        } else if (!w.told_end || w.next != w.first + wk.count * w.stride) {
          // The worker's end is told after its last seed: one that ends
          // without it ended otherwise.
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
      if (done >= wk.count) {
        --left;
        continue;
      }
      wk.state.first = seed + w.stride;
      wk.count -= done;
      restarted = true;
      if (!start(wk, &error)) {
        err << "ostrel-host: " << error << '\n';
        return 1;
      }
    }
    std::vector<ChildProcess*> children;
    children.reserve(workers.size());
    for (const Worker& w : workers) children.push_back(w.state.child.get());
    if (left > 0) ChildProcess::Wait(children, 10);
    if (left != running_before || restarted) {
      // What the ended workers' processes left running ends now.
      std::vector<int> keep;
      for (const Worker& w : workers) {
        if (w.state.child != nullptr) keep.push_back(w.state.child->Pid());
      }
      EndStrays(keep);
    }
  }
  workers.clear();
  EndStrays();
  std::error_code ec;
  fs::remove_all(folder, ec);
  SortFindings(&c.findings);
  c.seeds_run = mine;
  c.seconds = Since(t0);
  PrintFindings(c, out);
  if (!o.json.empty() && !WriteCampaign(o.json, c, &error)) {
    err << error << '\n';
    return 1;
  }
  return c.findings.empty() ? 0 : 1;
}

int JoinFuzzReports(const FuzzOptions& o, std::ostream& out, std::ostream& err) {
  Campaign c;
  std::set<int> shares;
  int count = -1;
  std::set<unsigned long long> seeds;  // of the findings, each in the share that ran it
  const auto fail = [&](const std::string& text) {
    err << "ostrel-host: " << text << '\n';
    return 1;
  };
  for (const std::string& path : o.join_files) {
    json doc;
    std::string error;
    if (!ReadShareReport(path, "fuzz", &doc, &error)) return fail(error);
    ReportFields f(doc, path);
    Shard shard;
    if (!ReadShareIndex(f, path, &shard, &error)) return fail(error);
    Campaign mine;
    f.Text("module", &mine.module);
    f.Text("module_sha256", &mine.module_sha256);
    f.Count("base_seed", &mine.base_seed);
    f.Count("runs", &mine.runs);
    f.Count("seeds_run", &mine.seeds_run);
    f.Count("sequences_ended", &mine.tally.runs);
    f.Count("calls", &mine.tally.calls);
    f.Count("vessel_frames", &mine.tally.vessel_frames);
    f.Number("seconds", &mine.seconds);
    const json* findings = f.Array("findings");
    if (!f.ok()) return fail(f.error());
    if (count < 0) {
      count = shard.count;
      c.module = mine.module;
      c.module_sha256 = mine.module_sha256;
      c.base_seed = mine.base_seed;
      c.runs = mine.runs;
    } else if (shard.count != count || mine.module != c.module ||
               mine.module_sha256 != c.module_sha256 || mine.base_seed != c.base_seed ||
               mine.runs != c.runs) {
      return fail(path +
                  ": a share of another campaign (its module or the digest of its library, base "
                  "seed, runs or number of shares differ from the first report's)");
    }
    if (!shares.insert(shard.index).second) {
      return fail(path + ": share " + std::to_string(shard.index) + " given twice");
    }
    if (mine.seeds_run != ShareSize(c.runs, shard)) {
      return fail(path + ": share " + std::to_string(shard.index) + " ran " +
                  std::to_string(mine.seeds_run) + " of its " +
                  std::to_string(ShareSize(c.runs, shard)) + " seeds");
    }
    c.seeds_run += mine.seeds_run;
    c.tally.runs += mine.tally.runs;
    c.tally.calls += mine.tally.calls;
    c.tally.vessel_frames += mine.tally.vessel_frames;
    c.seconds += mine.seconds;
    for (std::size_t i = 0; i < findings->size(); ++i) {
      ReportFields g((*findings)[i], path, "findings[" + std::to_string(i) + "]");
      Finding finding;
      g.Count("seed", &finding.seed);
      g.Text("kind", &finding.kind);
      g.Text("detail", &finding.detail);
      if (!g.ok()) return fail(g.error());
      const unsigned long long position = finding.seed - c.base_seed;
      if (finding.seed < c.base_seed || position >= c.runs || !shard.Takes(position)) {
        return fail(path + ": findings[" + std::to_string(i) + "] names seed " +
                    std::to_string(finding.seed) + ", which is not a seed of share " +
                    std::to_string(shard.index) + " of " + std::to_string(shard.count));
      }
      c.findings.push_back(finding);
    }
  }
  std::string missing;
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
