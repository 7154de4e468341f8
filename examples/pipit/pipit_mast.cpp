// The antenna mast (host contexts: class definition for its animation, key
// event for the M key, frame for its motion).
//
// One animation, state 0 stowed to 1 fully up, of two components: the mast
// swings up about a hinge on the deck over the first 60% of the travel, and
// its tip extends over the rest. The tip's component is a child of the
// mast's, so the tip moves with the mast as it swings.
#include <algorithm>

#include "host/key_codes.h"
#include "host/transform_records.h"
#include "pipit_vessel.h"

namespace pipit {

namespace {

// The mesh groups that move, by their index in the mesh (mesh 0, the craft's
// only one). The records name these arrays, so they live as long as the
// records.
constexpr std::uint32_t kMesh = 0;
constexpr std::uint32_t kMastGroups[] = {4, 5};  // the mast and its tip
constexpr std::uint32_t kTipGroups[] = {5};

// The records, built when the library is loaded and shared by every vessel
// of the class. The host keeps a pointer to each and takes it as unchanged
// for as long as a vessel lives, so nothing writes them after the load. The
// hinge runs across the deck (along x) at its rear edge; the mast, lying
// forward along the deck, turns a quarter turn up about it: about -x, the
// sense that lifts what lies ahead of the axis.
constexpr float kQuarterTurn = 1.5707963f;  // radians
host_records::Rotation g_swing(kMesh, kMastGroups, 2, {0, 0.45, -0.3}, {-1, 0, 0}, kQuarterTurn);
host_records::Translation g_extend(kMesh, kTipGroups, 1, {0, 0.4, 0});  // the tip, 0.4 m up

constexpr double kSwingEnd = 0.6;     // the swing's share of the travel
constexpr double kTravelSeconds = 4;  // stowed to fully up

}  // namespace

// Animations are made in ovcInit or ovcSetClassCaps; here from the class
// definition. The animation starts stowed (state 0).
void PipitVessel::DefineMast() {
  mast_animation_ = CreateAnimation(0);
  const AnimationComponentHandle swing =
      AddAnimationComponent(mast_animation_, 0, kSwingEnd, &g_swing, nullptr);
  AddAnimationComponent(mast_animation_, kSwingEnd, 1, &g_extend, swing);
}

void PipitVessel::ShowMast() const { SetAnimation(mast_animation_, mast_); }

// M, pressed without Shift or Ctrl, sends the mast the other way: up when it
// is stowed or stowing, down when it is up or going up. Everything else,
// releases included, is left to the host.
int PipitVessel::ConsumeKey(std::uint32_t key, bool down, const unsigned char* kstate) {
  using host_keys::Held;
  if (!down || key != host_keys::kM) return 0;
  if (Held(kstate, host_keys::kLeftShift) || Held(kstate, host_keys::kRightShift) ||
      Held(kstate, host_keys::kLeftCtrl) || Held(kstate, host_keys::kRightCtrl)) {
    return 0;
  }
  mast_target_ = mast_target_ > 0.5 ? 0 : 1;
  return 1;
}

// Each frame: the hop engine given any thrust stows the mast; the mast then
// moves towards where it is going, at the speed of its travel, and the
// animation follows. A mast at rest makes no host call but the group's level.
void PipitVessel::Timestep() {
  if (GetThrusterGroupLevel(hop_group_) > 0) mast_target_ = 0;
  if (mast_ == mast_target_) return;
  const double travel = oapiGetSimStep() / kTravelSeconds;
  mast_ = mast_target_ > mast_ ? std::min(mast_target_, mast_ + travel)
                               : std::max(mast_target_, mast_ - travel);
  ShowMast();
}

}  // namespace pipit
