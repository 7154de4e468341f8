// The vessel's mechanical energy: for the bookkeeping of a flight (without
// thrust it may only fall, by the dampers and friction).
#pragma once

#include "physics/craft.h"

namespace physics {

struct Energy {
  double kinetic = 0;     // of the centre of mass, J
  double rotational = 0;  // about it, J
  double potential = 0;   // m g y of the centre of mass, J
  double spring = 0;      // in the touchdown springs, J
  double Total() const { return kinetic + rotational + potential + spring; }
};

Energy EnergyOf(const Craft& craft, const World& world, const State& state);

}  // namespace physics
