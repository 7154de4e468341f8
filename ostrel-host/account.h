// The account: what the host program tells a person about a flight.
//
// Every line is drawn from the host-side state of the vessels and from the
// calls the module made during the command being told; the runner gathers
// those and hands them here. A craft is told in neutral words (tanks by
// number and capacity, thrusters by number, groups by their type's name,
// animations by number and state, contact sets by their points), or in the
// words of its class description where it has one (class_description.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "headless/call_log.h"
#include "headless/scenario_file.h"
#include "headless/vessel_view.h"
#include "ostrel-host/class_description.h"
#include "ostrel-host/flight_script.h"
#include "ostrel-host/flight_tally.h"
#include "ostrel-host/host_names.h"

namespace ostrel_host::account {

// Numbers for people: up to ten significant digits, no trailing zeros.
std::string Num(double v);

// The state of animation `index` (creation order), if the vessel has it.
std::optional<double> AnimationState(const VesselView& v, std::size_t index);
// The contact set in force, as a short text: touchdown height and frictions.
std::string ContactText(const VesselView& v);

// How one animation moved over the frames of a command, from the host's
// stamps of its last SetAnimation.
struct AnimationWatch {
  std::size_t index = 0;
  double start = 0;
  std::optional<double> before_last;  // its state before the command's last frame
  bool moved = false;                 // the module sent its state in some frame
  bool moved_last = false;            // ... in the last frame
  std::int64_t last_frame = 0;        // the last frame that sent it, from 1
};

// The actual level of an engine group (the first of its type) over the
// frames of a command: after frame 1, and each change after.
struct LevelWatch {
  int type = 0;
  std::size_t group = 0;
  bool seen = false;                                  // a frame has run
  bool fired = false;                                 // above 0 after some frame
  double level = 0;                                   // after the last frame so far
  std::vector<std::pair<std::int64_t, double>> told;  // (frame, level), the first few
  long long changes = 0;                              // after frame 1, all of them
};

// What one vessel did over the frames of one command.
struct FrameWatch {
  std::string name;
  long long count = 0;                     // frames of the command
  double step = 0;                         // seconds each
  std::vector<AnimationWatch> animations;  // the gear alone, or every animation
  std::string contact_start;
  std::vector<double> tanks_start;
  std::vector<LevelWatch> engines;
  bool physics = false;  // a physics run: the flight draws propellant too
};
// The watch of a vessel before the frames of a command run.
FrameWatch StartWatch(const std::string& name, const VesselView& v, long long count, double step,
                      const ClassDescription& words);
// After frame `frame` (from 1) of the command: the engines' actual levels.
void WatchLevels(FrameWatch& w, const VesselView& v, std::int64_t frame);

// A new vessel; for a loaded one, `calls` are the host calls of its load,
// from which the account tells the items the module read itself.
void NewVessel(std::ostream& a, const std::string& name, const std::string& how,
               const VesselView& v, bool loaded, const std::vector<Call>& calls,
               const ClassDescription& words);
void GroundContact(std::ostream& a, const std::string& name, bool on);
void AttitudeMode(std::ostream& a, const std::string& name, int mode);
void AttitudeLock(std::ostream& a, const std::string& name, bool on);
void GroupLevel(std::ostream& a, const std::string& name, int group, double level);
// The script set a tank's mass.
void TankMass(std::ostream& a, const std::string& name, const VesselView& v, std::size_t index,
              double before, double after, const ClassDescription& words);
// The frames of one command: a header, then a few lines per vessel watched.
void FramesHeader(std::ostream& a, long long count, double step, double t0, double t1);
void FrameVessel(std::ostream& a, const FrameWatch& w, const VesselView& v,
                 const ClassDescription& words);
// A key event, its result and the host calls the module made in the callback.
void Key(std::ostream& a, const std::string& name, const FlightCommand& c, int result,
         const std::vector<Call>& calls, int attitude_before, int attitude_after);
void Saved(std::ostream& a, const std::string& file, const std::vector<ScenarioBlock>& blocks);
void Status(std::ostream& a, const std::string& name, double simt, const VesselView& v,
            const ClassDescription& words);
// The closing summary of a run: frames, simulation time, vessels, the files
// written, trace lines and host calls.
// `trace_lines` is empty when no trace was written.
void Summary(std::ostream& a, const FlightTally& tally, const std::vector<std::string>& files,
             double simt, std::optional<long long> trace_lines, unsigned long long host_calls);

}  // namespace ostrel_host::account
