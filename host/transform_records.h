// The mesh-group transform records as the host reads them.
//
// A module hands the host a record with AddAnimationComponent. The host asks
// the record for its kind (MGROUP_TRANSFORM::Kind) and then reads the fields
// that follow the base in the order of that kind, as declared below:
//   kPlain (0): the base alone, which moves nothing;
//   kRotation (1): a turn of the groups about an axis;
//   kTranslation (2): a shift of the groups.
// A module may use these classes as they are, or declare records of its own
// with the same fields in the same order after the base and the same Kind().
// The component's state runs from state0 to state1 (AddAnimationComponent):
// the groups stand as modelled at state0 and have turned by the whole angle,
// or moved by the whole shift, at state1, in proportion between.
//
// A record stays owned by the module and must outlive every use by the
// host, unchanged: the host reads it again whenever the animation's state
// changes, so a module keeps its records, and their group lists, for as long
// as the vessel lives and never writes them after handing them over (static
// records shared by every vessel of the class are the simplest).
#pragma once

#include <cstdint>

#include "host/host_types.h"

namespace host_records {

inline constexpr int kPlain = 0;
inline constexpr int kRotation = 1;
inline constexpr int kTranslation = 2;

// A turn of the groups about an axis through a reference point.
class Rotation : public MGROUP_TRANSFORM {
 public:
  Rotation(std::uint32_t mesh, const std::uint32_t* grp, std::uint32_t ngrp, const VECTOR3& ref,
           const VECTOR3& axis, float angle)
      : MGROUP_TRANSFORM(mesh, grp, ngrp), ref(ref), axis(axis), angle(angle) {}

  int Kind() const override { return kRotation; }

  VECTOR3 ref;   // a point on the axis, vessel coordinates, metres
  VECTOR3 axis;  // the direction of the axis, of unit length
  float angle;   // radians, the turn at the end of the component's state range
};

// A shift of the groups.
class Translation : public MGROUP_TRANSFORM {
 public:
  Translation(std::uint32_t mesh, const std::uint32_t* grp, std::uint32_t ngrp,
              const VECTOR3& shift)
      : MGROUP_TRANSFORM(mesh, grp, ngrp), shift(shift) {}

  int Kind() const override { return kTranslation; }

  VECTOR3 shift;  // metres, vessel coordinates, at the end of the component's state range
};

}  // namespace host_records
