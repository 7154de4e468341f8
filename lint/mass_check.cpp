/*
 * Checks whether the mass and the principal moments could belong to a real body of the class's
 * size. The two halves are independent: the moments are already divided by the mass, so they are
 * judged even when the mass is unset or wrong. Within each half a value that is unset, not above 0
 * or out of range ends the tests, since the later ones calculate with it.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "lint/checks.h"
#include "lint/range_text.h"

namespace lint {

namespace {

using physics::Quantity;

// The total mass with every tank at the larger of its capacity and the mass
// it started with: the most a script or the module can fill it with.
double FullMass(const Definition& d) {
  // The caller has already made sure that the empty mass is set.
  double total = *d.empty_mass;
  for (std::size_t i = 0; i < d.tank_capacity.size(); ++i) {
    // A tank beyond the end of tank_initial_mass counts as 0 here, so its capacity decides.
    // Capacity 100 with initial mass 120 adds 120; with initial mass -1, which means full, it adds
    // 100.
    const double initial = i < d.tank_initial_mass.size() ? d.tank_initial_mass[i] : 0;
    total += std::max(d.tank_capacity[i], initial);
  }
  return total;
}

void CheckMass(const Definition& d, Findings& out) {
  if (!d.empty_mass) {
    out.push_back({Severity::not_checked, "mass", "class", "the module sets no empty mass", {}});
    return;
  }
  const double m = *d.empty_mass;
  // NaN fails the comparison and infinity fails isfinite, so what follows works on a finite mass.
  if (!(m > 0) || !std::isfinite(m)) {
    out.push_back({Severity::error,
                   "mass",
                   "class",
                   "the empty mass is not above 0",
                   {{"empty mass", m, "kg"}}});
    return;
  }
  if (!physics::Within(Quantity::EmptyMass, m)) {
    out.push_back({Severity::error,
                   "mass",
                   "class",
                   "the empty mass " + OutsideText(Quantity::EmptyMass, m),
                   {{"empty mass", m, "kg"}}});
    return;
  }
  const double full = FullMass(d);
  if (!physics::Within(Quantity::TotalMass, full)) {
    out.push_back({Severity::error,
                   "mass",
                   "class",
                   "the total mass with every tank full " + OutsideText(Quantity::TotalMass, full),
                   {{"total mass", full, "kg"}}});
  }
}

void CheckInertia(const Definition& d, Findings& out) {
  if (!d.pmi) {
    out.push_back(
        {Severity::not_checked, "inertia", "class", "the module sets no principal moments", {}});
    return;
  }
  const double m[3] = {d.pmi->x, d.pmi->y, d.pmi->z};
  const char* axis[3] = {"x", "y", "z"};
  const std::vector<Figure> figures{
      {"moment x", m[0], "m²"}, {"moment y", m[1], "m²"}, {"moment z", m[2], "m²"}};
  // The first bad axis ends the check, because the sums and square roots below need three good
  // moments.
  for (int i = 0; i < 3; ++i) {
    if (!(m[i] > 0) || !std::isfinite(m[i])) {
      out.push_back({Severity::error, "inertia", "class",
                     std::string("the principal moment about ") + axis[i] + " is not above 0",
                     figures});
      return;
    }
    if (!physics::Within(Quantity::Moment, m[i])) {
      out.push_back({Severity::error, "inertia", "class",
                     std::string("the principal moment about ") + axis[i] + " " +
                         OutsideText(Quantity::Moment, m[i]),
                     figures});
      return;
    }
  }
  for (int i = 0; i < 3; ++i) {
    // The modulo picks the other two axes: for i = 2 they are 0 and 1.
    const double others = m[(i + 1) % 3] + m[(i + 2) % 3];
    // A flat body reaches the sum exactly, so 1, 2 and 3 pass, and the small factor keeps rounding
    // from failing such a body. 1, 2 and 4 fail.
    if (m[i] > others * (1 + 1e-12)) {
      out.push_back({Severity::error, "inertia", "class",
                     std::string("the principal moment about ") + axis[i] +
                         " exceeds the sum of the other two: no body has these moments",
                     figures});
    }
  }
  // A moment over the mass is the mean square distance of the mass from the
  // axis, so some of the mass lies at least its square root from the axis.
  if (!d.size || !(*d.size > 0)) return;
  const double far = kFarSizes * *d.size;
  for (int i = 0; i < 3; ++i) {
    // A moment of 100 m² means a radius of gyration of 10 m.
    if (std::sqrt(m[i]) > far) {
      std::vector<Figure> shown = figures;
      shown.push_back({"size", *d.size, "m"});
      out.push_back({Severity::warning, "inertia", "class",
                     std::string("the principal moment about ") + axis[i] +
                         " puts the mass farther than " + Shown(kFarSizes) +
                         " times the size from the axis (a radius of gyration of " +
                         Shown(std::sqrt(m[i])) + " m)",
                     shown});
    }
  }
}

}  // namespace

void CheckMassAndInertia(const Definition& d, Findings& out) {
  CheckMass(d, out);
  CheckInertia(d, out);
}

}  // namespace lint
