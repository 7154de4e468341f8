// The definition checks as a validator test: errors fail it, warnings are
// its warnings, and the rest is noted.
#include <string>

#include "validator/class_lint.h"
#include "validator/registry.h"

namespace validator {

Outcome TestDefinitionChecks(TestContext& ctx) {
  const ClassLint lint = LintModule(*ctx.library, ctx.gravity);
  if (!lint.ran) return Failed(lint.error);
  Outcome o;
  std::string errors;
  for (const lint::Finding& f : lint.findings) {
    const std::string shown = f.check + ": " + f.subject + ": " + f.message;
    switch (f.severity) {
      case lint::Severity::error:
        errors += (errors.empty() ? "" : "; ") + shown;
        break;
      case lint::Severity::warning:
        o.warnings.push_back(shown);
        break;
      case lint::Severity::not_checked:
        o.notes.push_back("not checked: " + shown);
        break;
      case lint::Severity::information:
        o.notes.push_back(shown);
        break;
    }
  }
  if (!errors.empty()) {
    Outcome failed = Failed("the class definition does not make sense: " + errors);
    failed.warnings = o.warnings;
    return failed;
  }
  return o;
}

}  // namespace validator
