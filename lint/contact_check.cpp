/*
 * Judges whether the craft can stand on its touchdown points and whether its friction coefficients
 * are in range. The origin of the coordinates is the centre of mass, so distances from the origin
 * are its margins. CheckContactSets takes each set through range, triangle and margin, then
 * through CheckStance; the order matters, because the later geometry divides by lengths that the
 * triangle test has shown not to be 0. A set that fails the range or the triangle test is left
 * there, and the next set is taken up. CheckFriction is independent of this and reports each
 * distinct pair of coefficients once.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "lint/checks.h"
#include "lint/range_text.h"
#include "physics/contact.h"

namespace lint {

namespace {

// The signed distance of the origin from the edge a -> b, seen from above
// (x, z), positive on the side where `inside` lies.
double EdgeMargin(Vec3 a, Vec3 b, Vec3 inside) {
  // The third corner settles which side is inside, so the points may run either way round. For a
  // (-1, -1), b (1, -1) and inside (0, 2) in x and z, side_origin is 1 and side_inside 6, giving 1
  // m; with a and b exchanged both turn negative and the result is still 1. The points a and b
  // must differ seen from above, or len is 0.
  const double ex = b.x - a.x;
  const double ez = b.z - a.z;
  const double len = std::sqrt(ex * ex + ez * ez);
  const double side_origin = (ex * (0 - a.z) - ez * (0 - a.x)) / len;
  const double side_inside = ex * (inside.z - a.z) - ez * (inside.x - a.x);
  return side_inside >= 0 ? side_origin : -side_origin;
}

// The first component of the points outside the physics range, if any.
bool InRange(const std::array<Vec3, 3>& p, double* outside) {
  // Stops at the first component outside, so a set gets one range finding at most; *outside is
  // written only in that case.
  for (const Vec3& v : p) {
    for (const double c : {v.x, v.y, v.z}) {
      if (!physics::Within(physics::Quantity::TouchdownPoint, c)) {
        *outside = c;
        return false;
      }
    }
  }
  return true;
}

// The height of the centre of mass above the plane of the points, along the
// plane's upward normal (the triangle seen from above is not degenerate).
double HeightAbovePlane(const std::array<Vec3, 3>& p) {
  // The cross product points up or down with the order of the points; turning it so that y is
  // positive makes a positive height mean above. Three points at y = -2.5 give a height of 2.5.
  Vec3 n = physics::Cross(p[1] - p[0], p[2] - p[0]);
  if (n.y < 0) n = -n;
  return -physics::Dot(p[0], n) / physics::Norm(n);
}

bool MomentsInRange(const std::optional<Vec3>& pmi) {
  using physics::Quantity;
  return pmi && physics::Within(Quantity::Moment, pmi->x) &&
         physics::Within(Quantity::Moment, pmi->y) && physics::Within(Quantity::Moment, pmi->z);
}

// What the physics mode makes of the set beside its stance: the points below
// the centre of mass, and a contact it can integrate.
void CheckStance(const Definition& d, const ContactSet& set, const std::string& subject,
                 Findings& out) {
  const double height = HeightAbovePlane(set.points);
  // A height of exactly 0 is reported too: the centre of mass must lie above the plane, not in it.
  if (!(height > 0)) {
    out.push_back({Severity::warning,
                   "contact-below",
                   subject,
                   "the centre of mass lies " + Shown(-height) +
                       " m under the plane of the touchdown points: the craft would stand with "
                       "it in the ground",
                   {{"height above the plane", height, "m"}}});
  }
  // Also guards the dereference below: moments that are unset or out of range never reach ShapeOf.
  if (!MomentsInRange(d.pmi)) return;  // the inertia check's finding
  const physics::SpringShape shape = physics::ShapeOf(*d.pmi, set.points);
  // Negated so that a step that is NaN counts as too small.
  if (!(shape.step >= physics::kMinContactStep)) {
    out.push_back({Severity::error,
                   "contact-step",
                   subject,
                   "the contact would need sub-steps of " + Shown(shape.step) +
                       " s, below the physics mode's floor of " + Shown(physics::kMinContactStep) +
                       " s: the touchdown points lie far out against small principal moments",
                   {{"contact sub-step", shape.step, "s"}}});
  }
}

}  // namespace

void CheckContactSets(const Definition& d, Findings& out) {
  // Says openly that nothing was checked, so that a missing finding is not taken for a pass.
  if (d.contact_sets.empty()) {
    out.push_back({Severity::not_checked,
                   "contact-triangle",
                   "class",
                   "the module sets no touchdown points",
                   {}});
    return;
  }
  for (const ContactSet& set : d.contact_sets) {
    const std::array<Vec3, 3>& p = set.points;
    const std::string subject = "contact set " + set.name;
    double outside = 0;
    if (!InRange(p, &outside)) {
      out.push_back({Severity::error,
                     "contact-range",
                     subject,
                     "a touchdown point's component " +
                         OutsideText(physics::Quantity::TouchdownPoint, outside),
                     {{"component", outside, "m"}}});
      continue;
    }
    double longest = 0;
    for (int i = 0; i < 3; ++i) {
      const Vec3 e = p[(i + 1) % 3] - p[i];
      longest = std::max(longest, std::sqrt(e.x * e.x + e.z * e.z));
    }
    // Twice the triangle's area seen from above; divided by the longest side it gives the least
    // height. Corners (0, 0), (4, 0) and (0, 3) give 12 / 5 = 2.4 m.
    const double area2 =
        std::fabs((p[1].x - p[0].x) * (p[2].z - p[0].z) - (p[2].x - p[0].x) * (p[1].z - p[0].z));
    // Points that coincide seen from above have no longest side; the 0 sends them to the error
    // below instead of dividing 0 by 0.
    const double height = longest > 0 ? area2 / longest : 0;
    if (height < kDegenerateHeight) {
      out.push_back({Severity::error,
                     "contact-triangle",
                     subject,
                     "the touchdown points, seen from above, make no triangle to stand on",
                     {{"least height", height, "m"}}});
      continue;
    }
    // The least of the three margins decides, since one edge with the origin beyond it is enough
    // to put the centre of mass outside. A margin of 0, on the edge itself, still counts as
    // inside.
    double margin = EdgeMargin(p[0], p[1], p[2]);
    margin = std::min(margin, EdgeMargin(p[1], p[2], p[0]));
    margin = std::min(margin, EdgeMargin(p[2], p[0], p[1]));
    char text[64];
    // The text drops the sign because the words inside and outside carry it; the figure keeps it,
    // so -0.25 reads as 0.25 m outside.
    std::snprintf(text, sizeof text, "%.4g m", std::fabs(margin));
    if (margin < 0) {
      out.push_back({Severity::error,
                     "contact-centre-of-mass",
                     subject,
                     std::string("the centre of mass stands ") + text +
                         " outside the touchdown triangle: the craft tips over",
                     {{"margin", margin, "m"}}});
    } else {
      out.push_back(
          {Severity::information,
           "contact-centre-of-mass",
           subject,
           std::string("the centre of mass stands ") + text + " inside the touchdown triangle",
           {{"margin", margin, "m"}}});
    }
    CheckStance(d, set, subject, out);
  }
}

void CheckFriction(const Definition& d, Findings& out) {
  const auto check = [&out](const Friction& mu, const std::string& subject) {
    const char* names[2] = {"longitudinal", "lateral"};
    for (int i = 0; i < 2; ++i) {
      if (physics::Within(physics::Quantity::FrictionCoefficient, mu[i])) continue;
      out.push_back({Severity::error,
                     "friction",
                     subject,
                     std::string("the ") + names[i] + " friction coefficient " +
                         OutsideText(physics::Quantity::FrictionCoefficient, mu[i]),
                     {{std::string(names[i]) + " friction", mu[i], ""}}});
    }
  };
  if (d.friction) check(*d.friction, "class");
  // A contact set's friction once, where it differs from the class's.
  std::vector<Friction> seen;
  // The class's pair goes in first, so a set that merely repeats it is not reported again.
  if (d.friction) seen.push_back(*d.friction);
  for (const ContactSet& set : d.contact_sets) {
    if (!set.friction) continue;
    bool known = false;
    for (const Friction& f : seen) {
      for (int i = 0; i < 2; ++i) {
        const double a = f[i];
        const double b = (*set.friction)[i];
        // Two NaNs count as equal here, although == says otherwise; without that, the same NaN
        // pair would be reported for every set that has it.
        if (!(a == b || (std::isnan(a) && std::isnan(b)))) break;
        // Reached with i at 1 only when both coefficients match, as a mismatch breaks out before
        // it.
        known = known || i == 1;
      }
    }
    if (known) continue;
    seen.push_back(*set.friction);
    check(*set.friction, "contact set " + set.name);
  }
}

}  // namespace lint
