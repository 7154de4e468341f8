// Three-component vectors of the physics model and their arithmetic.
//
// The vessel frame is the one the module's numbers use: x right, y up, z
// forward, a left-handed frame; the world frame has the same handedness (y up).
// The cross product is the usual component formula in both, so that a
// point's velocity about the centre of mass is Cross(omega, r) and a force's
// torque is Cross(r, force): with that formula a nose-up pitch has omega.x < 0.
#pragma once

#include <cmath>

namespace physics {

struct Vec3 {
  double x = 0;
  double y = 0;
  double z = 0;
};

constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
constexpr Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
constexpr Vec3 operator*(Vec3 a, double s) { return {s * a.x, s * a.y, s * a.z}; }
constexpr Vec3& operator+=(Vec3& a, Vec3 b) {
  a = a + b;
  return a;
}

constexpr double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Component by component: a diagonal inertia times a vector.
constexpr Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline double Norm(Vec3 a) { return std::sqrt(Dot(a, a)); }

}  // namespace physics
