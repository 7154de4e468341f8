// The physics mode's ranges (physics/ranges.h) as the definition checks and
// their table show them: the checks refuse what the physics mode refuses,
// and say so in its terms.
#pragma once

#include <string>

#include "physics/ranges.h"

namespace lint {

// A number as the checks show it: "%.6g".
std::string Shown(double value);

// "0 to 1e+10 kg"
std::string RangeText(physics::Quantity q);

// "2e+10 kg is outside the physics range of empty mass, 0 to 1e+10 kg"
std::string OutsideText(physics::Quantity q, double value);

}  // namespace lint
