/*
 * Runs the twelve checks over one definition, each appending to the same list, so the findings
 * come in the order of the calls.
 */
#include "lint/lint.h"

#include <algorithm>

#include "lint/checks.h"

namespace lint {

Findings Lint(const Definition& definition, double gravity) {
  Findings out;
  CheckMassAndInertia(definition, out);
  CheckClassParameters(definition, out);
  CheckGroups(definition, out);
  CheckContactSets(definition, out);
  CheckFriction(definition, out);
  CheckHoverThrust(definition, gravity, out);
  CheckDockingPort(definition, out);
  CheckTanks(definition, out);
  CheckThrusters(definition, out);
  CheckExhausts(definition, out);
  CheckAnimations(definition, out);
  CheckPositions(definition, out);
  return out;
}

Severity Worst(const Findings& findings) {
  // Severities compare by their order in the enum; not_checked lies below information, so findings
  // of that kind alone give information.
  Severity worst = Severity::information;
  for (const Finding& f : findings) worst = std::max(worst, f.severity);
  return worst;
}

}  // namespace lint
