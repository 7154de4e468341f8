// Writing the timeline, row by row.
#include "ostrel-host/timeline.h"

#include <cstddef>
#include <iterator>

#include "ostrel-host/csv_writer.h"
#include "ostrel-host/host_names.h"
#include "ostrel-host/vessel_class.h"

namespace ostrel_host {
namespace {

constexpr std::size_t kAnimations = std::size(vessel_class::kAnimationNames);
constexpr std::size_t kTanks = std::size(vessel_class::kTankNames);
constexpr std::size_t kGroupTypes = std::size(vessel_class::kGroupTypeNames);

}  // namespace

std::vector<std::string> Timeline::Columns() {
  std::vector<std::string> c = {"time", "frame", "step", "vessel"};
  for (const char* name : vessel_class::kAnimationNames) c.emplace_back(name);
  for (const char* name :
       {"touchdown_height", "friction_longitudinal", "friction_lateral", "contact_set"}) {
    c.emplace_back(name);
  }
  c.emplace_back("ground_contact");
  for (const char* name : vessel_class::kTankNames) c.push_back(std::string("tank_") + name);
  for (const char* name : vessel_class::kGroupTypeNames) {
    c.push_back(std::string("group_") + name);
  }
  c.emplace_back("beacon_lit");
  c.emplace_back("attitude_mode");
  return c;
}

Timeline::Timeline(std::ostream& out, const FlightMemory& memory) : file_(out), memory_(memory) {
  CsvWriter csv(file_);
  for (const std::string& name : Columns()) csv.Field(name);
  csv.EndRow();
}

void Timeline::Command(const Session& /*s*/, const FlightCommand& /*c*/, long long /*frames*/) {}

void Timeline::Exiting(const Session& /*s*/, const std::string& /*vessel*/, long long /*frames*/) {}

void Timeline::Frame(const Session& s, long long frame) {
  CsvWriter csv(file_);
  const double time = view::SimTime(s);
  const double step = view::SimStep(s);
  for (const std::string& name : view::LiveVessels(s)) {
    const view::FrameState f = view::ReadFrame(s, name);
    csv.Number(time);
    csv.Integer(frame);
    csv.Number(step);
    csv.Field(name);
    for (std::size_t i = 0; i < kAnimations; ++i) {
      if (i < f.animations.size()) {
        csv.Number(f.animations[i]);
      } else {
        csv.Empty();
      }
    }
    if (f.contact) {
      csv.Number(f.contact->touchdown[0].y);
      csv.Number(f.contact->friction[0]);
      csv.Number(f.contact->friction[1]);
    } else {
      csv.Empty();
      csv.Empty();
      csv.Empty();
    }
    const VesselMemory* m = memory_.Live(name);
    csv.Integer(m != nullptr ? m->contact_in_force : 0);
    csv.Integer(f.ground_contact ? 1 : 0);
    for (std::size_t i = 0; i < kTanks; ++i) {
      if (i < f.tank_masses.size()) {
        csv.Number(f.tank_masses[i]);
      } else {
        csv.Empty();
      }
    }
    for (std::size_t type = 0; type < kGroupTypes; ++type) {
      // The first group of each type, as GetThrusterGroupLevel finds it.
      const view::FrameState::GroupLevel* g = nullptr;
      for (const auto& group : f.groups) {
        if (group.type == static_cast<int>(type)) {
          g = &group;
          break;
        }
      }
      if (g != nullptr) {
        csv.Number(g->level);
      } else {
        csv.Empty();
      }
    }
    std::string lit;
    for (int b : f.beacons_lit) lit += (lit.empty() ? "" : " ") + std::to_string(b);
    csv.Field(lit.empty() ? "0" : lit);
    csv.Integer(f.attitude_mode);
    csv.EndRow();
    ++rows_;
  }
}

}  // namespace ostrel_host
