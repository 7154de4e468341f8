#include "physics/step.h"

#include <algorithm>
#include <cmath>

#include "physics/contact.h"
#include "physics/rest.h"

namespace physics {

double MassOf(const Craft& craft) {
  double m = craft.empty_mass;
  for (double t : craft.tank_mass) m += t;
  return m;
}

namespace {

// Propellant flow per tank, kg/s: on the stack for the usual few tanks.
class Flows {
 public:
  explicit Flows(std::size_t tanks) : count_(tanks) {
    // Seventeen tanks or more go to heap_; data() chooses by the same comparison, so the two
    // conditions must change together.
    if (tanks > local_.size()) heap_.assign(tanks, 0.0);
  }
  double* data() { return count_ > local_.size() ? heap_.data() : local_.data(); }
  std::size_t size() const { return count_; }

 private:
  std::array<double, 16> local_;  // the first size() are set before each use
  std::vector<double> heap_;
  std::size_t count_;
};

// What stays fixed through a sub-step.
struct Forces {
  double mass0 = 0;  // kg at the sub-step's start
  double flow = 0;   // kg/s, all tanks
  Vec3 pmi;
  Vec3 inverse_pmi;
  Vec3 thrust;           // vessel frame, N
  Vec3 thrust_torque;    // vessel frame, N m
  Vec3 friction;         // world frame, N: constant over the sub-step
  Vec3 friction_torque;  // vessel frame, N m
  double gravity = 0;
  unsigned active = 0;  // the points in the ground at the sub-step's start
  const Springs* springs = nullptr;
  const std::array<Vec3, 3>* points = nullptr;
};

struct Rate {
  Vec3 position;
  Vec3 velocity;
  Quat attitude;
  Vec3 omega;
};

Rate RateAt(const Forces& f, const State& s, double t) {
  const double m = f.mass0 - f.flow * t;
  const double inverse_m = 1 / m;
  const Mat3 r = RotationOf(s.attitude);
  Vec3 force = ToWorld(r, f.thrust) + f.friction;
  Vec3 torque = f.thrust_torque + f.friction_torque;
  if (f.active != 0) {
    const ContactForces c = ContactAt(*f.springs, *f.points, s, r, f.active);
    force += c.force;
    torque += c.torque;
  }
  const Vec3 inertia = f.pmi * m;
  const Vec3 spin = Scale(inertia, s.omega);
  const Vec3 net = torque - Cross(s.omega, spin);
  Rate rate;
  rate.position = s.velocity;
  rate.velocity = force * inverse_m + Vec3{0, -f.gravity, 0};
  const Quat q = s.attitude * Quat{0, s.omega.x, s.omega.y, s.omega.z};
  rate.attitude = {q.w / 2, q.x / 2, q.y / 2, q.z / 2};
  rate.omega = Scale(net, f.inverse_pmi) * inverse_m;
  return rate;
}

// Adds the attitude component by component, so the result is not quite a unit quaternion; Advance
// normalises only its final sum.
State Along(const State& s, const Rate& r, double h) {
  return {s.position + r.position * h, s.velocity + r.velocity * h,
          Quat{s.attitude.w + r.attitude.w * h, s.attitude.x + r.attitude.x * h,
               s.attitude.y + r.attitude.y * h, s.attitude.z + r.attitude.z * h},
          s.omega + r.omega * h};
}

State Advance(const Forces& f, const State& s, double h) {
  const Rate k1 = RateAt(f, s, 0);
  const Rate k2 = RateAt(f, Along(s, k1, h / 2), h / 2);
  const Rate k3 = RateAt(f, Along(s, k2, h / 2), h / 2);
  const Rate k4 = RateAt(f, Along(s, k3, h), h);
  // The slopes are weighted 1, 2, 2, 1, which add up to 6, hence the h / 6 below.
  Rate sum;
  sum.position = k1.position + 2 * (k2.position + k3.position) + k4.position;
  sum.velocity = k1.velocity + 2 * (k2.velocity + k3.velocity) + k4.velocity;
  sum.attitude = {k1.attitude.w + 2 * (k2.attitude.w + k3.attitude.w) + k4.attitude.w,
                  k1.attitude.x + 2 * (k2.attitude.x + k3.attitude.x) + k4.attitude.x,
                  k1.attitude.y + 2 * (k2.attitude.y + k3.attitude.y) + k4.attitude.y,
                  k1.attitude.z + 2 * (k2.attitude.z + k3.attitude.z) + k4.attitude.z};
  sum.omega = k1.omega + 2 * (k2.omega + k3.omega) + k4.omega;
  State next = Along(s, sum, h / 6);
  next.attitude = Normalised(next.attitude);
  return next;
}

// The instant within (0, h] at which the points in the ground first differ
// from `in`, on a sub-step that ends with them differing: the earliest end
// of a bisection bracket where they differ.
double FirstChange(const Forces& f, const std::array<Vec3, 3>& points, const State& s, double h,
                   unsigned in) {
  double lo = 0;
  double hi = h;
  for (int i = 0; i < 200 && hi - lo > 1e-13; ++i) {
    const double mid = lo + (hi - lo) / 2;
    if (mid <= lo || mid >= hi) break;
    if (InGround(points, Advance(f, s, mid)) != in) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return hi;
}

Vec3 PointVelocity(const State& s, const Mat3& r, const Vec3& point) {
  return s.velocity + ToWorld(r, Cross(s.omega, point));
}

Touchdown TouchdownAt(const std::array<Vec3, 3>& points, const State& s, double time) {
  const std::array<double, 3> heights = PointHeights(points, s);
  const int point =
      static_cast<int>(std::min_element(heights.begin(), heights.end()) - heights.begin());
  const Vec3 v = PointVelocity(s, RotationOf(s.attitude), points[point]);
  return {time, point, Norm(v), -v.y};
}

// The points of `in` held where they stood: `next` moved level by their mean
// horizontal move since `from`.
void HoldPoints(const std::array<Vec3, 3>& points, unsigned in, const State& from, State& next) {
  const Mat3 r0 = RotationOf(from.attitude);
  const Mat3 r1 = RotationOf(next.attitude);
  Vec3 moved;
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    if ((in & (1u << i)) == 0) continue;
    moved += (next.position + ToWorld(r1, points[i])) - (from.position + ToWorld(r0, points[i]));
    ++n;
  }
  if (n == 0) return;
  next.position.x -= moved.x / n;
  next.position.z -= moved.z / n;
}

// Every point slower than kRestSpeed.
bool Still(const std::array<Vec3, 3>& points, const State& s) {
  const Mat3 r = RotationOf(s.attitude);
  for (const Vec3& p : points) {
    const Vec3 v = PointVelocity(s, r, p);
    if (!(Dot(v, v) <= kRestSpeed * kRestSpeed)) return false;
  }
  return true;
}

}  // namespace

StepReport Step(const Craft& craft, const World& world, State& state, double dt) {
  StepReport report;
  // A caller that set a motion on a craft at rest took it out of rest.
  const Vec3& v0 = state.velocity;
  const Vec3& w0 = state.omega;
  if (v0.x != 0 || v0.y != 0 || v0.z != 0 || w0.x != 0 || w0.y != 0 || w0.z != 0) {
    state.resting = false;
  }
  if (state.resting && StepAtRest(craft, world, state, dt, report)) return report;
  Flows flows(craft.tank_mass.size());
  // The springs follow the mass at the frame's start: the propellant of one
  // frame changes them by far less than the contact's own error.
  std::optional<Springs> sized;
  auto sized_springs = [&]() -> const Springs& {
    if (!sized) {
      sized = craft.shape != nullptr ? SpringsOf(*craft.shape, MassOf(craft))
                                     : SpringsFor(MassOf(craft), craft.pmi, craft.touchdown);
    }
    return *sized;
  };
  // The springs' stiffness alone, for the rest rule.
  auto stiffness = [&](double mass) {
    if (craft.shape == nullptr) return SpringsFor(mass, craft.pmi, craft.touchdown).stiffness;
    const double heave = mass * kStandardGravity / kRestCompression;
    const std::array<double, 3>& s = craft.shape->share;
    return std::array<double, 3>{s[0] * heave, s[1] * heave, s[2] * heave};
  };
  const Vec3 inverse_pmi{1 / craft.pmi.x, 1 / craft.pmi.y, 1 / craft.pmi.z};
  // The points in the ground at the last sub-step's end.
  unsigned in_ground = dt > 0 ? 0 : InGround(craft.touchdown, state);
  bool held = false;  // the last sub-step was a frame at rest
  double done = 0;
  Forces f;  // what stays through the frame set once, the rest at each sub-step
  f.pmi = craft.pmi;
  f.inverse_pmi = inverse_pmi;
  f.gravity = world.gravity;
  f.points = &craft.touchdown;
  while (done < dt) {
    f.mass0 = MassOf(craft);
    f.flow = 0;
    f.thrust = {};
    f.thrust_torque = {};
    f.friction = {};
    f.friction_torque = {};
    f.springs = nullptr;
    std::fill(flows.data(), flows.data() + flows.size(), 0.0);
    for (std::size_t i = 0; i < craft.thrusters.size(); ++i) {
      const Thruster& th = craft.thrusters[i];
      const double level = i < craft.levels.size() ? craft.levels[i] : 0.0;
      if (level == 0 || th.isp <= 0 || th.tank < 0 ||
          static_cast<std::size_t>(th.tank) >= flows.size() || craft.tank_mass[th.tank] <= 0) {
        continue;
      }
      const Vec3 force = th.dir * (level * th.max_thrust);
      f.thrust += force;
      f.thrust_torque += Cross(th.pos, force);
      flows.data()[th.tank] += level * th.max_thrust / th.isp;
    }
    double h = dt - done;
    int drying = -1;
    for (std::size_t k = 0; k < flows.size(); ++k) {
      f.flow += flows.data()[k];
      if (flows.data()[k] > 0 && craft.tank_mass[k] / flows.data()[k] < h) {
        h = craft.tank_mass[k] / flows.data()[k];
        drying = static_cast<int>(k);
      }
    }
    held = false;
    State next = state;
    if (state.resting) {
      const Hold hold = HoldsAtRest(stiffness(f.mass0), craft.touchdown, craft.friction, f.mass0,
                                    world.gravity, f.thrust, f.thrust_torque, state);
      if (hold.holds) {
        report.load = hold.load;
        held = true;
        in_ground = 7;
      } else {
        state.resting = false;
        next.resting = false;
      }
    }
    if (!held) {
      f.active = InGround(craft.touchdown, state);
      const bool contact = f.active != 0;
      if (contact) f.springs = &sized_springs();
      const double largest = contact ? f.springs->step : kFlightStep;
      if (h > largest) {
        h = largest;
        drying = -1;
      }
      next = Advance(f, state, h);
      unsigned now = InGround(craft.touchdown, next);
      if (now != f.active && report.events < kMaxEvents) {
        h = FirstChange(f, craft.touchdown, state, h, f.active);
        next = Advance(f, state, h);
        drying = -1;
        now = InGround(craft.touchdown, next);
        ++report.events;
        if (f.active == 0 && now != 0 && !report.touchdown) {
          report.touchdown = TouchdownAt(craft.touchdown, next, done + h);
        }
      }
      if (contact) {
        // Friction: the impulse that the sub-step's end asks for, then the
        // sub-step again with it as a constant force.
        const std::array<double, 3> load =
            ContactAt(*sized, craft.touchdown, next, RotationOf(next.attitude), f.active).load;
        const FrictionImpulse fi = FrictionOver(f.mass0 - f.flow * h, craft.pmi, craft.touchdown,
                                                craft.friction, load, h, next);
        if (fi.impulse.x != 0 || fi.impulse.z != 0 || fi.angular.x != 0 || fi.angular.y != 0 ||
            fi.angular.z != 0) {
          f.friction = fi.impulse * (1 / h);
          f.friction_torque = fi.angular * (1 / h);
          next = Advance(f, state, h);
        }
        if (fi.stuck) HoldPoints(craft.touchdown, f.active, state, next);
        now = InGround(craft.touchdown, next);
      }
      in_ground = now;
      if (contact && now == 7 && Still(craft.touchdown, next)) {
        // Still on all three points: at rest if the rule holds there.
        State still = next;
        still.velocity = {};
        still.omega = {};
        const Hold hold =
            HoldsAtRest(sized->stiffness, craft.touchdown, craft.friction, f.mass0 - f.flow * h,
                        world.gravity, f.thrust, f.thrust_torque, still);
        if (hold.holds) {
          next = still;
          next.resting = true;
          report.load = hold.load;
        }
      }
    }
    for (std::size_t k = 0; k < flows.size(); ++k) {
      if (flows.data()[k] == 0) continue;
      if (static_cast<int>(k) == drying) {
        craft.tank_mass[k] = 0;
        report.emptied.push_back(drying);
      } else {
        craft.tank_mass[k] = std::max(0.0, craft.tank_mass[k] - flows.data()[k] * h);
        if (craft.tank_mass[k] == 0) report.emptied.push_back(static_cast<int>(k));
      }
    }
    state = next;
    // The last sub-step ends the frame exactly.
    done = (h == dt - done) ? dt : done + h;
  }
  report.contact = in_ground != 0;
  report.resting = state.resting;
  if (report.contact && !state.resting) {
    report.load =
        ContactAt(sized_springs(), craft.touchdown, state, RotationOf(state.attitude), in_ground)
            .load;
  }
  return report;
}

}  // namespace physics
