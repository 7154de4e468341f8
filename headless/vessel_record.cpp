// A vessel's record: its sections of per-frame state and their growth.
#include "headless/vessel_record.h"

#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "headless/handle_layout.h"
#include "headless/hot_arena.h"

namespace {

namespace hd = headless::handles;

// Keeps a vessel's per-frame doubles in one block, held in a growable vector or, once settled, in
// an arena block, and gives access to its objects by index, type and handle. A move copies the
// values through the section pointers while they still lie on the old block; Point then sets them
// anew from the block's start and the rooms. A settled vessel grows through Widen, which first
// brings the block back into the vector. References and pointers handed out before a move do not
// follow it.
std::size_t Checked(std::size_t index, std::uint64_t count, const char* what) {
  if (index >= count) throw std::out_of_range(std::string("no ") + what);
  return index;
}

}  // namespace

void VesselCold::Clear() {
  name.clear();
  flight_model = 1;
  base_flight_model.reset();
  params = ClassParameters{};
  contact = ContactParameters{};
  lists.Clear();
  records.clear();
  motion = headless::MotionItems{};
}

double& HostVessel::TankMass(std::size_t i) { return tank_mass[Checked(i, tank_count, "tank")]; }
double HostVessel::TankMass(std::size_t i) const {
  return tank_mass[Checked(i, tank_count, "tank")];
}
double& HostVessel::ThrusterLevel(std::size_t i) {
  return thruster_level[Checked(i, thruster_count, "thruster")];
}
double HostVessel::ThrusterLevel(std::size_t i) const {
  return thruster_level[Checked(i, thruster_count, "thruster")];
}
double& HostVessel::GroupLevel(std::size_t i) {
  return group_level[Checked(i, group_count, "group")];
}
double HostVessel::GroupLevel(std::size_t i) const {
  return group_level[Checked(i, group_count, "group")];
}
double& HostVessel::AnimationState(std::size_t i) {
  return anim_state[Checked(i, anim_count, "animation")];
}
double HostVessel::AnimationState(std::size_t i) const {
  return anim_state[Checked(i, anim_count, "animation")];
}
std::uint64_t HostVessel::AnimationStamp(std::size_t i) const {
  return static_cast<std::uint64_t>(anim_stamp[Checked(i, anim_count, "animation")]);
}

// Finds the type in the cold list and answers from the frame's state, which relies on both
// numbering the groups alike. With types 5, 7, 7, asking for 7 yields the level at index 1.
double* HostVessel::GroupLevelOfType(int type) {
  const std::span<const headless::GroupInfo> groups = cold->lists.Groups();
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].type == type) return &group_level[i];
  }
  return nullptr;
}

const double* HostVessel::GroupLevelOfType(int type) const {
  return const_cast<HostVessel*>(this)->GroupLevelOfType(type);
}

PropellantHandle HostVessel::TankHandle(std::size_t i) const {
  return hd::As<HostPropellant>(hd::FirstOwned(handle_base, hd::kPropellant) +
                                Checked(i, tank_count, "tank"));
}
ThrusterHandle HostVessel::ThrusterHandleAt(std::size_t i) const {
  return hd::As<HostThruster>(hd::FirstOwned(handle_base, hd::kThruster) +
                              Checked(i, thruster_count, "thruster"));
}
ThrusterGroupHandle HostVessel::GroupHandle(std::size_t i) const {
  return hd::As<HostThrusterGroup>(hd::FirstOwned(handle_base, hd::kGroup) +
                                   Checked(i, group_count, "group"));
}

long long HostVessel::IndexOf(const void* handle) const {
  const std::uint64_t h = hd::Bits(handle);
  // The prefix holds slot and generation, so a handle of another vessel, or of an earlier one in
  // this slot, ends here.
  if (hd::TagOf(h) != hd::kOwnedTag || hd::PrefixOf(h) != handle_base) return -1;
  const std::uint64_t number = h & hd::kOwnedIndexMask;
  std::size_t count = 0;
  switch (hd::KindOf(h)) {
    case hd::kPropellant:
      count = tank_count;
      break;
    case hd::kThruster:
      count = thruster_count;
      break;
    case hd::kGroup:
      count = group_count;
      break;
    case hd::kComponent:
      count = cold->lists.Counts().components;
      break;
    default:
      return -1;
  }
  // Numbers in a handle start at 1: with three tanks, number 3 gives index 2, while 0 and 4 give
  // -1.
  if (number == 0 || number > count) return -1;
  return static_cast<long long>(number - 1);
}

// Copies by count, not room, so the spare places of a growing vector are left out.
std::vector<double> HostVessel::HotValues() const {
  std::vector<double> values;
  values.reserve(hot_size);
  values.insert(values.end(), tank_mass, tank_mass + tank_count);
  values.insert(values.end(), group_level, group_level + group_count);
  values.insert(values.end(), anim_state, anim_state + anim_count);
  values.insert(values.end(), anim_stamp, anim_stamp + anim_count);
  values.insert(values.end(), thruster_level, thruster_level + thruster_count);
  return values;
}

// Sections start by room, not count: with room for 4 tanks and 4 groups, group levels begin at 4
// and animation states at 8, however few are in use.
void HostVessel::Point() {
  double* p = settled != nullptr ? settled : hot.data();
  tank_mass = p;
  group_level = tank_mass + tank_room;
  anim_state = group_level + group_room;
  anim_stamp = anim_state + anim_room;
  thruster_level = anim_stamp + anim_room;
}

void HostVessel::Layout(std::uint32_t tanks, std::uint32_t groups, std::uint32_t anims,
                        std::uint32_t thrusters) {
  headless::HotArena& arena = headless::HotArena::Instance();
  std::vector<double> laid = arena.TakeScratch();
  // Animations count twice, for states and stamps: rooms of 4, 4, 4 and 8 make 4 + 4 + 8 + 8 = 24
  // doubles.
  laid.assign(static_cast<std::size_t>(tanks) + groups + 2 * std::size_t{anims} + thrusters, 0.0);
  double* p = laid.data();
  // Each copy ends behind the values in use, and adding the spare room leads to the next section's
  // start. No room may therefore be smaller than its count.
  p = std::copy(tank_mass, tank_mass + tank_count, p) + (tanks - tank_count);
  p = std::copy(group_level, group_level + group_count, p) + (groups - group_count);
  p = std::copy(anim_state, anim_state + anim_count, p) + (anims - anim_count);
  p = std::copy(anim_stamp, anim_stamp + anim_count, p) + (anims - anim_count);
  std::copy(thruster_level, thruster_level + thruster_count, p);
  // The old vector may go only now, since the copies above read from it.
  hot.swap(laid);
  arena.GiveBackScratch(std::move(laid));
  tank_room = tanks;
  group_room = groups;
  anim_room = anims;
  thruster_room = thrusters;
  Point();
}

void HostVessel::Unsettle() {
  if (settled == nullptr) return;
  double* block = settled;
  // Layout reads the values through the section pointers, still on the block.
  Layout(static_cast<std::uint32_t>(tank_count), static_cast<std::uint32_t>(group_count),
         anim_count, static_cast<std::uint32_t>(thruster_count));
  // Grow calls Widen before it raises hot_size, so this is still the size the block was settled
  // with.
  headless::HotArena::Instance().GiveBack(block, hot_size);
  settled = nullptr;
  // Layout's own call of Point still found settled set and aimed at the block; this one moves the
  // pointers to the vector.
  Point();
}

void HostVessel::Settle(double* block) {
  double* p = block;
  p = std::copy(tank_mass, tank_mass + tank_count, p);
  p = std::copy(group_level, group_level + group_count, p);
  p = std::copy(anim_state, anim_state + anim_count, p);
  p = std::copy(anim_stamp, anim_stamp + anim_count, p);
  std::copy(thruster_level, thruster_level + thruster_count, p);
  settled = block;
  headless::HotArena::Instance().GiveBackScratch(std::move(hot));
  hot = std::vector<double>();
  // The block has no gaps, so the rooms must drop to the counts before Point adds them up.
  tank_room = static_cast<std::uint32_t>(tank_count);
  group_room = static_cast<std::uint32_t>(group_count);
  anim_room = anim_count;
  thruster_room = static_cast<std::uint32_t>(thruster_count);
  Point();
}

void HostVessel::Widen(std::uint32_t* room) {
  Unsettle();
  // The address of the room tells which section is meant, so it must be one of this vessel's own
  // room fields.
  const auto count = room == &tank_room    ? tank_count
                     : room == &group_room ? group_count
                     : room == &anim_room  ? std::uint64_t{anim_count}
                                           : thruster_count;
  // Unsettle leaves each room equal to its count, so a vessel that was settled counts as full here
  // and goes on to widen.
  if (count != *room) return;
  // The section is full: it doubles (from 4), the others keep their room.
  const std::uint32_t wider = *room < 4 ? 4 : *room * 2;
  Layout(room == &tank_room ? wider : tank_room, room == &group_room ? wider : group_room,
         room == &anim_room ? wider : anim_room, room == &thruster_room ? wider : thruster_room);
}
