/*
 * Judges each contact set on its own, working only with x and z. The triangle's least height is
 * tested first, and a set that fails it gets no margin, which keeps zero-length edges out of
 * EdgeMargin's division. The coordinate origin stands for the centre of mass throughout.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "lint/checks.h"

namespace lint {

namespace {

// The signed distance of the origin from the edge a -> b, seen from above
// (x, z), positive on the side where `inside` lies.
double EdgeMargin(Vec3 a, Vec3 b, Vec3 inside) {
  const double ex = b.x - a.x;
  const double ez = b.z - a.z;
  const double len = std::sqrt(ex * ex + ez * ez);
  // The cross product over the edge's length is the distance from its line. With a at (-1, -1), b
  // at (1, -1) and the third point at (0, 2), this gives 2 * 1 / 2 = 1, and side_inside is 6, so
  // the margin is +1.
  const double side_origin = (ex * (0 - a.z) - ez * (0 - a.x)) / len;
  const double side_inside = ex * (inside.z - a.z) - ez * (inside.x - a.x);
  // Taking the sign from the third point makes the result the same for either winding of the
  // triangle.
  return side_inside >= 0 ? side_origin : -side_origin;
}

}  // namespace

void CheckContactSets(const Definition& d, Findings& out) {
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
    double longest = 0;
    for (int i = 0; i < 3; ++i) {
      const Vec3 e = p[(i + 1) % 3] - p[i];
      longest = std::max(longest, std::sqrt(e.x * e.x + e.z * e.z));
    }
    const double area2 =
        std::fabs((p[1].x - p[0].x) * (p[2].z - p[0].z) - (p[2].x - p[0].x) * (p[1].z - p[0].z));
    // Twice the area over the longest side is the least height: sides 3, 4 and 5 give 12 / 5 =
    // 2.4. Three coinciding points have no longest side and count as height 0.
    const double height = longest > 0 ? area2 / longest : 0;
    if (height < kDegenerateHeight) {
      out.push_back({Severity::error,
                     "contact-triangle",
                     subject,
                     "the touchdown points, seen from above, make no triangle to stand on",
                     {{"least height", height, "m"}}});
      continue;
    }
    double margin = EdgeMargin(p[0], p[1], p[2]);
    margin = std::min(margin, EdgeMargin(p[1], p[2], p[0]));
    margin = std::min(margin, EdgeMargin(p[2], p[0], p[1]));
    char text[64];
    std::snprintf(text, sizeof text, "%.4g m", std::fabs(margin));
    // A margin of exactly 0, the origin on an edge, counts as inside.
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
  }
}

}  // namespace lint
