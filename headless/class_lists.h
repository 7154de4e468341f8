// The lists of a vessel class's objects, one copy shared by the vessels that
// define them alike.
//
// A module defines every vessel of a class with the same calls: the same
// tanks, thrusters, groups, flares, animations, components and meshes, with
// the same numbers. The host keeps those lists once (ClassLists). A vessel's
// objects are the first entries of each list, as many as its counts say
// (VesselLists), and every vessel starts on the lists of the class defined
// last. As the vessel's definition calls come, each new object is compared
// with the entry at the vessel's count:
//
//   the same        the vessel counts it and shares the entry;
//   past the end    the entry is appended: the others that share the lists
//                   see only as far as their own counts, so nothing of theirs
//                   changes;
//   different       the vessel first takes a copy of its own entries (copy on
//                   write), then appends to that.
//
// What a module sets on an object after adding it (a mesh's visibility) is an
// entry of its own, appended in the same way, so that a vessel that has added
// the object but not yet set it shares the entry with a vessel that has; set
// again, it is changed in place, in lists the vessel first makes its own. So
// a vessel defined otherwise, one that adds objects after its class
// definition and one that changes a setting each end with lists that say
// exactly what it defined, and the vessels of one class keep one copy.
//
// Only what the module handed over is kept here, compared bit for bit (a -0
// is not a 0). Handles are the vessel's own and are kept as numbers (index +
// 1, 0 for none), from which each vessel's handle follows; what changes while
// a vessel flies (masses, levels, animation states) lies in its own block
// (vessel_record.h), never in these lists. Private to the host library.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "host/host_types.h"

namespace headless {

struct TankInfo {
  double max_mass = 0;
  double efficiency = 0;
};

struct ThrusterInfo {
  VECTOR3 pos{};
  VECTOR3 dir{};
  double max_thrust = 0;
  std::uint32_t tank = 0;  // its tank's number; 0 for none
  double isp = 0;
  double isp_ref = 0;
  double p_ref = 0;
};

struct GroupInfo {
  std::uint32_t first = 0;  // its members: the group members [first, first + count)
  std::uint32_t count = 0;
  int type = 0;
};

// An animation's components are the components whose `anim` is its id.
struct AnimationInfo {
  double initial_state = 0;
};

struct ComponentInfo {
  unsigned int anim = 0;
  double state0 = 0;
  double state1 = 0;
  const MGROUP_TRANSFORM* transform = nullptr;  // the module's record
  std::uint32_t parent = 0;                     // the parent component's number; 0 for none
};

struct ExhaustRecord {
  std::uint32_t thruster = 0;  // the thruster's number; 0 for none
  double lscale = 0;
  double wscale = 0;
  VECTOR3 pos{};
  VECTOR3 dir{};
  TextureHandle texture = nullptr;
};

struct MeshRecord {
  GlobalMeshHandle mesh = nullptr;
  bool has_offset = false;
  VECTOR3 offset{};
};

// A mesh's visibility mode, as set after the mesh was added.
struct MeshSetting {
  std::uint32_t mesh = 0;  // the mesh's index
  std::uint16_t visibility_mode = 0;
};

// The same entry, bit for bit (a -0 is not a 0, a NaN is its own bits).
namespace same {
inline bool Bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
inline bool Bits(const VECTOR3& a, const VECTOR3& b) {
  return Bits(a.x, b.x) && Bits(a.y, b.y) && Bits(a.z, b.z);
}
}  // namespace same

inline bool Same(const TankInfo& a, const TankInfo& b) {
  return same::Bits(a.max_mass, b.max_mass) && same::Bits(a.efficiency, b.efficiency);
}
inline bool Same(const ThrusterInfo& a, const ThrusterInfo& b) {
  return same::Bits(a.pos, b.pos) && same::Bits(a.dir, b.dir) &&
         same::Bits(a.max_thrust, b.max_thrust) && a.tank == b.tank && same::Bits(a.isp, b.isp) &&
         same::Bits(a.isp_ref, b.isp_ref) && same::Bits(a.p_ref, b.p_ref);
}
inline bool Same(const GroupInfo& a, const GroupInfo& b) {
  return a.first == b.first && a.count == b.count && a.type == b.type;
}
inline bool Same(std::uint32_t a, std::uint32_t b) { return a == b; }
inline bool Same(const AnimationInfo& a, const AnimationInfo& b) {
  return same::Bits(a.initial_state, b.initial_state);
}
inline bool Same(const ComponentInfo& a, const ComponentInfo& b) {
  return a.anim == b.anim && same::Bits(a.state0, b.state0) && same::Bits(a.state1, b.state1) &&
         a.transform == b.transform && a.parent == b.parent;
}
inline bool Same(const ExhaustRecord& a, const ExhaustRecord& b) {
  return a.thruster == b.thruster && same::Bits(a.lscale, b.lscale) &&
         same::Bits(a.wscale, b.wscale) && same::Bits(a.pos, b.pos) && same::Bits(a.dir, b.dir) &&
         a.texture == b.texture;
}
inline bool Same(const MeshRecord& a, const MeshRecord& b) {
  return a.mesh == b.mesh && a.has_offset == b.has_offset && same::Bits(a.offset, b.offset);
}
inline bool Same(const MeshSetting& a, const MeshSetting& b) {
  return a.mesh == b.mesh && a.visibility_mode == b.visibility_mode;
}

// The lists, in creation order; an object's number is its index + 1.
struct ClassLists {
  std::vector<TankInfo> tanks;
  std::vector<ThrusterInfo> thrusters;
  std::vector<GroupInfo> groups;
  std::vector<std::uint32_t> group_members;  // thruster numbers of all groups, in order
  std::vector<AnimationInfo> animations;     // indexed by id - animation id base
  std::vector<ComponentInfo> components;
  std::vector<ExhaustRecord> exhausts;
  std::vector<MeshRecord> meshes;          // indexed by mesh index
  std::vector<MeshSetting> mesh_settings;  // at most one a mesh in a vessel's entries
};

// How many entries of each list are a vessel's.
struct ListCounts {
  std::uint32_t tanks = 0;
  std::uint32_t thrusters = 0;
  std::uint32_t groups = 0;
  std::uint32_t group_members = 0;
  std::uint32_t animations = 0;
  std::uint32_t components = 0;
  std::uint32_t exhausts = 0;
  std::uint32_t meshes = 0;
  std::uint32_t mesh_settings = 0;
};

// A vessel's entries: the first entries of each of a ClassLists, perhaps
// shared with other vessels. A span read from it is valid until the next
// object of any vessel is added.
class VesselLists {
 public:
  // No lists yet: Start gives them.
  VesselLists() = default;

  // Starts on the given lists with no entry of its own.
  void Start(std::shared_ptr<ClassLists> lists);
  // No lists, no entries (for a record kept for reuse).
  void Clear();
  // The lists, to be shared with the next vessels (Host::ClassDefined).
  const std::shared_ptr<ClassLists>& Shared() const { return lists_; }
  // True when no other vessel and no class record holds the lists.
  bool Alone() const { return lists_.use_count() == 1; }
  const ListCounts& Counts() const { return counts_; }

  std::span<const TankInfo> Tanks() const { return Of(&ClassLists::tanks, counts_.tanks); }
  std::span<const ThrusterInfo> Thrusters() const {
    return Of(&ClassLists::thrusters, counts_.thrusters);
  }
  std::span<const GroupInfo> Groups() const { return Of(&ClassLists::groups, counts_.groups); }
  std::span<const std::uint32_t> GroupMembers() const {
    return Of(&ClassLists::group_members, counts_.group_members);
  }
  std::span<const AnimationInfo> Animations() const {
    return Of(&ClassLists::animations, counts_.animations);
  }
  std::span<const ComponentInfo> Components() const {
    return Of(&ClassLists::components, counts_.components);
  }
  std::span<const ExhaustRecord> Exhausts() const {
    return Of(&ClassLists::exhausts, counts_.exhausts);
  }
  std::span<const MeshRecord> Meshes() const { return Of(&ClassLists::meshes, counts_.meshes); }
  std::span<const MeshSetting> MeshSettings() const {
    return Of(&ClassLists::mesh_settings, counts_.mesh_settings);
  }
  // The visibility mode set on one of the vessel's meshes, if any.
  std::optional<std::uint16_t> MeshVisibility(std::uint32_t mesh) const {
    for (const MeshSetting& s : MeshSettings()) {
      if (s.mesh == mesh) return s.visibility_mode;
    }
    return std::nullopt;
  }

  // Each appends an entry and returns its index.
  std::uint32_t AddTank(const TankInfo& e) {
    return Add(&ClassLists::tanks, &ListCounts::tanks, e);
  }
  std::uint32_t AddThruster(const ThrusterInfo& e) {
    return Add(&ClassLists::thrusters, &ListCounts::thrusters, e);
  }
  std::uint32_t AddGroup(const GroupInfo& e) {
    return Add(&ClassLists::groups, &ListCounts::groups, e);
  }
  std::uint32_t AddGroupMember(std::uint32_t thruster) {
    return Add(&ClassLists::group_members, &ListCounts::group_members, thruster);
  }
  std::uint32_t AddAnimation(const AnimationInfo& e) {
    return Add(&ClassLists::animations, &ListCounts::animations, e);
  }
  std::uint32_t AddComponent(const ComponentInfo& e) {
    return Add(&ClassLists::components, &ListCounts::components, e);
  }
  std::uint32_t AddExhaust(const ExhaustRecord& e) {
    return Add(&ClassLists::exhausts, &ListCounts::exhausts, e);
  }
  std::uint32_t AddMesh(const MeshRecord& e) {
    return Add(&ClassLists::meshes, &ListCounts::meshes, e);
  }
  // Sets the visibility mode of one of the vessel's meshes (index below its
  // count).
  void SetMeshVisibility(std::uint32_t mesh, std::uint16_t mode);

 private:
  std::uint32_t AddMeshSetting(const MeshSetting& e) {
    return Add(&ClassLists::mesh_settings, &ListCounts::mesh_settings, e);
  }
  template <typename T>
  std::span<const T> Of(std::vector<T> ClassLists::*list, std::uint32_t count) const {
    if (count == 0) return {};
    return std::span<const T>(((*lists_).*list).data(), count);
  }
  // The entry at the vessel's count is the same: counted, and shared.
  template <typename T>
  std::uint32_t Add(std::vector<T> ClassLists::*list, std::uint32_t ListCounts::*count,
                    const T& entry) {
    std::uint32_t& n = counts_.*count;
    if (lists_ != nullptr) {
      const std::vector<T>& shared = (*lists_).*list;
      if (n < shared.size() && Same(shared[n], entry)) return n++;
    }
    return AddOwn(list, count, entry);
  }
  // Any other: appended, to a copy of the vessel's own entries first when
  // the entry at its count differs.
  template <typename T>
  std::uint32_t AddOwn(std::vector<T> ClassLists::*list, std::uint32_t ListCounts::*count,
                       const T& entry);
  // Makes the lists the vessel's own: its entries, and no others.
  void Own();

  std::shared_ptr<ClassLists> lists_;
  ListCounts counts_;
};

}  // namespace headless
