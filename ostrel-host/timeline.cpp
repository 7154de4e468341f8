// Writing the timeline, row by row.
#include "ostrel-host/timeline.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "ostrel-host/csv_writer.h"
#include "ostrel-host/group_types.h"
#include "ostrel-host/host_names.h"
#include "physics/attitude.h"

namespace ostrel_host {
namespace {

// Turns the state of the live vessels after each frame into CSV rows, under a header whose columns
// are settled once. The first vessel that Command finds defined goes to Fix, which chooses the
// columns and writes the header; later ones go to Check, which only compares them with those
// columns. Frame then appends a row per live vessel to a text buffer, and Hand passes the buffer
// to the stream. Finish must be called at the end, as it writes the header when no vessel did. Fix
// and Frame have to list the columns in the same order, since nothing but position ties a value to
// its name.
constexpr double kDegrees = 180.0 / 3.14159265358979323846;

// The physics run's columns of one vessel: empty when it does not fly.
void MotionColumns(CsvWriter& csv, const Motion* m) {
  // Sixteen empty fields, one for each motion name in the header, keep the row as wide as the
  // others.
  if (m == nullptr) {
    for (int i = 0; i < 16; ++i) csv.Empty();
    return;
  }
  const physics::State& s = m->state;
  const physics::Angles a = physics::AnglesOf(s.attitude);
  // The order is that of the names in Fix: position.y stands under "altitude", and the three loads
  // come last.
  for (double v : {s.position.x, s.position.y, s.position.z, s.velocity.x, s.velocity.y,
                   s.velocity.z, a.pitch * kDegrees, a.bank * kDegrees, a.heading * kDegrees,
                   s.omega.x, s.omega.y, s.omega.z, m->mass, m->load[0], m->load[1], m->load[2]}) {
    csv.Number(v);
  }
}

}  // namespace

// light_ points into the description, so the description has to outlive the timeline.
Timeline::Timeline(std::ostream& out, const FlightMemory& memory, const PhysicsStage* physics,
                   const ClassDescription* description, std::ostream* warnings)
    : file_(out),
      memory_(memory),
      physics_(physics),
      description_(description),
      light_(description != nullptr && description->light ? &*description->light : nullptr),
      warnings_(warnings) {}

void Timeline::Fix(const VesselView* first) {
  fixed_ = true;
  const ClassDescription* d = description_;
  animations_ = d != nullptr ? d->animations.size() : 0;
  tanks_ = d != nullptr ? d->tanks.size() : 0;
  if (first != nullptr) {
    first_vessel_ = first->Name();
    // The larger count wins. With 8 animations described and 5 created there are 8 columns, and
    // Frame leaves the last three empty.
    animations_ = std::max(animations_, first->AnimationCount());
    tanks_ = std::max(tanks_, first->TankCount());
    for (std::size_t g = 0; g < first->GroupCount(); ++g)
      group_types_.push_back(first->GroupType(g));
    // Sorted and without repeats, so types 2, 0, 2 give the columns 0, 2. The binary searches in
    // Check and Frame depend on this order.
    std::sort(group_types_.begin(), group_types_.end());
    group_types_.erase(std::unique(group_types_.begin(), group_types_.end()), group_types_.end());
  }
  group_row_.resize(group_types_.size());
  group_seen_.resize(group_types_.size());

  CsvWriter csv(text_);
  for (const char* name : {"time", "frame", "step", "vessel"}) csv.Field(name);
  for (std::size_t i = 0; i < animations_; ++i) {
    const std::string& name = d != nullptr ? d->AnimationName(i) : std::string();
    // Unnamed animations count from 0 ("animation_0"), while unnamed tanks below count from 1
    // ("tank_1").
    csv.Field(name.empty() ? "animation_" + std::to_string(i) : name);
  }
  for (const char* name : {"touchdown_height", "friction_longitudinal", "friction_lateral",
                           "contact_set", "ground_contact"}) {
    csv.Field(name);
  }
  for (std::size_t i = 0; i < tanks_; ++i) {
    const std::string& name = d != nullptr ? d->TankName(i) : std::string();
    csv.Field("tank_" + (name.empty() ? std::to_string(i + 1) : name));
  }
  for (int type : group_types_) csv.Field("group_" + group_types::Name(type));
  if (light_ != nullptr) csv.Field(light_->name + "_lit");
  csv.Field("attitude_mode");
  if (physics_ != nullptr) {
    for (const char* name : {"x", "altitude", "z", "vx", "vy", "vz", "pitch", "bank", "heading",
                             "wx", "wy", "wz", "mass", "load1", "load2", "load3"}) {
      csv.Field(name);
    }
  }
  csv.EndRow();
  Hand();
}

void Timeline::Hand() {
  file_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
  text_.clear();
}

// Only looks and warns: the columns stay as they are, because the header is already written. After
// the first warning later vessels are not examined.
void Timeline::Check(const VesselView& v) {
  if (warned_ || warnings_ == nullptr) return;
  bool more = v.AnimationCount() > animations_ || v.TankCount() > tanks_;
  for (std::size_t g = 0; g < v.GroupCount() && !more; ++g) {
    more = !std::binary_search(group_types_.begin(), group_types_.end(), v.GroupType(g));
  }
  if (!more) return;
  warned_ = true;
  *warnings_ << "warning: the timeline's columns are those of vessel " << first_vessel_
             << ": vessel " << v.Name()
             << " has more animations, tanks or group types, which it leaves out" << std::endl;
}

void Timeline::Command(const Session& s, const FlightCommand& c, const Touched& /*touched*/,
                       long long /*frames*/) {
  if (c.op != FlightOp::Vessel && c.op != FlightOp::VesselFrom) return;
  const Session::Vessel* v = s.Find(c.name);
  if (v == nullptr) return;  // not defined: the module returned no instance, or it failed
  const VesselView view = s.View(*v);
  if (!fixed_) {
    Fix(&view);
  } else {
    Check(view);
  }
}

void Timeline::Finish() {
  // Fix sets fixed_, so a second call writes no second header.
  if (!fixed_) Fix(nullptr);
}

// Rows are made from the vessels alive at each frame, so nothing needs saving when one leaves.
void Timeline::Exiting(const Session& /*s*/, const std::string& /*vessel*/, long long /*frames*/) {}

void Timeline::Frame(const Session& s, long long frame) {
  CsvWriter csv(text_);
  const double time = view::SimTime(s);
  const double step = view::SimStep(s);
  view::FrameState& f = frame_;
  for (const Session::Vessel* v : view::LiveVessels(s)) {
    view::ReadFrame(s, *v, light_, &f);
    csv.Number(time);
    csv.Integer(frame);
    csv.Number(step);
    csv.Field(v->name);
    for (std::size_t i = 0; i < animations_; ++i) {
      // A vessel may have fewer animations than columns; the loop's bound drops those beyond the
      // columns.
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
    const VesselMemory* m = memory_.Live(*v);
    csv.Integer(m != nullptr ? m->contact_in_force : 0);
    csv.Integer(f.ground_contact ? 1 : 0);
    for (std::size_t i = 0; i < tanks_; ++i) {
      if (i < f.tank_masses.size()) {
        csv.Number(f.tank_masses[i]);
      } else {
        csv.Empty();
      }
    }
    // The first group of each type, as the host finds a group by type.
    std::fill(group_seen_.begin(), group_seen_.end(), false);
    for (const auto& g : f.groups) {
      // lower_bound gives the first type not below g.type, which need not be equal. With columns
      // 0, 2, 5, type 3 lands on 5 and is skipped.
      const auto it = std::lower_bound(group_types_.begin(), group_types_.end(), g.type);
      if (it == group_types_.end() || *it != g.type) continue;
      const auto column = static_cast<std::size_t>(it - group_types_.begin());
      if (group_seen_[column]) continue;
      group_seen_[column] = true;
      group_row_[column] = g.level;
    }
    for (std::size_t column = 0; column < group_types_.size(); ++column) {
      // group_row_ is not cleared between rows, so group_seen_ decides whether its number belongs
      // to this vessel.
      if (group_seen_[column]) {
        csv.Number(group_row_[column]);
      } else {
        csv.Empty();
      }
    }
    if (light_ != nullptr) {
      // Lit beacons share one field, separated by spaces, as in "1 4 7"; "0" means none is lit.
      lit_.clear();
      for (int b : f.beacons_lit) {
        if (!lit_.empty()) lit_ += ' ';
        lit_ += std::to_string(b);
      }
      csv.Field(lit_.empty() ? "0" : lit_);
    }
    csv.Integer(f.attitude_mode);
    if (physics_ != nullptr) MotionColumns(csv, physics_->Of(v->name));
    csv.EndRow();
    ++rows_;
    // Tested after each row, so a frame with very many vessels does not pile up all its text in
    // memory.
    if (text_.size() >= kHandAt) Hand();
  }
  Hand();
}

}  // namespace ostrel_host
