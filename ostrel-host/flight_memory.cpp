// Watching the run for contact sets and beacon lighting, vessel by vessel.
#include "ostrel-host/flight_memory.h"

#include <algorithm>
#include <utility>

#include "ostrel-host/host_names.h"

namespace ostrel_host {

VesselMemory FlightMemory::Finish(const Session& s, const std::string& vessel, long long frames) {
  Observe(s, frames);
  const auto it = std::find_if(live_.begin(), live_.end(),
                               [&](const VesselMemory& m) { return m.name == vessel; });
  if (it == live_.end()) return VesselMemory{vessel, created_++, {}, 0, {}};
  VesselMemory m = std::move(*it);
  live_.erase(it);
  return m;
}

void FlightMemory::Command(const Session& s, const FlightCommand& /*c*/, long long frames) {
  Observe(s, frames);
}

void FlightMemory::Frame(const Session& s, long long frame) { Observe(s, frame); }

void FlightMemory::Exiting(const Session& s, const std::string& vessel, long long frames) {
  finished_ = Finish(s, vessel, frames);
}

const VesselMemory* FlightMemory::Live(const std::string& vessel) const {
  for (const VesselMemory& m : live_) {
    if (m.name == vessel) return &m;
  }
  return nullptr;
}

VesselMemory& FlightMemory::Get(const std::string& vessel) {
  for (VesselMemory& m : live_) {
    if (m.name == vessel) return m;
  }
  VesselMemory& m = live_.emplace_back();
  m.name = vessel;
  m.order = created_++;
  return m;
}

void FlightMemory::Observe(const Session& s, long long frames) {
  for (const std::string& name : view::LiveVessels(s)) {
    Note(Get(name), view::ReadFrame(s, name, light_), frames);
  }
}

void FlightMemory::Note(VesselMemory& m, const view::FrameState& f, long long frames) {
  if (!f.contact) {
    m.contact_in_force = 0;
  } else if (m.contact_in_force == 0 ||
             !(m.contact_sets[static_cast<std::size_t>(m.contact_in_force - 1)].set ==
               *f.contact)) {
    const auto it = std::find_if(m.contact_sets.begin(), m.contact_sets.end(),
                                 [&](const ContactSetSeen& c) { return c.set == *f.contact; });
    if (it != m.contact_sets.end()) {
      m.contact_in_force = static_cast<int>(it - m.contact_sets.begin()) + 1;
    } else {
      m.contact_sets.push_back({*f.contact, frames});
      m.contact_in_force = static_cast<int>(m.contact_sets.size());
    }
  }
  for (int b : f.beacons_lit) {
    if (std::find(m.beacon_order.begin(), m.beacon_order.end(), b) == m.beacon_order.end()) {
      m.beacon_order.push_back(b);
    }
  }
}

}  // namespace ostrel_host
