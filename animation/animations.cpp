// The eight mesh animations (host context: creation, inside ovcInit).
//
// Fourteen transform records describe which mesh groups move and how. They
// hold nothing of any one vessel, so they are built once, the first time a
// vessel is constructed after the library is loaded, and every vessel's
// animations point at the same records. They are never written afterwards and
// never released; destroying them at unload does nothing.
#include <cstdint>
#include <variant>

#include "animation/transform_records.h"
#include "module/ostrel_vessel.h"

namespace {

// Rotation angles are written in degrees and stored in radians as floats.
const double kRadiansPerDegree = 3.14159265358979 / 180.0;

constexpr std::uint32_t kMesh = 0;  // the vessel's only mesh
constexpr VECTOR3 kUp = {0, 1, 0};

// Mesh groups moved by each record; fixed when the module is built.
constexpr std::uint32_t kGearLegGroups[] = {90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100};
constexpr std::uint32_t kGearDoorGroups[] = {86};
constexpr std::uint32_t kSpinGroups[] = {53, 54, 55, 61, 62};
constexpr std::uint32_t kMainIndicatorGroups[] = {111};
constexpr std::uint32_t kRetroIndicatorGroups[] = {109};
constexpr std::uint32_t kHoverIndicatorGroups[] = {110};
constexpr std::uint32_t kMainGaugeGroups[] = {87};
constexpr std::uint32_t kRcsGaugeGroups[] = {89};
constexpr std::uint32_t kCycleGroupA[] = {108};
constexpr std::uint32_t kCycleGroupB[] = {77};
constexpr std::uint32_t kCycleGroupC[] = {76};

template <std::uint32_t N>
GroupTranslation Shift(const std::uint32_t (&groups)[N], const VECTOR3& shift) {
  return GroupTranslation(kMesh, groups, N, shift);
}

template <std::uint32_t N>
GroupRotation Turn(const std::uint32_t (&groups)[N], const VECTOR3& ref, double degrees) {
  return GroupRotation(kMesh, groups, N, ref, kUp, static_cast<float>(degrees * kRadiansPerDegree));
}

// One component: the animation it belongs to and its record. Rows of one
// animation stand together; the animation is created at its first row.
struct ComponentRow {
  unsigned int OstrelVessel::*animation;
  std::variant<GroupTranslation, GroupRotation> record;

  MGROUP_TRANSFORM* Record() {
    return std::visit([](auto& r) -> MGROUP_TRANSFORM* { return &r; }, record);
  }
};

constexpr double kStartState = 0.0;
constexpr double kEndState = 1.0;
constexpr double kInitialState = 0.0;

}  // namespace

void OstrelVessel::BuildAnimations() {
  using V = OstrelVessel;
  static ComponentRow components[] = {
      {&V::anim_gear, Shift(kGearLegGroups, {0, 4.5, 0})},                           // 1
      {&V::anim_gear, Shift(kGearDoorGroups, {0, 1.5, 0})},                          // 2
      {&V::anim_spin, Turn(kSpinGroups, {0, 0, 0}, 360)},                            // 3
      {&V::anim_main_indicator, Shift(kMainIndicatorGroups, {0, 1.5, 0})},           // 4
      {&V::anim_retro_indicator, Shift(kRetroIndicatorGroups, {0, 1.5, 0})},         // 5
      {&V::anim_hover_indicator, Shift(kHoverIndicatorGroups, {0, 1.5, 0})},         // 6
      {&V::anim_main_gauge, Shift(kMainGaugeGroups, {0, 1.5, 0})},                   // 7
      {&V::anim_rcs_gauge, Shift(kRcsGaugeGroups, {0, 1.5, 0})},                     // 8
      {&V::anim_cycle, Turn(kCycleGroupA, {3.924602, 3.180808, 4.471058}, 360)},     // 9
      {&V::anim_cycle, Turn(kCycleGroupB, {-1.702649, 3.180808, -4.036762}, -360)},  // 10
      {&V::anim_cycle, Turn(kCycleGroupC, {1.695542, 3.180808, -4.048163}, 360)},    // 11
      {&V::anim_cycle, Shift(kCycleGroupA, {0, -1, 0})},                             // 12
      {&V::anim_cycle, Shift(kCycleGroupB, {0, -1, 0})},                             // 13
      {&V::anim_cycle, Shift(kCycleGroupC, {0, -1, 0})},                             // 14
  };

  unsigned int OstrelVessel::*current = nullptr;
  for (ComponentRow& row : components) {
    if (row.animation != current) {
      current = row.animation;
      this->*current = CreateAnimation(kInitialState);
    }
    AddAnimationComponent(this->*current, kStartState, kEndState, row.Record(), nullptr);
  }
}
