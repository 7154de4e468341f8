/*
 * Weighs the upward thrust of the hover group (type 2) against the craft's weight, with full tanks
 * and with empty ones. A class without such a group gets no finding; a class with one gets exactly
 * one.
 */
#include <cstdio>

#include "lint/checks.h"

namespace lint {

void CheckHoverThrust(const Definition& d, double gravity, Findings& out) {
  const Group* hover = nullptr;
  for (const Group& g : d.groups) {
    // With several groups of type 2 the last one counts.
    if (g.type == 2) hover = &g;
  }
  if (hover == nullptr) return;
  if (!d.empty_mass || !(*d.empty_mass > 0)) {
    out.push_back({Severity::not_checked,
                   "hover-thrust",
                   "hover group",
                   "the thrust over the weight needs the mass",
                   {}});
    return;
  }
  double lift = 0;
  for (int i : hover->members) {
    if (i >= 0 && static_cast<std::size_t>(i) < d.thrusters.size()) {
      lift += d.thrusters[i].dir.y * d.thrusters[i].max_thrust;
    }
  }
  double full = *d.empty_mass;
  for (double c : d.tank_capacity) full += c;
  // An empty mass of 1000 kg, tanks of 1000 kg, a lift of 15000 N and gravity 10 give 0.75 full
  // and 1.5 empty: a warning, since the full ratio alone decides.
  const double full_ratio = lift / (full * gravity);
  const double empty_ratio = lift / (*d.empty_mass * gravity);
  // Thrust that only balances the weight lifts nothing either.
  const bool lifts = full_ratio > 1;
  char text[192];
  std::snprintf(text, sizeof text,
                "the hover thrust is %.3g times the weight with full tanks, %.3g empty, under "
                "gravity %.6g m/s²%s",
                full_ratio, empty_ratio, gravity,
                lifts ? "" : ": it cannot lift the craft with full tanks");
  out.push_back({lifts ? Severity::information : Severity::warning,
                 "hover-thrust",
                 "hover group",
                 text,
                 {{"thrust over weight, full", full_ratio, ""},
                  {"thrust over weight, empty", empty_ratio, ""},
                  {"thrust up", lift, "N"}}});
}

}  // namespace lint
