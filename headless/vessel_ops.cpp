// The VESSEL operations: each changes the state of the instance's host vessel
// and, while logging is on, records a call under that vessel's name with its
// arguments in parameter order and its result.
//
// The per-frame operations are on the benchmarks' path: they reach the host
// objects through the handles directly and build nothing while logging is off.

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "headless/host_state.h"
#include "headless/op_log.h"
#include "headless/scenario_items.h"
#include "headless/trace_json.h"
#include "host/vessel_api.h"

using headless::Host;
using headless::Null;
using headless::Value;
using headless::detail::HandleValue;
using headless::detail::Int;
using headless::detail::RecordOp;
using headless::detail::Text;

namespace {

// The host, found once when the library is loaded, so that an operation with
// the log off tests the flag without first calling out to find the host.
Host* const g_host = &Host::instance();

bool Logging() { return g_host->Logging(); }

// Builds and records one log entry out of line, so that an operation keeps
// only the test of the flag on its own path: with the log off it costs its
// state change and that test, with no stack frame set up for the entry.
template <typename Entry>
[[gnu::noinline, gnu::cold]] void Log(const Entry& entry) {
  entry();
}

void WriteLine(HostScenarioFile* scn, std::string text) {
  if (scn == nullptr) return;
  const int number = static_cast<int>(scn->lines.size()) + 1;
  scn->lines.push_back(ScenarioLine{std::move(text), number});
}

}  // namespace

// --- construction ------------------------------------------------------------

// The base ties the instance to its host vessel. Construction is not a call of
// the log; the host keeps the flight-model setting it received as evidence.
VESSEL::VESSEL(VesselHandle hVessel, int flightmodel) : hook_(hVessel) {
  if (hook_ != nullptr) hook_->base_flight_model = flightmodel;
}

// The instance holds only the link to its host vessel; nothing to release.
VESSEL::~VESSEL() {}

// --- class parameters ----------------------------------------------------------

void VESSEL::SetSize(double size) const {
  if (hook_ != nullptr) hook_->params.size = size;
  if (Logging()) Log([&] { RecordOp(hook_, "SetSize", {size}); });
}

void VESSEL::SetEmptyMass(double emass) const {
  if (hook_ != nullptr) hook_->params.empty_mass = emass;
  if (Logging()) Log([&] { RecordOp(hook_, "SetEmptyMass", {emass}); });
}

void VESSEL::SetCW(double cw_z_pos, double cw_z_neg, double cw_x, double cw_y) const {
  if (hook_ != nullptr) hook_->params.cw = std::array<double, 4>{cw_z_pos, cw_z_neg, cw_x, cw_y};
  if (Logging()) Log([&] { RecordOp(hook_, "SetCW", {cw_z_pos, cw_z_neg, cw_x, cw_y}); });
}

void VESSEL::SetWingAspect(double aspect) const {
  if (hook_ != nullptr) hook_->params.wing_aspect = aspect;
  if (Logging()) Log([&] { RecordOp(hook_, "SetWingAspect", {aspect}); });
}

void VESSEL::SetWingEffectiveness(double eff) const {
  if (hook_ != nullptr) hook_->params.wing_effectiveness = eff;
  if (Logging()) Log([&] { RecordOp(hook_, "SetWingEffectiveness", {eff}); });
}

void VESSEL::SetCrossSections(const VECTOR3& cs) const {
  if (hook_ != nullptr) hook_->params.cross_sections = cs;
  if (Logging()) Log([&] { RecordOp(hook_, "SetCrossSections", {cs}); });
}

void VESSEL::SetSurfaceFrictionCoeff(double mu_lng, double mu_lat) const {
  if (hook_ != nullptr) hook_->contact.friction = std::array<double, 2>{mu_lng, mu_lat};
  if (Logging()) Log([&] { RecordOp(hook_, "SetSurfaceFrictionCoeff", {mu_lng, mu_lat}); });
}

void VESSEL::SetRotDrag(const VECTOR3& rd) const {
  if (hook_ != nullptr) hook_->params.rot_drag = rd;
  if (Logging()) Log([&] { RecordOp(hook_, "SetRotDrag", {rd}); });
}

void VESSEL::SetMaxWheelbrakeForce(double f) const {
  if (hook_ != nullptr) hook_->params.max_wheelbrake_force = f;
  if (Logging()) Log([&] { RecordOp(hook_, "SetMaxWheelbrakeForce", {f}); });
}

void VESSEL::SetPMI(const VECTOR3& pmi) const {
  if (hook_ != nullptr) hook_->params.pmi = pmi;
  if (Logging()) Log([&] { RecordOp(hook_, "SetPMI", {pmi}); });
}

void VESSEL::SetTrimScale(double scale) const {
  if (hook_ != nullptr) hook_->params.trim_scale = scale;
  if (Logging()) Log([&] { RecordOp(hook_, "SetTrimScale", {scale}); });
}

void VESSEL::SetCameraOffset(const VECTOR3& co) const {
  if (hook_ != nullptr) hook_->params.camera_offset = co;
  if (Logging()) Log([&] { RecordOp(hook_, "SetCameraOffset", {co}); });
}

void VESSEL::SetDockParams(const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot) const {
  if (hook_ != nullptr) hook_->contact.dock_params = std::array<VECTOR3, 3>{pos, dir, rot};
  if (Logging()) Log([&] { RecordOp(hook_, "SetDockParams", {pos, dir, rot}); });
}

void VESSEL::SetTouchdownPoints(const VECTOR3& pt1, const VECTOR3& pt2, const VECTOR3& pt3) const {
  if (hook_ != nullptr) hook_->contact.touchdown_points = std::array<VECTOR3, 3>{pt1, pt2, pt3};
  if (Logging()) Log([&] { RecordOp(hook_, "SetTouchdownPoints", {pt1, pt2, pt3}); });
}

void VESSEL::EnableTransponder(bool enable) const {
  if (hook_ != nullptr) hook_->params.transponder = enable;
  if (Logging()) Log([&] { RecordOp(hook_, "EnableTransponder", {Value(enable)}); });
}

void VESSEL::InitNavRadios(unsigned int nnav) const {
  if (hook_ != nullptr) hook_->params.nav_radios = nnav;
  if (Logging()) Log([&] { RecordOp(hook_, "InitNavRadios", {Int(nnav)}); });
}

// --- meshes --------------------------------------------------------------------

unsigned int VESSEL::AddMesh(GlobalMeshHandle hMesh, const VECTOR3* ofs) const {
  unsigned int index = 0;
  if (hook_ != nullptr) {
    index = static_cast<unsigned int>(hook_->meshes.size());
    MeshRecord& m = hook_->meshes.emplace_back();
    m.mesh = hMesh;
    m.has_offset = ofs != nullptr;
    if (ofs != nullptr) m.offset = *ofs;
  }
  if (Logging()) {
    RecordOp(hook_, "AddMesh", {HandleValue(hMesh), ofs != nullptr ? Value(*ofs) : Value(Null{})},
             Int(index));
  }
  return index;
}

void VESSEL::SetMeshVisibilityMode(unsigned int idx, std::uint16_t mode) const {
  if (hook_ != nullptr && idx < hook_->meshes.size()) hook_->meshes[idx].visibility_mode = mode;
  if (Logging()) Log([&] { RecordOp(hook_, "SetMeshVisibilityMode", {Int(idx), Int(mode)}); });
}

// --- propellant ----------------------------------------------------------------

PropellantHandle VESSEL::CreatePropellantResource(double maxmass, double mass,
                                                  double efficiency) const {
  PropellantHandle ph = nullptr;
  if (hook_ != nullptr) {
    HostPropellant& p = hook_->tanks.emplace_back();
    p.number = static_cast<int>(hook_->tanks.size());
    p.max_mass = maxmass;
    p.mass = mass < 0 ? maxmass : mass;
    p.efficiency = efficiency;
    ph = &p;
  }
  if (Logging()) {
    RecordOp(hook_, "CreatePropellantResource", {maxmass, mass, efficiency}, HandleValue(ph));
  }
  return ph;
}

double VESSEL::GetPropellantMass(PropellantHandle ph) const {
  const double mass = ph != nullptr ? ph->mass : 0.0;
  if (Logging()) Log([&] { RecordOp(hook_, "GetPropellantMass", {HandleValue(ph)}, Value(mass)); });
  return mass;
}

void VESSEL::SetPropellantMass(PropellantHandle ph, double mass) const {
  if (ph != nullptr) ph->mass = mass;
  if (Logging()) Log([&] { RecordOp(hook_, "SetPropellantMass", {HandleValue(ph), mass}); });
}

// --- thrusters, groups and exhaust flares --------------------------------------

ThrusterHandle VESSEL::CreateThruster(const VECTOR3& pos, const VECTOR3& dir, double maxth0,
                                      PropellantHandle hp, double isp0, double isp_ref,
                                      double p_ref) const {
  ThrusterHandle th = nullptr;
  if (hook_ != nullptr) {
    HostThruster& t = hook_->thrusters.emplace_back();
    t.number = static_cast<int>(hook_->thrusters.size());
    t.pos = pos;
    t.dir = dir;
    t.max_thrust = maxth0;
    t.tank = hp;
    t.isp = isp0;
    t.isp_ref = isp_ref;
    t.p_ref = p_ref;
    th = &t;
  }
  if (Logging()) {
    RecordOp(hook_, "CreateThruster", {pos, dir, maxth0, HandleValue(hp), isp0, isp_ref, p_ref},
             HandleValue(th));
  }
  return th;
}

ThrusterGroupHandle VESSEL::CreateThrusterGroup(ThrusterHandle* th, int nth,
                                                THGROUP_TYPE thgt) const {
  const std::size_t count = th != nullptr && nth > 0 ? static_cast<std::size_t>(nth) : 0;
  ThrusterGroupHandle thg = nullptr;
  if (hook_ != nullptr) {
    HostThrusterGroup& g = hook_->groups.emplace_back();
    g.number = static_cast<int>(hook_->groups.size());
    g.members.assign(th, th + count);
    g.type = static_cast<int>(thgt);
    thg = &g;
  }
  if (Logging()) {
    std::vector<headless::HandleRef> members;
    members.reserve(count);
    for (std::size_t i = 0; i < count; ++i) members.push_back(Host::Ref(th[i]));
    RecordOp(hook_, "CreateThrusterGroup",
             {Value(std::move(members)), Int(nth), Int(static_cast<int>(thgt))}, HandleValue(thg));
  }
  return thg;
}

unsigned int VESSEL::AddExhaust(ThrusterHandle th, double lscale, double wscale, const VECTOR3& pos,
                                const VECTOR3& dir, TextureHandle tex) const {
  // A flare's id is its index among the vessel's flares, counted from 0.
  unsigned int id = 0;
  if (hook_ != nullptr) {
    id = static_cast<unsigned int>(hook_->exhausts.size());
    hook_->exhausts.push_back(ExhaustRecord{th, lscale, wscale, pos, dir, tex});
  }
  if (Logging()) {
    RecordOp(hook_, "AddExhaust", {HandleValue(th), lscale, wscale, pos, dir, HandleValue(tex)},
             Int(id));
  }
  return id;
}

void VESSEL::SetThrusterLevel(ThrusterHandle th, double level) const {
  if (th != nullptr) th->level = level;
  if (Logging()) Log([&] { RecordOp(hook_, "SetThrusterLevel", {HandleValue(th), level}); });
}

double VESSEL::GetThrusterGroupLevel(ThrusterGroupHandle thg) const {
  const double level = thg != nullptr ? thg->level : 0.0;
  if (Logging())
    Log([&] { RecordOp(hook_, "GetThrusterGroupLevel", {HandleValue(thg)}, Value(level)); });
  return level;
}

// --- animations ----------------------------------------------------------------

unsigned int VESSEL::CreateAnimation(double initial_state) const {
  unsigned int id = Host::instance().AnimationIdBase();
  if (hook_ != nullptr) {
    id += static_cast<unsigned int>(hook_->animations.size());
    AnimationRecord& a = hook_->animations.emplace_back();
    a.initial_state = initial_state;
    a.state = initial_state;
  }
  if (Logging()) Log([&] { RecordOp(hook_, "CreateAnimation", {initial_state}, Int(id)); });
  return id;
}

AnimationComponentHandle VESSEL::AddAnimationComponent(unsigned int anim, double state0,
                                                       double state1, MGROUP_TRANSFORM* trans,
                                                       AnimationComponentHandle parent) const {
  AnimationComponentHandle ac = nullptr;
  if (hook_ != nullptr) {
    HostAnimationComponent& c = hook_->components.emplace_back();
    c.number = static_cast<int>(hook_->components.size());
    c.anim = anim;
    c.state0 = state0;
    c.state1 = state1;
    c.transform = trans;
    c.parent = parent;
    ac = &c;
    // A component of an unknown animation is kept but belongs to none.
    if (AnimationRecord* a = hook_->Animation(anim)) a->components.push_back(ac);
  }
  if (Logging()) {
    Value record = trans != nullptr ? Value(Host::instance().ReadTransform(trans)) : Value(Null{});
    RecordOp(hook_, "AddAnimationComponent",
             {Int(anim), state0, state1, std::move(record), HandleValue(parent)}, HandleValue(ac));
  }
  return ac;
}

bool VESSEL::SetAnimation(unsigned int anim, double state) const {
  AnimationRecord* a = hook_ != nullptr ? hook_->Animation(anim) : nullptr;
  if (a != nullptr) a->state = state;
  const bool known = a != nullptr;
  if (Logging()) Log([&] { RecordOp(hook_, "SetAnimation", {Int(anim), state}, Value(known)); });
  return known;
}

// --- contact and attitude ------------------------------------------------------

bool VESSEL::GroundContact() const {
  const bool contact = hook_ != nullptr && hook_->ground_contact;
  if (Logging()) Log([&] { RecordOp(hook_, "GroundContact", {}, Value(contact)); });
  return contact;
}

int VESSEL::GetAttitudeMode() const {
  const int mode = hook_ != nullptr ? hook_->attitude_mode : 0;
  if (Logging()) Log([&] { RecordOp(hook_, "GetAttitudeMode", {}, Int(mode)); });
  return mode;
}

bool VESSEL::SetAttitudeMode(int mode) const {
  const bool accepted = hook_ != nullptr && !hook_->attitude_lock && mode >= 0 && mode <= 2;
  if (accepted) hook_->attitude_mode = mode;
  if (Logging()) Log([&] { RecordOp(hook_, "SetAttitudeMode", {Int(mode)}, Value(accepted)); });
  return accepted;
}

// --- scenario items ------------------------------------------------------------

void VESSEL::ParseScenarioLineEx(char* line, StatusHandle status) const {
  if (Logging())
    Log([&] { RecordOp(hook_, "ParseScenarioLineEx", {Text(line), HandleValue(status)}); });
  if (line != nullptr) headless::ParseHostItem(hook_, std::string_view(line), status);
}

void VESSEL::SaveDefaultState(ScenarioFileHandle scn) const {
  if (Logging()) Log([&] { RecordOp(hook_, "SaveDefaultState", {HandleValue(scn)}); });
  if (scn == nullptr || hook_ == nullptr) return;
  WriteLine(scn, hook_->ground_contact ? "STATUS LANDED" : "STATUS FLYING");
  WriteLine(scn, "ATTMODE " + std::to_string(hook_->attitude_mode));
  int index = 1;
  for (const HostPropellant& p : hook_->tanks) {
    WriteLine(scn, "PRPMASS " + std::to_string(index) + " " + headless::ShortestText(p.mass));
    ++index;
  }
}
