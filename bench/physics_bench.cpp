// The flight physics' cost per vessel-frame, beside the module's own frame
// (scale/module/<N>).
//
//   physics/rest/<N>    one 0.02 s frame of N Ostrel craft standing on their
//                       gear: a frame at rest (physics/rest.h), which moves
//                       nothing
//   physics/flight/<N>  the same for N craft turning slowly in flight, where
//                       a frame is one flight sub-step (in a world without
//                       gravity, so that however many frames the benchmark
//                       runs the craft never reach the ground)
//   physics/floor/rest/<N>, physics/floor/flight/<N>
//                       the floor: the same model's frame written plainly for
//                       these craft, the numbers that stay fixed worked out
//                       once (the springs per kg), nothing checked that the
//                       craft at hand cannot need: at rest the thrust's sum,
//                       the rest rule's loads, friction and load change, and
//                       the propellant; in flight the thrust's sum, one
//                       Runge-Kutta step of the same equations, the points'
//                       heights and the propellant
//
// The craft's numbers are those the built module gives the headless host; a
// beacon thruster is lit on each, as the module keeps one. `per_vessel` is the
// time of one frame divided by N.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/bench_support.h"
#include "headless/vessel_view.h"
#include "physics/contact.h"
#include "physics/rest.h"
#include "physics/step.h"

namespace ostrel_bench {
namespace {

using headless::Host;

constexpr double kStep = 0.02;

struct ClassNumbers {
  double empty_mass = 0;
  physics::Vec3 pmi;
  std::vector<physics::Thruster> thrusters;
  std::vector<double> tanks;
  std::array<physics::Vec3, 3> touchdown{};
  physics::Friction friction;
};

physics::Vec3 V(const VECTOR3& v) { return {v.x, v.y, v.z}; }

// One vessel defined by the module, read and exited.
ClassNumbers ReadOstrel() {
  const headless::Callbacks& cb = Module().callbacks();
  Host& host = ResetQuietHost();
  VesselHandle h = host.CreateVessel("physics", 1);
  host.SetActiveVessel(h);
  VESSEL* v = cb.ovcInit(h, 1);
  host.SetActiveVessel(h);
  cb.ovcSetClassCaps(v, host.NewConfigFile());
  // Read through the vessel's public description, as the host program reads it.
  const headless::VesselDef d = headless::VesselView(*host.Resolve(h)).Definition();
  const auto parameter = [&d](const char* name) -> const std::vector<double>& {
    for (const headless::Parameter& p : d.params) {
      if (p.name == name) return p.values;
    }
    static const std::vector<double> kNone(3, 0.0);
    return kNone;
  };
  ClassNumbers n;
  n.empty_mass = parameter("empty_mass")[0];
  const std::vector<double>& pmi = parameter("pmi");
  n.pmi = {pmi[0], pmi[1], pmi[2]};
  for (const headless::TankDef& t : d.tanks) n.tanks.push_back(t.mass);
  for (const headless::ThrusterDef& t : d.thrusters) {
    n.thrusters.push_back({V(t.pos), V(t.dir), t.max_thrust, t.isp, t.tank - 1});
  }
  for (int i = 0; i < 3; ++i) n.touchdown[i] = V(d.contact->touchdown[i]);
  n.friction = {d.contact->friction[0], d.contact->friction[1]};
  cb.ovcExit(v);
  host.SetActiveVessel(nullptr);
  return n;
}

const ClassNumbers& Ostrel() {
  static const ClassNumbers kNumbers = ReadOstrel();
  return kNumbers;
}

// N craft with their own levels, tanks and motion, in contiguous arrays.
class PhysicsFleet {
 public:
  PhysicsFleet(std::size_t n, bool flying) : n_(n) {
    if (flying) world_.gravity = 0;
    const ClassNumbers& c = Ostrel();
    shape_ = physics::ShapeOf(c.pmi, c.touchdown);
    const std::size_t tanks = c.tanks.size();
    const std::size_t thrusters = c.thrusters.size();
    levels_.assign(n * thrusters, 0.0);
    tanks_.resize(n * tanks);
    crafts_.resize(n);
    states_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      std::copy(c.tanks.begin(), c.tanks.end(),
                tanks_.begin() + static_cast<std::ptrdiff_t>(i * tanks));
      double* level = levels_.data() + i * thrusters;
      level[1] = 1.0;  // a beacon
      physics::Craft& craft = crafts_[i];
      craft.empty_mass = c.empty_mass;
      craft.pmi = c.pmi;
      craft.thrusters = c.thrusters;
      craft.levels = {level, thrusters};
      craft.tank_mass = {tanks_.data() + i * tanks, tanks};
      craft.touchdown = c.touchdown;
      craft.friction = c.friction;
      craft.shape = &shape_;
      if (flying) {
        states_[i].position = {0, 1000, 0};
        states_[i].omega = {0.01, 0.02, 0};
      } else {
        states_[i] = *physics::RestingState(craft, world_, 0, 0);
      }
    }
  }

  [[gnu::noinline]] void Frame() {
    for (std::size_t i = 0; i < n_; ++i) {
      physics::StepReport r = physics::Step(crafts_[i], world_, states_[i], kStep);
      benchmark::DoNotOptimize(r);
    }
  }

  [[gnu::noinline]] void FloorRest() {
    for (std::size_t i = 0; i < n_; ++i) {
      FloorRestFrame(crafts_[i], states_[i]);
      benchmark::DoNotOptimize(states_[i]);
    }
  }
  [[gnu::noinline]] void FloorFlight() {
    for (std::size_t i = 0; i < n_; ++i) {
      FloorFlightFrame(crafts_[i], states_[i]);
      benchmark::DoNotOptimize(states_[i]);
    }
  }

 private:
  // The thrust's sum and the propellant flow of the lit thrusters.
  struct Push {
    physics::Vec3 force, torque;
    double flow[4] = {0, 0, 0, 0};
  };
  static Push PushOf(const physics::Craft& c) {
    Push p;
    for (std::size_t k = 0; k < c.thrusters.size(); ++k) {
      const double level = c.levels[k];
      const physics::Thruster& th = c.thrusters[k];
      if (level == 0 || th.tank < 0 || c.tank_mass[th.tank] <= 0) continue;
      const physics::Vec3 f = th.dir * (level * th.max_thrust);
      p.force += f;
      p.torque += physics::Cross(th.pos, f);
      p.flow[th.tank] += level * th.max_thrust / th.isp;
    }
    return p;
  }
  void Draw(physics::Craft& c, const Push& p) const {
    for (std::size_t t = 0; t < c.tank_mass.size() && t < 4; ++t) {
      if (p.flow[t] > 0) c.tank_mass[t] = std::max(0.0, c.tank_mass[t] - p.flow[t] * kStep);
    }
  }
  double Mass(const physics::Craft& c) const {
    double m = c.empty_mass;
    for (double t : c.tank_mass) m += t;
    return m;
  }

  // At rest: the springs' loads at the pose, the friction that holds the
  // thrust's horizontal force and turn (within the limit at each point), the
  // loads' change that balances the rest (within the tolerance).
  void FloorRestFrame(physics::Craft& c, physics::State& s) const {
    using physics::Vec3;
    const Push p = PushOf(c);
    const double m = Mass(c);
    const double weight = m * world_.gravity;
    const physics::Mat3 r = physics::RotationOf(s.attitude);
    const double k = m * physics::kStandardGravity / physics::kRestCompression;
    Vec3 a[3];
    double n[3];
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
      a[i] = physics::ToWorld(r, c.touchdown[i]);
      n[i] = shape_.share[i] * k * -(s.position.y + a[i].y);
      sum += n[i];
    }
    const Vec3 f = physics::ToWorld(r, p.force);
    const Vec3 t = physics::ToWorld(r, p.torque);
    const Vec3 hold{-f.x, 0, -f.z};
    Vec3 centroid;
    double spread = 0;
    for (int i = 0; i < 3; ++i) {
      centroid += a[i] * (n[i] / sum);
      spread += n[i] * (a[i].x * a[i].x + a[i].z * a[i].z);
    }
    const double per_turn = -(t.y + physics::Cross(centroid, hold).y) / spread;
    const physics::GroundAxes axes = physics::GroundAxesOf(r);
    Vec3 torque = t;
    bool holds = true;
    for (int i = 0; i < 3; ++i) {
      const Vec3 fr = hold * (n[i] / sum) + Vec3{a[i].z, 0, -a[i].x} * (per_turn * n[i]);
      const double ea = physics::Dot(fr, axes.ahead) / c.friction.longitudinal;
      const double es = physics::Dot(fr, axes.side) / c.friction.lateral;
      holds = holds && ea * ea + es * es <= n[i] * n[i];
      torque += physics::Cross(a[i], Vec3{0, n[i], 0} + fr);
    }
    const Vec3 rhs{-(sum + f.y - weight), -torque.x, -torque.z};
    const Vec3 c0{1, -a[0].z, a[0].x};
    const Vec3 c1{1, -a[1].z, a[1].x};
    const Vec3 c2{1, -a[2].z, a[2].x};
    const double det = physics::Dot(c0, physics::Cross(c1, c2));
    const double change[3] = {physics::Dot(rhs, physics::Cross(c1, c2)) / det,
                              physics::Dot(c0, physics::Cross(rhs, c2)) / det,
                              physics::Dot(c0, physics::Cross(c1, rhs)) / det};
    for (int i = 0; i < 3; ++i) {
      holds = holds && std::fabs(change[i]) <= physics::kRestLoadTolerance * weight;
    }
    s.resting = holds;
    Draw(c, p);
  }

  // In flight: one Runge-Kutta step of the rigid body under the thrust (the
  // mass falling linearly) and gravity, the attitude normalised.
  void FloorFlightFrame(physics::Craft& c, physics::State& s) const {
    using physics::Vec3;
    const Push p = PushOf(c);
    const double m0 = Mass(c);
    const double flow = p.flow[0] + p.flow[1] + p.flow[2] + p.flow[3];
    struct D {
      Vec3 x, v;
      physics::Quat q;
      Vec3 w;
    };
    auto rate = [&](const physics::State& st, double t) {
      const double m = m0 - flow * t;
      const physics::Mat3 r = physics::RotationOf(st.attitude);
      const Vec3 spin = physics::Scale(c.pmi * m, st.omega);
      const Vec3 net = p.torque - physics::Cross(st.omega, spin);
      const physics::Quat dq = st.attitude * physics::Quat{0, st.omega.x, st.omega.y, st.omega.z};
      return D{st.velocity,
               physics::ToWorld(r, p.force) * (1 / m) + Vec3{0, -world_.gravity, 0},
               {dq.w / 2, dq.x / 2, dq.y / 2, dq.z / 2},
               {net.x / (c.pmi.x * m), net.y / (c.pmi.y * m), net.z / (c.pmi.z * m)}};
    };
    auto along = [](const physics::State& st, const D& d, double h) {
      physics::State o = st;
      o.position = st.position + d.x * h;
      o.velocity = st.velocity + d.v * h;
      o.attitude = {st.attitude.w + d.q.w * h, st.attitude.x + d.q.x * h, st.attitude.y + d.q.y * h,
                    st.attitude.z + d.q.z * h};
      o.omega = st.omega + d.w * h;
      return o;
    };
    const double h = kStep;
    const D k1 = rate(s, 0);
    const D k2 = rate(along(s, k1, h / 2), h / 2);
    const D k3 = rate(along(s, k2, h / 2), h / 2);
    const D k4 = rate(along(s, k3, h), h);
    const D sum{k1.x + 2 * (k2.x + k3.x) + k4.x,
                k1.v + 2 * (k2.v + k3.v) + k4.v,
                {k1.q.w + 2 * (k2.q.w + k3.q.w) + k4.q.w, k1.q.x + 2 * (k2.q.x + k3.q.x) + k4.q.x,
                 k1.q.y + 2 * (k2.q.y + k3.q.y) + k4.q.y, k1.q.z + 2 * (k2.q.z + k3.q.z) + k4.q.z},
                k1.w + 2 * (k2.w + k3.w) + k4.w};
    s = along(s, sum, h / 6);
    s.attitude = physics::Normalised(s.attitude);
    const physics::Mat3 r = physics::RotationOf(s.attitude);
    bool touching = false;
    for (const Vec3& point : c.touchdown) {
      touching = touching || s.position.y + physics::Dot(r.row[1], point) < 0;
    }
    s.resting = touching;  // kept, so that the heights are not left out
    Draw(c, p);
  }

  std::size_t n_;
  physics::World world_;
  physics::SpringShape shape_;
  std::vector<double> levels_;
  std::vector<double> tanks_;
  std::vector<physics::Craft> crafts_;
  std::vector<physics::State> states_;
};

enum class Kind { Model, Floor };

void PhysicsFrames(benchmark::State& state, bool flying, Kind kind = Kind::Model) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Ostrel();
  PhysicsFleet fleet(n, flying);
  if (kind == Kind::Model) {
    for (auto _ : state) fleet.Frame();  // NOLINT(clang-analyzer-deadcode.DeadStores)
  } else if (flying) {
    for (auto _ : state) fleet.FloorFlight();  // NOLINT(clang-analyzer-deadcode.DeadStores)
  } else {
    for (auto _ : state) fleet.FloorRest();  // NOLINT(clang-analyzer-deadcode.DeadStores)
  }
  PerVessel(state, n);
}

const bool kRegistered = [] {
  for (const std::int64_t n : {1, 10000}) {
    WithMinimum(benchmark::RegisterBenchmark("physics/rest",
                                             [](benchmark::State& s) { PhysicsFrames(s, false); }))
        ->Arg(n)
        ->UseRealTime();
    WithMinimum(benchmark::RegisterBenchmark("physics/flight",
                                             [](benchmark::State& s) { PhysicsFrames(s, true); }))
        ->Arg(n)
        ->UseRealTime();
    WithMinimum(benchmark::RegisterBenchmark(
                    "physics/floor/rest",
                    [](benchmark::State& s) { PhysicsFrames(s, false, Kind::Floor); }))
        ->Arg(n)
        ->UseRealTime();
    WithMinimum(benchmark::RegisterBenchmark(
                    "physics/floor/flight",
                    [](benchmark::State& s) { PhysicsFrames(s, true, Kind::Floor); }))
        ->Arg(n)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace
}  // namespace ostrel_bench
