#include "physics/rest.h"

#include <algorithm>
#include <cmath>

#include "physics/stance.h"

namespace physics {

namespace {

double Det(const Vec3& a, const Vec3& b, const Vec3& c) { return Dot(a, Cross(b, c)); }

// Columns a, b, c times x = rhs, by Cramer's rule; false when singular (a
// determinant that is not a number gives an x that is not either).
inline bool Solve3(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& rhs, Vec3* x) {
  const Vec3 bc = Cross(b, c);
  const double det = Dot(a, bc);
  if (det == 0) return false;
  const double inverse = 1 / det;
  *x = {Dot(rhs, bc) * inverse, Det(a, rhs, c) * inverse, Det(a, b, rhs) * inverse};
  return true;
}

// What the springs leave unbalanced at a pose without motion: the vertical
// force less the weight, the torque about the world's x and z, each over
// its scale (the weight, the weight times the longest arm).
struct Residual {
  Vec3 r;
  double Size() const { return std::sqrt(Dot(r, r)); }
};

Residual ResidualAt(const Springs& springs, const std::array<Vec3, 3>& points, double weight,
                    double arm, const State& s) {
  const Mat3 r = RotationOf(s.attitude);
  const ContactForces c = ContactAt(springs, points, s, r);
  const Vec3 torque = ToWorld(r, c.torque);
  return {{(c.force.y - weight) / weight, torque.x / (weight * arm), torque.z / (weight * arm)}};
}

State Moved(const State& s, const Vec3& step) {
  State t = s;
  t.position.y += step.x;
  t.attitude = Normalised(AboutAxis({1, 0, 0}, step.y) * AboutAxis({0, 0, 1}, step.z) * s.attitude);
  return t;
}

constexpr double kConverged = 1e-11;  // of the residual's scale
constexpr int kIterations = 60;

}  // namespace

std::optional<State> RestingState(const Craft& craft, const World& world, double x, double z,
                                  std::string* why) {
  const std::array<Vec3, 3>& p = craft.touchdown;
  const Stance stance = StanceOf(p);
  if (!stance.stands) {
    if (why != nullptr) *why = stance.why;
    return std::nullopt;
  }
  State s;
  s.attitude = stance.tilt;
  s.position = {x, stance.height, z};
  if (!(world.gravity > 0)) return s;

  const double mass = MassOf(craft);
  const double weight = mass * world.gravity;
  const Springs springs = SpringsFor(mass, craft.pmi, p);
  // Level, each point sunk as its spring carries its share of the weight:
  // the equilibrium itself unless a share was floored.
  s.position.y = stance.height - kRestCompression * world.gravity / kStandardGravity;
  double arm = 0;
  for (const Vec3& point : p) arm = std::max(arm, Norm(point));
  Residual res = ResidualAt(springs, p, weight, arm, s);
  for (int iteration = 0; iteration < kIterations && res.Size() > kConverged; ++iteration) {
    // Columns of the Jacobian by forward differences in height and the two
    // tilts about the world's x and z.
    const double dh = 1e-7 * std::max(1.0, arm);
    const double da = 1e-8;
    const Vec3 jh =
        (ResidualAt(springs, p, weight, arm, Moved(s, {dh, 0, 0})).r - res.r) * (1 / dh);
    const Vec3 jx =
        (ResidualAt(springs, p, weight, arm, Moved(s, {0, da, 0})).r - res.r) * (1 / da);
    const Vec3 jz =
        (ResidualAt(springs, p, weight, arm, Moved(s, {0, 0, da})).r - res.r) * (1 / da);
    Vec3 step;
    if (!Solve3(jh, jx, jz, -res.r, &step)) break;
    // Damped: the step halved until the residual shrinks.
    bool shrank = false;
    for (int halving = 0; halving < 20; ++halving) {
      const State t = Moved(s, step * std::ldexp(1.0, -halving));
      const Residual tr = ResidualAt(springs, p, weight, arm, t);
      if (tr.Size() < res.Size()) {
        s = t;
        res = tr;
        shrank = true;
        break;
      }
    }
    if (!shrank) break;
  }
  const std::array<double, 3> h = PointHeights(p, s);
  if (!(res.Size() <= kConverged * 1e3) || !(h[0] < 0 && h[1] < 0 && h[2] < 0)) {
    if (why != nullptr) *why = "its static equilibrium on its touchdown points was not found";
    return std::nullopt;
  }
  s.resting = true;
  return s;
}

namespace {

// The rest rule, made inline where a frame at rest checks it.
[[gnu::always_inline]] inline Hold RuleAtRest(const std::array<double, 3>& stiffness,
                                              const std::array<Vec3, 3>& points, Friction friction,
                                              double mass, double gravity, Vec3 thrust,
                                              Vec3 thrust_torque, const State& state) {
  Hold out;
  const double weight = mass * gravity;
  if (!(weight > 0)) return out;
  const Mat3 r = RotationOf(state.attitude);
  std::array<Vec3, 3> a{};
  std::array<double, 3> n{};
  double sum = 0;
  for (int i = 0; i < 3; ++i) {
    a[i] = ToWorld(r, points[i]);
    const double depth = -(state.position.y + a[i].y);
    if (!(depth > 0)) return out;
    n[i] = stiffness[i] * depth;
    sum += n[i];
  }
  const Vec3 f = ToWorld(r, thrust);
  const Vec3 t = ToWorld(r, thrust_torque);
  // The friction that holds the thrust: its horizontal force shared by the
  // loads, and its turn about the vertical by the loads times the distances.
  const Vec3 hold{-f.x, 0, -f.z};
  const double inverse_sum = 1 / sum;
  Vec3 centroid;
  double spread = 0;
  for (int i = 0; i < 3; ++i) {
    centroid += a[i] * (n[i] * inverse_sum);
    spread += n[i] * (a[i].x * a[i].x + a[i].z * a[i].z);
  }
  const double turn = -(t.y + Cross(centroid, hold).y);
  if (turn != 0 && !(spread > 0)) return out;
  const double per_turn = turn != 0 ? turn / spread : 0;
  const GroundAxes axes = GroundAxesOf(r);
  // Each point's friction within the ellipse of the two coefficients: a
  // coefficient of 0 holds nothing along its axis.
  const double to_a = friction.longitudinal > 0 ? 1 / friction.longitudinal : 0;
  const double to_s = friction.lateral > 0 ? 1 / friction.lateral : 0;
  Vec3 torque = t;
  bool within = true;
  for (int i = 0; i < 3; ++i) {
    const Vec3 fr = hold * (n[i] * inverse_sum) + Vec3{a[i].z, 0, -a[i].x} * (per_turn * n[i]);
    const double fa = Dot(fr, axes.ahead);
    const double fs = Dot(fr, axes.side);
    const double ea = fa * to_a;
    const double es = fs * to_s;
    within = within && ea * ea + es * es <= n[i] * n[i] && (to_a > 0 || fa == 0) &&
             (to_s > 0 || fs == 0);
    torque += Cross(a[i], Vec3{0, n[i], 0} + fr);
  }
  if (!within) return out;
  // The loads' change that balances what is left.
  const double vertical = sum + f.y - weight;
  Vec3 change;
  if (!Solve3({1, -a[0].z, a[0].x}, {1, -a[1].z, a[1].x}, {1, -a[2].z, a[2].x},
              {-vertical, -torque.x, -torque.z}, &change)) {
    return out;
  }
  const double tolerance = kRestLoadTolerance * weight;
  const double c[3] = {change.x, change.y, change.z};
  for (int i = 0; i < 3; ++i) {
    if (!(std::fabs(c[i]) <= tolerance) || !(n[i] + c[i] >= 0)) return out;
    out.load[i] = n[i] + c[i];
  }
  out.holds = true;
  return out;
}

}  // namespace

Hold HoldsAtRest(const std::array<double, 3>& stiffness, const std::array<Vec3, 3>& points,
                 Friction friction, double mass, double gravity, Vec3 thrust, Vec3 thrust_torque,
                 const State& state) {
  return RuleAtRest(stiffness, points, friction, mass, gravity, thrust, thrust_torque, state);
}

bool StepAtRest(const Craft& craft, const World& world, const State& state, double dt,
                StepReport& report) {
  constexpr std::size_t kTanks = 16;
  const std::size_t tanks = craft.tank_mass.size();
  if (tanks > kTanks || craft.shape == nullptr) return false;
  double flow[kTanks];
  for (std::size_t k = 0; k < tanks; ++k) flow[k] = 0;
  Vec3 thrust;
  Vec3 torque;
  const std::size_t count = std::min(craft.thrusters.size(), craft.levels.size());
  for (std::size_t i = 0; i < count; ++i) {
    const double level = craft.levels[i];
    if (level == 0) continue;
    const Thruster& th = craft.thrusters[i];
    if (th.isp <= 0 || th.tank < 0 || static_cast<std::size_t>(th.tank) >= tanks ||
        craft.tank_mass[th.tank] <= 0) {
      continue;
    }
    const Vec3 force = th.dir * (level * th.max_thrust);
    thrust += force;
    torque += Cross(th.pos, force);
    flow[th.tank] += level * th.max_thrust / th.isp;
  }
  double mass = craft.empty_mass;
  for (std::size_t k = 0; k < tanks; ++k) {
    if (flow[k] * dt > craft.tank_mass[k]) return false;  // runs dry within the frame
    mass += craft.tank_mass[k];
  }
  const double heave = mass * kStandardGravity / kRestCompression;
  const std::array<double, 3>& share = craft.shape->share;
  const Hold hold =
      HoldsAtRest({share[0] * heave, share[1] * heave, share[2] * heave}, craft.touchdown,
                  craft.friction, mass, world.gravity, thrust, torque, state);
  if (!hold.holds) return false;
  for (std::size_t k = 0; k < tanks; ++k) {
    if (flow[k] == 0) continue;
    craft.tank_mass[k] = std::max(0.0, craft.tank_mass[k] - flow[k] * dt);
    if (craft.tank_mass[k] == 0) report.emptied.push_back(static_cast<int>(k));
  }
  report.contact = true;
  report.resting = true;
  report.load = hold.load;
  return true;
}

}  // namespace physics
