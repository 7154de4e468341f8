#include "physics/contact.h"

#include <algorithm>
#include <cmath>

#include "physics/three_point.h"

namespace physics {

namespace {

std::array<double, 3> Shares(const std::array<Vec3, 3>& points) {
  std::array<double, 3> s{1.0 / 3, 1.0 / 3, 1.0 / 3};
  if (auto solved = ThreePointShares(points)) s = *solved;
  double sum = 0;
  for (double& share : s) {
    share = std::max(share, kShareFloor);
    sum += share;
  }
  for (double& share : s) share /= sum;
  return s;
}

// The damping ratio that makes a rotation about an axis critically damped:
// the mode's stiffness and damping are the heave's times the shares' second
// moment of lever arm, its inertia the mass times the principal moment.
double RatioFor(double lever_moment, double moment) {
  if (lever_moment <= 0) return 1;
  return std::max(1.0, std::sqrt(moment / lever_moment));
}

}  // namespace

Springs SpringsFor(double mass, Vec3 pmi, const std::array<Vec3, 3>& points) {
  const std::array<double, 3> s = Shares(points);
  const double heave_stiffness = mass * kStandardGravity / kRestCompression;
  double about_x = 0;  // pitch: lever arms along z
  double about_z = 0;  // bank: lever arms along x
  for (int i = 0; i < 3; ++i) {
    about_x += s[i] * points[i].z * points[i].z;
    about_z += s[i] * points[i].x * points[i].x;
  }
  const double ratio = std::max(RatioFor(about_x, pmi.x), RatioFor(about_z, pmi.z));
  const double heave_damping = 2 * ratio * std::sqrt(heave_stiffness * mass);
  Springs springs;
  for (int i = 0; i < 3; ++i) {
    springs.stiffness[i] = s[i] * heave_stiffness;
    springs.damping[i] = s[i] * heave_damping;
  }
  return springs;
}

std::array<double, 3> PointHeights(const std::array<Vec3, 3>& points, const State& state) {
  const Mat3 r = RotationOf(state.attitude);
  std::array<double, 3> h{};
  for (int i = 0; i < 3; ++i) h[i] = state.position.y + Dot(r.row[1], points[i]);
  return h;
}

bool Touching(const std::array<Vec3, 3>& points, const State& state) {
  for (double h : PointHeights(points, state)) {
    if (h < 0) return true;
  }
  return false;
}

ContactForces ContactAt(const Springs& springs, const std::array<Vec3, 3>& points,
                        Friction friction, const State& state, const Mat3& r) {
  ContactForces out;
  // The vessel's axes laid flat: friction's directions on the ground.
  Vec3 ahead{r.row[0].z, 0, r.row[2].z};
  double ahead_len = std::sqrt(ahead.x * ahead.x + ahead.z * ahead.z);
  if (ahead_len < 1e-9) {  // nose straight up or down: the x axis decides
    ahead = {-r.row[2].x, 0, r.row[0].x};
    ahead_len = std::sqrt(ahead.x * ahead.x + ahead.z * ahead.z);
  }
  ahead = ahead * (1 / ahead_len);
  const Vec3 side{ahead.z, 0, -ahead.x};
  for (int i = 0; i < 3; ++i) {
    const Vec3 arm = ToWorld(r, points[i]);
    const double depth = -(state.position.y + arm.y);
    if (depth <= 0) continue;
    const Vec3 v = state.velocity + ToWorld(r, Cross(state.omega, points[i]));
    const double load = std::max(0.0, springs.stiffness[i] * depth - springs.damping[i] * v.y);
    out.load[i] = load;
    const double u_ahead = Dot(v, ahead);
    const double u_side = Dot(v, side);
    // Force per unit of sliding speed: constant below kFrictionSpeed (no
    // root, no division: the common case of a craft at rest).
    const double slip2 = u_ahead * u_ahead + u_side * u_side;
    const double per_speed = slip2 <= kFrictionSpeed * kFrictionSpeed ? load * (1 / kFrictionSpeed)
                                                                      : load / std::sqrt(slip2);
    const Vec3 f = Vec3{0, load, 0} - ahead * (friction.longitudinal * per_speed * u_ahead) -
                   side * (friction.lateral * per_speed * u_side);
    out.force += f;
    out.torque += Cross(points[i], ToVessel(r, f));
  }
  return out;
}

}  // namespace physics
