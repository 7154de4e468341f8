#include "physics/stance.h"

#include <cmath>

#include "physics/three_point.h"

namespace physics {

namespace {

// The shortest turn that takes the unit vector a onto the unit vector b
// (a and b not opposite).
Quat Turning(Vec3 a, Vec3 b) {
  const Vec3 c = Cross(a, b);
  return Normalised({1 + Dot(a, b), c.x, c.y, c.z});
}

}  // namespace

Stance StanceOf(const std::array<Vec3, 3>& p) {
  Stance s;
  Vec3 normal = Cross(p[1] - p[0], p[2] - p[0]);
  const double length = Norm(normal);
  if (!(length > 0)) {
    s.arms = p;
    s.why = "its touchdown points lie on one line";
    return s;
  }
  normal = normal * (1 / length);
  if (normal.y < 0) normal = -normal;
  // Upright points (Ostrel's) are used as they are, bit for bit.
  const bool level = p[0].y == p[1].y && p[1].y == p[2].y;
  if (level) {
    s.arms = p;
  } else {
    s.tilt = Turning(normal, {0, 1, 0});
    const Mat3 r = RotationOf(s.tilt);
    for (int i = 0; i < 3; ++i) s.arms[i] = ToWorld(r, p[i]);
  }
  s.height = level ? -p[0].y : -Dot(normal, p[0]);
  const auto shares = ThreePointShares(s.arms);
  if (!shares) {
    s.why = "its touchdown points, seen from above, lie on one line";
    return s;
  }
  s.shares = *shares;
  s.solved = true;
  if (!(normal.y > 1e-9) || !(s.height > 0)) {
    s.why = "its touchdown points do not lie below its centre of mass";
    return s;
  }
  if (!(s.shares[0] > 0 && s.shares[1] > 0 && s.shares[2] > 0)) {
    s.why = "its centre of mass lies outside the triangle of its touchdown points";
    return s;
  }
  s.stands = true;
  return s;
}

}  // namespace physics
