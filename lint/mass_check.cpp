/*
 * Checks the empty mass and the principal moments separately, so a missing or bad mass does not
 * stop the inertia check. The moments go through two passes, and the second relies on the first
 * having returned on a bad value.
 */
#include <cmath>
#include <string>

#include "lint/checks.h"

namespace lint {

void CheckMassAndInertia(const Definition& d, Findings& out) {
  if (!d.empty_mass) {
    out.push_back({Severity::not_checked, "mass", "class", "the module sets no empty mass", {}});
  } else if (!(*d.empty_mass > 0) || !std::isfinite(*d.empty_mass)) {
    out.push_back({Severity::error,
                   "mass",
                   "class",
                   "the empty mass is not above 0",
                   {{"empty mass", *d.empty_mass, "kg"}}});
  }
  if (!d.pmi) {
    out.push_back(
        {Severity::not_checked, "inertia", "class", "the module sets no principal moments", {}});
    return;
  }
  const double m[3] = {d.pmi->x, d.pmi->y, d.pmi->z};
  const char* axis[3] = {"x", "y", "z"};
  const std::vector<Figure> figures{
      {"moment x", m[0], "m²"}, {"moment y", m[1], "m²"}, {"moment z", m[2], "m²"}};
  for (int i = 0; i < 3; ++i) {
    // The negated comparison catches NaN, and isfinite catches infinity.
    if (!(m[i] > 0) || !std::isfinite(m[i])) {
      out.push_back({Severity::error, "inertia", "class",
                     std::string("the principal moment about ") + axis[i] + " is not above 0",
                     figures});
      return;
    }
  }
  for (int i = 0; i < 3; ++i) {
    const double others = m[(i + 1) % 3] + m[(i + 2) % 3];
    // The tiny allowance absorbs rounding: a flat body's moments 1, 1 and 2 sit right on the limit
    // and pass, while 1, 2 and 4 fail because 4 exceeds 3.
    if (m[i] > others * (1 + 1e-12)) {
      out.push_back({Severity::error, "inertia", "class",
                     std::string("the principal moment about ") + axis[i] +
                         " exceeds the sum of the other two: no body has these moments",
                     figures});
    }
  }
}

}  // namespace lint
