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

SpringShape ShapeOf(Vec3 pmi, const std::array<Vec3, 3>& points) {
  const Stance stance = StanceOf(points);
  SpringShape shape;
  shape.share = Floored(stance);
  const std::array<double, 3>& s = shape.share;
  const std::array<Vec3, 3>& arm = stance.arms;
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
  const double spread = std::sqrt(fastest);  // the fastest mode's rate over the heave's
  shape.ratio = std::min(std::max(RatioFor(about_x, pmi.x), RatioFor(about_z, pmi.z)),
                         kMaxDampingRatio / spread);
  shape.rate = FastRoot(heave_rate * spread, shape.ratio * spread);
  shape.step = std::min(kContactStep, kRateStep / shape.rate);
  return shape;
}

Springs SpringsOf(const SpringShape& shape, double mass) {
  const double heave_stiffness = mass * kStandardGravity / kRestCompression;
  const double heave_damping = 2 * shape.ratio * std::sqrt(heave_stiffness * mass);
  Springs springs;
  for (int i = 0; i < 3; ++i) {
    springs.stiffness[i] = shape.share[i] * heave_stiffness;
    springs.damping[i] = shape.share[i] * heave_damping;
  }
  springs.rate = shape.rate;
  springs.step = shape.step;
  return springs;
}

Springs SpringsFor(double mass, Vec3 pmi, const std::array<Vec3, 3>& points) {
  return SpringsOf(ShapeOf(pmi, points), mass);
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

// The sliding that friction removes is that of the craft's motion on the
// ground: the centre of mass's horizontal velocity and the turn about the
// vertical, against the mass and the moment about the vertical. Pitch and
// bank are left to the springs, which hold them far more stiffly than
// friction could use them: the impulses found then act on the whole body,
// the turns they give about the horizontal axes (friction below the centre
// of mass tips it) included, as a force over the sub-step.
struct Ground {
  double mass = 0;
  double moment = 0;  // about the vertical, kg m²
  Vec3 ahead, side;   // world
  // Per point: a unit turn's velocity along ahead and side.
  std::array<double, 3> ta{}, ts{};
  std::array<double, 3> cap{};  // the load times the sub-step
  unsigned used = 0;
};

// The places of point i's two impulses (along ahead, along side) in a list of six.
constexpr std::size_t Even(int i) { return 2 * static_cast<std::size_t>(i); }
constexpr std::size_t Odd(int i) { return Even(i) + 1; }

// The planar mobility between impulse k and velocity l (k, l: 2 point + d).
double Mobility(const Ground& g, int k, int l) {
  const int i = k / 2;
  const int j = l / 2;
  const double lever_k = k % 2 == 0 ? g.ta[i] : g.ts[i];
  const double lever_l = l % 2 == 0 ? g.ta[j] : g.ts[j];
  return ((k % 2) == (l % 2) ? 1 / g.mass : 0.0) + lever_k * lever_l / g.moment;
}

// Static friction at every point in the ground at once: the impulses that
// stop all the points' sliding together (the points' joint mobility,
// regularised where the points' sliding is not independent, by Cholesky).
// False when one of them lies outside its point's limit.
bool Stick(const Ground& g, const double (&u)[6], Friction friction, double (&x)[6]) {
  int index[6];
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    if ((g.used & (1u << i)) == 0) continue;
    index[n++] = 2 * i;
    index[n++] = 2 * i + 1;
  }
  double a[6][6];
  double largest = 0;
  for (int k = 0; k < n; ++k) {
    for (int l = 0; l < n; ++l) a[k][l] = Mobility(g, index[k], index[l]);
    largest = std::max(largest, a[k][k]);
  }
  for (int k = 0; k < n; ++k) a[k][k] += 1e-9 * largest;
  for (int k = 0; k < n; ++k) {  // a = L L^T, L in the lower triangle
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
  double y[6];
  for (int k = 0; k < n; ++k) {
    double sum = -u[index[k]];
    for (int j = 0; j < k; ++j) sum -= a[k][j] * y[j];
    y[k] = sum / a[k][k];
  }
  for (int k = n - 1; k >= 0; --k) {
    double sum = y[k];
    for (int j = k + 1; j < n; ++j) sum -= a[j][k] * y[j];
    y[k] = sum / a[k][k];
  }
  for (int k = 0; k < n; k += 2) {
    if (!Inside(y[k], y[k + 1], friction, g.cap[index[k] / 2])) return false;
  }
  for (double& e : x) e = 0;
  for (int k = 0; k < n; ++k) x[index[k]] = y[k];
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
  Ground g;
  g.mass = mass;
  const Vec3 up = r.row[1];  // world y in the vessel frame
  g.moment = mass * (pmi.x * up.x * up.x + pmi.y * up.y * up.y + pmi.z * up.z * up.z);
  g.ahead = axes.ahead;
  g.side = axes.side;
  std::array<Vec3, 3> arm{};
  for (int i = 0; i < 3; ++i) {
    if (!(load[i] > 0)) continue;
    arm[i] = ToWorld(r, points[i]);
    const Vec3 t{arm[i].z, 0, -arm[i].x};  // the velocity of a unit turn about the vertical
    g.ta[i] = Dot(t, g.ahead);
    g.ts[i] = Dot(t, g.side);
    g.cap[i] = load[i] * h;
    g.used |= 1u << i;
  }
  if (g.used == 0) return out;
  double vx = state.velocity.x;
  double vz = state.velocity.z;
  double turn = ToWorld(r, state.omega).y;
  auto sliding = [&](int i, double* ua, double* us) {
    *ua = vx * g.ahead.x + vz * g.ahead.z + turn * g.ta[i];
    *us = vx * g.side.x + vz * g.side.z + turn * g.ts[i];
  };
  double u[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    if ((g.used & (1u << i)) != 0) sliding(i, &u[Even(i)], &u[Odd(i)]);
  }
  double p[6] = {0, 0, 0, 0, 0, 0};  // the impulse at each point, along ahead and side
  out.stuck = Stick(g, u, friction, p);
  if (!out.stuck) {
    for (int sweep = 0; sweep < kFrictionSweeps; ++sweep) {
      for (int i = 0; i < 3; ++i) {
        if ((g.used & (1u << i)) == 0) continue;
        double ua = 0;
        double us = 0;
        sliding(i, &ua, &us);
        const double m00 = Mobility(g, 2 * i, 2 * i);
        const double m11 = Mobility(g, 2 * i + 1, 2 * i + 1);
        const double m01 = Mobility(g, 2 * i, 2 * i + 1);
        const double det = m00 * m11 - m01 * m01;
        double pa = p[Even(i)] - (m11 * ua - m01 * us) / det;
        double ps = p[Odd(i)] - (m00 * us - m01 * ua) / det;
        double da = pa - p[Even(i)];
        double ds = ps - p[Odd(i)];
        if (!Inside(pa, ps, friction, g.cap[i])) {
          // Sliding: towards the kinetic impulse, as far as it takes energy
          // (the old and the kinetic impulse both lie in the ellipse, and so
          // does every impulse between them).
          Sliding(ua, us, friction, g.cap[i], &pa, &ps);
          da = pa - p[Even(i)];
          ds = ps - p[Odd(i)];
          const double slope = da * ua + ds * us;
          const double curve = da * (m00 * da + m01 * ds) + ds * (m01 * da + m11 * ds);
          const double k = slope < 0 && curve > 0 ? std::min(1.0, -slope / curve) : 0.0;
          da *= k;
          ds *= k;
        }
        p[Even(i)] += da;
        p[Odd(i)] += ds;
        vx += (g.ahead.x * da + g.side.x * ds) / mass;
        vz += (g.ahead.z * da + g.side.z * ds) / mass;
        turn += (g.ta[i] * da + g.ts[i] * ds) / g.moment;
      }
    }
  }
  for (int i = 0; i < 3; ++i) {
    if ((g.used & (1u << i)) == 0) continue;
    const Vec3 pw = g.ahead * p[Even(i)] + g.side * p[Odd(i)];
    out.impulse += pw;
    out.angular += Cross(points[i], ToVessel(r, pw));
  }
  return out;
}

}  // namespace physics
