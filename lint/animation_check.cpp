/*
 * Finds animations that cannot play as defined: components whose span of the state is empty, out
 * of range or reversed, and records that name a missing mesh, move nothing or move a group twice.
 * CheckAnimations walks the definition, names animations and components by counting from 1, and
 * hands each component to CheckStates and, where it has a record, to CheckMotion. Findings are
 * appended to the caller's list and the definition stays as it was. One component can gather
 * several findings: an empty span ends the tests of the span, not those of the motion.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "lint/checks.h"
#include "lint/range_text.h"

namespace lint {

namespace {

// Both ends belong to the range. A NaN fails the comparison and so counts as outside.
bool InStateRange(double state) { return state >= 0 && state <= 1; }

// Range and direction are judged apart, so a span from 1.2 down to 0.5 gives two warnings, while
// an empty span gives its one error and nothing more.
void CheckStates(const Component& c, const std::string& subject, Findings& out) {
  const std::vector<Figure> figures{{"state0", c.state0, ""}, {"state1", c.state1, ""}};
  // Equality is exact, because only a span of length 0 leaves progress along it without a value:
  // 0.5 to 0.501 is short but passes.
  if (c.state0 == c.state1) {
    out.push_back({Severity::error, "animation-state", subject,
                   "it moves over no span of its animation's state (state0 and state1 both " +
                       Shown(c.state0) + "): its progress along that span has no value",
                   figures});
    return;
  }
  if (!InStateRange(c.state0) || !InStateRange(c.state1)) {
    out.push_back({Severity::warning, "animation-state", subject,
                   "its span of the animation's state, " + Shown(c.state0) + " to " +
                       Shown(c.state1) + ", reaches outside 0 to 1, where the state runs",
                   figures});
  }
  if (c.state0 > c.state1) {
    out.push_back({Severity::warning, "animation-state", subject,
                   "its span of the animation's state runs backwards, from " + Shown(c.state0) +
                       " down to " + Shown(c.state1),
                   figures});
  }
}

void CheckMotion(const Component& c, const std::string& subject, Findings& out) {
  if (c.groups.empty()) {
    out.push_back({Severity::warning,
                   "animation-motion",
                   subject,
                   "its record names no mesh group: it moves nothing",
                   {}});
  }
  for (std::size_t i = 0; i < c.groups.size(); ++i) {
    // Searches only the entries before i, where find returns the end of that stretch if the group
    // is new. With groups 4, 7, 4 the entry at 0 is new and its count of 2 gives the warning; the
    // entry at 2 finds the 4 at 0 and is skipped, so each repeated group is reported once.
    if (std::find(c.groups.begin(), c.groups.begin() + static_cast<std::ptrdiff_t>(i),
                  c.groups[i]) != c.groups.begin() + static_cast<std::ptrdiff_t>(i)) {
      continue;  // said at its first place
    }
    if (std::count(c.groups.begin(), c.groups.end(), c.groups[i]) > 1) {
      out.push_back({Severity::warning,
                     "animation-motion",
                     subject,
                     "its record names mesh group " + std::to_string(c.groups[i]) +
                         " more than once: the group would move twice as far",
                     {}});
    }
  }
  if (c.kind == 0) {
    out.push_back({Severity::warning,
                   "animation-motion",
                   subject,
                   "its record is of kind 0, which moves nothing",
                   {}});
  } else if (c.kind == 1) {
    const double length = physics::Norm(c.axis);
    const std::vector<Figure> figures{{"axis length", length, ""}, {"angle", c.angle, "rad"}};
    // A length of 0 is an error and takes precedence; any other length may miss 1 by at most
    // kUnitTolerance, so 1.001 brings the warning below.
    if (!(length > 0)) {
      out.push_back({Severity::error, "animation-motion", subject,
                     "its rotation's axis is of length 0: there is no axis to turn about",
                     figures});
    } else if (std::fabs(length - 1) > kUnitTolerance) {
      out.push_back({Severity::warning, "animation-motion", subject,
                     "its rotation's axis is of length " + Shown(length) + ", not 1", figures});
    }
    // Tested whatever the axis gave, so a record with neither axis nor angle gets both findings.
    if (c.angle == 0) {
      out.push_back({Severity::warning, "animation-motion", subject,
                     "its rotation's angle is 0: it turns nothing", figures});
    }
  } else if (c.kind == 2 && physics::Norm(c.shift) == 0) {
    out.push_back({Severity::warning,
                   "animation-motion",
                   subject,
                   "its translation's shift is 0: it moves nothing",
                   {}});
  }
}

}  // namespace

void CheckAnimations(const Definition& d, Findings& out) {
  for (std::size_t a = 0; a < d.animations.size(); ++a) {
    const Animation& animation = d.animations[a];
    const std::string name = "animation " + std::to_string(a + 1);
    if (!InStateRange(animation.initial_state)) {
      out.push_back({Severity::warning,
                     "animation-state",
                     name,
                     "its initial state " + Shown(animation.initial_state) +
                         " is outside 0 to 1, where the state runs",
                     {{"initial state", animation.initial_state, ""}}});
    }
    for (std::size_t i = 0; i < animation.components.size(); ++i) {
      const Component& c = animation.components[i];
      const std::string subject = name + ", component " + std::to_string(i + 1);
      CheckStates(c, subject, out);
      // The span above is checked even without a record; only the mesh and the motion need one.
      if (!c.has_record) continue;  // the contract's record-null
      // Meshes count from 0, so with 2 meshes a record may name 0 or 1, and 2 is already an error.
      if (c.mesh >= d.meshes.size()) {
        out.push_back({Severity::error,
                       "animation-mesh",
                       subject,
                       "its record moves groups of mesh " + std::to_string(c.mesh) +
                           ", but the vessel has " + std::to_string(d.meshes.size()) +
                           (d.meshes.size() == 1 ? " mesh" : " meshes") +
                           " (numbered from 0): there are no such groups to move",
                       {{"mesh", static_cast<double>(c.mesh), ""},
                        {"meshes", static_cast<double>(d.meshes.size()), ""}}});
      }
      // Runs after a missing mesh too, since groups, axis and shift can be judged without it.
      CheckMotion(c, subject, out);
    }
  }
}

}  // namespace lint
