// One vessel's object of the state file (its definition, its state and what
// the run showed of it), written into a JSON stream.
//
// A class defines its vessels alike, so most of each vessel's object is
// the same text: the writer keeps the text of each part it wrote (the
// class's parameters, the contact set in force, each tank, thruster, group,
// flare, animation and its components, mesh and contact set seen, the
// light's beacons) with the values it was written from, and copies it for
// the next vessel whose part at the same place has the same values, bit for
// bit. Every other part is formatted afresh. The text is that of
// nlohmann::json's dump(2) of the vessel's object, two levels deep in the
// document.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ostrel-host/class_description.h"
#include "ostrel-host/flight_memory.h"
#include "ostrel-host/host_names.h"
#include "ostrel-host/host_view.h"
#include "ostrel-host/json_stream.h"
#include "ostrel-host/physics_stage.h"

namespace ostrel_host {

class VesselWriter {
 public:
  // `description` names tanks, animations and the light's thrusters (null:
  // none); it must outlive the writer.
  explicit VesselWriter(const ClassDescription* description);

  // The vessel's object as the next value of `j`. `physics`: a physics run,
  // whose object ends with the vessel's motion (`motion`, null for a vessel
  // that does not fly).
  void Write(JsonStream& j, const view::VesselDef& d, const VesselMemory& m, bool physics,
             const Motion* motion);

 private:
  // A part's text, and the values it was written from.
  struct Part {
    std::string values;
    std::string text;
    bool written = false;
  };
  // Writes a part by `write`, or copies its text when `values` (the
  // values now) are those it was written from.
  template <typename F>
  void Cached(JsonStream& j, Part& part, const std::string& values, F&& write);
  static Part& Slot(std::vector<Part>& parts, std::size_t i);

  void Params(JsonStream& j, const std::vector<view::Parameter>& params);
  static void ComponentValues(std::string& values, const view::ComponentDef& c);
  void Component(JsonStream& j, const view::ComponentDef& c);

  const ClassDescription& words_;
  std::string values_;  // the values of the part being written
  std::string animation_values_;
  std::vector<std::string> component_values_;  // of the animation being written
  Part class_, contact_, beacons_;
  std::vector<Part> tanks_, thrusters_, groups_, flares_, animations_, meshes_, contact_sets_;
  std::vector<std::vector<Part>> components_;  // by animation, then component
};

}  // namespace ostrel_host
