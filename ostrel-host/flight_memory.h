// What only a run shows of each vessel: every distinct contact set the
// module set, with the frame it was first seen in force, and the order in
// which the thrusters of the class's light were first lit. One memory, told of the run
// before the timeline and the state file, which both read it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "headless/session.h"
#include "ostrel-host/flight_observer.h"
#include "ostrel-host/host_names.h"
#include "ostrel-host/host_view.h"

namespace ostrel_host {

struct ContactSetSeen {
  view::ContactSet set;
  // The frame after which the set was first in force, counted over the run
  // from 1; 0 when it was in force before the first frame.
  long long first_frame = 0;
};

struct VesselMemory {
  std::string name;
  std::size_t order = 0;  // creation order among all vessels of the run
  std::vector<ContactSetSeen> contact_sets;
  int contact_in_force = 0;       // number of the set in force, from 1; 0 when none is set
  std::vector<int> beacon_order;  // the light's numbers, from 1, in the order first lit
};

class FlightMemory : public FlightObserver {
 public:
  // As an observer of the run: it observes the vessels a command touched
  // and every vessel after each frame, and finishes the memory of a vessel
  // about to exit (Finished). Each vessel's memory is kept by its number
  // (Session::Vessel::number).
  void Command(const Session& s, const FlightCommand& c, const Touched& touched,
               long long frames) override;
  void Frame(const Session& s, long long frame) override;
  void Exiting(const Session& s, const std::string& vessel, long long frames) override;
  // The class description whose light the memory watches (null: none).
  void SetDescription(const ClassDescription* d) {
    light_ = d != nullptr && d->light ? &*d->light : nullptr;
  }
  // The memory of the vessel that exited last.
  const VesselMemory& Finished() const { return finished_; }

  // Notes what every live vessel shows now, `frames` frames into the run.
  void Observe(const Session& s, long long frames);
  // Notes what one live vessel shows now.
  void Observe(const Session& s, const Session::Vessel& v, long long frames);
  // Observes the vessel once more and hands back the memory of it, as it is
  // about to exit; a later vessel of the same name starts afresh.
  VesselMemory Finish(const Session& s, const Session::Vessel& v, long long frames);
  // The memory of a live vessel, or null when it has none yet.
  const VesselMemory* Live(const Session::Vessel& v) const;

 private:
  struct Slot {
    VesselMemory memory;
    bool live = false;
  };
  VesselMemory& Get(const Session::Vessel& v);
  void Note(VesselMemory& m, const VesselView& v, long long frames) const;

  std::vector<Slot> slots_;  // by vessel number
  VesselMemory finished_;
  std::size_t created_ = 0;
  const LightRole* light_ = nullptr;
};

}  // namespace ostrel_host
