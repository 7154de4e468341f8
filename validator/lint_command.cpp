// The `lint` command.
#include "validator/lint_command.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>

#include "files/output_text.h"
#include "headless/module_library.h"
#include "lint/lint.h"
#include "validator/class_lint.h"

namespace validator {

namespace {

using json = nlohmann::ordered_json;

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

std::size_t CountOf(const lint::Findings& findings, lint::Severity s) {
  std::size_t n = 0;
  for (const lint::Finding& f : findings) n += f.severity == s ? 1 : 0;
  return n;
}

}  // namespace

void WriteLintText(std::ostream& out, const std::string& module, double gravity,
                   const lint::Findings& findings) {
  out << "lint of " << module << ", gravity " << Number(gravity) << " m/s²\n";
  for (const lint::Finding& f : findings) {
    out << "  " << lint::SeverityName(f.severity) << ": " << f.check << ": " << f.subject << ": "
        << f.message << '\n';
    if (f.figures.empty()) continue;
    out << "      ";
    for (std::size_t i = 0; i < f.figures.size(); ++i) {
      const lint::Figure& g = f.figures[i];
      out << (i == 0 ? "" : "; ") << g.name << ' ' << Number(g.value) << (g.unit.empty() ? "" : " ")
          << g.unit;
    }
    out << '\n';
  }
  out << CountOf(findings, lint::Severity::error) << " errors, "
      << CountOf(findings, lint::Severity::warning) << " warnings, "
      << CountOf(findings, lint::Severity::not_checked) << " not checked\n";
}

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
  return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

int RunLint(const LintOptions& options, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto module = headless::ModuleLibrary::Open(options.module, &error);
  if (!module) {
    err << error << '\n';
    return 1;
  }
  const ClassLint result = LintModule(*module, options.gravity);
  if (!result.ran) {
    err << "ostrel-host: " << options.module << ": " << result.error << '\n';
    return 1;
  }
  const lint::Severity worst = lint::Worst(result.findings);
  const bool passed = worst < lint::Severity::warning ||
                      (worst == lint::Severity::warning && !options.warnings_as_errors);
  if (options.json == "-") {
    out << LintJson(options.module, options.gravity, result.findings, passed);
  } else {
    WriteLintText(out, options.module, options.gravity, result.findings);
    if (!options.json.empty()) {
      // Replaced as a save replaces its file, so that a failed write
      // leaves the earlier report whole.
      std::string error;
      if (!files::WriteOutputText(
              options.json, LintJson(options.module, options.gravity, result.findings, passed),
              &error)) {
        err << error << '\n';
        return 1;
      }
    }
  }
  return passed ? 0 : 1;
}

}  // namespace validator
