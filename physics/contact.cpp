#include "physics/contact.h"

#include <algorithm>
#include <cmath>

#include "physics/stance.h"

namespace physics {

namespace {

std::array<double, 3> Floored(const Stance& stance) {
  std::array<double, 3> s{1.0 / 3, 1.0 / 3, 1.0 / 3};
  if (stance.solved) s = stance.shares;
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

// The larger root's size of s² + 2 zeta omega s + omega² = 0.
double FastRoot(double omega, double zeta) {
  return omega * (zeta + std::sqrt(std::max(0.0, zeta * zeta - 1)));
}

}  // namespace

Springs SpringsFor(double mass, Vec3 pmi, const std::array<Vec3, 3>& points) {
  const Stance stance = StanceOf(points);
  const std::array<double, 3> s = Floored(stance);
  const std::array<Vec3, 3>& arm = stance.arms;
  const double heave_stiffness = mass * kStandardGravity / kRestCompression;
  double about_x = 0;  // pitch: lever arms along z
  double about_z = 0;  // bank: lever arms along x
  double cross = 0;
  for (int i = 0; i < 3; ++i) {
    about_x += s[i] * arm[i].z * arm[i].z;
    about_z += s[i] * arm[i].x * arm[i].x;
    cross += s[i] * arm[i].x * arm[i].z;
  }
  // The rotation modes' rates over the heave's: the eigenvalues of the
  // lever moments over the moments, pitch and bank coupled by the cross term.
  const double a = about_x / pmi.x;
  const double d = about_z / pmi.z;
  const double b = cross / std::sqrt(pmi.x * pmi.z);
  const double fastest = std::max(1.0, (a + d) / 2 + std::sqrt((a - d) * (a - d) / 4 + b * b));
  const double heave_rate = std::sqrt(kStandardGravity / kRestCompression);
  double ratio = std::max(RatioFor(about_x, pmi.x), RatioFor(about_z, pmi.z));
  const double spread = std::sqrt(fastest);  // the fastest mode's rate over the heave's
  ratio = std::min(ratio, kMaxDampingRatio / spread);
  const double heave_damping = 2 * ratio * std::sqrt(heave_stiffness * mass);
  Springs springs;
  for (int i = 0; i < 3; ++i) {
    springs.stiffness[i] = s[i] * heave_stiffness;
    springs.damping[i] = s[i] * heave_damping;
  }
  springs.rate = FastRoot(heave_rate * spread, ratio * spread);
  springs.step = std::min(kContactStep, kRateStep / springs.rate);
  return springs;
}

std::array<double, 3> PointHeights(const std::array<Vec3, 3>& points, const State& state) {
  const Mat3 r = RotationOf(state.attitude);
  std::array<double, 3> h{};
  for (int i = 0; i < 3; ++i) h[i] = state.position.y + Dot(r.row[1], points[i]);
  return h;
}

unsigned InGround(const std::array<Vec3, 3>& points, const State& state) {
  const std::array<double, 3> h = PointHeights(points, state);
  return (h[0] < 0 ? 1u : 0u) | (h[1] < 0 ? 2u : 0u) | (h[2] < 0 ? 4u : 0u);
}

bool Touching(const std::array<Vec3, 3>& points, const State& state) {
  return InGround(points, state) != 0;
}

ContactForces ContactAt(const Springs& springs, const std::array<Vec3, 3>& points,
                        const State& state, const Mat3& r, unsigned active) {
  ContactForces out;
  for (int i = 0; i < 3; ++i) {
    if ((active & (1u << i)) == 0) continue;
    const double depth = -(state.position.y + Dot(r.row[1], points[i]));
    if (depth <= 0) continue;
    const Vec3 wv = Cross(state.omega, points[i]);
    const double vy = state.velocity.y + Dot(r.row[1], wv);
    const double load = std::max(0.0, springs.stiffness[i] * depth - springs.damping[i] * vy);
    out.load[i] = load;
    out.force.y += load;
    // The torque of (0, load, 0) in the vessel frame: the world's y axis there.
    out.torque += Cross(points[i], r.row[1] * load);
  }
  return out;
}

GroundAxes GroundAxesOf(const Mat3& r) {
  Vec3 ahead{r.row[0].z, 0, r.row[2].z};
  double ahead_len = std::sqrt(ahead.x * ahead.x + ahead.z * ahead.z);
  if (ahead_len < 1e-9) {  // nose straight up or down: the x axis decides
    ahead = {-r.row[2].x, 0, r.row[0].x};
    ahead_len = std::sqrt(ahead.x * ahead.x + ahead.z * ahead.z);
  }
  ahead = ahead * (1 / ahead_len);
  return {ahead, {ahead.z, 0, -ahead.x}};
}

namespace {

constexpr int kFrictionSweeps = 8;

// Whether an impulse lies within a point's static friction: the ellipse of
// the two coefficients times the load's impulse.
bool Inside(double pa, double ps, Friction mu, double cap) {
  if ((mu.longitudinal <= 0 && pa != 0) || (mu.lateral <= 0 && ps != 0)) return false;
  const double ea = mu.longitudinal > 0 ? pa / mu.longitudinal : 0;
  const double es = mu.lateral > 0 ? ps / mu.lateral : 0;
  return ea * ea + es * es <= cap * cap;
}

// The kinetic impulse of a point sliding at (ua, us): on the ellipse's edge,
// where it takes the most energy (against the sliding, weighted by the
// squared coefficients).
void Sliding(double ua, double us, Friction mu, double cap, double* pa, double* ps) {
  const double a = mu.longitudinal * mu.longitudinal * ua;
  const double s = mu.lateral * mu.lateral * us;
  const double n =
      std::sqrt(mu.longitudinal * mu.longitudinal * ua * ua + mu.lateral * mu.lateral * us * us);
  if (!(n > 0)) {
    *pa = 0;
    *ps = 0;
    return;
  }
  *pa = -cap * a / n;
  *ps = -cap * s / n;
}

// Per point: the turns a unit impulse along each direction gives, and the
// point's 2 x 2 mobility and its inverse.
struct FrictionPoint {
  Vec3 ta, ts;
  double mob[2][2] = {{0, 0}, {0, 0}};
  double inv[2][2] = {{0, 0}, {0, 0}};
  double pa = 0, ps = 0;  // the impulse so far, along ahead and side
  double cap = 0;
};

// Static friction at every point in the ground at once: the impulses that
// stop all the points' sliding together (the points' joint mobility,
// regularised where the points' sliding is not independent, by Cholesky).
// False, changing nothing, when one of them lies outside its point's limit.
bool Stick(double mass, const std::array<Vec3, 3>& points, const Vec3& ea, const Vec3& es,
           unsigned used, const std::array<FrictionPoint, 3>& pts, Friction friction, Vec3& v,
           Vec3& w) {
  Vec3 dir[6];
  Vec3 turn[6];
  Vec3 lever[6];
  double rhs[6];
  int point[6];
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    if ((used & (1u << i)) == 0) continue;
    const Vec3 at = v + Cross(w, points[i]);
    for (int d = 0; d < 2; ++d) {
      dir[n] = d == 0 ? ea : es;
      turn[n] = d == 0 ? pts[i].ta : pts[i].ts;
      lever[n] = Cross(points[i], dir[n]);
      rhs[n] = -Dot(at, dir[n]);
      point[n] = i;
      ++n;
    }
  }
  double a[6][6];
  double largest = 0;
  for (int k = 0; k < n; ++k) {
    for (int l = 0; l < n; ++l) a[k][l] = Dot(dir[k], dir[l]) / mass + Dot(lever[k], turn[l]);
    largest = std::max(largest, a[k][k]);
  }
  for (int k = 0; k < n; ++k) a[k][k] += 1e-9 * largest;
  // Cholesky: a = L L^T, L in the lower triangle.
  for (int k = 0; k < n; ++k) {
    for (int l = 0; l <= k; ++l) {
      double sum = a[k][l];
      for (int j = 0; j < l; ++j) sum -= a[k][j] * a[l][j];
      if (k == l) {
        if (!(sum > 0)) return false;
        a[k][k] = std::sqrt(sum);
      } else {
        a[k][l] = sum / a[l][l];
      }
    }
  }
  double x[6];
  for (int k = 0; k < n; ++k) {
    double sum = rhs[k];
    for (int j = 0; j < k; ++j) sum -= a[k][j] * x[j];
    x[k] = sum / a[k][k];
  }
  for (int k = n - 1; k >= 0; --k) {
    double sum = x[k];
    for (int j = k + 1; j < n; ++j) sum -= a[j][k] * x[j];
    x[k] = sum / a[k][k];
  }
  for (int k = 0; k < n; k += 2) {
    if (!Inside(x[k], x[k + 1], friction, pts[point[k]].cap)) return false;
  }
  for (int k = 0; k < n; ++k) {
    v += dir[k] * (x[k] / mass);
    w += turn[k] * x[k];
  }
  return true;
}

}  // namespace

FrictionImpulse FrictionOver(double mass, Vec3 pmi, const std::array<Vec3, 3>& points,
                             Friction friction, const std::array<double, 3>& load, double h,
                             const State& state) {
  FrictionImpulse out;
  if (friction.longitudinal <= 0 && friction.lateral <= 0) return out;
  const Mat3 r = RotationOf(state.attitude);
  const GroundAxes axes = GroundAxesOf(r);
  const Vec3 inverse_inertia{1 / (mass * pmi.x), 1 / (mass * pmi.y), 1 / (mass * pmi.z)};
  const Vec3 ea = ToVessel(r, axes.ahead);  // the friction directions, vessel frame
  const Vec3 es = ToVessel(r, axes.side);
  std::array<FrictionPoint, 3> pts{};
  unsigned used = 0;
  for (int i = 0; i < 3; ++i) {
    if (!(load[i] > 0)) continue;
    FrictionPoint& p = pts[i];
    const Vec3 ca = Cross(points[i], ea);
    const Vec3 cs = Cross(points[i], es);
    p.ta = Scale(inverse_inertia, ca);
    p.ts = Scale(inverse_inertia, cs);
    const double aa = 1 / mass + Dot(ca, p.ta);
    const double ss = 1 / mass + Dot(cs, p.ts);
    const double as = Dot(ca, p.ts);
    const double det = aa * ss - as * as;
    if (!(det > 0)) continue;
    p.mob[0][0] = aa;
    p.mob[1][1] = ss;
    p.mob[0][1] = p.mob[1][0] = as;
    p.inv[0][0] = ss / det;
    p.inv[1][1] = aa / det;
    p.inv[0][1] = p.inv[1][0] = -as / det;
    p.cap = load[i] * h;
    used |= 1u << i;
  }
  if (used == 0) return out;
  const Vec3 v0 = ToVessel(r, state.velocity);  // the centre of mass's, vessel frame
  Vec3 v = v0;
  Vec3 w = state.omega;
  auto impulses = [&] {
    out.impulse = ToWorld(r, v - v0) * mass;
    out.angular = Scale(Vec3{mass * pmi.x, mass * pmi.y, mass * pmi.z}, w - state.omega);
    return out;
  };
  if (Stick(mass, points, ea, es, used, pts, friction, v, w)) return impulses();
  for (int sweep = 0; sweep < kFrictionSweeps; ++sweep) {
    for (int i = 0; i < 3; ++i) {
      if ((used & (1u << i)) == 0) continue;
      FrictionPoint& p = pts[i];
      const Vec3 at = v + Cross(w, points[i]);
      const double ua = Dot(at, ea);
      const double us = Dot(at, es);
      double pa = p.pa - (p.inv[0][0] * ua + p.inv[0][1] * us);
      double ps = p.ps - (p.inv[1][0] * ua + p.inv[1][1] * us);
      double da = pa - p.pa;
      double ds = ps - p.ps;
      if (!Inside(pa, ps, friction, p.cap)) {
        // Sliding: towards the kinetic impulse, as far as it takes energy
        // (the old and the kinetic impulse both lie in the ellipse, and so
        // does every impulse between them).
        Sliding(ua, us, friction, p.cap, &pa, &ps);
        da = pa - p.pa;
        ds = ps - p.ps;
        const double slope = da * ua + ds * us;
        const double curve =
            da * (p.mob[0][0] * da + p.mob[0][1] * ds) + ds * (p.mob[1][0] * da + p.mob[1][1] * ds);
        const double k = slope < 0 && curve > 0 ? std::min(1.0, -slope / curve) : 0.0;
        da *= k;
        ds *= k;
      }
      p.pa += da;
      p.ps += ds;
      v += (ea * da + es * ds) * (1 / mass);
      w += p.ta * da + p.ts * ds;
    }
  }
  return impulses();
}

}  // namespace physics
