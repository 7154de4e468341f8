#include "physics/attitude.h"

#include <algorithm>
#include <cmath>

namespace physics {

Angles AnglesOf(Quat attitude) {
  const Mat3 r = RotationOf(attitude);
  const Vec3 nose{r.row[0].z, r.row[1].z, r.row[2].z};
  Angles a;
  a.pitch = std::asin(std::clamp(nose.y, -1.0, 1.0));
  a.heading = std::atan2(nose.x, nose.z);
  a.bank = std::atan2(-r.row[1].x, r.row[1].y);
  return a;
}

// A turn about +x takes the nose down and one about +z the +x side up, so
// pitch and bank turn the other way.
Quat AttitudeOf(const Angles& a) {
  return AboutAxis({0, 1, 0}, a.heading) * AboutAxis({1, 0, 0}, -a.pitch) *
         AboutAxis({0, 0, 1}, -a.bank);
}

}  // namespace physics
