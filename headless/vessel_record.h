// A vessel's record in the host: the state its module's calls set and read.
//
// A vessel's state is split by how often it is touched. What one frame reads
// and writes (tank masses, thruster and group levels, animation states) lies
// in one contiguous block of doubles per vessel; the rest (class parameters,
// positions, directions, flares, records) lies in separate cold records.
//
// The record is the host library's own: code above the library reads a
// vessel through its public description (vessel_view.h) and changes it
// through the session's operations.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "headless/class_lists.h"
#include "headless/handle_layout.h"
#include "headless/vessel_items.h"
#include "host/host_api.h"
#include "host/host_types.h"

// Checked mode: the bytes of a component's transform record and of its group
// list as handed over, compared with the record at every SetAnimation.
struct RecordCopy {
  std::vector<unsigned char> bytes;
  std::size_t record_bytes = 0;           // of bytes, the record's own; the rest its groups
  const std::uint32_t* groups = nullptr;  // the group list as handed over
  std::uint32_t group_count = 0;
};

// Class parameters, each as last set (empty until set).
struct ClassParameters {
  std::optional<double> size;
  std::optional<double> empty_mass;
  std::optional<std::array<double, 4>> cw;
  std::optional<double> wing_aspect;
  std::optional<double> wing_effectiveness;
  std::optional<VECTOR3> cross_sections;
  std::optional<VECTOR3> rot_drag;
  std::optional<double> max_wheelbrake_force;
  std::optional<VECTOR3> pmi;
  std::optional<double> trim_scale;
  std::optional<VECTOR3> camera_offset;
  std::optional<bool> transponder;
  std::optional<unsigned int> nav_radios;
};

// Everything about a vessel that frames do not touch.
struct VesselCold {
  std::string name;
  int flight_model = 1;
  // The flight-model setting the module's VESSEL base was constructed with
  // (empty until the module constructs an instance on this vessel).
  std::optional<int> base_flight_model;
  ClassParameters params;
  ContactParameters contact;
  // Its tanks, thrusters, groups, animations, components, flares and meshes:
  // the first entries of lists most often shared with the other vessels of
  // its class (class_lists.h). Their numbers and levels are in the frame's
  // state above; the counts of the kinds with handles equal that state's.
  headless::VesselLists lists;
  // Checked mode: the copy of each component's record, by component index
  // (null where none was kept); empty otherwise.
  std::vector<std::unique_ptr<RecordCopy>> records;
  headless::MotionItems motion;  // the host's motion items (vessel_items.h)

  // As new, keeping the room of the lists, for the next vessel.
  void Clear();
};

// One slot of the host's vessel table. A slot is reused after its vessel
// exits, with a new generation, so that the exited vessel's handles no
// longer resolve.
struct HostVessel {
  // --- the frame's state ---------------------------------------------------
  // Handle prefix of this vessel's objects (tag, slot, generation).
  std::uint64_t handle_base = 0;
  // The vessel's own handle while it lives, else 0.
  std::uint64_t live_handle = 0;
  // The handles of the first tank, thruster and group: an object's index is
  // its handle minus these.
  std::uint64_t first_tank = 0;
  std::uint64_t first_thruster = 0;
  std::uint64_t first_group = 0;
  // Sections of `hot`, in this order: tank masses, group levels, animation
  // states, animation stamps, thruster levels. An animation's stamp is the
  // frame number (Host::FrameNumber) of its last SetAnimation during a frame,
  // 0 if none; frame numbers are integers well below 2^53, held exactly.
  double* tank_mass = nullptr;
  double* group_level = nullptr;
  double* anim_state = nullptr;
  double* anim_stamp = nullptr;
  double* thruster_level = nullptr;
  // Counts of the objects. Those of the kinds with handles are 64 bits wide,
  // as wide as a handle's offset, so that a fast path compares the two in
  // one instruction; animation ids are 32-bit, and so is their count.
  std::uint64_t tank_count = 0;
  std::uint64_t group_count = 0;
  std::uint64_t thruster_count = 0;
  std::uint32_t anim_count = 0;
  bool ground_contact = false;  // what GroundContact reports
  bool attitude_lock = false;   // while true SetAttitudeMode refuses every mode
  int attitude_mode = 1;
  // The block of doubles: while the class is being defined a vector whose
  // sections each have room for more objects (the capacities below), so that
  // adding an object moves nothing unless its section is full; once the class
  // is defined (Host::ClassDefined) a block of the arena (hot_arena.h) holding the
  // sections back to back, where the vessels' blocks lie one after the other
  // in creation order, each on a cache line of its own.
  std::vector<double> hot;
  double* settled = nullptr;
  std::uint32_t hot_size = 0;  // doubles in use: the sections' counts, stamps included
  // Room of each section of `hot` (the stamps share the states' room); in a
  // settled block the counts themselves.
  std::uint32_t tank_room = 0;
  std::uint32_t group_room = 0;
  std::uint32_t anim_room = 0;
  std::uint32_t thruster_room = 0;

  // --- everything else -------------------------------------------------------
  // The slot's cold record, which the host's slot table keeps (host.h).
  VesselCold* cold = nullptr;

  // --- for drivers and tests -------------------------------------------------
  VesselHandle handle() const {
    // A value in the shape of a pointer, never followed.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<VesselHandle>(handle_base | kVesselBits);
  }
  const std::string& name() const { return cold->name; }
  std::size_t TankCount() const { return tank_count; }
  std::size_t ThrusterCount() const { return thruster_count; }
  std::size_t GroupCount() const { return group_count; }
  std::size_t AnimationCount() const { return anim_count; }
  // Bounds-checked access (std::out_of_range past the end).
  HOST_API double& TankMass(std::size_t index);
  HOST_API double TankMass(std::size_t index) const;
  HOST_API double& ThrusterLevel(std::size_t index);
  HOST_API double ThrusterLevel(std::size_t index) const;
  HOST_API double& GroupLevel(std::size_t index);
  HOST_API double GroupLevel(std::size_t index) const;
  HOST_API double& AnimationState(std::size_t index);
  HOST_API double AnimationState(std::size_t index) const;
  // The frame number of the animation's last SetAnimation in a frame, 0 if none.
  HOST_API std::uint64_t AnimationStamp(std::size_t index) const;
  // The whole block of doubles, as values.
  HOST_API std::vector<double> HotValues() const;
  // The level of the first group of the type, or null when there is none.
  HOST_API double* GroupLevelOfType(int type);
  HOST_API const double* GroupLevelOfType(int type) const;
  // The handle of a tank, thruster or group by index, as the host issued it.
  HOST_API PropellantHandle TankHandle(std::size_t index) const;
  HOST_API ThrusterHandle ThrusterHandleAt(std::size_t index) const;
  HOST_API ThrusterGroupHandle GroupHandle(std::size_t index) const;
  // The index of one of this vessel's tanks, thrusters, groups or animation
  // components by its handle; -1 for any other value.
  HOST_API long long IndexOf(const void* handle) const;

  // Appends to a section of `hot`; returns the new object's index. In line:
  // while the class is defined, most often the section has room.
  std::uint32_t AddTank(double mass) {
    const std::uint32_t i = Grow(&tank_count, &tank_room, 1);
    tank_mass[i] = mass;
    return i;
  }
  std::uint32_t AddGroup() {
    const std::uint32_t i = Grow(&group_count, &group_room, 1);
    group_level[i] = 0;
    return i;
  }
  std::uint32_t AddAnimation(double state) {
    const std::uint32_t i = Grow(&anim_count, &anim_room, 2);
    anim_state[i] = state;
    anim_stamp[i] = 0;
    return i;
  }
  std::uint32_t AddThruster() {
    const std::uint32_t i = Grow(&thruster_count, &thruster_room, 1);
    thruster_level[i] = 0;
    return i;
  }

  // Points the section pointers into the block after it changed.
  void Point();
  // Lays `hot` out afresh with the given room per section, keeping every
  // value; the vessel must not be settled.
  void Layout(std::uint32_t tanks, std::uint32_t groups, std::uint32_t anims,
              std::uint32_t thrusters);
  // Moves a settled block back into `hot`, so that it can grow.
  void Unsettle();
  // Moves the block into `block` (at least hot_size doubles), sections back
  // to back.
  void Settle(double* block);

  static constexpr std::uint64_t kVesselBits = headless::handles::kVesselBits;

 private:
  // Makes room for one more object in a section and counts it; returns its
  // index. The section has room unless the block is settled or full.
  template <typename Count>
  std::uint32_t Grow(Count* count, std::uint32_t* room, std::uint32_t doubles) {
    if (settled != nullptr || *count == *room) Widen(room);
    hot_size += doubles;
    return static_cast<std::uint32_t>((*count)++);
  }
  // A settled block moved back into `hot`, and a full section doubled.
  HOST_API void Widen(std::uint32_t* room);
};
