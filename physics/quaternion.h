// Attitude quaternions: the rotation from the vessel frame to the world frame.
//
// Hamilton products over the component cross product of vec3.h, so that the
// attitude's rate is q * (0, omega) / 2 for the vessel-frame angular velocity
// omega, and Rotate(q, v) turns a vessel-frame vector into the world frame.
#pragma once

#include <cmath>

#include "physics/vec3.h"

namespace physics {

struct Quat {
  double w = 1;
  double x = 0;
  double y = 0;
  double z = 0;
};

constexpr Quat operator*(Quat a, Quat b) {
  return {
      a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
      a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z, a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x};
}

inline Quat Normalised(Quat q) {
  const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  return {q.w / n, q.x / n, q.y / n, q.z / n};
}

// A turn by `angle` radians about a unit axis (positive as the cross product
// turns: about +x it takes +z towards -y).
inline Quat AboutAxis(Vec3 axis, double angle) {
  const double s = std::sin(angle / 2);
  return {std::cos(angle / 2), s * axis.x, s * axis.y, s * axis.z};
}

// The rotation as a matrix, for the many vectors a step turns.
struct Mat3 {
  Vec3 row[3];
};

inline Mat3 RotationOf(Quat q) {
  const double xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const double xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const double wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  return {{{1 - 2 * (yy + zz), 2 * (xy - wz), 2 * (xz + wy)},
           {2 * (xy + wz), 1 - 2 * (xx + zz), 2 * (yz - wx)},
           {2 * (xz - wy), 2 * (yz + wx), 1 - 2 * (xx + yy)}}};
}

// Vessel frame to world frame, and back.
constexpr Vec3 ToWorld(const Mat3& r, Vec3 v) {
  return {Dot(r.row[0], v), Dot(r.row[1], v), Dot(r.row[2], v)};
}
constexpr Vec3 ToVessel(const Mat3& r, Vec3 v) {
  return r.row[0] * v.x + r.row[1] * v.y + r.row[2] * v.z;
}

inline Vec3 Rotate(Quat q, Vec3 v) { return ToWorld(RotationOf(q), v); }

}  // namespace physics
