/*
 * Finds the height, pitch and bank at which the contact springs balance the weight. RestingState
 * starts from an upright estimate, then repeats Newton steps: StateAt turns the pose into a
 * motionless state, Residual measures the imbalance there, and Det solves for the correction. The
 * loop ends at the tolerance, on an unusable determinant or after 30 rounds, and the last pose is
 * returned in each case.
 */
#include "physics/rest.h"

#include <algorithm>
#include <cmath>

#include "physics/attitude.h"
#include "physics/contact.h"

namespace physics {

namespace {

struct Pose {
  double height = 0;
  double pitch = 0;
  double bank = 0;
};

State StateAt(const Pose& p, double x, double z) {
  State s;
  s.position = {x, p.height, z};
  s.attitude = AttitudeOf({p.pitch, p.bank, 0});
  return s;
}

// What the springs leave unbalanced: the vertical force less the weight, and
// the torque about the vessel's x and z.
Vec3 Residual(const Springs& springs, const Craft& craft, double weight, const State& s) {
  const ContactForces c =
      ContactAt(springs, craft.touchdown, craft.friction, s, RotationOf(s.attitude));
  return {c.force.y - weight, c.torque.x, c.torque.z};
}

double Det(const Vec3& a, const Vec3& b, const Vec3& c) { return Dot(a, Cross(b, c)); }

}  // namespace

State RestingState(const Craft& craft, const World& world, double x, double z) {
  const std::array<Vec3, 3>& p = craft.touchdown;
  Pose pose;
  // Puts the lowest point at y = 0: points at y = -2, -2 and -1.5 give a height of 2.
  pose.height = -std::min({p[0].y, p[1].y, p[2].y});
  if (world.gravity <= 0) return StateAt(pose, x, z);

  const double mass = MassOf(craft);
  const double weight = mass * world.gravity;
  const Springs springs = SpringsFor(mass, craft.pmi, p);
  // Upright, each point sunk as its share of the weight compresses its spring.
  double stiffness = 0;
  double weighted_y = 0;
  for (int i = 0; i < 3; ++i) {
    stiffness += springs.stiffness[i];
    weighted_y += springs.stiffness[i] * p[i].y;
  }
  // Three springs of 100 N/m at y = -2 under 30 N give 2 - 0.1 = 1.9 m.
  pose.height = -weighted_y / stiffness - weight / stiffness;

  double arm = 0;
  for (const Vec3& point : p) arm = std::max(arm, Norm(point));
  // The arm, taken as at least 1, scales the limit so that one number serves both the force and
  // the torques.
  const double tolerance = 1e-12 * weight * std::max(arm, 1.0);
  for (int iteration = 0; iteration < 30; ++iteration) {
    const Vec3 r = Residual(springs, craft, weight, StateAt(pose, x, z));
    if (std::fabs(r.x) <= tolerance && std::fabs(r.y) <= tolerance && std::fabs(r.z) <= tolerance) {
      break;
    }
    // Columns of the Jacobian by forward differences in height, pitch, bank.
    const double dh = 1e-7;
    const double da = 1e-8;
    const Vec3 jh = (Residual(springs, craft, weight,
                              StateAt({pose.height + dh, pose.pitch, pose.bank}, x, z)) -
                     r) *
                    (1 / dh);
    const Vec3 jp = (Residual(springs, craft, weight,
                              StateAt({pose.height, pose.pitch + da, pose.bank}, x, z)) -
                     r) *
                    (1 / da);
    const Vec3 jb = (Residual(springs, craft, weight,
                              StateAt({pose.height, pose.pitch, pose.bank + da}, x, z)) -
                     r) *
                    (1 / da);
    const double det = Det(jh, jp, jb);
    if (det == 0 || !std::isfinite(det)) break;
    // Cramer's rule for J * step = -r.
    const Vec3 minus_r = -r;
    // The three corrections share one residual and one Jacobian, so changing the height first does
    // not disturb the other two.
    pose.height += Det(minus_r, jp, jb) / det;
    pose.pitch += Det(jh, minus_r, jb) / det;
    pose.bank += Det(jh, jp, minus_r) / det;
  }
  return StateAt(pose, x, z);
}

}  // namespace physics
