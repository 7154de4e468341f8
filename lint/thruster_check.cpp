/*
 * Checks each thruster against the physics ranges, its reference values and the groups. Of the
 * range and oddity findings a thruster gets only the first that applies, while the reference and
 * group checks add theirs separately. All go through one NumberedFindings, which merges like ones
 * across thrusters before AppendTo writes them out.
 */
#include <string>
#include <vector>

#include "lint/checks.h"
#include "lint/numbered.h"
#include "lint/range_text.h"

namespace lint {

namespace {

using physics::Quantity;

bool InGroup(const Definition& d, std::size_t index) {
  for (const Group& g : d.groups) {
    for (const int m : g.members) {
      if (m == static_cast<int>(index)) return true;
    }
  }
  return false;
}

// The numbers the physics takes, against its ranges: the first outside its
// range, as a message; empty when all are inside.
std::string OutsideOfPhysics(const Thruster& t) {
  const char* axis[3] = {"x", "y", "z"};
  const double pos[3] = {t.pos.x, t.pos.y, t.pos.z};
  for (int i = 0; i < 3; ++i) {
    if (!physics::Within(Quantity::ThrusterPosition, pos[i])) {
      return std::string("its position's ") + axis[i] + " " +
             OutsideText(Quantity::ThrusterPosition, pos[i]);
    }
  }
  // The direction is judged by its length alone, so its components may have either sign.
  const double length = physics::Norm(t.dir);
  if (!physics::Within(Quantity::ThrusterDirection, length)) {
    return "its direction's length " + OutsideText(Quantity::ThrusterDirection, length);
  }
  if (!physics::Within(Quantity::MaxThrust, t.max_thrust)) {
    return "its maximum thrust " + OutsideText(Quantity::MaxThrust, t.max_thrust);
  }
  if (!physics::Within(Quantity::Isp, t.isp)) {
    return "its exhaust speed " + OutsideText(Quantity::Isp, t.isp);
  }
  return "";
}

// Both tests may report on one thruster: a pressure of -1 with a reference speed above the vacuum
// speed gives two warnings. The figures are part of what is compared when merging, so thrusters
// with different reference values stay separate findings.
void CheckReference(const ThrusterReference& r, double isp, std::size_t i, NumberedFindings& said) {
  const std::vector<Figure> figures{{"reference isp", r.isp_ref, "m/s"},
                                    {"reference pressure", r.p_ref, "Pa"}};
  if (!(r.p_ref >= 0)) {
    said.Add(i, Severity::warning, "thruster-reference",
             "its reference pressure " + Shown(r.p_ref) + " Pa is below 0: no pressure is",
             figures);
  }
  // Equal speeds pass. With isp 3000, a reference of 3000 or 2500 is accepted, 3100 and NaN are
  // not.
  if (!(r.isp_ref >= 0 && r.isp_ref <= isp)) {
    said.Add(i, Severity::warning, "thruster-reference",
             "its exhaust speed at the reference pressure, " + Shown(r.isp_ref) +
                 " m/s, is not from 0 to its vacuum exhaust speed of " + Shown(isp) +
                 " m/s: the air around a nozzle only slows its exhaust",
             figures);
  } else if (r.isp_ref == 0 && r.p_ref > 0) {
    said.Add(i, Severity::information, "thruster-reference",
             "its exhaust speed at the reference pressure of " + Shown(r.p_ref) +
                 " Pa is 0, which says no dependence on pressure but as a speed gives no thrust "
                 "at that pressure; this host flies in vacuum and uses only the vacuum exhaust "
                 "speed",
             figures);
  }
}

}  // namespace

void CheckThrusters(const Definition& d, Findings& out) {
  NumberedFindings said("thruster", "thrusters");
  for (std::size_t i = 0; i < d.thrusters.size(); ++i) {
    const Thruster& t = d.thrusters[i];
    const std::string outside = OutsideOfPhysics(t);
    if (!outside.empty()) {
      said.Add(i, Severity::error, "thruster", outside);
    } else if (t.max_thrust == 0) {
      said.Add(i, Severity::warning, "thruster", "its maximum thrust is 0: it pushes nothing");
    } else if (t.isp == 0) {
      said.Add(i, Severity::warning, "thruster",
               "its exhaust speed is 0: the physics gives it no thrust (a thruster draws its "
               "thrust over its exhaust speed in kg/s)");
    } else if (t.isp > kLightSpeed) {
      // The cast lets the speed of light print as a whole number with all its digits; Shown would
      // round it to six.
      said.Add(i, Severity::information, "thruster",
               "its exhaust speed of " + Shown(t.isp) + " m/s is faster than light (" +
                   std::to_string(static_cast<long long>(kLightSpeed)) +
                   " m/s): it draws next to no propellant",
               {{"isp", t.isp, "m/s"}});
    }
    // Against an exhaust speed the physics takes.
    if (outside.empty() && i < d.thruster_reference.size()) {
      // The reference list may be shorter than the thruster list; a thruster past its end has no
      // reference to check.
      CheckReference(d.thruster_reference[i], t.isp, i, said);
    }
    // Asked of each thruster whatever was found above, since group membership does not depend on
    // its numbers.
    if (!InGroup(d, i)) {
      said.Add(i, Severity::information, "thruster",
               "it belongs to no thruster group: only the module fires it");
    }
  }
  said.AppendTo(out);
}

}  // namespace lint
