// What the account keeps of a command before it runs, and tells after.
#include "ostrel-host/account_observer.h"

#include <string>

#include "ostrel-host/host_names.h"

namespace ostrel_host {

// The constructor binds words_ to this when it gets a null description; words_ is a reference, so
// it needs an object that outlives the observer.
const ClassDescription AccountObserver::kNone;

// Must run while the host still holds the old state, since Done can read only the new one. Mass,
// Key and Frames keep a value to compare with; other commands only clear the stored mass.
void AccountObserver::About(const Session& s, const FlightCommand& c,
                            const Session::Vessel* current) {
  mass_before_.reset();
  if (c.op == FlightOp::Mass && current != nullptr) {
    const VesselView view = s.View(*current);
    const auto index = static_cast<std::size_t>(c.tank - 1);
    // The script counts tanks from 1, the view from 0. Tank 0 would wrap to a huge index in the
    // cast above, so the first test rejects it; the second rejects a number past the last tank.
    if (c.tank >= 1 && index < view.TankCount()) mass_before_ = view.TankMass(index);
  } else if (c.op == FlightOp::Key && current != nullptr) {
    attitude_before_ = s.View(*current).AttitudeMode();
  } else if (c.op == FlightOp::Frames) {
    // What each vessel did over the frames: an animation's movement comes
    // from the host's stamps of its last SetAnimation, so that nothing needs
    // to watch the calls as they are made; the engines' levels are read
    // after each frame.
    const Host& host = s.host();
    t0_ = host.SimTime();
    count_ = c.count;
    // vessels_ and watch_ run in parallel: entry i of one belongs to entry i of the other in
    // BeforeLast, FrameDone and Done. These are pointers, so the vessels have to stay alive until
    // Done.
    vessels_ = s.Vessels();
    watch_.clear();
    watch_.reserve(vessels_.size());
    for (const Session::Vessel* v : vessels_) {
      watch_.push_back(account::StartWatch(v->name, s.View(*v), c.count, c.step, words_));
      watch_.back().physics = physics_;
    }
    // The number the command's first frame will carry. With the host at frame 100 this is 101, and
    // a stamp of 100 or less is movement from before the command.
    first_ = host.FrameNumber() + 1;
    // FrameDone first runs after frame 1, which is too late for a command of a single frame.
    if (count_ == 1) BeforeLast(s);
  }
}

void AccountObserver::BeforeLast(const Session& s) {
  for (std::size_t i = 0; i < vessels_.size(); ++i) {
    const VesselView view = s.View(*vessels_[i]);
    for (account::AnimationWatch& a : watch_[i].animations) {
      a.before_last = account::AnimationState(view, a.index);
    }
  }
}

void AccountObserver::FrameDone(const Session& s, std::int64_t frame) {
  for (std::size_t i = 0; i < vessels_.size(); ++i) {
    if (!watch_[i].engines.empty()) {
      account::WatchLevels(watch_[i], s.View(*vessels_[i]), frame);
    }
  }
  // Holds when one frame is left to run: of 5 frames, after frame 4.
  if (frame + 1 == count_) BeforeLast(s);
}

void AccountObserver::Done(const Session& s, const FlightCommand& c, const CommandResult& r,
                           const std::vector<Call>& calls) {
  std::ostream& a = out_;
  // A command that concerns a vessel succeeds only with a live one.
  const bool needs_vessel = c.op == FlightOp::Vessel || c.op == FlightOp::VesselFrom ||
                            c.op == FlightOp::Key || c.op == FlightOp::Status ||
                            c.op == FlightOp::Mass || c.op == FlightOp::Altitude ||
                            c.op == FlightOp::Velocity;
  // The cases below that dereference r.vessel all belong to these ops, so this return guards them.
  if (needs_vessel && r.vessel == nullptr) return;
  const std::string& name = r.vessel != nullptr ? r.vessel->name : c.name;
  switch (c.op) {
    case FlightOp::Vessel:
    case FlightOp::VesselFrom: {
      const bool loaded = c.op == FlightOp::VesselFrom;
      const std::string how =
          loaded ? "loaded from " + c.file + " (block at line " + std::to_string(r.block_line) +
                       ", " + std::to_string(r.block_lines) + " lines)"
                 : "created (flight model " + std::to_string(c.flight_model) + ")";
      account::NewVessel(a, c.name, how, s.View(*r.vessel), loaded, calls, words_);
      break;
    }
    case FlightOp::Use:
      a << "current vessel " << c.name << '\n';
      break;
    case FlightOp::Exit:
      a << c.name << ": exited\n";
      break;
    case FlightOp::Ground:
      account::GroundContact(a, name, c.on);
      break;
    case FlightOp::Attitude:
      account::AttitudeMode(a, name, c.mode);
      break;
    case FlightOp::AttitudeLock:
      account::AttitudeLock(a, name, c.on);
      break;
    case FlightOp::Level:
      account::GroupLevel(a, name, c.group, c.value);
      break;
    case FlightOp::Mass:
      // mass_before_ is dereferenced unchecked: About must have seen this command with a current
      // vessel and a tank in range.
      account::TankMass(a, name, s.View(*r.vessel), static_cast<std::size_t>(c.tank - 1),
                        *mass_before_, c.value, words_);
      break;
    case FlightOp::Key:
      account::Key(a, name, c, r.key_result, calls, attitude_before_,
                   s.View(*r.vessel).AttitudeMode());
      break;
    case FlightOp::Status:
      account::Status(a, name, s.host().SimTime(), s.View(*r.vessel), words_);
      break;
    case FlightOp::Save:
      account::Saved(a, c.file, r.saved);
      break;
    case FlightOp::Frames: {
      const Host& host = s.host();
      const std::uint64_t last = host.FrameNumber();
      for (std::size_t i = 0; i < vessels_.size(); ++i) {
        // The frames that ran: fewer than asked when a condition ended them.
        watch_[i].count = c.count;
        const VesselView state = s.View(*vessels_[i]);
        for (account::AnimationWatch& an : watch_[i].animations) {
          // Animations are watched by index from the start of the command, so the index is checked
          // again before the view is asked for its stamp.
          if (an.index >= state.AnimationCount()) continue;
          const std::uint64_t stamp = state.AnimationStamp(an.index);
          if (c.count <= 0 || stamp < first_) continue;
          an.moved = true;
          an.moved_last = stamp == last;
          // Turns a host frame number into one counted from 1 within the command: with first_ 101
          // and last 105, a stamp of 103 gives frame 3 and leaves moved_last false.
          an.last_frame = static_cast<std::int64_t>(stamp - first_ + 1);
        }
      }
      account::FramesHeader(a, c.count, c.step, t0_, host.SimTime());
      for (std::size_t i = 0; i < vessels_.size(); ++i) {
        account::FrameVessel(a, watch_[i], s.View(*vessels_[i]), words_);
      }
      break;
    }
    case FlightOp::Load:
      break;
    case FlightOp::Gravity:
      a << "gravity " << account::Num(c.value) << " m/s2\n";
      break;
    case FlightOp::Altitude:
      a << name << ": centre of mass at altitude " << account::Num(c.value) << " m\n";
      break;
    case FlightOp::Velocity:
      a << name << ": velocity (" << account::Num(c.velocity[0]) << ", "
        << account::Num(c.velocity[1]) << ", " << account::Num(c.velocity[2]) << ") m/s\n";
      break;
  }
}

}  // namespace ostrel_host
