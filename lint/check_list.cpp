/*
 * Holds the descriptive table of the definition checks and turns it into Markdown. Checks builds
 * the list once and hands out a reference to it; CheckTableMarkdown writes one row for each entry
 * it is given and calls SeveritiesText for the severity column. Nothing here runs a check: the ids
 * and severities are written out by hand beside those the check functions use, so a change in one
 * place has to be made in the other. Limits that come from named constants are put into the texts
 * from those constants, which keeps the wording in step with the values tested.
 */
#include "lint/check_list.h"

#include "lint/checks.h"
#include "lint/range_text.h"

namespace lint {

// The list is a local static: it is built on the first call, lives until the program ends and is
// const, so callers may keep the reference and share it. One check function can stand behind
// several entries; CheckAnimations, for instance, gives animation-state, animation-mesh and
// animation-motion.
const std::vector<Check>& Checks() {
  using S = Severity;
  // Shared by the entries that speak of distance or size, so that with kFarSizes at 5 they all
  // speak of 5 times the size and follow if the constant changes. It must be made before the list,
  // whose initialiser reads it.
  const std::string far = Shown(kFarSizes) + " times the size";
  // An entry is the id, the severities and the text, in the order of Check's fields. Neighbouring
  // literals join by themselves; a + is needed only where far or Shown comes in, and one side of
  // it must then be a std::string. Constants are scaled to the unit the text names:
  // kParasiticShare of 0.01 times 100 gives 1%, and kDegenerateHeight of 1e-3 m times 1000 gives 1
  // mm.
  static const std::vector<Check> checks = {
      {"mass",
       {S::error},
       "the empty mass not above 0 or outside its physics range, or the total mass with every "
       "tank full outside its range"},
      {"inertia",
       {S::error, S::warning},
       "error: a principal moment not above 0 or outside its physics range, or one above the "
       "sum of the other two (the triangle inequality every real body's moments obey); "
       "warning: a moment whose square root, the radius of gyration, is more than " +
           far + ": some of the mass lies that far from the axis"},
      {"size", {S::error}, "the size, the craft's mean radius, not above 0"},
      {"drag",
       {S::error},
       "a drag coefficient or a rotational drag below 0: the air would push the craft along or "
       "spin it up"},
      {"wing", {S::error}, "the wing's aspect ratio or effectiveness below 0"},
      {"cross-sections",
       {S::error, S::warning},
       "error: a cross-section below 0; warning: one of 0, or larger than a disc of " + far +
           " in radius"},
      {"wheelbrake", {S::error}, "the wheel brakes' force below 0"},
      {"trim-scale", {S::warning}, "the trim's share of the elevator outside 0 to 1"},
      {"group-direction",
       {S::error},
       "a thruster group whose net force (main, retro, hover, the six translations) or net "
       "torque about the centre of mass (the six rotations) at full level does not point the "
       "way its type means: main along +z, retro −z, hover +y, right/left ±x, up/down ±y, "
       "forward/back ±z; pitch up about −x, pitch down +x, yaw left −y, yaw right +y, bank "
       "left +z, bank right −z (the rotation as the motion of the points it names, with a "
       "point's velocity ω × r); a group type the host does not know"},
      {"group-parasitic",
       {S::warning},
       "a group's side effect above " + Shown(kParasiticShare * 100) +
           "% of its intended one, with the figures: the unwanted linear acceleration, or the "
           "unwanted angular acceleration times the vessel's size (both in m/s²), against the "
           "intended"},
      {"contact-range", {S::error}, "a touchdown point's component outside its physics range"},
      {"contact-triangle",
       {S::error},
       "a contact set whose three points, seen from above, make no triangle (its least height "
       "under " +
           Shown(kDegenerateHeight * 1000) + " mm)"},
      {"contact-centre-of-mass",
       {S::error, S::information},
       "the centre of mass's projection outside a contact set's triangle (the craft tips "
       "over), with its margin in metres; inside, the margin as information"},
      {"contact-below",
       {S::warning},
       "the centre of mass not above the plane of a contact set's points: the craft would "
       "stand with it in the ground"},
      {"contact-step",
       {S::error},
       "a contact set whose contact the physics mode cannot integrate: touchdown points far "
       "out against small principal moments need sub-steps below its floor"},
      {"friction",
       {S::error},
       "a friction coefficient, the class's or a contact set's, outside its physics range"},
      {"hover-thrust",
       {S::information, S::warning},
       "the hover group's upward thrust over the weight under the gravity of `--gravity` "
       "(standard gravity unless given), with full and with empty tanks; a warning when it "
       "cannot lift the craft with full tanks (at most the weight): a lander for the Moon is "
       "checked with `--gravity 1.62`"},
      {"docking-port",
       {S::warning},
       "the docking port's direction or rotation reference not of unit length, or not at "
       "right angles, or the direction pointing back into the craft (towards the centre of "
       "mass)"},
      {"tank",
       {S::error, S::warning, S::information},
       "error: a tank's capacity or the mass it starts with outside its physics range; "
       "warning: a capacity of 0, or an efficiency not above 0 or above 1; information: a tank "
       "that feeds no thruster"},
      {"thruster",
       {S::error, S::warning, S::information},
       "error: a thruster's position, direction's length, maximum thrust or exhaust speed "
       "outside its physics range; warning: a maximum thrust of 0, or an exhaust speed of 0 "
       "(the physics gives it no thrust); information: an exhaust speed faster than light, "
       "and a thruster in no group (only the module fires it)"},
      {"thruster-reference",
       {S::warning, S::information},
       "warning: a reference exhaust speed below 0 or above the vacuum one, or a reference "
       "pressure below 0; information: a reference exhaust speed of 0 at a reference pressure "
       "above 0, which says no dependence on pressure but as a speed gives no thrust at that "
       "pressure (this host flies in vacuum)"},
      {"exhaust",
       {S::warning, S::information},
       "warning: a flare's length or width not above 0 or more than " + far +
           ", or its direction not of unit length; information: a flare not pointing against "
           "its thruster's force, the way the exhaust leaves"},
      {"animation-state",
       {S::error, S::warning},
       "error: a component over an empty span of its animation's state (state0 equal to "
       "state1); warning: an initial state or a span reaching outside 0 to 1, or a span that "
       "runs backwards"},
      {"animation-mesh",
       {S::error},
       "a component's record naming a mesh the vessel does not have once the class is defined"},
      {"animation-motion",
       {S::error, S::warning},
       "error: a rotation about an axis of length 0; warning: a record that moves nothing (of "
       "kind 0, of no mesh group, a rotation by 0, a shift of 0), that names a group twice, or "
       "a rotation axis not of unit length"},
      {"position-far",
       {S::warning},
       "a position (camera, docking port, touchdown point, mesh offset, thruster, flare, "
       "rotation reference) or a translation's shift more than " +
           far + " from the centre of mass"},
  };
  return checks;
}

// Keeps the order of the list it is given, without sorting or dropping repeats, so the order in an
// entry is the order a reader sees. An empty list gives an empty text.
std::string SeveritiesText(const std::vector<Severity>& severities) {
  std::string text;
  // The separator goes before every name but the first, which is known by the text still being
  // empty: error and warning give "error", then "error / warning", with nothing to trim at the
  // end.
  for (const Severity s : severities)
    text += (text.empty() ? "" : " / ") + std::string(SeverityName(s));
  return text;
}

// Works on the list passed in and not on Checks() itself, so a caller can add entries of its own
// before the table is made.
std::string CheckTableMarkdown(const std::vector<Check>& checks) {
  // The column titles and the rule under them are written even for an empty list. Their three
  // columns must match the three cells of each row below.
  std::string out = "| check | severity | what it finds |\n|---|---|---|\n";
  for (const Check& c : checks) {
    // The cells go in as they are, without escaping, so an id or a text must hold no vertical bar
    // and no line break: either would split the row. The entry for size becomes "| `size` | error
    // | the size, the craft's mean radius, not above 0 |".
    out += "| `" + c.id + "` | " + SeveritiesText(c.severities) + " | " + c.finds + " |\n";
  }
  return out;
}

}  // namespace lint
