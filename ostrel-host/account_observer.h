// The account as an observer of the run, like the timeline and the state
// file: told that a command is about to run (it keeps the state it compares
// with: the attitude mode before a key, a tank's mass before `mass`, the
// vessels' animations, tanks and engine levels before frames), of each
// frame (the engines' levels after it), and that the command is done,
// with the calls it caused. It prints what a person reads of the flight; the
// runner does not know what.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "headless/call_log.h"
#include "headless/command_apply.h"
#include "headless/session.h"
#include "ostrel-host/account.h"
#include "ostrel-host/class_description.h"
#include "ostrel-host/flight_script.h"
#include "ostrel-host/host_names.h"

namespace ostrel_host {

class AccountObserver {
 public:
  // `description` is the class description (null: neutral words); it must
  // outlive the observer.
  explicit AccountObserver(std::ostream& out, bool physics = false,
                           const ClassDescription* description = nullptr)
      : out_(out), physics_(physics), words_(description != nullptr ? *description : kNone) {}

  // Before `c` runs, with the current vessel, if any.
  void About(const Session& s, const FlightCommand& c, const Session::Vessel* current);
  // After frame `frame` (from 1) of a frames command.
  void FrameDone(const Session& s, std::int64_t frame);
  // After `c` ran and succeeded; `calls` are those of its load or its key.
  void Done(const Session& s, const FlightCommand& c, const CommandResult& r,
            const std::vector<Call>& calls);

  std::ostream& out() { return out_; }

 private:
  // The vessels' watched animations before the last frame of the command.
  void BeforeLast(const Session& s);

  static const ClassDescription kNone;
  std::ostream& out_;
  bool physics_;  // a physics run
  const ClassDescription& words_;
  std::optional<double> mass_before_;
  int attitude_before_ = 0;
  // Frames: the time and the frame number they start at, and each vessel's watch.
  double t0_ = 0;
  std::uint64_t first_ = 0;
  std::int64_t count_ = 0;
  std::vector<Session::Vessel*> vessels_;
  std::vector<account::FrameWatch> watch_;
};

}  // namespace ostrel_host
