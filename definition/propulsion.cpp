// Propulsion (host context: class definition, inside SetClassCaps after the
// tanks and before the mesh).
//
// 35 thrusters, 15 groups and 17 exhaust flares, created in this order: the
// ten beacon thrusters, the eight beacon flares, then for each engine its
// thruster, its group and its three flares, then the six attitude sets (each
// set's thrusters first, then its groups).
#include <cstddef>

#include "module/ostrel_vessel.h"

namespace {

// Common to all thrusters: impulse at reference pressure and the pressure.
constexpr double kIspRef = 0;
constexpr double kPressureRef = 101400;
constexpr double kIsp = 400000;

// Beacon thrusters: lights, not propulsion.
constexpr int kBeaconCount = 10;
constexpr double kBeaconThrust = 0.1;
constexpr double kBeaconIsp = 10000 * kIsp;
constexpr VECTOR3 kBeaconPosition = {0, 0, 0};
constexpr VECTOR3 kBeaconForward = {0, 0, 1};    // even indices
constexpr VECTOR3 kBeaconBackward = {0, 0, -1};  // odd indices

// Beacon flares: a ring above the centre plane, one every 45 degrees from +z
// through -x, -z and +x. Indices 0 and 9 carry none.
constexpr double kBeaconFlareScale = 0.15;
constexpr VECTOR3 kFlareDirection = {0, 0, -1};
struct BeaconFlareRow {
  int index;
  VECTOR3 position;
};
constexpr BeaconFlareRow kBeaconFlares[] = {
    {1, {0.006489, 3.854563, 7.22983}},  {2, {-5.107528, 3.854562, 5.116723}},
    {3, {-7.229682, 3.85443, 0.006431}}, {4, {-5.116649, 3.854561, -5.107655}},
    {5, {0.006489, 3.854563, -7.22983}}, {6, {5.116649, 3.854561, -5.107655}},
    {7, {7.229682, 3.85443, 0.006431}},  {8, {5.107528, 3.854562, 5.116723}},
};

// Engines: each a single thruster in its own group, with the same three
// flares E1, E2, E3 whatever its direction of thrust.
constexpr double kEngineFlareScale = 0.5;
constexpr VECTOR3 kEngineFlarePoints[] = {
    {10.02, -2.5, -5.992514},   // E1
    {-10.02, -2.5, -5.992514},  // E2
    {0, -2.5, 11.542188},       // E3
};
struct EngineRow {
  ThrusterHandle OstrelVessel::*thruster;
  ThrusterGroupHandle OstrelVessel::*group;
  VECTOR3 position;
  VECTOR3 direction;
  double max_thrust;
  int group_type;
};
constexpr EngineRow kEngines[] = {
    {&OstrelVessel::th_main, &OstrelVessel::thg_main, {0, 0, 20}, {0, 0, 1}, 2000000, 0},
    {&OstrelVessel::th_retro, &OstrelVessel::thg_retro, {0, 0, -20}, {0, 0, -1}, 2000000, 1},
    {&OstrelVessel::th_hover, &OstrelVessel::thg_hover, {0, 0, 0}, {0, 1, 0}, 600000, 2},
};

// Attitude thrusters A1 to A22 in creation order. Within a set, consecutive
// thrusters of one group type form that group, in the order they appear.
constexpr double kAttitudeThrust = 3500;
struct AttitudeRow {
  int set;
  VECTOR3 position;
  VECTOR3 direction;
  int group_type;
};
constexpr AttitudeRow kAttitude[] = {
    {1, {0, 0, -14}, {0, 1, 0}, 4},    // A1   pitch: nose down
    {1, {0, 0, 14}, {0, -1, 0}, 4},    // A2
    {1, {0, 0, -14}, {0, -1, 0}, 3},   // A3   pitch: nose up
    {1, {0, 0, 14}, {0, 1, 0}, 3},     // A4
    {2, {14, 0, 0}, {0, -1, 0}, 8},    // A5   roll: +x side down
    {2, {-14, 0, 0}, {0, 1, 0}, 8},    // A6
    {2, {14, 0, 0}, {0, 1, 0}, 7},     // A7   roll: +x side up
    {2, {-14, 0, 0}, {0, -1, 0}, 7},   // A8
    {3, {0, 0, -14}, {-1, 0, 0}, 6},   // A9   yaw: front towards +x
    {3, {0, 0, 14}, {1, 0, 0}, 6},     // A10
    {3, {0, 0, -14}, {1, 0, 0}, 5},    // A11  yaw: front towards -x
    {3, {0, 0, 14}, {-1, 0, 0}, 5},    // A12
    {4, {0, 0, 0}, {0, 1, 0}, 11},     // A13  translation up
    {4, {0, 0, 0}, {0, -1, 0}, 12},    // A14  translation down
    {5, {14, 0, 0}, {0, 0, 1}, 13},    // A15  translation forward
    {5, {-14, 0, 0}, {0, 0, 1}, 13},   // A16
    {5, {14, 0, 0}, {0, 0, -1}, 14},   // A17  translation backward
    {5, {-14, 0, 0}, {0, 0, -1}, 14},  // A18
    {6, {0, 0, 0}, {1, 0, 0}, 9},      // A19  translation towards +x
    {6, {0, 0, 0}, {1, 0, 0}, 9},      // A20
    {6, {0, 0, 0}, {-1, 0, 0}, 10},    // A21  translation towards -x
    {6, {0, 0, 0}, {-1, 0, 0}, 10},    // A22
};
constexpr std::size_t kAttitudeCount = sizeof(kAttitude) / sizeof(kAttitude[0]);
constexpr std::size_t kMaxSetSize = 4;

// Every set must fit the temporary array of handles.
constexpr bool SetsFitArray() {
  std::size_t run = 0;
  for (std::size_t r = 0; r < kAttitudeCount; ++r) {
    run = (r > 0 && kAttitude[r].set == kAttitude[r - 1].set) ? run + 1 : 1;
    if (run > kMaxSetSize) return false;
  }
  return true;
}
static_assert(SetsFitArray(), "an attitude set holds more thrusters than the array");

}  // namespace

void OstrelVessel::CreatePropulsion() {
  for (int i = 0; i < kBeaconCount; ++i) {
    const VECTOR3& dir = (i % 2 == 0) ? kBeaconForward : kBeaconBackward;
    th_beacon[i] = CreateThruster(kBeaconPosition, dir, kBeaconThrust, ph_beacon, kBeaconIsp,
                                  kIspRef, kPressureRef);
  }
  for (const BeaconFlareRow& flare : kBeaconFlares) {
    AddExhaust(th_beacon[flare.index], kBeaconFlareScale, kBeaconFlareScale, flare.position,
               kFlareDirection, nullptr);
  }

  for (const EngineRow& engine : kEngines) {
    ThrusterHandle& th = this->*engine.thruster;
    th = CreateThruster(engine.position, engine.direction, engine.max_thrust, ph_main, kIsp,
                        kIspRef, kPressureRef);
    this->*engine.group = CreateThrusterGroup(&th, 1, static_cast<THGROUP_TYPE>(engine.group_type));
    for (const VECTOR3& point : kEngineFlarePoints) {
      AddExhaust(th, kEngineFlareScale, kEngineFlareScale, point, kFlareDirection, nullptr);
    }
  }

  // The handles of one set live only here while its groups are made; the
  // array is reused for the next set.
  ThrusterHandle set_handles[kMaxSetSize] = {};
  std::size_t row = 0;
  while (row < kAttitudeCount) {
    const int set = kAttitude[row].set;
    std::size_t count = 0;
    for (std::size_t r = row; r < kAttitudeCount && kAttitude[r].set == set; ++r) {
      set_handles[count++] = CreateThruster(kAttitude[r].position, kAttitude[r].direction,
                                            kAttitudeThrust, ph_rcs, kIsp, kIspRef, kPressureRef);
    }
    for (std::size_t first = 0; first < count;) {
      const int type = kAttitude[row + first].group_type;
      std::size_t members = 1;
      while (first + members < count && kAttitude[row + first + members].group_type == type) {
        ++members;
      }
      CreateThrusterGroup(&set_handles[first], static_cast<int>(members),
                          static_cast<THGROUP_TYPE>(type));
      first += members;
    }
    row += count;
  }
}
