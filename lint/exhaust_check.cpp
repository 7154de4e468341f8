/*
 * Checks each flare's length, width and direction, then compares the direction with its thruster's
 * force. The findings gather under the flare's index and reach the caller's list only through
 * AppendTo at the end. A bad length or width doesn't stop the later tests, but a direction out of
 * range does.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "lint/checks.h"
#include "lint/numbered.h"
#include "lint/range_text.h"

namespace lint {

namespace {

constexpr double kDegrees = 180 / 3.14159265358979323846;

void CheckScale(const Definition& d, std::size_t i, const char* what, double value,
                NumberedFindings& said) {
  // The negated comparison also catches NaN. The upper bound needs a size above 0; without one
  // only this half applies.
  if (!(value > 0)) {
    said.Add(
        i, Severity::warning, "exhaust",
        std::string("its ") + what + " " + Shown(value) + " m is not above 0: it shows nothing",
        {{what, value, "m"}});
  } else if (d.size && *d.size > 0 && value > kFarSizes * *d.size) {
    said.Add(i, Severity::warning, "exhaust",
             std::string("its ") + what + " " + Shown(value) + " m is more than " +
                 Shown(kFarSizes) + " times the size (" + Shown(*d.size) + " m)",
             {{what, value, "m"}, {"size", *d.size, "m"}});
  }
}

}  // namespace

void CheckExhausts(const Definition& d, Findings& out) {
  NumberedFindings said("flare", "flares");
  for (std::size_t i = 0; i < d.exhausts.size(); ++i) {
    const Exhaust& e = d.exhausts[i];
    CheckScale(d, i, "length", e.length, said);
    CheckScale(d, i, "width", e.width, said);
    const double length = physics::Norm(e.direction);
    if (!physics::Within(physics::Quantity::ThrusterDirection, length)) {
      said.Add(
          i, Severity::warning, "exhaust",
          "its direction's length " + OutsideText(physics::Quantity::ThrusterDirection, length),
          {{"direction length", length, ""}});
      // The angle below divides by this length, so a direction outside its range gets no
      // comparison.
      continue;
    }
    if (e.thruster < 0 || static_cast<std::size_t>(e.thruster) >= d.thrusters.size()) continue;
    const Vec3 force = d.thrusters[static_cast<std::size_t>(e.thruster)].dir;
    const double force_length = physics::Norm(force);
    if (!(force_length > 0)) continue;  // the thruster's own finding
    // The angle between the flare and the way its exhaust leaves: against
    // the force the thruster makes.
    const double cosine = -physics::Dot(e.direction, force) / (length * force_length);
    // Rounding can put the cosine just past 1, where acos gives NaN; hence the clamp. A flare
    // along (0, 0, -1) with a force along (0, 0, 1) gives cosine 1 and 0 degrees; turned round, it
    // gives 180.
    const double off = std::acos(std::clamp(cosine, -1.0, 1.0)) * kDegrees;
    // The unrounded angle decides: 1.2 is reported, and shown as 1.
    if (off > 1) {
      said.Add(i, Severity::information, "exhaust",
               "it points " + Shown(std::round(off)) +
                   " degrees away from the way its thruster's exhaust leaves, against the "
                   "thruster's force",
               {{"angle", std::round(off), "degrees"}});
    }
  }
  said.AppendTo(out);
}

}  // namespace lint
