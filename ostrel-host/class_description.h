// A class description: what a vessel class's own words for its parts are and
// which roles some of them play, read from a small JSON file beside the
// module library (Ostrel_1.so: Ostrel_1.class.json) or given with --labels.
//
// The host program describes any craft from what its module defined (tanks
// by number and capacity, thrusters by number, groups by their type's name,
// animations by number and state, contact sets by their points). A
// description adds names and roles: an animation that is a gear, with the
// words for its two ends and for moving each way; a ring of thrusters that is
// a light; the animations `status` shows; the names of tanks and animations.
// Without one every output is in those neutral words. The format is in
// docs/host-program.md ("Class descriptions").
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ostrel_host {

// An animation that is a landing gear.
struct GearRole {
  std::size_t animation = 0;         // counted from 0, as CreateAnimation returns it
  std::string name;                  // "gear"
  std::string at_0, at_1;            // the words for the states 0 and 1: "extended", "retracted"
  std::string towards_0, towards_1;  // for moving towards each: "extending", "retracting"
};

// A ring of thrusters that is a light: a thruster at `lit_level` is lit.
struct LightRole {
  std::string name;                    // "beacon"
  std::string plural;                  // "beacons"
  std::vector<std::size_t> thrusters;  // indices from 0, numbered 1, 2, ... in this order
  std::string shown;                   // "th_beacon[{}]": the lit numbers in place of {}
  double lit_level = 1;

  // The light's number (from 1) of thruster `index`, or 0 when it is not one.
  std::size_t NumberOf(std::size_t index) const;
  // The lit numbers as the description shows them ("th_beacon[2 3]"), "none" for none.
  std::string Shown(const std::vector<int>& lit) const;
};

struct ClassDescription {
  std::string file;                     // the file it was read from
  std::string class_name;               // "Ostrel"
  std::vector<std::string> tanks;       // by creation order
  std::vector<std::string> animations;  // by creation order
  std::optional<GearRole> gear;
  std::optional<LightRole> light;
  std::vector<std::size_t> status;  // the animations `status` shows, by index
  bool status_given = false;        // without: every animation but the gear
  std::vector<std::size_t> gauges;  // animations the plot draws with the tanks

  // The name of a tank or animation, or "" when the description gives none.
  const std::string& TankName(std::size_t index) const;
  const std::string& AnimationName(std::size_t index) const;
};

// The description beside a module library: its path with ".class.json" in
// place of the library's extension.
std::string DescriptionBeside(const std::string& module_path);

// Parses and checks a description. On a fault returns nothing and sets
// *error to "FILE:LINE: message".
std::optional<ClassDescription> ParseClassDescription(const std::string& file,
                                                      const std::string& text, std::string* error);

// Reads one within the bounds of a flight script (headless/file_reader.h),
// then parses it.
std::optional<ClassDescription> ReadClassDescription(const std::string& path, std::string* error);

}  // namespace ostrel_host
