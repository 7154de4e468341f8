/*
 * Judges the class's one docking port by the geometry of its position, direction and rotation
 * reference. An unset port gives a single not_checked finding and ends the check. Otherwise four
 * tests run independently of each other, so one port can collect several warnings.
 */
#include <algorithm>
#include <cmath>

#include "lint/checks.h"

namespace lint {

void CheckDockingPort(const Definition& d, Findings& out) {
  if (!d.dock) {
    out.push_back({Severity::not_checked,
                   "docking-port",
                   "docking port",
                   "the module sets no docking port",
                   {}});
    return;
  }
  const double dir = physics::Norm(d.dock->direction);
  const double rot = physics::Norm(d.dock->rotation);
  const double dot = physics::Dot(d.dock->direction, d.dock->rotation);
  const std::vector<Figure> figures{{"direction length", dir, "m"},
                                    {"rotation length", rot, "m"},
                                    {"direction . rotation", dot, ""}};
  if (std::fabs(dir - 1) > kUnitTolerance) {
    out.push_back({Severity::warning, "docking-port", "docking port",
                   "the direction is not of unit length", figures});
  }
  if (std::fabs(rot - 1) > kUnitTolerance) {
    out.push_back({Severity::warning, "docking-port", "docking port",
                   "the rotation reference is not of unit length", figures});
  }
  // The dot product grows with both lengths, so the tolerance does too: lengths 2 and 2 allow 4
  // times kUnitTolerance. Below a product of 1 it stays at kUnitTolerance.
  if (std::fabs(dot) > kUnitTolerance * std::max(1.0, dir * rot)) {
    out.push_back({Severity::warning, "docking-port", "docking port",
                   "the direction and the rotation reference are not at right angles", figures});
  }
  // The direction points out of the craft, towards where a visitor comes from.
  const double outward = physics::Dot(d.dock->position, d.dock->direction);
  // A port at (0, 0, 5) facing (0, 0, -1) gives -5 and is reported; one at the origin gives 0 and
  // passes.
  if (outward < 0) {
    std::vector<Figure> shown = figures;
    shown.push_back({"position . direction", outward, "m"});
    out.push_back({Severity::warning, "docking-port", "docking port",
                   "the direction points back towards the centre of mass, into the craft", shown});
  }
}

}  // namespace lint
