// The account: what the host program tells a person about a flight.
//
// Every line is drawn from the host-side state of the vessels and from the
// calls the module made during the command being told; the runner gathers
// those and hands them here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "headless/call_log.h"
#include "headless/scenario_file.h"
#include "headless/vessel_view.h"
#include "ostrel-host/flight_script.h"
#include "ostrel-host/flight_tally.h"
#include "ostrel-host/host_names.h"

namespace ostrel_host::account {

// Numbers for people: up to ten significant digits, no trailing zeros.
std::string Num(double v);

// The gear's position in words: "extended", "retracted" or "part-way at X".
std::string GearWords(double state);

// The state of animation `index` (creation order), if the vessel has it.
std::optional<double> AnimationState(const VesselView& v, std::size_t index);
// The contact set in force, as a short text: touchdown height and frictions.
std::string ContactText(const VesselView& v);
// The lit beacon thrusters: "th_beacon[1 2]" or "none".
std::string LitBeacons(const VesselView& v);

// What one vessel did over the frames of one command.
struct FrameWatch {
  std::string name;
  long long count = 0;  // frames of the command
  double step = 0;      // seconds each
  std::optional<double> gear_start;
  std::optional<double> gear_before_last;
  bool gear_moved = false;           // the module sent the gear state in some frame
  bool gear_moved_last = false;      // ... in the last frame
  std::int64_t gear_last_frame = 0;  // the last frame that sent it, from 1
  std::string contact_start;
  std::vector<double> tanks_start;
  std::string beacons_start;
  bool physics = false;  // a physics run: the flight draws propellant too
};
// The watch of a vessel before the frames of a command run.
FrameWatch StartWatch(const std::string& name, const VesselView& v, long long count, double step);

// A new vessel; for a loaded one, `calls` are the host calls of its load,
// from which the account tells the items the module read itself.
void NewVessel(std::ostream& a, const std::string& name, const std::string& how,
               const VesselView& v, bool loaded, const std::vector<Call>& calls);
void GroundContact(std::ostream& a, const std::string& name, bool on);
void AttitudeMode(std::ostream& a, const std::string& name, int mode);
void AttitudeLock(std::ostream& a, const std::string& name, bool on);
void GroupLevel(std::ostream& a, const std::string& name, int group, double level);
// The script set a tank's mass.
void TankMass(std::ostream& a, const std::string& name, std::size_t index, double before,
              double after);
// The frames of one command: a header, then a few lines per vessel watched.
void FramesHeader(std::ostream& a, long long count, double step, double t0, double t1);
void FrameVessel(std::ostream& a, const FrameWatch& w, const VesselView& v);
// A key event, its result and the host calls the module made in the callback.
void Key(std::ostream& a, const std::string& name, const FlightCommand& c, int result,
         const std::vector<Call>& calls, int attitude_before, int attitude_after);
void Saved(std::ostream& a, const std::string& file, const std::vector<ScenarioBlock>& blocks);
void Status(std::ostream& a, const std::string& name, double simt, const VesselView& v);
// The closing summary of a run: frames, simulation time, vessels, the files
// written, trace lines and host calls.
// `trace_lines` is empty when no trace was written.
void Summary(std::ostream& a, const FlightTally& tally, const std::vector<std::string>& files,
             double simt, std::optional<long long> trace_lines, unsigned long long host_calls);

}  // namespace ostrel_host::account
