// The number table: one row per argument or record field a class definition
// gives the host.
#include "lint/number_table.h"

#include "lint/checks.h"
#include "lint/range_text.h"

namespace lint {

// Describes the numbers of a class definition as text: what each means, what it must be and which
// checks look at it. A row's fields are, in order, operation, item, meaning, must, ranges and
// checks. The first four are all text, so two literals swapped would still compile and only show
// up in the wrong column. No number is compared with a row here; when a check gets a new limit or
// severity, the wording of its row has to be changed by hand.
const std::vector<NumberRow>& NumberTable() {
  using Q = physics::Quantity;
  // These letters stand for the severities in the check lists, where each entry pairs a check's
  // name with one severity. A check that reports at two severities has two entries: SetPMI lists
  // "inertia" as E for a moment out of range or above the sum of the other two, and as W for a
  // radius of gyration too large for the size. A not_checked outcome has no letter and no entry.
  constexpr Severity E = Severity::error;
  constexpr Severity W = Severity::warning;
  constexpr Severity I = Severity::information;
  // Several must cells share this wording, alone or inside a longer text, so a change to it has to
  // read well in each. The factor comes from kFarSizes, so the table follows the constant, as do
  // the rows that build their own text from it, such as SetCrossSections and Translation.
  const std::string far = "within " + Shown(kFarSizes) + " times the size of the centre of mass";
  // Rows for handles use this in place of a limit and leave ranges and checks empty, so both of
  // those columns print "none" for them.
  const std::string contract = "a handle, no number: the contract's (docs/validator.md)";
  // Filled on the first call from far and contract, which therefore stand before it; later calls
  // find the finished rows. Their order is the order of the printed table. An operation with
  // several arguments can have several rows, as SetDockParams has for pos, dir and rot, so its
  // name alone doesn't pick out one row. Arguments under the same rule can share a row, as lscale
  // and wscale do. The check names are plain text and must match those the checks put in their
  // findings, such as "docking-port".
  static const std::vector<NumberRow> rows = {
      // --- class parameters --------------------------------------------------------
      {"SetSize",
       "size",
       "the craft's mean radius, m: the scale of its parts",
       "above 0; the yardstick of the positions, the moments, the cross-sections and the "
       "flares",
       {},
       {{"size", E}}},
      {"SetEmptyMass",
       "emass",
       "the craft's mass without propellant, kg",
       "above 0; with every tank full, within the total mass's range",
       {Q::EmptyMass, Q::TotalMass},
       {{"mass", E}, {"hover-thrust", W}}},
      {"SetCW",
       "cw_z_pos, cw_z_neg, cw_x, cw_y",
       "drag coefficients moving forward, backward, sideways and vertically",
       "0 or more",
       {},
       {{"drag", E}}},
      {"SetWingAspect",
       "aspect",
       "the wing's aspect ratio, span squared over area",
       "0 or more",
       {},
       {{"wing", E}}},
      {"SetWingEffectiveness", "eff", "the wing's lift factor", "0 or more", {}, {{"wing", E}}},
      {"SetCrossSections",
       "cs",
       "the areas the craft shows seen along x, y and z, m²",
       "above 0, and no larger than a disc of " + Shown(kFarSizes) + " times the size in radius",
       {},
       {{"cross-sections", E}, {"cross-sections", W}}},
      {"SetSurfaceFrictionCoeff",
       "mu_lng, mu_lat",
       "the Coulomb friction of the touchdown points, along z and along x",
       "within the range",
       {Q::FrictionCoefficient},
       {{"friction", E}}},
      {"SetRotDrag",
       "rd",
       "the drag against turning about x, y and z",
       "0 or more",
       {},
       {{"drag", E}}},
      {"SetMaxWheelbrakeForce",
       "f",
       "the wheel brakes' greatest force, N",
       "0 or more",
       {},
       {{"wheelbrake", E}}},
      {"SetPMI",
       "pmi",
       "the principal moments of inertia over the mass, m²",
       "each within the range and at most the sum of the other two; its square root (the "
       "radius of gyration) " +
           far + "; with the touchdown points, a contact the physics mode can integrate",
       {Q::Moment},
       {{"inertia", E}, {"inertia", W}, {"contact-step", E}, {"group-parasitic", W}}},
      {"SetTrimScale",
       "scale",
       "the trim's share of the elevator's authority",
       "0 to 1",
       {},
       {{"trim-scale", W}}},
      {"SetCameraOffset", "co", "the pilot's eye, m", far, {}, {{"position-far", W}}},
      {"SetDockParams", "pos", "the docking port, m", far, {}, {{"position-far", W}}},
      {"SetDockParams",
       "dir",
       "the port's direction, the way a visitor approaches from",
       "of unit length, pointing out of the craft (away from the centre of mass)",
       {},
       {{"docking-port", W}}},
      {"SetDockParams",
       "rot",
       "the port's rotation reference",
       "of unit length, at right angles to dir",
       {},
       {{"docking-port", W}}},
      {"SetTouchdownPoints",
       "pt1, pt2, pt3",
       "the three points the craft stands on, m",
       "each component within the range; seen from above, a triangle with the centre of mass "
       "inside it; the centre of mass above their plane; with the moments, a contact the "
       "physics mode can integrate; " +
           far +
           " (every set the module sends as keys are "
           "pressed)",
       {Q::TouchdownPoint},
       {{"contact-range", E},
        {"contact-triangle", E},
        {"contact-centre-of-mass", E},
        {"contact-centre-of-mass", I},
        {"contact-below", W},
        {"contact-step", E},
        {"position-far", W}}},
      {"EnableTransponder", "enable", "the transponder on or off", "a setting, no number", {}, {}},
      {"InitNavRadios",
       "nnav",
       "how many navigation radios the craft has",
       "any count: the host keeps it and makes nothing of it",
       {},
       {}},
      // --- meshes ------------------------------------------------------------------
      {"AddMesh", "hMesh", "the mesh", contract, {}, {}},
      {"AddMesh", "ofs", "the mesh's offset, m", far, {}, {{"position-far", W}}},
      {"SetMeshVisibilityMode",
       "idx",
       "a mesh's index",
       "an index AddMesh returned: the contract's mesh-index-unknown, an error `host-contract`",
       {},
       {{"host-contract", E}}},
      {"SetMeshVisibilityMode",
       "mode",
       "when the mesh is shown",
       "any 16-bit mode: the host keeps it",
       {},
       {}},
      {"oapiLoadMeshGlobal",
       "fname",
       "a mesh's file name",
       "a name, no number: the contract's",
       {},
       {}},
      // --- propellant ----------------------------------------------------------------
      {"CreatePropellantResource",
       "maxmass",
       "a tank's capacity, kg",
       "within the range and above 0; a tank feeds some thruster",
       {Q::TankMass},
       {{"tank", E}, {"tank", W}, {"tank", I}, {"mass", E}, {"hover-thrust", W}}},
      {"CreatePropellantResource",
       "mass",
       "the mass the tank starts with, kg; below 0 it starts full",
       "within the range; at most the capacity: the contract's warning `tank-over-capacity`",
       {Q::TankMass},
       {{"tank", E}, {"tank-over-capacity", W}}},
      {"CreatePropellantResource",
       "efficiency",
       "the share of the propellant an engine uses",
       "above 0, at most 1",
       {},
       {{"tank", W}}},
      // --- thrusters, groups and flares ------------------------------------------------
      {"CreateThruster",
       "pos",
       "where the thruster pushes, m",
       "each component within the range; " + far,
       {Q::ThrusterPosition},
       {{"thruster", E}, {"position-far", W}, {"group-parasitic", W}}},
      {"CreateThruster",
       "dir",
       "the direction of its force on the craft",
       "of unit length (its length within the range); as its groups' types mean",
       {Q::ThrusterDirection},
       {{"thruster", E}, {"group-direction", E}, {"group-parasitic", W}}},
      {"CreateThruster",
       "maxth0",
       "its force at level 1, N",
       "within the range and above 0; enough in the hover group to lift the full craft",
       {Q::MaxThrust},
       {{"thruster", E}, {"thruster", W}, {"group-direction", E}, {"hover-thrust", W}}},
      {"CreateThruster",
       "hp",
       "the tank that feeds it",
       "a tank: none is the validator's warning `thruster-no-tank`",
       {},
       {{"thruster-no-tank", W}}},
      {"CreateThruster",
       "isp0",
       "its exhaust speed in vacuum, m/s",
       "within the range and above 0 (0 gives no thrust); faster than light is information",
       {Q::Isp},
       {{"thruster", E}, {"thruster", W}, {"thruster", I}}},
      {"CreateThruster",
       "isp_ref",
       "its exhaust speed at the reference pressure, m/s",
       "0 to isp0 (the air around a nozzle only slows its exhaust); 0 at a reference pressure "
       "above 0 is information (this host flies in vacuum)",
       {},
       {{"thruster-reference", W}, {"thruster-reference", I}}},
      {"CreateThruster",
       "p_ref",
       "the reference pressure, Pa",
       "0 or more",
       {},
       {{"thruster-reference", W}}},
      {"CreateThrusterGroup",
       "th",
       "the group's members",
       "at least one, each once, pushing or turning the craft as the type means with little "
       "else; a thruster in no group is information",
       {},
       {{"group-empty", W},
        {"group-duplicate-member", W},
        {"group-direction", E},
        {"group-parasitic", W},
        {"thruster", I}}},
      {"CreateThrusterGroup",
       "nth",
       "how many members",
       "0 to the thruster count: the contract's group-count-range, an error `host-contract`",
       {},
       {{"host-contract", E}}},
      {"CreateThrusterGroup",
       "thgt",
       "the group's type",
       "a type the host knows, 0 to 14",
       {},
       {{"group-direction", E}, {"host-contract", E}}},
      {"AddExhaust", "th", "the flare's thruster", contract, {}, {}},
      {"AddExhaust",
       "lscale, wscale",
       "the flare's length and width, m",
       "above 0, at most " + Shown(kFarSizes) + " times the size",
       {},
       {{"exhaust", W}}},
      {"AddExhaust", "pos", "where the flare starts, m", far, {}, {{"position-far", W}}},
      {"AddExhaust",
       "dir",
       "the way the flare points",
       "of unit length (within the thruster direction's range); against its thruster's force, "
       "the way the exhaust leaves, else information",
       {Q::ThrusterDirection},
       {{"exhaust", W}, {"exhaust", I}}},
      {"AddExhaust", "tex", "the flare's texture", contract, {}, {}},
      // --- animations --------------------------------------------------------------------
      {"CreateAnimation",
       "initial_state",
       "the animation's state when created",
       "0 to 1",
       {},
       {{"animation-state", W}}},
      {"AddAnimationComponent",
       "anim",
       "the component's animation",
       "an id CreateAnimation returned: the contract's animation-unknown, an error "
       "`host-contract`",
       {},
       {{"host-contract", E}}},
      {"AddAnimationComponent",
       "state0, state1",
       "the span of the animation's state over which the component moves",
       "0 to 1, state0 below state1 (equal: an empty span, an error)",
       {},
       {{"animation-state", E}, {"animation-state", W}}},
      {"AddAnimationComponent",
       "trans",
       "the transform record",
       "a record of kind 1 or 2 (kind 0 moves nothing); null or of another kind: the "
       "contract's, an error `host-contract`",
       {},
       {{"animation-motion", W}, {"host-contract", E}}},
      {"AddAnimationComponent", "parent", "the component it moves with", contract, {}, {}},
      // --- the transform records -----------------------------------------------------
      {"MGROUP_TRANSFORM",
       "mesh",
       "the index of the mesh whose groups the record moves",
       "one of the meshes added by the end of the class definition",
       {},
       {{"animation-mesh", E}}},
      {"MGROUP_TRANSFORM",
       "grp, ngrp",
       "the mesh groups it moves",
       "at least one, each once (grp null with ngrp above 0: the contract's)",
       {},
       {{"animation-motion", W}, {"host-contract", E}}},
      {"Rotation", "ref", "a point on the rotation's axis, m", far, {}, {{"position-far", W}}},
      {"Rotation",
       "axis",
       "the rotation's axis",
       "of unit length; of length 0 an error",
       {},
       {{"animation-motion", E}, {"animation-motion", W}}},
      {"Rotation",
       "angle",
       "the turn at the end of the span, radians",
       "not 0",
       {},
       {{"animation-motion", W}}},
      {"Translation",
       "shift",
       "the move at the end of the span, m",
       "not 0; " + Shown(kFarSizes) + " times the size at most",
       {},
       {{"animation-motion", W}, {"position-far", W}}},
  };
  // The vector is static, so the reference, and pointers to its rows, stay good after the call.
  return rows;
}

namespace {

// Turns a row's ranges into one table cell, each as its name, a colon and its limits. Both come
// from the physics quantity, so a row names the quantity and doesn't repeat the limits.
// SetEmptyMass has two, EmptyMass and TotalMass, and gets both in that order with a semicolon
// between them.
std::string Ranges(const std::vector<physics::Quantity>& ranges) {
  if (ranges.empty()) return "none";
  std::string text;
  for (const physics::Quantity q : ranges) {
    // The right side is built whole before it is appended, so text.empty() holds just for the
    // first range and no separator leads the cell. The std::string around the name makes the +
    // signs join strings instead of working on plain character pointers.
    text +=
        (text.empty() ? "" : "; ") + std::string(physics::RangeOf(q).name) + ": " + RangeText(q);
  }
  return text;
}

// Works like Ranges, but for the checks: each name in backticks, which Markdown shows as code,
// then the severity's name, with commas between the entries. Nothing is sorted or merged, so
// SetPMI's four entries give four items and "inertia" appears twice, once per severity.
std::string Checks(const std::vector<CheckOf>& checks) {
  if (checks.empty()) return "none";
  std::string text;
  for (const CheckOf& c : checks) {
    // The brackets around the name and its backticks are needed: without them the first + would
    // have two character pointers to add, which doesn't compile.
    text += (text.empty() ? "" : ", ") + ("`" + c.id + "` ") + SeverityName(c.severity);
  }
  return text;
}

}  // namespace

// Writes the whole table as Markdown: two heading lines, then one line per row in the order of
// NumberTable. A change to a row, to a physics range or to kFarSizes therefore shows in the text
// without a change here.
std::string NumberTableMarkdown() {
  // The heading, the line of dashes and the row built below each have six cells. A column added to
  // one has to be added to all three, or the cells no longer stand under their headings.
  std::string out =
      "| operation | number | meaning | what it must be | physics range | checks |\n"
      "|---|---|---|---|---|---|\n";
  for (const NumberRow& r : NumberTable()) {
    // The texts go in unchanged, so they must hold no line break and no vertical bar: the first
    // would end the row early, the second would start a new cell. Backticks written in a text take
    // effect, as those around tank-over-capacity do. The SetSize row, for one, has no ranges and
    // one check, so its fifth cell is "none" and its sixth names "size" with its severity.
    out += "| `" + r.operation + "` | " + r.item + " | " + r.meaning + " | " + r.must + " | " +
           Ranges(r.ranges) + " | " + Checks(r.checks) + " |\n";
  }
  return out;
}

}  // namespace lint
