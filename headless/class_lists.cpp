// The class's lists shared by its vessels: comparing, appending, copying.
#include "headless/class_lists.h"

#include <utility>

namespace headless {

namespace {

// The first n entries of `from`, with the room of all of them: a vessel that
// leaves the shared lists most often goes on to define the rest.
template <typename T>
void CopyFirst(std::vector<T>& to, const std::vector<T>& from, std::uint32_t n) {
  to.reserve(from.size());
  to.assign(from.begin(), from.begin() + n);
}

}  // namespace

void VesselLists::Start(std::shared_ptr<ClassLists> lists) {
  lists_ = std::move(lists);
  counts_ = ListCounts{};
}

void VesselLists::Clear() {
  lists_.reset();
  counts_ = ListCounts{};
}

template <typename T>
std::uint32_t VesselLists::AddOwn(std::vector<T> ClassLists::*list,
                                  std::uint32_t ListCounts::*count, const T& entry) {
  if (!lists_) lists_ = std::make_shared<ClassLists>();
  const std::uint32_t n = counts_.*count;
  if (n < ((*lists_).*list).size()) Own();  // the entry there is another
  ((*lists_).*list).push_back(entry);
  return (counts_.*count)++;
}

template std::uint32_t VesselLists::AddOwn(std::vector<TankInfo> ClassLists::*,
                                           std::uint32_t ListCounts::*, const TankInfo&);
template std::uint32_t VesselLists::AddOwn(std::vector<ThrusterInfo> ClassLists::*,
                                           std::uint32_t ListCounts::*, const ThrusterInfo&);
template std::uint32_t VesselLists::AddOwn(std::vector<GroupInfo> ClassLists::*,
                                           std::uint32_t ListCounts::*, const GroupInfo&);
template std::uint32_t VesselLists::AddOwn(std::vector<std::uint32_t> ClassLists::*,
                                           std::uint32_t ListCounts::*, const std::uint32_t&);
template std::uint32_t VesselLists::AddOwn(std::vector<AnimationInfo> ClassLists::*,
                                           std::uint32_t ListCounts::*, const AnimationInfo&);
template std::uint32_t VesselLists::AddOwn(std::vector<ComponentInfo> ClassLists::*,
                                           std::uint32_t ListCounts::*, const ComponentInfo&);
template std::uint32_t VesselLists::AddOwn(std::vector<ExhaustRecord> ClassLists::*,
                                           std::uint32_t ListCounts::*, const ExhaustRecord&);
template std::uint32_t VesselLists::AddOwn(std::vector<MeshRecord> ClassLists::*,
                                           std::uint32_t ListCounts::*, const MeshRecord&);
template std::uint32_t VesselLists::AddOwn(std::vector<MeshSetting> ClassLists::*,
                                           std::uint32_t ListCounts::*, const MeshSetting&);

void VesselLists::SetMeshVisibility(std::uint32_t mesh, std::uint16_t mode) {
  const std::span<const MeshSetting> settings = MeshSettings();
  for (std::size_t i = 0; i < settings.size(); ++i) {
    if (settings[i].mesh != mesh) continue;
    // A mesh set before is set again in place, in lists of the vessel's own,
    // so that a module that sets it on every frame adds nothing.
    if (settings[i].visibility_mode == mode) return;
    if (!Alone()) Own();
    lists_->mesh_settings[i].visibility_mode = mode;
    return;
  }
  AddMeshSetting(MeshSetting{mesh, mode});
}

void VesselLists::Own() {
  ClassLists& from = *lists_;
  if (Alone()) {
    // Nobody else sees these lists: the entries past the vessel's counts
    // (appended by vessels that have gone) are dropped in place.
    from.tanks.resize(counts_.tanks);
    from.thrusters.resize(counts_.thrusters);
    from.groups.resize(counts_.groups);
    from.group_members.resize(counts_.group_members);
    from.animations.resize(counts_.animations);
    from.components.resize(counts_.components);
    from.exhausts.resize(counts_.exhausts);
    from.meshes.resize(counts_.meshes);
    from.mesh_settings.resize(counts_.mesh_settings);
    return;
  }
  auto own = std::make_shared<ClassLists>();
  CopyFirst(own->tanks, from.tanks, counts_.tanks);
  CopyFirst(own->thrusters, from.thrusters, counts_.thrusters);
  CopyFirst(own->groups, from.groups, counts_.groups);
  CopyFirst(own->group_members, from.group_members, counts_.group_members);
  CopyFirst(own->animations, from.animations, counts_.animations);
  CopyFirst(own->components, from.components, counts_.components);
  CopyFirst(own->exhausts, from.exhausts, counts_.exhausts);
  CopyFirst(own->meshes, from.meshes, counts_.meshes);
  CopyFirst(own->mesh_settings, from.mesh_settings, counts_.mesh_settings);
  lists_ = std::move(own);
}

}  // namespace headless
