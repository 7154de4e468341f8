// Landing gear: status requests (key event), motion (frame) and the contact
// parameters that follow the gear's position (frame, scenario load).
#include "module/ostrel_vessel.h"

namespace {

// Fraction of the full travel per second of simulation time.
constexpr double kGearRate = 0.15;

// Ground-contact parameters, sent in this order: touchdown points, friction,
// docking port. The retracted set holds only at a proportion of exactly 1;
// every other proportion takes the extended set. Both sets put the second
// touchdown point at x = -18.
struct ContactSet {
  VECTOR3 touchdown[3];  // front, rear, rear
  double friction_longitudinal;
  double friction_lateral;
  VECTOR3 dock_position;
  VECTOR3 dock_direction;
  VECTOR3 dock_rotation;
};

constexpr ContactSet kExtended = {
    {{0, -8.929792, 10}, {-18, -8.929792, -10}, {10, -8.929792, -10}},
    0.4,
    0.4,
    {0, -8.99, -0.00375},
    {0, -1, 0},
    {0, 0, 1},
};

constexpr ContactSet kRetracted = {
    {{0, -4.390862, 10}, {-18, -4.390862, -10}, {10, -4.390862, -10}},
    0.05,
    0.4,
    {0, -4.4, -0.00375},
    {0, -1, 0},
    {0, 0, 1},
};

}  // namespace

// Raising is refused while the vessel touches the ground; every other request
// is stored as it stands.
void OstrelVessel::SetGearStatus(GearStatus requested) {
  if (requested == GEAR_RAISING && GroundContact()) {
    return;
  }
  gear_status = requested;
}

// Reverses the gear by its status alone; the proportion is not looked at.
void OstrelVessel::ToggleGear() {
  const bool extending = gear_status == GEAR_DOWN || gear_status == GEAR_LOWERING;
  SetGearStatus(extending ? GEAR_RAISING : GEAR_LOWERING);
}

// One frame of gear motion. Resting states (and any negative status) make no
// host call. The frame that clamps the proportion to its end leaves the status
// moving; the next frame, finding it there, sets the resting status.
void OstrelVessel::AdvanceGear() {
  if (gear_status < GEAR_LOWERING) {
    return;
  }
  const double step = oapiGetSimStep() * kGearRate;
  if (gear_status == GEAR_LOWERING) {
    if (gear_proportion > 0) {
      gear_proportion -= step;
      if (gear_proportion < 0) {
        gear_proportion = 0;
      }
    } else {
      gear_status = GEAR_DOWN;
    }
  } else {  // raising, and any status above raising
    if (gear_proportion >= 1) {
      gear_status = GEAR_UP;
    } else {
      gear_proportion += step;
      if (gear_proportion > 1) {
        gear_proportion = 1;
      }
    }
  }
  SetAnimation(anim_gear, gear_proportion);
  ApplyGearContact(gear_proportion);
}

// Sends the whole contact set for the proportion on every call.
void OstrelVessel::ApplyGearContact(double proportion) {
  const ContactSet& set = (proportion == 1) ? kRetracted : kExtended;
  SetTouchdownPoints(set.touchdown[0], set.touchdown[1], set.touchdown[2]);
  SetSurfaceFrictionCoeff(set.friction_longitudinal, set.friction_lateral);
  SetDockParams(set.dock_position, set.dock_direction, set.dock_rotation);
}
