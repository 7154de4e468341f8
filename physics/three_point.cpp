#include "physics/three_point.h"

#include <cmath>

namespace physics {

// Cramer's rule on  s1 + s2 + s3 = 1,  sum s_i x_i = 0,  sum s_i z_i = 0:
// each share is the area of the triangle the other two points make with the
// origin over the whole triangle's area.
std::optional<std::array<double, 3>> ThreePointShares(const std::array<Vec3, 3>& p) {
  const double area2 =
      (p[1].x - p[0].x) * (p[2].z - p[0].z) - (p[2].x - p[0].x) * (p[1].z - p[0].z);
  const double extent = std::fabs(p[1].x - p[0].x) + std::fabs(p[2].x - p[0].x) +
                        std::fabs(p[1].z - p[0].z) + std::fabs(p[2].z - p[0].z);
  if (extent == 0 || std::fabs(area2) <= 1e-12 * extent * extent) return std::nullopt;
  const double s0 = (p[1].x * p[2].z - p[2].x * p[1].z) / area2;
  const double s1 = (p[2].x * p[0].z - p[0].x * p[2].z) / area2;
  const double s2 = (p[0].x * p[1].z - p[1].x * p[0].z) / area2;
  return std::array<double, 3>{s0, s1, s2};
}

}  // namespace physics
