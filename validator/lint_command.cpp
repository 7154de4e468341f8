// The `lint` command.
#include "validator/lint_command.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>

#include "files/output_text.h"
#include "headless/module_library.h"
#include "lint/lint.h"
#include "validator/child_channel.h"
#include "validator/child_clock.h"
#include "validator/child_process.h"
#include "validator/child_report.h"
#include "validator/class_lint.h"
#include "validator/definition_rules.h"
#include "validator/descendants.h"
#include "validator/flight_driver.h"
#include "validator/stop_signals.h"
#include "validator/watchdog.h"

namespace validator {

namespace {

using json = nlohmann::ordered_json;

// Checks a module's class definition in a child process, so that a crash or a hang of the module
// becomes a finding and does not end the command. RunLint starts the same program again with
// --child, and that process runs LintChild, which sends the findings as LintJson writes them, or
// what stopped it, on the channel. The parent gathers messages until the child ends or its time is
// up. ChildFindings then weighs them against how the child ended and reads the result back with
// FindingsFromJson, and RunLint judges the findings and writes them as text or JSON.
std::string Number(double v) {
  char text[32];
  // Six significant digits, for reading only: 9.80665 prints whole, 1234567 prints as 1.23457e+06.
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

std::size_t CountOf(const lint::Findings& findings, lint::Severity s) {
  std::size_t n = 0;
  for (const lint::Finding& f : findings) n += f.severity == s ? 1 : 0;
  return n;
}

}  // namespace

std::vector<lint::Check> LintChecks() {
  using S = lint::Severity;
  std::vector<lint::Check> checks = lint::Checks();
  for (const DefinitionRule& r : DefinitionRules()) {
    // A definition rule is listed with warning as its one severity.
    checks.push_back({r.id,
                      {S::warning},
                      std::string(r.description) +
                          " (the validator's definition rule, "
                          "[validator.md](validator.md#warnings-of-the-class-definition))"});
  }
  checks.push_back({"host-contract",
                    {S::error},
                    "a breach of the host's contract while the class was defined or the keys were "
                    "pressed; a warning of the contract is a warning under its rule's id"});
  // This id and the next are spelled out again where ChildFindings and RunLint make the findings,
  // so a change here must be made there too.
  checks.push_back({"module-run",
                    {S::error},
                    "the module's run in lint's child ended otherwise than with its findings: a "
                    "crash, a hang, an exception, exit() or _exit() in a callback, named"});
  checks.push_back(
      {"module-signal", {S::error}, "a process of the module signalled the validator"});
  return checks;
}

void WriteLintText(std::ostream& out, const std::string& module, double gravity,
                   const lint::Findings& findings) {
  out << "lint of " << module << ", gravity " << Number(gravity) << " m/s²\n";
  for (const lint::Finding& f : findings) {
    out << "  " << lint::SeverityName(f.severity) << ": " << f.check << ": " << f.subject << ": "
        << f.message << '\n';
    // A finding without figures ends with its message line. Otherwise the figures share one line:
    // a mass of 1200 kg and a unitless ratio of 0.5 print as "mass 1200 kg; ratio 0.5".
    if (f.figures.empty()) continue;
    out << "      ";
    for (std::size_t i = 0; i < f.figures.size(); ++i) {
      const lint::Figure& g = f.figures[i];
      out << (i == 0 ? "" : "; ") << g.name << ' ' << Number(g.value) << (g.unit.empty() ? "" : " ")
          << g.unit;
    }
    out << '\n';
  }
  // Findings of severity information are printed above but are in none of these counts.
  out << CountOf(findings, lint::Severity::error) << " errors, "
      << CountOf(findings, lint::Severity::warning) << " warnings, "
      << CountOf(findings, lint::Severity::not_checked) << " not checked\n";
}

// Serves both as the user's report and as the child's message to its parent, so a key of a finding
// renamed here must be renamed in FindingsFromJson too.
std::string LintJson(const std::string& module, double gravity, const lint::Findings& findings,
                     bool passed) {
  json list = json::array();
  for (const lint::Finding& f : findings) {
    json figures = json::array();
    for (const lint::Figure& g : f.figures) {
      figures.push_back({{"name", g.name}, {"value", g.value}, {"unit", g.unit}});
    }
    list.push_back({{"severity", lint::SeverityName(f.severity)},
                    {"check", f.check},
                    {"subject", f.subject},
                    {"message", f.message},
                    {"figures", figures}});
  }
  const json doc = {{"module", module},
                    {"gravity", gravity},
                    {"passed", passed},
                    {"errors", CountOf(findings, lint::Severity::error)},
                    {"warnings", CountOf(findings, lint::Severity::warning)},
                    {"not_checked", CountOf(findings, lint::Severity::not_checked)},
                    {"findings", list}};
  // Texts that come from a module may hold bytes that are not UTF-8. The replace handler writes a
  // replacement character for them, where the default handler would throw.
  return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

namespace {

// How long the whole lint may run in its child before the parent ends it:
// the child's watchdog names a callback that hangs long before.
constexpr double kLintSeconds = 600;
// How long after the child's own report of a hang the parent waits for it.
constexpr double kKillGraceSeconds = 5;

// The findings of a lint JSON document (LintJson's), read back; false when
// it is not one.
bool FindingsFromJson(const std::string& text, lint::Findings* out) {
  // With exceptions turned off, text that does not parse gives a discarded value, which is no
  // object and so is refused by the next line.
  const json doc = json::parse(text, nullptr, false);
  if (!doc.is_object() || !doc.contains("findings") || !doc["findings"].is_array()) return false;
  // Gathered apart from *out, which is written only once the whole document has been accepted.
  lint::Findings findings;
  for (const json& f : doc["findings"]) {
    if (!f.is_object()) return false;
    lint::Finding finding;
    const std::string severity = f.value("severity", "");
    bool known = false;
    // Compared through SeverityName, so reading and writing share one spelling. A severity added
    // to the enum must be added to this list, or a document that uses it is refused whole.
    for (const lint::Severity s : {lint::Severity::not_checked, lint::Severity::information,
                                   lint::Severity::warning, lint::Severity::error}) {
      if (severity == lint::SeverityName(s)) {
        finding.severity = s;
        known = true;
      }
    }
    // One malformed finding refuses the document; nothing is skipped, since a shortened list could
    // pass for a better result.
    if (!known || !f.contains("check") || !f["check"].is_string() || !f.contains("subject") ||
        !f["subject"].is_string() || !f.contains("message") || !f["message"].is_string() ||
        !f.contains("figures") || !f["figures"].is_array()) {
      return false;
    }
    finding.check = f["check"].get<std::string>();
    finding.subject = f["subject"].get<std::string>();
    finding.message = f["message"].get<std::string>();
    for (const json& g : f["figures"]) {
      if (!g.is_object() || !g.contains("value")) return false;
      // A figure that is not a number (a module's NaN) is written as null.
      const json& value = g["value"];
      if (!value.is_number() && !value.is_null()) return false;
      // An infinite figure is written as null as well, so it comes back as NaN. A missing name or
      // unit is taken as empty.
      finding.figures.push_back({g.value("name", ""),
                                 value.is_null() ? std::nan("") : value.get<double>(),
                                 g.value("unit", "")});
    }
    findings.push_back(std::move(finding));
  }
  *out = std::move(findings);
  return true;
}

// The child: runs the module under the watchdog and sends the findings, or
// what stopped it, on the channel.
int LintChild(const LintOptions& options, std::ostream& err) {
  std::string error;
  // Opened before anything else because every later result goes through the channel; only this
  // failure has to be told on err.
  if (!OpenChannel(options.channel, &error)) {
    err << "ostrel-host: " << error << '\n';
    return 1;
  }
  const auto hang = [](const Outcome& outcome) {
    SendResultOnce("stopped", outcome.reason);
    return true;
  };
  // Set up before the library is opened and, being declared first, destroyed after it, so the
  // watchdog is there for the module's loading and unloading too.
  const Watchdog watchdog(WatchdogLimits{options.callback_timeout, 0}, hang);
  const auto module = headless::ModuleLibrary::Open(options.module, &error);
  if (!module) {
    // An "error" message with status 1 is what the parent takes for a module that did not load. A
    // "stopped" message becomes a finding about the run and nothing more.
    SendResultOnce("error", error);
    return 1;
  }
  ClassLint result;
  try {
    result = LintModule(*module, options.gravity);
  } catch (const ModuleFault& fault) {
    SendResultOnce("stopped", fault.what());
    return 1;
  }
  if (!result.ran) {
    SendResultOnce("error", options.module + ": " + result.error);
    return 1;
  }
  // The true is only a filler: the parent reads nothing but the findings from this document and
  // works out the verdict itself.
  SendResultOnce("lint", LintJson(options.module, options.gravity, result.findings, true));
  return 0;
}

// What the child's end says: the findings it sent, or one error finding
// telling how it ended otherwise; *load_error is set when the module did
// not load (or the checks could not start).
lint::Findings ChildFindings(const ChildProcess& child, const std::vector<std::string>& messages,
                             const std::string& module, bool killed, std::string* load_error) {
  const auto stopped = [](const std::string& how) {
    return lint::Findings{{lint::Severity::error,
                           "module-run",
                           "class",
                           "the checks' run of the module ended: " + how,
                           {}}};
  };
  // Asked first, because after a kill the child's exit tells of the parent's own act and not of
  // the module.
  if (killed) {
    return stopped("no result within " + std::to_string(static_cast<int>(kLintSeconds)) +
                   " s; the child was killed");
  }
  if (child.crashed) return stopped("the child ended by " + CrashText(child, messages, module));
  if (const std::string tampering = ChannelTampering(child); !tampering.empty()) {
    return stopped(tampering);
  }
  const std::string ended = EndedText(messages);
  const std::string status = "the child exited with status " + std::to_string(child.exit_code);
  // What EndedText finds comes before any "stopped" or "error" message and is told together with
  // the exit status.
  if (!ended.empty()) return stopped(status + ": " + ended);
  const std::vector<std::string> stops = MessagesOf(messages, "stopped");
  if (!stops.empty()) return stopped(stops.front());
  const std::vector<std::string> errors = MessagesOf(messages, "error");
  // Status 1 is what LintChild returns after sending an error. With any other status the message
  // does not count as a load failure, and the run is refused further down.
  if (!errors.empty() && child.exit_code == 1) {
    *load_error = errors.front();
    return stopped(errors.front());
  }
  const std::vector<std::string> results = MessagesOf(messages, "lint");
  lint::Findings findings;
  // The findings are believed only from a child that sent exactly one result and no error, exited
  // with 0 and wrote a document that reads back. One result with status 3, for example, is
  // reported as not believed.
  if (results.size() != 1 || !errors.empty() || child.exit_code != 0 ||
      !FindingsFromJson(results.front(), &findings)) {
    return stopped(status + (results.size() == 1 ? " and a result that is not believed (the "
                                                   "module wrote into its channel)"
                                                 : " and no result"));
  }
  return findings;
}

}  // namespace

int RunLint(const LintOptions& options, std::ostream& out, std::ostream& err) {
  // Must come before the containment and the child's start, or each child would start another.
  if (options.child) return LintChild(options, err);
  Containment contain;
  std::string error;
  if (!Contain(options.containment, &contain, &error)) {
    err << "ostrel-host: " << error << '\n';
    return 1;
  }
  const std::string self = SelfPath();
  const std::string folder = MakeWorkFolder("ostrel-lint-", &error);
  // SelfPath has no way to give a reason, so the message carries a detail only when one was
  // written for the folder.
  if (self.empty() || folder.empty()) {
    err << "ostrel-host: cannot start the child that runs the module"
        << (error.empty() ? std::string() : ": " + error) << '\n';
    return 1;
  }
  ChildSpec spec;
  char timeout[32];
  // Seventeen significant digits carry a double through text unchanged, so the child checks with
  // exactly the gravity the report names.
  std::snprintf(timeout, sizeof timeout, "%.17g", options.callback_timeout);
  char gravity[32];
  std::snprintf(gravity, sizeof gravity, "%.17g", options.gravity);
  // The JSON target and warnings_as_errors are not passed on: the child only sends findings, and
  // the parent judges and writes them. By the usual convention, "--" keeps a module path that
  // begins with a dash from being read as an option.
  spec.argv = {self,        "lint",  "--child", "--callback-timeout", timeout,
               "--gravity", gravity, "--",      options.module};
  spec.folder = folder;
  spec.memory_bytes = contain.memory_bytes;
  spec.sandbox = contain.sandbox;
  // Done before the child exists, so that a stop signal during the run reaches the loop below,
  // which kills the child before stopping.
  CatchStopSignals();
  std::vector<std::string> messages;
  std::vector<std::string> signals;
  bool killed = false;
  lint::Findings findings;
  std::string load_error;
  {
    // The block ends the child object's life before stray processes are ended and the folder is
    // removed.
    ChildProcess child;
    if (!child.Start(spec, &error)) {
      err << "ostrel-host: " << error << '\n';
      return 1;
    }
    const auto start = Clock::now();
    for (;;) {
      if (const int sig = StopSignal(); sig != 0) {
        child.Kill();
        StopNow(sig, folder);
      }
      // Takes every signal waiting, not just one. They are kept aside because findings is assigned
      // as a whole after the loop.
      for (DescendantSignal d; TakeDescendantSignal(&d);) {
        signals.push_back("a process of the module (pid " + std::to_string(d.sender) + ") sent " +
                          StopSignalName(d.sig) + " to the validator, which ignored it");
      }
      // Messages are taken after the poll and before done is tested, so that those arriving with
      // the child's end are not lost.
      const bool done = child.Poll();
      for (std::string& m : child.TakeMessages()) messages.push_back(std::move(m));
      if (done) break;
      // The parent gives up after 600 + 5 = 605 s. A child found finished in the same turn has
      // already left the loop and is not counted as killed.
      if (Since(start) > kLintSeconds + kKillGraceSeconds) {
        child.Kill();
        killed = true;
        break;
      }
      ChildProcess::Wait({&child}, 20);
    }
    findings = ChildFindings(child, messages, options.module, killed, &load_error);
    // Has to be read inside the block, while the child object still exists.
    const std::string output = child.Output();
    if (!load_error.empty()) {
      err << load_error << '\n';
    } else if (!findings.empty() && findings.front().check == "module-run" && !output.empty() &&
               findings.front().message.find(output) == std::string::npos) {
      // Only a finding about the run gets the output, and only when its message does not quote it
      // already.
      findings.front().message += "; its last output: " + output;
    }
  }
  EndStrays();
  std::error_code ec;
  // With the error_code form, a folder that cannot be removed neither throws nor changes the
  // verdict.
  std::filesystem::remove_all(folder, ec);
  for (const std::string& s : signals) {
    findings.push_back({lint::Severity::error, "module-signal", "class", s, {}});
  }
  const lint::Severity worst = lint::Worst(findings);
  // Relies on Severity rising towards error. Findings below warning pass, a warning passes unless
  // warnings_as_errors is set, and an error fails.
  const bool passed = worst < lint::Severity::warning ||
                      (worst == lint::Severity::warning && !options.warnings_as_errors);
  // Only the JSON goes to out here, even when the module did not load, so that standard output
  // stays one document a program can parse.
  if (options.json == "-") {
    out << LintJson(options.module, options.gravity, findings, passed);
  } else {
    // After a load failure the text report is left out, since err has the reason already.
    if (load_error.empty()) WriteLintText(out, options.module, options.gravity, findings);
    if (!options.json.empty()) {
      // Replaced as a save replaces its file, so that a failed write
      // leaves the earlier report whole; a run that could not check is
      // written too, so that no earlier report is left looking current.
      std::string error;
      if (!files::WriteOutputText(
              options.json, LintJson(options.module, options.gravity, findings, passed), &error)) {
        err << error << '\n';
        // A report that could not be written fails the command even when the lint itself passed.
        return 1;
      }
    }
  }
  return passed ? 0 : 1;
}

}  // namespace validator
