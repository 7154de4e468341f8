// The two kinds of mesh-group transform record that the animations use.
//
// The host learns a record's kind through Kind() and then reads the fields
// that follow the base in declaration order, so the order of the fields here
// is part of the interface with the host.
#pragma once

#include <cstdint>

#include "host/host_types.h"

// A turn of the groups about an axis through a reference point; the angle is
// reached at the end of the component's state range.
class GroupRotation : public MGROUP_TRANSFORM {
 public:
  GroupRotation(std::uint32_t mesh, const std::uint32_t* grp, std::uint32_t ngrp,
                const VECTOR3& ref, const VECTOR3& axis, float angle)
      : MGROUP_TRANSFORM(mesh, grp, ngrp), ref(ref), axis(axis), angle(angle) {}

  int Kind() const override { return 1; }

  VECTOR3 ref;   // a point on the axis, vessel coordinates
  VECTOR3 axis;  // direction of the axis
  float angle;   // radians
};

// A shift of the groups, reached at the end of the component's state range.
class GroupTranslation : public MGROUP_TRANSFORM {
 public:
  GroupTranslation(std::uint32_t mesh, const std::uint32_t* grp, std::uint32_t ngrp,
                   const VECTOR3& shift)
      : MGROUP_TRANSFORM(mesh, grp, ngrp), shift(shift) {}

  int Kind() const override { return 2; }

  VECTOR3 shift;  // metres
};
