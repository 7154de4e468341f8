/*
 * Checks each tank's capacity, starting mass, efficiency and use by thrusters. The findings gather
 * in one NumberedFindings, so tanks with the same finding share a line; nothing reaches the output
 * until AppendTo at the end.
 */
#include <string>
#include <vector>

#include "lint/checks.h"
#include "lint/numbered.h"
#include "lint/range_text.h"

namespace lint {

void CheckTanks(const Definition& d, Findings& out) {
  using physics::Quantity;
  NumberedFindings said("tank", "tanks");
  for (std::size_t i = 0; i < d.tank_capacity.size(); ++i) {
    const double capacity = d.tank_capacity[i];
    if (!physics::Within(Quantity::TankMass, capacity)) {
      said.Add(i, Severity::error, "tank",
               "its capacity " + OutsideText(Quantity::TankMass, capacity),
               {{"capacity", capacity, "kg"}});
    } else if (capacity == 0) {
      // Reached only for a capacity within the range, so a tank gets the error or this warning,
      // not both.
      said.Add(i, Severity::warning, "tank", "its capacity is 0: it holds no propellant");
    }
    // Above the capacity is the contract's warning (tank-over-capacity).
    if (i < d.tank_initial_mass.size() &&
        !physics::Within(Quantity::TankMass, d.tank_initial_mass[i])) {
      said.Add(i, Severity::error, "tank",
               "the mass it starts with " + OutsideText(Quantity::TankMass, d.tank_initial_mass[i]),
               {{"initial mass", d.tank_initial_mass[i], "kg"}});
    }
    // The negated test also catches a NaN efficiency; a tank past the end of the list is not
    // checked.
    if (i < d.tank_efficiency.size() && !(d.tank_efficiency[i] > 0 && d.tank_efficiency[i] <= 1)) {
      said.Add(i, Severity::warning, "tank",
               "its efficiency " + Shown(d.tank_efficiency[i]) +
                   " is no share of the propellant an engine can use (above 0, at most 1)",
               {{"efficiency", d.tank_efficiency[i], ""}});
    }
    bool feeds = false;
    // A thruster names its tank by the index from 0, so a negative number matches none.
    for (const Thruster& t : d.thrusters) feeds = feeds || t.tank == static_cast<int>(i);
    if (!feeds) said.Add(i, Severity::information, "tank", "it feeds no thruster");
  }
  said.AppendTo(out);
}

}  // namespace lint
