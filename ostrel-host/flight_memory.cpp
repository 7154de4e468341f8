// Watching the run for contact sets and beacon lighting, vessel by vessel.
#include "ostrel-host/flight_memory.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

#include "ostrel-host/host_names.h"

namespace ostrel_host {

// The last Observe also makes sure that the slot exists, since Get grows slots_ to the vessel's
// number; only after it is slots_[v.number] in range.
VesselMemory FlightMemory::Finish(const Session& s, const Session::Vessel& v, long long frames) {
  Observe(s, v, frames);
  Slot& slot = slots_[v.number];
  // Get rebuilds the whole memory of a slot that is not live, so nothing of the moved-out memory
  // reaches a later user of the slot.
  slot.live = false;
  return std::move(slot.memory);
}

void FlightMemory::Command(const Session& s, const FlightCommand& /*c*/, const Touched& touched,
                           long long frames) {
  if (touched.all) {
    Observe(s, frames);
  } else if (touched.vessel != nullptr) {
    Observe(s, *touched.vessel, frames);
  }
}

void FlightMemory::Frame(const Session& s, long long frame) { Observe(s, frame); }

void FlightMemory::Exiting(const Session& s, const std::string& vessel, long long frames) {
  const Session::Vessel* v = s.Find(vessel);
  // A vessel the session does not find still gets a memory: its name, the next creation number, no
  // contact sets and no beacons.
  finished_ = v != nullptr ? Finish(s, *v, frames) : VesselMemory{vessel, created_++, {}, 0, {}};
}

const VesselMemory* FlightMemory::Live(const Session::Vessel& v) const {
  if (v.number >= slots_.size() || !slots_[v.number].live) return nullptr;
  return &slots_[v.number].memory;
}

VesselMemory& FlightMemory::Get(const Session::Vessel& v) {
  if (v.number >= slots_.size()) slots_.resize(v.number + 1);
  Slot& slot = slots_[v.number];
  if (!slot.live) {
    slot.live = true;
    slot.memory = VesselMemory{v.name, created_++, {}, 0, {}};
  }
  return slot.memory;
}

void FlightMemory::Observe(const Session& s, long long frames) {
  for (const Session::Vessel* v : view::LiveVessels(s)) Observe(s, *v, frames);
}

void FlightMemory::Observe(const Session& s, const Session::Vessel& v, long long frames) {
  Note(Get(v), s.View(v), frames);
}

// Keeps contact_sets free of duplicates and contact_in_force as a number into it, counted from 1.
// Sets A, B and A again give the numbers 1, 2, 1 and two entries, A keeping its first frame.
void FlightMemory::Note(VesselMemory& m, const VesselView& v, long long frames) const {
  const std::optional<view::ContactSet> contact = v.ContactInForce();
  if (!contact) {
    m.contact_in_force = 0;
  } else if (m.contact_in_force == 0 ||
             !(m.contact_sets[static_cast<std::size_t>(m.contact_in_force - 1)].set == *contact)) {
    const auto it = std::find_if(m.contact_sets.begin(), m.contact_sets.end(),
                                 [&](const ContactSetSeen& c) { return c.set == *contact; });
    if (it != m.contact_sets.end()) {
      m.contact_in_force = static_cast<int>(it - m.contact_sets.begin()) + 1;
    } else {
      m.contact_sets.push_back({*contact, frames});
      m.contact_in_force = static_cast<int>(m.contact_sets.size());
    }
  }
  if (light_ == nullptr) return;
  for (std::size_t n = 1; n <= light_->thrusters.size(); ++n) {
    const int b = static_cast<int>(n);
    // A thruster enters the order once, when first seen lit; several first seen lit in one
    // observation are noted by ascending number.
    if (view::Lit(v, *light_, n) &&
        std::find(m.beacon_order.begin(), m.beacon_order.end(), b) == m.beacon_order.end()) {
      m.beacon_order.push_back(b);
    }
  }
}

}  // namespace ostrel_host
