/*
 * Warns of places in a class definition that lie too far from the centre of mass for the vessel's
 * size. Places gathers the points and shifts together with the words that name them, and
 * CheckPositions holds each one's distance against a single limit. Optional items that are not set
 * add no place.
 */
#include <cmath>
#include <string>
#include <vector>

#include "lint/checks.h"
#include "lint/range_text.h"

namespace lint {

namespace {

struct Place {
  std::string what;  // "thruster 3", "the camera", ...
  Vec3 at;
  bool shift = false;  // a translation's shift: how far it moves, not where
};

std::string Number(const char* what, std::size_t index) {
  return std::string(what) + " " + std::to_string(index + 1);
}

// Every place the definition names, in the order of the setters.
std::vector<Place> Places(const Definition& d) {
  std::vector<Place> p;
  if (d.camera_offset) p.push_back({"the camera", *d.camera_offset});
  if (d.dock) p.push_back({"the docking port", d.dock->position});
  for (const ContactSet& set : d.contact_sets) {
    for (std::size_t i = 0; i < 3; ++i) {
      p.push_back({"touchdown point " + std::to_string(i + 1) + " of contact set " + set.name,
                   set.points[i]});
    }
  }
  for (std::size_t i = 0; i < d.meshes.size(); ++i) {
    if (d.meshes[i].offset) p.push_back({Number("the offset of mesh", i), *d.meshes[i].offset});
  }
  for (std::size_t i = 0; i < d.thrusters.size(); ++i) {
    p.push_back({Number("thruster", i), d.thrusters[i].pos});
  }
  for (std::size_t i = 0; i < d.exhausts.size(); ++i) {
    p.push_back({Number("flare", i), d.exhausts[i].position});
  }
  for (std::size_t a = 0; a < d.animations.size(); ++a) {
    const std::vector<Component>& cs = d.animations[a].components;
    for (std::size_t c = 0; c < cs.size(); ++c) {
      if (!cs[c].has_record) continue;
      const std::string component =
          "animation " + std::to_string(a + 1) + ", component " + std::to_string(c + 1);
      // Kind 1 is measured by its reference point, kind 2 by its shift; a component of another
      // kind adds no place.
      if (cs[c].kind == 1)
        p.push_back({"the rotation's reference point of " + component, cs[c].ref});
      if (cs[c].kind == 2) p.push_back({"the shift of " + component, cs[c].shift, true});
    }
  }
  return p;
}

}  // namespace

void CheckPositions(const Definition& d, Findings& out) {
  // The negated test also stops on a NaN size. A size of 0 would make the limit 0 and report each
  // place off the origin.
  if (!d.size || !(*d.size > 0)) return;  // the size's own finding
  const double far = kFarSizes * *d.size;
  for (const Place& p : Places(d)) {
    const double distance = physics::Norm(p.at);
    // A place exactly at the limit passes, and so does one whose distance is NaN, as that
    // comparison is false.
    if (!(distance > far)) continue;
    // The message rounds to six significant digits; the figures carry the values unrounded.
    out.push_back({Severity::warning,
                   "position-far",
                   p.what,
                   (p.shift ? "it moves its groups " + Shown(distance) + " m"
                            : "it lies " + Shown(distance) + " m from the centre of mass") +
                       ", farther than " + Shown(kFarSizes) + " times the size (" + Shown(*d.size) +
                       " m)",
                   {{"distance", distance, "m"}, {"size", *d.size, "m"}}});
  }
}

}  // namespace lint
