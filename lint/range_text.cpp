/*
 * Formats numbers, units and ranges for the checks' messages, so that a value and the range it
 * breaks are written alike.
 */
#include "lint/range_text.h"

#include <cstdio>

namespace lint {

std::string Shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

namespace {

std::string Unit(const physics::Range& r) {
  // A range without a unit adds nothing, not even the space.
  return r.unit.empty() ? std::string() : " " + std::string(r.unit);
}

}  // namespace

std::string RangeText(physics::Quantity q) {
  const physics::Range& r = physics::RangeOf(q);
  return Shown(r.low) + " to " + Shown(r.high) + Unit(r);
}

std::string OutsideText(physics::Quantity q, double value) {
  const physics::Range& r = physics::RangeOf(q);
  return Shown(value) + Unit(r) + " is outside the physics range of " + std::string(r.name) + ", " +
         RangeText(q);
}

}  // namespace lint
