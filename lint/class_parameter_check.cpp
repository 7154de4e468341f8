/*
 * Judges the class's single numbers: size, drag, wing, cross-sections, wheel brakes and trim. Each
 * is an optional that is tested only when set, and no test stops another, so one call can report
 * several. NotNegative serves the numbers whose one rule is to be 0 or more; size, cross-sections
 * and trim have tests of their own. Only the upper limit of the cross-sections depends on a second
 * number, the size.
 */
#include <cmath>
#include <string>

#include "lint/checks.h"
#include "lint/range_text.h"

namespace lint {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Adds an error unless the value is 0 or more. The name given in what serves both as the start of
// the message and as the label of the figure, and why completes the sentence after the colon.
void NotNegative(Findings& out, const char* check, const std::string& what, double value,
                 const std::string& why, const char* unit = "") {
  // Written as the passing case so that a NaN, which fails the comparison, is reported too.
  if (value >= 0) return;
  out.push_back({Severity::error,
                 check,
                 "class",
                 what + " " + Shown(value) + " is not 0 or more: " + why,
                 {{what, value, unit}}});
}

}  // namespace

void CheckClassParameters(const Definition& d, Findings& out) {
  // The negated comparison takes 0, negative values and NaN alike.
  if (d.size && !(*d.size > 0)) {
    out.push_back(
        {Severity::error,
         "size",
         "class",
         "the size is not above 0: no craft has a mean radius of " + Shown(*d.size) + " m",
         {{"size", *d.size, "m"}}});
  }
  if (d.cw) {
    const char* names[4] = {"the forward drag coefficient", "the backward drag coefficient",
                            "the sideways drag coefficient", "the vertical drag coefficient"};
    for (int i = 0; i < 4; ++i) {
      NotNegative(out, "drag", names[i], (*d.cw)[i], "the air would push the craft along");
    }
  }
  if (d.rot_drag) {
    const double rd[3] = {d.rot_drag->x, d.rot_drag->y, d.rot_drag->z};
    const char* axis[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
      NotNegative(out, "drag", std::string("the rotational drag about ") + axis[i], rd[i],
                  "the air would spin the craft up");
    }
  }
  if (d.wing_aspect) {
    NotNegative(out, "wing", "the wing's aspect ratio", *d.wing_aspect,
                "no wing has a span below 0");
  }
  if (d.wing_effectiveness) {
    NotNegative(out, "wing", "the wing's effectiveness", *d.wing_effectiveness,
                "the wing's lift would turn against its angle of attack");
  }
  if (d.cross_sections) {
    const double cs[3] = {d.cross_sections->x, d.cross_sections->y, d.cross_sections->z};
    const char* axis[3] = {"x", "y", "z"};
    // A body within kFarSizes sizes of its centre shows no more than the
    // disc of that radius from any side.
    const bool sized = d.size && *d.size > 0;
    // The largest area accepted, in m²: a size of 10 m gives a radius of 50 m and about 7854 m².
    // Without a usable size the 0 is only a filler, as sized guards its use below.
    const double most = sized ? kPi * (kFarSizes * *d.size) * (kFarSizes * *d.size) : 0;
    for (int i = 0; i < 3; ++i) {
      const std::string what = std::string("the cross-section seen along ") + axis[i];
      // The sign is settled first, so each axis gets at most one finding. NotNegative repeats the
      // test and is called here for its wording.
      if (cs[i] < 0) {
        NotNegative(out, "cross-sections", what, cs[i], "no body shows a negative area", "m²");
      } else if (cs[i] == 0) {
        out.push_back({Severity::warning,
                       "cross-sections",
                       "class",
                       what + " is 0: every body shows some area from every side",
                       {{what, cs[i], "m²"}}});
      } else if (sized && cs[i] > most) {
        out.push_back({Severity::warning,
                       "cross-sections",
                       "class",
                       what + " " + Shown(cs[i]) + " m² is larger than a disc of " +
                           Shown(kFarSizes) + " times the size in radius (" + Shown(most) + " m²)",
                       {{what, cs[i], "m²"}, {"size", *d.size, "m"}}});
      }
    }
  }
  if (d.max_wheelbrake_force) {
    NotNegative(out, "wheelbrake", "the wheel brakes' force", *d.max_wheelbrake_force,
                "a brake would push the wheels along", "N");
  }
  // Both ends are allowed. Outside them the sign picks the reason: -0.1 works against the
  // elevator, 1.2 outdoes it.
  if (d.trim_scale && !(*d.trim_scale >= 0 && *d.trim_scale <= 1)) {
    out.push_back({Severity::warning,
                   "trim-scale",
                   "class",
                   "the trim's share of the elevator " + Shown(*d.trim_scale) +
                       " is outside 0 to 1: " +
                       (*d.trim_scale < 0 ? "the trim works against the elevator"
                                          : "the trim outdoes the elevator"),
                   {{"trim scale", *d.trim_scale, ""}}});
  }
}

}  // namespace lint
