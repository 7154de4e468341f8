// The VESSEL operations: each changes the state of the instance's host vessel
// and, when calls are wanted, records a call under that vessel with its
// arguments in parameter order and its result.
//
// The per-frame operations have a fast path: while nothing wants calls and
// checking is off, an operation on the running callback's vessel checks its
// handle against the vessel's prefix and count (handles.h) and acts. Anything
// else - a call on another vessel, a handle that does not resolve, a log, a
// record, a trace, the checked mode - goes through the full path, out of line.
//
// The two paths are written apart on purpose: the resting frame, a dozen of
// these calls, is measured at about 369 instructions (bench/profile.py) with
// each fast path a few loads, a compare and a store. Written once, every
// operation would carry the full path's resolving, checks and call building
// in line with it, and that frame cost is what must not grow.

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "headless/contract.h"
#include "headless/handles.h"
#include "headless/host.h"
#include "headless/op_log.h"
#include "headless/scenario_items.h"
#include "headless/trace_json.h"
#include "host/vessel_api.h"

using headless::Host;
using headless::Null;
using headless::Value;
using headless::detail::HandleValue;
using headless::detail::Int;
using headless::detail::OpContext;
using headless::detail::Ret;
using headless::detail::Text;
using headless::detail::ThrusterListArg;
namespace hd = headless::handles;
namespace rule = headless::rule;

namespace {

using hd::Fast;
using hd::FirstOwned;
using hd::g_fast;

// Turns an index into a handle: the first handle value of that kind for this vessel plus the
// index. The index is not checked here; the callers below pass the one an Add call has just
// returned.
template <typename T>
T* Owned(const HostVessel& v, hd::Kind kind, std::uint32_t index) {
  return hd::As<T>(FirstOwned(v.handle_base, kind) + index);
}

// A line of the host's own scenario items, put together in place: its key,
// then its values, each after a blank, numbers in their shortest form.
class ItemLine {
 public:
  // The key is copied without a bounds test, so a key and its values must together fit the buffer
  // described at its declaration.
  explicit ItemLine(std::string_view key) { Put(key); }
  // The blank goes in first and the digits after it, with no ".0" added to whole values: 250.5
  // becomes " 250.5" and 1000.0 becomes " 1000".
  ItemLine& Number(double x) {
    text_[size_++] = ' ';
    const auto [end, ec] = std::to_chars(text_ + size_, text_ + sizeof text_, x);
    // The length moves only when the conversion succeeded. to_chars writes no terminating NUL, so
    // size_ alone says where the line ends.
    if (ec == std::errc()) size_ = static_cast<std::size_t>(end - text_);
    return *this;
  }
  ItemLine& Int(long long n) {
    text_[size_++] = ' ';
    const auto [end, ec] = std::to_chars(text_ + size_, text_ + sizeof text_, n);
    if (ec == std::errc()) size_ = static_cast<std::size_t>(end - text_);
    return *this;
  }
  // Appended to the scenario being written, as its next line.
  void WriteTo(headless::ScenarioRecord& s) const {
    // Lines are numbered from 1, and the count is taken before the new line is added: a scenario
    // of 4 lines gets number 5 here.
    const int number = static_cast<int>(s.lines.size()) + 1;
    // The length is passed explicitly because text_ has no terminator and the bytes past size_
    // were never set.
    s.lines.push_back(ScenarioLine{std::string(text_, size_), number});
  }

 private:
  // Appends at the current end and adds no blank of its own; Number and Int write the blank that
  // separates them from what came before.
  void Put(std::string_view word) {
    std::memcpy(text_ + size_, word.data(), word.size());
    size_ += word.size();
  }
  // The longest line: a key of 16 characters and four numbers of at most
  // 24 characters each, with their blanks.
  char text_[128];
  // The used part of text_. The longest case comes to 16 + 4 * (1 + 24) = 116 bytes, which leaves
  // 12 of the 128 spare; a longer key or a fifth number needs that sum done again.
  std::size_t size_ = 0;
};

// The three components are checked one by one under the vector's single name, so the name passed
// on does not tell which axis it was.
void FiniteVector(OpContext& op, const char* what, const VECTOR3& v) {
  op.Finite(what, v.x);
  op.Finite(what, v.y);
  op.Finite(what, v.z);
}

// --- full paths of the per-frame operations ------------------------------------

[[gnu::noinline]] double FullGetPropellantMass(VesselHandle hook, PropellantHandle ph) {
  OpContext op(hook, "GetPropellantMass");
  const long long i = op.Index(ph, hd::kPropellant);
  const double mass = i >= 0 ? op.vessel()->tank_mass[i] : 0.0;
  // The result goes first, wrapped in Ret, then the arguments in parameter order. The test on
  // wanted() avoids building the values when nobody takes the call.
  if (op.wanted()) op.Record(Ret(mass), HandleValue(ph));
  return mass;
}

// Checks come first, then the store, then the record. The checks only report: whatever they find,
// a resolved tank receives the mass as given.
[[gnu::noinline]] void FullSetPropellantMass(VesselHandle hook, PropellantHandle ph, double mass) {
  OpContext op(hook, "SetPropellantMass");
  const long long i = op.Index(ph, hd::kPropellant);
  op.Finite("mass", mass);
  if (i >= 0) {
    HostVessel& v = *op.vessel();
    const double capacity = v.cold->lists.Tanks()[static_cast<std::size_t>(i)].max_mass;
    // Over-capacity is a warning and does not limit the store: with a capacity of 500, a mass of
    // 600 is reported and the tank then holds 600. A NaN compares false here, so it is left to the
    // Finite check above.
    if (op.host().Checking() && mass > capacity) {
      op.host().Violate(
          rule::kTankOverCapacity, op.operation(), headless::ShortestText(mass),
          "tank ph" + std::to_string(i + 1) + " holds at most " + headless::ShortestText(capacity),
          headless::Severity::Warning);
    }
    v.tank_mass[i] = mass;
  }
  if (op.wanted()) op.Record(HandleValue(ph), mass);
}

// The level is stored for a resolved thruster even when it is reported, with no clamping: 1.2 is
// reported in checked mode and kept as 1.2. An unresolved handle stores nothing, but the call is
// still recorded when wanted.
[[gnu::noinline]] void FullSetThrusterLevel(VesselHandle hook, ThrusterHandle th, double level) {
  OpContext op(hook, "SetThrusterLevel");
  const long long i = op.Index(th, hd::kThruster);
  op.Finite("level", level);
  // The isfinite test keeps an infinite level out of the range report, since the Finite check
  // above has already dealt with it.
  if (op.host().Checking() && std::isfinite(level) && (level < 0 || level > 1)) {
    op.host().Violate(rule::kThrusterLevelRange, op.operation(), headless::ShortestText(level),
                      "a thruster level lies within 0 to 1");
  }
  if (i >= 0) op.vessel()->thruster_level[i] = level;
  if (op.wanted()) op.Record(HandleValue(th), level);
}

// Returns the level kept for the group itself, not one worked out from its members; 0.0 when the
// handle does not resolve.
[[gnu::noinline]] double FullGetThrusterGroupLevel(VesselHandle hook, ThrusterGroupHandle thg) {
  OpContext op(hook, "GetThrusterGroupLevel");
  const long long i = op.Index(thg, hd::kGroup);
  const double level = i >= 0 ? op.vessel()->group_level[i] : 0.0;
  if (op.wanted()) op.Record(Ret(level), HandleValue(thg));
  return level;
}

// Takes the animation's index (its id less the id base), as the fast path
// computed it, and finds the id again from it.
[[gnu::noinline]] bool FullSetAnimation(VesselHandle hook, unsigned int index, double state) {
  OpContext op(hook, "SetAnimation");
  HostVessel* v = op.vessel();
  op.Finite("state", state);
  // Adding the base undoes the caller's subtraction even when that wrapped round, as unsigned
  // arithmetic is modular. With a base of 100, id 97 arrives as 4294967293 and comes back as 97,
  // so reports and records show the id the module passed.
  const unsigned int anim = index + g_fast.animation_id_base;
  // One unsigned compare refuses ids on both sides: an id below the base has wrapped to a huge
  // index, and one past the last animation is not less than the count.
  const bool known = v != nullptr && index < v->anim_count;
  if (known) {
    v->anim_state[index] = state;
    // The stamp is set together with the state, exactly as on the fast path, and also when the
    // state has not changed.
    v->anim_stamp[index] = g_fast.stamp;
    // Runs after the store, so that the vessel handed to the check already has the new state.
    if (op.host().Checking()) headless::contract::CheckRecords(op.host(), *v, index);
  } else if (op.host().Checking() && v != nullptr) {
    op.host().Violate(rule::kAnimationUnknown, op.operation(), std::to_string(anim),
                      "no animation of this id was created for the vessel");
  }
  if (op.wanted()) op.Record(Ret(known), Int(anim), state);
  return known;
}

// A vessel that does not resolve counts as having no contact, so the answer is false.
[[gnu::noinline]] bool FullGroundContact(VesselHandle hook) {
  OpContext op(hook, "GroundContact");
  const bool contact = op.vessel() != nullptr && op.vessel()->ground_contact;
  if (op.wanted()) op.Record(Ret(contact));
  return contact;
}

// Sets one of the contact parameters on the full path.
template <typename Set, typename... A>
void FullContact(VesselHandle hook, const char* name, std::initializer_list<double> numbers,
                 Set set, const A&... args) {
  // The three inputs have separate uses: `numbers` is only checked, `set` does the store, and
  // `args` is only recorded. A value that fails the check is still stored.
  OpContext op(hook, name);
  for (double d : numbers) op.Finite("value", d);
  if (op.vessel() != nullptr) set(op.vessel()->cold->contact);
  if (op.wanted()) op.Record(args...);
}

// A class parameter: on the fast path set directly, on the full path checked
// and recorded with its arguments as they are.
template <typename Set, typename... A>
void Param(VesselHandle hook, const char* name, std::initializer_list<double> numbers, Set set,
           const A&... args) {
  // Returns before any OpContext is made, so this path neither checks `numbers` nor uses `args`.
  // The same `set` serves both paths, which keeps what they store identical.
  if (Fast(hook)) {
    set(g_fast.active->cold->params);
    return;
  }
  OpContext op(hook, name);
  for (double d : numbers) op.Finite("value", d);
  // Without a vessel nothing is stored, yet the call is still recorded below when calls are
  // wanted.
  if (op.vessel() != nullptr) set(op.vessel()->cold->params);
  if (op.wanted()) op.Record(args...);
}

// --- what the class-definition operations make, on either path ---------------
// The fast path of these operations serves the running callback's vessel while
// nothing wants calls and checking is off, when every handle handed over is
// null or one of the vessel's own; the full path resolves and records.

bool OwnedOrNull(const void* h, std::uint64_t first, std::size_t count) {
  // The unsigned subtraction makes one compare cover both ends. With first 1000 and count 3,
  // handle 1002 gives 2 and passes, 1003 gives 3 and fails, and 999 wraps to the largest value and
  // fails.
  return h == nullptr || hd::Bits(h) - first < count;
}

// The number of one of the vessel's own objects by its handle, 0 for null:
// the lists keep numbers, the vessel's own handles follow from them.
std::uint32_t NumberOfOwn(const void* h, std::uint64_t first) {
  // Numbers start at 1 so that 0 is free to mean none: the vessel's first object gives 1, its
  // third gives 3. The handle must already be known to be null or the vessel's own, as nothing is
  // tested here.
  return h == nullptr ? 0 : static_cast<std::uint32_t>(hd::Bits(h) - first + 1);
}

// A negative mass asks for a full tank: with maxmass 500, a mass of -1 starts at 500, while 0
// starts empty. A mass above maxmass is kept as given.
PropellantHandle NewTank(HostVessel& v, double maxmass, double mass, double efficiency) {
  const std::uint32_t i = v.AddTank(mass < 0 ? maxmass : mass);
  // The vessel holds the changing mass and the lists hold the fixed data, both found by the same
  // index. The two additions must stay paired, or FullSetPropellantMass would compare a tank with
  // another tank's capacity.
  v.cold->lists.AddTank(headless::TankInfo{maxmass, efficiency});
  return Owned<HostPropellant>(v, hd::kPropellant, i);
}

// `tank` is null or one of the vessel's own.
ThrusterHandle NewThruster(HostVessel& v, const VECTOR3& pos, const VECTOR3& dir, double maxth0,
                           PropellantHandle tank, double isp0, double isp_ref, double p_ref) {
  // As with tanks, the vessel's entry and the lists' entry are added as a pair, so the index
  // behind the returned handle fits both.
  const std::uint32_t i = v.AddThruster();
  headless::ThrusterInfo t;
  t.pos = pos;
  t.dir = dir;
  t.max_thrust = maxth0;
  // Kept as a number rather than a handle: 0 for no tank, otherwise the tank's place counted from
  // 1.
  t.tank = NumberOfOwn(tank, v.first_tank);
  t.isp = isp0;
  t.isp_ref = isp_ref;
  t.p_ref = p_ref;
  v.cold->lists.AddThruster(t);
  return Owned<HostThruster>(v, hd::kThruster, i);
}

// A group of the members already added to the vessel's group members from
// `first`.
ThrusterGroupHandle NewGroup(HostVessel& v, std::uint32_t first, THGROUP_TYPE thgt) {
  headless::VesselLists& lists = v.cold->lists;
  const std::uint32_t i = v.AddGroup();
  // A group is a run in the shared member list, given by its start and length: with 5 members
  // before it and 3 just added, it is start 5, length 3. No other group's members may be added
  // between taking `first` and this call.
  lists.AddGroup(
      headless::GroupInfo{first, lists.Counts().group_members - first, static_cast<int>(thgt)});
  return Owned<HostThrusterGroup>(v, hd::kGroup, i);
}

// `thruster` is null or one of the vessel's own.
unsigned int NewExhaust(HostVessel& v, ThrusterHandle thruster, double lscale, double wscale,
                        const VECTOR3& pos, const VECTOR3& dir, TextureHandle tex) {
  // The value returned is the flare's id. A null thruster is stored as number 0, so the flare is
  // made but tied to no thruster.
  return v.cold->lists.AddExhaust(headless::ExhaustRecord{NumberOfOwn(thruster, v.first_thruster),
                                                          lscale, wscale, pos, dir, tex});
}

// `parent` is null or one of the vessel's own.
AnimationComponentHandle NewComponent(HostVessel& v, unsigned int anim, double state0,
                                      double state1, MGROUP_TRANSFORM* trans,
                                      AnimationComponentHandle parent) {
  // `anim` is passed on as the module's id, not as an index, and `trans` as the pointer received,
  // without being read here. Components are counted in the lists alone, so the parent's number is
  // worked out from FirstOwned.
  const std::uint32_t i = v.cold->lists.AddComponent(headless::ComponentInfo{
      anim, state0, state1, trans, NumberOfOwn(parent, FirstOwned(v.handle_base, hd::kComponent))});
  return Owned<HostAnimationComponent>(v, hd::kComponent, i);
}

unsigned int NewMesh(HostVessel& v, GlobalMeshHandle mesh, const VECTOR3* ofs) {
  headless::MeshRecord m;
  m.mesh = mesh;
  // Keeps a mesh given no offset distinct from one given an offset of zero; the offset is read
  // only when there is one.
  m.has_offset = ofs != nullptr;
  if (ofs != nullptr) m.offset = *ofs;
  return v.cold->lists.AddMesh(m);
}

// An index past the last mesh changes nothing and says nothing; reporting it is left to the full
// path.
void SetMeshVisibility(HostVessel& v, unsigned int idx, std::uint16_t mode) {
  headless::VesselLists& lists = v.cold->lists;
  if (idx < lists.Counts().meshes) lists.SetMeshVisibility(idx, mode);
}

}  // namespace

// --- construction ------------------------------------------------------------

// The base ties the instance to its host vessel. Construction is not a call of
// the log; the host keeps the flight-model setting it received as evidence.
VESSEL::VESSEL(VesselHandle hVessel, int flightmodel) : hook_(hVessel) {
  Host& host = hd::TheHost();
  // There are three outcomes: a live vessel takes the flight model, a non-null handle that names
  // none is reported even with checking off, and a null handle is reported only in checked mode.
  if (HostVessel* v = host.Resolve(hook_)) {
    v->cold->base_flight_model = flightmodel;
    if (host.Checking()) headless::contract::CheckBase(host, *v, flightmodel);
  } else if (hook_ != nullptr) {
    host.Violate(rule::kHandleNotIssued, "VESSEL", headless::contract::HandleText(hook_),
                 "the vessel handle names no live vessel");
  } else if (host.Checking()) {
    host.Violate(rule::kHandleNull, "VESSEL", "null", "the base needs the vessel's handle");
  }
}

// The instance holds only the link to its host vessel; nothing to release.
VESSEL::~VESSEL() {}

// --- class parameters ----------------------------------------------------------

void VESSEL::SetSize(double size) const {
  // The pattern of all the Param setters: the braces list the numbers to check, the lambda stores,
  // and the trailing arguments are what gets recorded. A changed parameter must be changed in all
  // three places.
  Param(
      hook_, "SetSize", {size}, [&](ClassParameters& p) { p.size = size; }, size);
}

void VESSEL::SetEmptyMass(double emass) const {
  Param(
      hook_, "SetEmptyMass", {emass}, [&](ClassParameters& p) { p.empty_mass = emass; }, emass);
}

// The four coefficients are stored as one array in parameter order, so index 0 is cw_z_pos and
// index 3 is cw_y.
void VESSEL::SetCW(double cw_z_pos, double cw_z_neg, double cw_x, double cw_y) const {
  Param(
      hook_, "SetCW", {cw_z_pos, cw_z_neg, cw_x, cw_y},
      [&](ClassParameters& p) {
        p.cw = std::array<double, 4>{cw_z_pos, cw_z_neg, cw_x, cw_y};
      },
      cw_z_pos, cw_z_neg, cw_x, cw_y);
}

void VESSEL::SetWingAspect(double aspect) const {
  Param(
      hook_, "SetWingAspect", {aspect}, [&](ClassParameters& p) { p.wing_aspect = aspect; },
      aspect);
}

void VESSEL::SetWingEffectiveness(double eff) const {
  Param(
      hook_, "SetWingEffectiveness", {eff}, [&](ClassParameters& p) { p.wing_effectiveness = eff; },
      eff);
}

// The vector is checked component by component but stored and recorded as one argument, as in the
// other vector setters.
void VESSEL::SetCrossSections(const VECTOR3& cs) const {
  Param(
      hook_, "SetCrossSections", {cs.x, cs.y, cs.z},
      [&](ClassParameters& p) { p.cross_sections = cs; }, cs);
}

// Friction is kept with the contact parameters, not the class parameters, so Param cannot serve
// it. The fast store is written out here and must match the lambda handed to FullContact.
void VESSEL::SetSurfaceFrictionCoeff(double mu_lng, double mu_lat) const {
  if (Fast(hook_)) {
    HostVessel* v = g_fast.active;
    // Both coefficients are replaced together, longitudinal first, and the optional then counts as
    // set even if they are zero.
    v->cold->contact.friction = std::array<double, 2>{mu_lng, mu_lat};
    return;
  }
  FullContact(
      hook_, "SetSurfaceFrictionCoeff", {mu_lng, mu_lat},
      [&](ContactParameters& c) {
        c.friction = std::array<double, 2>{mu_lng, mu_lat};
      },
      mu_lng, mu_lat);
}

void VESSEL::SetRotDrag(const VECTOR3& rd) const {
  Param(
      hook_, "SetRotDrag", {rd.x, rd.y, rd.z}, [&](ClassParameters& p) { p.rot_drag = rd; }, rd);
}

void VESSEL::SetMaxWheelbrakeForce(double f) const {
  Param(
      hook_, "SetMaxWheelbrakeForce", {f}, [&](ClassParameters& p) { p.max_wheelbrake_force = f; },
      f);
}

void VESSEL::SetPMI(const VECTOR3& pmi) const {
  Param(
      hook_, "SetPMI", {pmi.x, pmi.y, pmi.z}, [&](ClassParameters& p) { p.pmi = pmi; }, pmi);
}

void VESSEL::SetTrimScale(double scale) const {
  Param(
      hook_, "SetTrimScale", {scale}, [&](ClassParameters& p) { p.trim_scale = scale; }, scale);
}

void VESSEL::SetCameraOffset(const VECTOR3& co) const {
  Param(
      hook_, "SetCameraOffset", {co.x, co.y, co.z},
      [&](ClassParameters& p) { p.camera_offset = co; }, co);
}

// The three vectors are kept as one value in the order position, direction, rotation; a later call
// replaces all of them.
void VESSEL::SetDockParams(const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot) const {
  if (Fast(hook_)) {
    HostVessel* v = g_fast.active;
    v->cold->contact.dock_params = std::array<VECTOR3, 3>{pos, dir, rot};
    return;
  }
  FullContact(
      hook_, "SetDockParams", {pos.x, pos.y, pos.z, dir.x, dir.y, dir.z, rot.x, rot.y, rot.z},
      [&](ContactParameters& c) {
        c.dock_params = std::array<VECTOR3, 3>{pos, dir, rot};
      },
      pos, dir, rot);
}

void VESSEL::SetTouchdownPoints(const VECTOR3& pt1, const VECTOR3& pt2, const VECTOR3& pt3) const {
  if (Fast(hook_)) {
    HostVessel* v = g_fast.active;
    // The points are stored in the order given, and each call replaces the whole set.
    v->cold->contact.touchdown_points = std::array<VECTOR3, 3>{pt1, pt2, pt3};
    return;
  }
  FullContact(
      hook_, "SetTouchdownPoints", {pt1.x, pt1.y, pt1.z, pt2.x, pt2.y, pt2.z, pt3.x, pt3.y, pt3.z},
      [&](ContactParameters& c) {
        c.touchdown_points = std::array<VECTOR3, 3>{pt1, pt2, pt3};
      },
      pt1, pt2, pt3);
}

// The list of numbers is empty because a flag has nothing to check for finiteness.
void VESSEL::EnableTransponder(bool enable) const {
  Param(
      hook_, "EnableTransponder", {}, [&](ClassParameters& p) { p.transponder = enable; }, enable);
}

void VESSEL::InitNavRadios(unsigned int nnav) const {
  Param(
      hook_, "InitNavRadios", {}, [&](ClassParameters& p) { p.nav_radios = nnav; }, Int(nnav));
}

// --- meshes --------------------------------------------------------------------

unsigned int VESSEL::AddMesh(GlobalMeshHandle hMesh, const VECTOR3* ofs) const {
  // A mesh handle the host does not know is sent to the full path even when the vessel qualifies,
  // because it has to be reported there.
  if (Fast(hook_) && (hMesh == nullptr || hd::TheHost().Mesh(hMesh) != nullptr)) {
    return NewMesh(*g_fast.active, hMesh, ofs);
  }
  OpContext op(hook_, "AddMesh");
  op.ClassDefinitionOnly();
  if (ofs != nullptr) FiniteVector(op, "offset", *ofs);
  unsigned int index = 0;
  if (HostVessel* v = op.vessel()) {
    if (hMesh != nullptr && op.host().Mesh(hMesh) == nullptr) {
      op.host().Violate(rule::kHandleNotIssued, op.operation(),
                        headless::contract::HandleText(hMesh), "no mesh of this run");
      // The mesh entry is still added, with a null mesh, so the module gets an index all the same.
      // The record below is made from the changed variable and so carries null rather than the
      // handle passed in.
      hMesh = nullptr;
    }
    index = NewMesh(*v, hMesh, ofs);
  }
  // The offset is recorded either as a vector or as Null, which are different types, hence two
  // calls instead of one with a conditional argument.
  if (op.wanted()) {
    if (ofs != nullptr) {
      op.Record(Ret(Int(index)), HandleValue(hMesh), *ofs);
    } else {
      op.Record(Ret(Int(index)), HandleValue(hMesh), Null{});
    }
  }
  return index;
}

// On both paths an unknown index leaves the vessel unchanged. The full path adds the definition
// check, a report in checked mode and the record.
void VESSEL::SetMeshVisibilityMode(unsigned int idx, std::uint16_t mode) const {
  if (Fast(hook_)) {
    SetMeshVisibility(*g_fast.active, idx, mode);
    return;
  }
  OpContext op(hook_, "SetMeshVisibilityMode");
  op.ClassDefinitionOnly();
  if (HostVessel* v = op.vessel(); v != nullptr && idx < v->cold->lists.Counts().meshes) {
    SetMeshVisibility(*v, idx, mode);
  } else if (v != nullptr && op.host().Checking()) {
    op.host().Violate(rule::kMeshIndexUnknown, op.operation(), std::to_string(idx),
                      "the vessel has " + std::to_string(v->cold->lists.Counts().meshes) +
                          " mesh(es); nothing changes");
  }
  if (op.wanted()) op.Record(Int(idx), Int(mode));
}

// --- propellant ----------------------------------------------------------------

PropellantHandle VESSEL::CreatePropellantResource(double maxmass, double mass,
                                                  double efficiency) const {
  // A vessel that already has kMaxOwned tanks falls through to the full path, which makes no tank
  // and returns null.
  if (Fast(hook_) && g_fast.active->tank_count < hd::kMaxOwned) {
    return NewTank(*g_fast.active, maxmass, mass, efficiency);
  }
  OpContext op(hook_, "CreatePropellantResource");
  op.ClassDefinitionOnly();
  op.Finite("maxmass", maxmass);
  op.Finite("mass", mass);
  op.Finite("efficiency", efficiency);
  // Only the capacity is tested for its sign, since NewTank gives a negative initial mass the
  // meaning of a full tank.
  op.NotNegative("maxmass", maxmass);
  PropellantHandle ph = nullptr;
  HostVessel* v = op.vessel();
  if (v != nullptr && v->tank_count < hd::kMaxOwned) {
    // A warning only: the tank is still made and starts with more than its capacity.
    if (op.host().Checking() && mass > maxmass) {
      op.host().Violate(rule::kTankOverCapacity, op.operation(), headless::ShortestText(mass),
                        "the initial mass exceeds the capacity " + headless::ShortestText(maxmass),
                        headless::Severity::Warning);
    }
    ph = NewTank(*v, maxmass, mass, efficiency);
  }
  // The mass is recorded as passed, so a request for a full tank shows its negative number and not
  // the mass the tank was given.
  if (op.wanted()) op.Record(Ret(HandleValue(ph)), maxmass, mass, efficiency);
  return ph;
}

double VESSEL::GetPropellantMass(PropellantHandle ph) const {
  if (Fast(hook_)) {
    const HostVessel* v = g_fast.active;
    // The difference is the tank's index when the handle is the vessel's own. Any other handle
    // ends at or above tank_count, by wrapping if it lies below first_tank, and goes to the full
    // path to be resolved.
    const std::uint64_t i = hd::Bits(ph) - v->first_tank;
    if (i < v->tank_count) return v->tank_mass[i];
  }
  return FullGetPropellantMass(hook_, ph);
}

// The fast path stores the mass without comparing it with the capacity; that comparison is made
// only in checked mode, which goes through the full path.
void VESSEL::SetPropellantMass(PropellantHandle ph, double mass) const {
  if (Fast(hook_)) {
    HostVessel* v = g_fast.active;
    const std::uint64_t i = hd::Bits(ph) - v->first_tank;
    if (i < v->tank_count) {
      v->tank_mass[i] = mass;
      return;
    }
  }
  FullSetPropellantMass(hook_, ph, mass);
}

// --- thrusters, groups and exhaust flares --------------------------------------

ThrusterHandle VESSEL::CreateThruster(const VECTOR3& pos, const VECTOR3& dir, double maxth0,
                                      PropellantHandle hp, double isp0, double isp_ref,
                                      double p_ref) const {
  if (Fast(hook_)) {
    HostVessel& v = *g_fast.active;
    // A null tank is accepted and gives a thruster without one. A tank that is not this vessel's,
    // or a full set of thrusters, is left to the full path.
    if (OwnedOrNull(hp, v.first_tank, v.tank_count) && v.thruster_count < hd::kMaxOwned) {
      return NewThruster(v, pos, dir, maxth0, hp, isp0, isp_ref, p_ref);
    }
  }
  OpContext op(hook_, "CreateThruster");
  op.ClassDefinitionOnly();
  FiniteVector(op, "pos", pos);
  FiniteVector(op, "dir", dir);
  op.Finite("maxth0", maxth0);
  op.Finite("isp0", isp0);
  op.Finite("isp_ref", isp_ref);
  op.Finite("p_ref", p_ref);
  const long long tank = op.Index(hp, hd::kPropellant, true);
  ThrusterHandle th = nullptr;
  HostVessel* v = op.vessel();
  if (v != nullptr && v->thruster_count < hd::kMaxOwned) {
    // A tank handle that does not resolve does not stop the thruster from being made; it gets no
    // tank. The record below still shows the handle as the module passed it.
    th = NewThruster(*v, pos, dir, maxth0, tank >= 0 ? hp : nullptr, isp0, isp_ref, p_ref);
  }
  if (op.wanted()) {
    op.Record(Ret(HandleValue(th)), pos, dir, maxth0, HandleValue(hp), isp0, isp_ref, p_ref);
  }
  return th;
}

ThrusterGroupHandle VESSEL::CreateThrusterGroup(ThrusterHandle* th, int nth,
                                                THGROUP_TYPE thgt) const {
  // The number of entries that may be read from the array. A null array or a negative nth gives 0,
  // while nth itself is kept for the tests: null with nth 3 makes an empty group, but nth -2 is
  // refused.
  const std::size_t count = th != nullptr && nth > 0 ? static_cast<std::size_t>(nth) : 0;
  // A count outside 0 to the vessel's thrusters takes the full path, which
  // refuses it before reading the array.
  if (Fast(hook_) && g_fast.active->group_count < hd::kMaxOwned && nth >= 0 &&
      count <= g_fast.active->thruster_count) {
    HostVessel& v = *g_fast.active;
    // This pass only tests. Members are added once all have passed, because the full path starts
    // again from the first one and would otherwise leave those already added in the list as
    // strays.
    std::size_t resolved = 0;
    while (resolved < count && OwnedOrNull(th[resolved], v.first_thruster, v.thruster_count)) {
      ++resolved;
    }
    if (resolved == count) {
      headless::VesselLists& lists = v.cold->lists;
      // Taken before any member is added, as NewGroup derives the group's length from it.
      const std::uint32_t first = lists.Counts().group_members;
      for (std::size_t i = 0; i < count; ++i) {
        // Null entries are skipped, so a group can have fewer members than nth: one thruster, a
        // null and another thruster make a group of two.
        if (th[i] != nullptr) lists.AddGroupMember(NumberOfOwn(th[i], v.first_thruster));
      }
      return NewGroup(v, first, thgt);
    }
  }
  OpContext op(hook_, "CreateThrusterGroup");
  op.ClassDefinitionOnly();
  if (op.host().Checking()) {
    if (th == nullptr && nth > 0) {
      op.host().Violate(rule::kArrayNull, op.operation(), "th null, nth " + std::to_string(nth),
                        "a group of members needs their array; the group is made empty");
    }
    const int type = static_cast<int>(thgt);
    // Only reported: a kind outside the range does not stop the group from being made, and it is
    // stored as given.
    if (type < 0 || type > headless::kMaxGroupType) {
      op.host().Violate(rule::kGroupTypeRange, op.operation(), std::to_string(type),
                        "the host's group kinds are 0 to 14");
    }
  }
  ThrusterGroupHandle thg = nullptr;
  HostVessel* v = op.vessel();
  // With 3 thrusters, an nth of 5 is refused and null is returned. The test is on the count alone,
  // so a list that names the same thruster repeatedly is refused too once it is longer than the
  // number of thrusters.
  if (v != nullptr && (nth < 0 || count > v->thruster_count)) {
    if (op.host().Checking()) {
      op.host().Violate(
          rule::kGroupCountRange, op.operation(), std::to_string(nth),
          "the vessel has " + std::to_string(v->thruster_count) + " thruster(s); no group is made");
    }
    // The member list is recorded as empty because the array was not read; nth is still recorded
    // as passed.
    if (op.wanted()) {
      op.Record(Ret(HandleValue(thg)), ThrusterListArg{nullptr, 0}, Int(nth),
                Int(static_cast<int>(thgt)));
    }
    return thg;
  }
  if (v != nullptr && v->group_count < hd::kMaxOwned) {
    headless::VesselLists& lists = v->cold->lists;
    const std::uint32_t first = lists.Counts().group_members;
    for (std::size_t i = 0; i < count; ++i) {
      const long long member = op.Index(th[i], hd::kThruster);
      // Index counts from 0 and the lists number from 1, hence the added one; it matches
      // NumberOfOwn on the fast path. A member that does not resolve is left out and the others
      // are kept.
      if (member >= 0) lists.AddGroupMember(static_cast<std::uint32_t>(member) + 1);
    }
    thg = NewGroup(*v, first, thgt);
  }
  if (op.wanted()) {
    op.Record(Ret(HandleValue(thg)), ThrusterListArg{th, count}, Int(nth),
              Int(static_cast<int>(thgt)));
  }
  return thg;
}

unsigned int VESSEL::AddExhaust(ThrusterHandle th, double lscale, double wscale, const VECTOR3& pos,
                                const VECTOR3& dir, TextureHandle tex) const {
  // Any texture other than null has to be reported, so it takes the full path even on the running
  // callback's own vessel.
  if (Fast(hook_) && tex == nullptr) {
    HostVessel& v = *g_fast.active;
    if (OwnedOrNull(th, v.first_thruster, v.thruster_count)) {
      return NewExhaust(v, th, lscale, wscale, pos, dir, tex);
    }
  }
  OpContext op(hook_, "AddExhaust");
  op.ClassDefinitionOnly();
  op.Finite("lscale", lscale);
  op.Finite("wscale", wscale);
  FiniteVector(op, "pos", pos);
  FiniteVector(op, "dir", dir);
  const long long thruster = op.Index(th, hd::kThruster);
  // This host issues no textures: any other than null is refused.
  TextureHandle texture = tex;
  // This report does not depend on checked mode, but it does need a resolved vessel.
  if (tex != nullptr && op.vessel() != nullptr) {
    op.host().Violate(rule::kHandleNotIssued, op.operation(), headless::contract::HandleText(tex),
                      "this host issues no textures; the flare gets none");
    texture = nullptr;
  }
  // A flare's id is its index among the vessel's flares, counted from 0.
  unsigned int id = 0;
  if (HostVessel* v = op.vessel()) {
    // A thruster handle that does not resolve still yields a flare, tied to no thruster.
    id = NewExhaust(*v, thruster >= 0 ? th : nullptr, lscale, wscale, pos, dir, texture);
  }
  if (op.wanted()) {
    // Records the thruster and texture as the module passed them, not the nulls the flare may have
    // received instead.
    op.Record(Ret(Int(id)), HandleValue(th), lscale, wscale, pos, dir, HandleValue(tex));
  }
  return id;
}

// Stores the level for this one thruster; the levels kept for its groups are not touched. The
// range of 0 to 1 is looked at only on the full path in checked mode.
void VESSEL::SetThrusterLevel(ThrusterHandle th, double level) const {
  if (Fast(hook_)) {
    HostVessel* v = g_fast.active;
    const std::uint64_t i = hd::Bits(th) - v->first_thruster;
    if (i < v->thruster_count) {
      v->thruster_level[i] = level;
      return;
    }
  }
  FullSetThrusterLevel(hook_, th, level);
}

// Finds the group as GetPropellantMass finds a tank, and reads its stored level.
double VESSEL::GetThrusterGroupLevel(ThrusterGroupHandle thg) const {
  if (Fast(hook_)) {
    const HostVessel* v = g_fast.active;
    const std::uint64_t i = hd::Bits(thg) - v->first_group;
    if (i < v->group_count) return v->group_level[i];
  }
  return FullGetThrusterGroupLevel(hook_, thg);
}

// --- animations ----------------------------------------------------------------

unsigned int VESSEL::CreateAnimation(double initial_state) const {
  if (Fast(hook_)) {
    HostVessel& v = *g_fast.active;
    // An animation's id is the id base plus its index in the vessel, which SetAnimation undoes by
    // subtracting the base. Ids handed to the module therefore depend on the base staying the
    // same.
    const unsigned int id = g_fast.animation_id_base + v.AddAnimation(initial_state);
    v.cold->lists.AddAnimation(headless::AnimationInfo{initial_state});
    return id;
  }
  OpContext op(hook_, "CreateAnimation");
  headless::contract::CheckAnimationCreation(op.host(), op.operation());
  op.Finite("initial_state", initial_state);
  // Without a vessel the index is never added, so the bare base is returned.
  unsigned int id = g_fast.animation_id_base;
  if (HostVessel* v = op.vessel()) {
    id += v->AddAnimation(initial_state);
    v->cold->lists.AddAnimation(headless::AnimationInfo{initial_state});
  }
  if (op.wanted()) op.Record(Ret(Int(id)), initial_state);
  return id;
}

AnimationComponentHandle VESSEL::AddAnimationComponent(unsigned int anim, double state0,
                                                       double state1, MGROUP_TRANSFORM* trans,
                                                       AnimationComponentHandle parent) const {
  if (Fast(hook_)) {
    HostVessel& v = *g_fast.active;
    // Serves both as the bound for the parent handle and as the test that there is room for one
    // more component.
    const std::size_t components = v.cold->lists.Counts().components;
    if (OwnedOrNull(parent, FirstOwned(v.handle_base, hd::kComponent), components) &&
        components < hd::kMaxOwned) {
      return NewComponent(v, anim, state0, state1, trans, parent);
    }
  }
  OpContext op(hook_, "AddAnimationComponent");
  Host& host = op.host();
  headless::contract::CheckAnimationCreation(host, op.operation());
  op.Finite("state0", state0);
  op.Finite("state1", state1);
  const long long parent_index = op.Index(parent, hd::kComponent, true);
  AnimationComponentHandle ac = nullptr;
  HostVessel* v = op.vessel();
  // Wraps for an id below the base, so the single compare with anim_count catches it as well.
  const unsigned int index = anim - g_fast.animation_id_base;
  if (host.Checking() && v != nullptr && index >= v->anim_count) {
    host.Violate(rule::kAnimationUnknown, op.operation(), std::to_string(anim),
                 "no animation of this id was created for the vessel");
  }
  headless::contract::CheckRecordShape(host, trans);
  if (host.Checking() && trans == nullptr) {
    host.Violate(rule::kRecordNull, op.operation(), "null",
                 "a component needs a transform record; this one moves nothing");
  }
  if (v != nullptr && v->cold->lists.Counts().components < hd::kMaxOwned) {
    // The component is made even when the animation is unknown or the transform is null; those
    // cases are only reported. A parent that does not resolve is replaced by null.
    ac = NewComponent(*v, anim, state0, state1, trans, parent_index >= 0 ? parent : nullptr);
    // A component of an unknown animation is kept but belongs to none.
    if (host.Checking()) headless::contract::KeepRecord(host, *v, trans);
  }
  if (op.wanted()) {
    // The transform's contents go into the record, not its address. A null pointer is recorded as
    // Null and is not handed to ReadTransform.
    Value record = trans != nullptr ? Value(host.ReadTransform(trans)) : Value(Null{});
    op.Record(Ret(HandleValue(ac)), Int(anim), state0, state1, record, HandleValue(parent));
  }
  return ac;
}

bool VESSEL::SetAnimation(unsigned int anim, double state) const {
  // The index before anything else, for both paths: the id itself is then
  // no longer needed, and the fast path keeps no copy of it.
  const unsigned int i = anim - g_fast.animation_id_base;
  if (Fast(hook_)) {
    HostVessel* v = g_fast.active;
    if (i < v->anim_count) {
      v->anim_state[i] = state;
      v->anim_stamp[i] = g_fast.stamp;
      return true;
    }
  }
  // Passes the index rather than the id; FullSetAnimation adds the base back when it needs the id
  // for a report or a record.
  return FullSetAnimation(hook_, i, state);
}

// --- contact and attitude ------------------------------------------------------

bool VESSEL::GroundContact() const {
  if (Fast(hook_)) return g_fast.active->ground_contact;
  return FullGroundContact(hook_);
}

// Has no fast path, so an OpContext is made on each call. The mode is 0 when the vessel does not
// resolve, the same value as the mode for off.
int VESSEL::GetAttitudeMode() const {
  OpContext op(hook_, "GetAttitudeMode");
  const int mode = op.vessel() != nullptr ? op.vessel()->attitude_mode : 0;
  if (op.wanted()) op.Record(Ret(Int(mode)));
  return mode;
}

bool VESSEL::SetAttitudeMode(int mode) const {
  OpContext op(hook_, "SetAttitudeMode");
  HostVessel* v = op.vessel();
  if (op.host().Checking() && (mode < 0 || mode > 2)) {
    op.host().Violate(rule::kAttitudeModeRange, op.operation(), std::to_string(mode),
                      "the modes are 0 (off), 1 (rotation) and 2 (translation); refused");
  }
  // A locked vessel refuses a valid mode too: mode 1 then returns false without a report, while
  // mode 3 returns false and is reported in checked mode. A refused call leaves the current mode
  // in place.
  const bool accepted = v != nullptr && !v->attitude_lock && mode >= 0 && mode <= 2;
  if (accepted) v->attitude_mode = mode;
  if (op.wanted()) op.Record(Ret(accepted), Int(mode));
  return accepted;
}

// --- scenario items ------------------------------------------------------------

void VESSEL::ParseScenarioLineEx(char* line, StatusHandle status) const {
  OpContext op(hook_, "ParseScenarioLineEx");
  Host& host = op.host();
  const headless::StatusRecord* st = host.Status(status);
  // A null result from Status is an error only when a handle was given; a null status is left for
  // CheckParseLine to judge.
  if (status != nullptr && st == nullptr) {
    host.Violate(rule::kHandleNotIssued, op.operation(), headless::contract::HandleText(status),
                 "no status record of this run");
  }
  // Called whether or not the line is null, and its answer decides whether the line is parsed
  // below.
  const bool take = headless::contract::CheckParseLine(host, line, status, st);
  // Recorded before the line is parsed, so the call stands in the log ahead of anything the
  // parsing may lead to.
  if (op.wanted()) op.Record(Text(line), HandleValue(status));
  // The null test is needed because a string_view cannot be built from a null pointer.
  if (line != nullptr && take) headless::ParseHostItem(op.vessel(), std::string_view(line), st);
}

void VESSEL::SaveDefaultState(ScenarioFileHandle scn) const {
  OpContext op(hook_, "SaveDefaultState");
  Host& host = op.host();
  const headless::ScenarioRecord* record = host.Scenario(scn);
  if (scn != nullptr && record == nullptr) {
    host.Violate(rule::kHandleNotIssued, op.operation(), headless::contract::HandleText(scn),
                 "no scenario of this run");
  }
  // Receives both the handle and what it resolved to. The dereference of the scenario further down
  // rests on this answer being false for a handle without a record.
  const bool writable = headless::contract::CheckDefaultStateTarget(host, scn, record);
  if (op.wanted()) op.Record(HandleValue(scn));
  HostVessel* v = op.vessel();
  if (scn == nullptr || v == nullptr || !writable) return;
  // Looked up again because `record` points to const and the lines must be added to the scenario
  // itself.
  headless::ScenarioRecord& s = *host.Scenario(scn);
  const headless::MotionItems& m = v->cold->motion;
  // Room for these lines and a few of the module's own after them.
  constexpr std::size_t kModuleItems = 2;
  // Counts the STATUS and ATTMODE lines, one for each tank and one for each motion item present.
  // With two tanks, a position and a velocity that is 2 + 2 + 2, plus the 2 spare. It only saves
  // reallocations; the lines come out the same without it.
  s.lines.reserve(s.lines.size() + 2 + v->tank_count + (m.position ? 1 : 0) + (m.velocity ? 1 : 0) +
                  (m.attitude ? 1 : 0) + (m.angular_velocity ? 1 : 0) + kModuleItems);
  ItemLine(v->ground_contact ? "STATUS LANDED" : "STATUS FLYING").WriteTo(s);
  ItemLine("ATTMODE").Int(v->attitude_mode).WriteTo(s);
  for (std::uint32_t i = 0; i < v->tank_count; ++i) {
    // Tanks are numbered from 1 in the scenario: the first tank with a mass of 250.5 gives
    // "PRPMASS 1 250.5".
    ItemLine("PRPMASS").Int(i + 1).Number(v->tank_mass[i]).WriteTo(s);
  }
  // The motion items, when a load or a physics run gave the vessel any.
  auto item = [&](const char* key, const auto& values) {
    // An item that was never set gets no line at all, which keeps it distinct from one that is set
    // to zeros.
    if (!values) return;
    ItemLine line(key);
    // Writes as many numbers as the item holds, four for the attitude and three for the others, in
    // stored order: a position of 1, 0, -2.5 gives "POSITION 1 0 -2.5".
    for (double x : *values) line.Number(x);
    line.WriteTo(s);
  };
  item("POSITION", m.position);
  item("VELOCITY", m.velocity);
  item("ATTITUDE", m.attitude);
  item("ANGULAR_VELOCITY", m.angular_velocity);
}
