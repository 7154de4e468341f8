// What the runner tells the recorders of a flight (the timeline and the
// state file) while the script runs.
#pragma once

#include <string>

#include "headless/session.h"
#include "ostrel-host/flight_script.h"
#include "ostrel-host/host_names.h"

namespace ostrel_host {

// The vessels whose host-side state a command may have changed: the one it
// concerned (a new vessel, the vessel of a key, a level, a mass ...), none
// (frames are told one by one, an exit by Exiting) or, after a save, which
// calls every vessel, and after a command that failed, every live vessel.
struct Touched {
  const Session::Vessel* vessel = nullptr;  // when not `all`; null: none
  bool all = false;
};

class FlightObserver {
 public:
  FlightObserver() = default;
  FlightObserver(const FlightObserver&) = delete;
  FlightObserver& operator=(const FlightObserver&) = delete;
  virtual ~FlightObserver() = default;

  // After a command has run (also after one that failed), with the vessels
  // it touched. `frames` is the number of frames run so far in the whole run.
  virtual void Command(const Session& s, const FlightCommand& c, const Touched& touched,
                       long long frames) = 0;
  // After frame number `frame` (counted from 1 over the whole run) of every
  // live vessel.
  virtual void Frame(const Session& s, long long frame) = 0;
  // Before the script's `exit` hands the vessel its ovcExit: the module's
  // instance is still alive.
  virtual void Exiting(const Session& s, const std::string& vessel, long long frames) = 0;
};

}  // namespace ostrel_host
