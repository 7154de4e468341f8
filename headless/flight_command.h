// One list of flight commands for every driver of a session: the host
// program's scripts, the validator's drawn flights and its fuzzing. A
// command names its vessel, group and tank in one of two ways:
//   - as a script writes them: the vessel by name (or the current vessel), a
//     group by its type, a tank by its number and its mass in kg; an unknown
//     vessel, group or tank is an error;
//   - as a drawn flight picks them: the vessel by index into the flight's
//     names (a vessel no longer alive is passed over), a group or tank by
//     index taken modulo the vessel's count, a tank's mass as a fraction of
//     its capacity.
// ApplyCommand (command_apply.h) carries a command out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "headless/session.h"

namespace headless {

enum class FlightOp {
  Vessel,        // vessel NAME [FLIGHTMODEL]
  VesselFrom,    // vessel NAME from FILE
  Use,           // use NAME
  Ground,        // ground on|off
  Attitude,      // attitude N
  AttitudeLock,  // attitude-lock on|off
  Level,         // level GROUP X
  Mass,          // mass TANK KG
  Frames,        // frames N STEP
  Key,           // key KEY [MOD ...] [up]
  Save,          // save FILE
  Exit,          // exit NAME
  Status,        // status
  Load,          // a drawn flight's load of saved lines into a vessel
  Gravity,       // gravity G (physics mode)
  Altitude,      // altitude H (physics mode)
  Velocity,      // velocity VX VY VZ (physics mode)
};

// What ends a frames command before its count (frames N STEP until ...):
// checked before each frame, so that one already true runs no frame.
enum class FrameCondition {
  None,
  Touchdown,      // until touchdown: the vessel touches the ground (physics mode)
  Liftoff,        // until liftoff: no point touches it (physics mode)
  AltitudeAbove,  // until altitude above H: the centre of mass's height, m (physics mode)
  AltitudeBelow,  // until altitude below H
  SpeedAbove,     // until speed above V: the velocity's magnitude, m/s (physics mode)
  SpeedBelow,     // until speed below V
  TankEmpty,      // until empty TANK: the tank's mass is 0
};

// One command with its operands; only the fields of its op are used.
struct FlightCommand {
  FlightOp op = FlightOp::Status;
  int line = 0;          // line number in the script, from 1
  std::string name;      // Vessel, VesselFrom, Use, Exit: the vessel name (others: empty
                         // for the current vessel)
  int vessel = -1;       // the vessel by index into the names (-1: by name, or current)
  std::string file;      // VesselFrom, Save: the scenario file, as written
  std::string path;      // VesselFrom, Save: the file as opened (preflight.h)
  int flight_model = 1;  // Vessel
  bool on = false;       // Ground, AttitudeLock
  int mode = 0;          // Attitude
  int group = 0;         // Level: the group type, 0 to 14
  int tank = 0;          // Mass, and Frames until empty: 1 to 4, in creation order
  int index = -1;        // Level, Mass: the group or tank by index (-1: by type or number)
  double value = 0;      // Level: the level; Mass: kg, or the fraction by index;
                         // Gravity: m/s²; Altitude: m
  std::array<double, 3> velocity{};             // Velocity: m/s, world frame
  std::int64_t count = 0;                       // Frames: number of frames, 0 to kMaxFrames
  double step = 0;                              // Frames: seconds of simulation time per frame
  FrameCondition until = FrameCondition::None;  // Frames: the condition that ends it early
  double until_value = 0;                       // Frames: the altitude or speed of `until`
  std::uint32_t key = 0;                        // Key: the key code
  std::string key_name;            // Key: the key as written (G, K, NUMPAD_DIVIDE, 0x22)
  bool down = true;                // Key: false for a release ("up")
  std::vector<Modifier> held;      // Key: modifiers held, in the order written
  std::vector<std::string> lines;  // Load: the block's lines
};

}  // namespace headless
