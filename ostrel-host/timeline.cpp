// Writing the timeline, row by row.
#include "ostrel-host/timeline.h"

#include <cstddef>
#include <iterator>

#include "ostrel-host/csv_writer.h"
#include "ostrel-host/host_names.h"
#include "ostrel-host/vessel_class.h"
#include "physics/attitude.h"

namespace ostrel_host {
namespace {

// The three counts come from the same name tables that Columns() walks, so the loops in Frame()
// write as many cells as the header has names.
constexpr std::size_t kAnimations = std::size(vessel_class::kAnimationNames);
constexpr std::size_t kTanks = std::size(vessel_class::kTankNames);
constexpr std::size_t kGroupTypes = std::size(vessel_class::kGroupTypeNames);

constexpr double kDegrees = 180.0 / 3.14159265358979323846;

// The physics run's columns of one vessel: empty when it does not fly.
void MotionColumns(CsvWriter& csv, const Motion* m) {
  if (m == nullptr) {
    // The 16 blanks match the 16 values written below and the 16 names Columns() adds for physics;
    // a different number here would give rows of unequal width.
    for (int i = 0; i < 16; ++i) csv.Empty();
    return;
  }
  const physics::State& s = m->state;
  const physics::Angles a = physics::AnglesOf(s.attitude);
  // The order is that of the physics names in Columns(). Angles leave AnglesOf in radians and are
  // written in degrees, while the angular velocity stays in rad/s.
  for (double v : {s.position.x, s.position.y, s.position.z, s.velocity.x, s.velocity.y,
                   s.velocity.z, a.pitch * kDegrees, a.bank * kDegrees, a.heading * kDegrees,
                   s.omega.x, s.omega.y, s.omega.z, m->mass, m->load[0], m->load[1], m->load[2]}) {
    csv.Number(v);
  }
}

}  // namespace

// Nothing ties a name to its value except position, so a column added or moved here needs the same
// change in Frame() or MotionColumns(). The tables give 38 columns, or 54 with physics.
std::vector<std::string> Timeline::Columns(bool physics) {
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
  if (physics) {
    for (const char* name : {"x", "altitude", "z", "vx", "vy", "vz", "pitch", "bank", "heading",
                             "wx", "wy", "wz", "mass", "load1", "load2", "load3"}) {
      c.emplace_back(name);
    }
  }
  return c;
}

Timeline::Timeline(std::ostream& out, const FlightMemory& memory, const PhysicsStage* physics)
    : file_(out), memory_(memory), physics_(physics) {
  CsvWriter csv(file_);
  for (const std::string& name : Columns(physics != nullptr)) csv.Field(name);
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
      // A vessel with fewer animations than names gets blanks, which keeps later cells under their
      // headings; animations beyond the named ones are not written.
      if (i < f.animations.size()) {
        csv.Number(f.animations[i]);
      } else {
        csv.Empty();
      }
    }
    if (f.contact) {
      // The touchdown height is the y of the first touchdown point alone.
      csv.Number(f.contact->touchdown[0].y);
      csv.Number(f.contact->friction[0]);
      csv.Number(f.contact->friction[1]);
    } else {
      csv.Empty();
      csv.Empty();
      csv.Empty();
    }
    const VesselMemory* m = memory_.Live(name);
    // A vessel without a live record in the memory is written as contact set 0.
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
    // The lit beacons share one cell, separated by spaces: 2 and 5 give "2 5", and none gives "0".
    for (int b : f.beacons_lit) lit += (lit.empty() ? "" : " ") + std::to_string(b);
    csv.Field(lit.empty() ? "0" : lit);
    csv.Integer(f.attitude_mode);
    // This tests the same pointer that decided the header in the constructor, so a physics run
    // keeps its extra columns even for a vessel whose motion is null.
    if (physics_ != nullptr) MotionColumns(csv, physics_->Of(name));
    csv.EndRow();
    ++rows_;
  }
}

}  // namespace ostrel_host
