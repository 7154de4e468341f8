/*
 * Walks the parsed script's commands in order and holds the numbers meant for the flight physics
 * against the range of their quantity. The first one outside its range ends the walk, with a
 * message naming the script, the line, the value and both limits, so a script with several bad
 * numbers tells them one run at a time. Operations the switch does not name pass unchecked.
 */
#include "ostrel-host/physics_script.h"

#include "ostrel-host/account.h"
#include "physics/ranges.h"

namespace ostrel_host {

bool CheckPhysicsScript(const FlightScript& script, std::string* error) {
  using physics::Quantity;
  for (const FlightCommand& c : script.commands) {
    auto within = [&](Quantity q, double value, const char* what) {
      if (physics::Within(q, value)) return true;
      const physics::Range& r = physics::RangeOf(q);
      const std::string unit = r.unit.empty() ? "" : " " + std::string(r.unit);
      std::string message = script.file_name + ":" + std::to_string(c.line) + ": ";
      message += what;
      message += " " + account::Num(value) + unit;
      message += " is outside its range under --physics, " + account::Num(r.low) + " to ";
      message += account::Num(r.high) + unit;
      *error = message;
      return false;
    };
    bool ok = true;
    switch (c.op) {
      case FlightOp::Level:
        ok = within(Quantity::Level, c.value, "level");
        break;
      case FlightOp::Frames:
        ok = within(Quantity::FrameStep, c.step, "frame step");
        // The until value is an altitude only under these two conditions. A bad step skips this
        // check, so its message is not overwritten.
        if (ok && (c.until == FrameCondition::AltitudeAbove ||
                   c.until == FrameCondition::AltitudeBelow)) {
          ok = within(Quantity::Altitude, c.until_value, "altitude");
        }
        break;
      case FlightOp::Gravity:
        ok = within(Quantity::Gravity, c.value, "gravity");
        break;
      case FlightOp::Altitude:
        ok = within(Quantity::Altitude, c.value, "altitude");
        break;
      case FlightOp::Velocity:
        // The first bad component stops the chain and is the one told.
        ok = within(Quantity::Velocity, c.velocity[0], "velocity x") &&
             within(Quantity::Velocity, c.velocity[1], "velocity y") &&
             within(Quantity::Velocity, c.velocity[2], "velocity z");
        break;
      case FlightOp::Mass:
        ok = within(Quantity::TankMass, c.value, "tank mass");
        break;
      default:
        break;
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace ostrel_host
