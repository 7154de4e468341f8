// A small lunar lander, a test craft of another kind than Ostrel, for the
// tests that the host program describes any craft in its own terms.
// Test-only: never installed or shipped.
//
// The craft: a descent tank and an ascent tank; a throttled descent engine,
// the only member of the hover group, that the module holds at a floor of
// 10 % while the group is lit and cuts when the craft touches down; an ascent
// engine in no group, which the module lights in the frame after the descent
// stage is dropped; two attitude thrusters, pitch up and pitch down. Legs are
// animation 0, 0 stowed and 1 deployed, let down with G; a dish is
// animation 1 and turns slowly all the time. S drops the descent stage: the
// empty mass falls and the descent tank is emptied. With the flight-model
// setting 2 the craft carries a third tank, a drop tank. The scenario line is
// "LEGS POSITION".
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/key_codes.h"
#include "host/vessel_api.h"
#include "module/ostrel_callbacks.h"

namespace {

constexpr std::uint32_t kKeyG = host_keys::kG;
constexpr std::uint32_t kKeyS = 0x1F;
constexpr double kLegSpeed = 0.5;       // of the full travel per second
constexpr double kDishSpeed = 0.1;      // turns per second
constexpr double kThrottleFloor = 0.1;  // the descent engine's lowest level while lit
constexpr int kHover = 2;               // group types
constexpr int kPitchUp = 3;
constexpr int kPitchDown = 4;

const std::uint32_t kLegGroups[] = {1, 2, 3};
const std::uint32_t kDishGroups[] = {4};

class Rotation : public MGROUP_TRANSFORM {
 public:
  Rotation(const std::uint32_t* groups, std::uint32_t count, VECTOR3 axis, float angle)
      : MGROUP_TRANSFORM(0, groups, count), axis(axis), angle(angle) {}
  int Kind() const override { return 1; }
  VECTOR3 ref{0, 0, 0};
  VECTOR3 axis;
  float angle;
};

class Lander : public VESSEL {
 public:
  Lander(VesselHandle h, int fm) : VESSEL(h, fm), drop_tank_(fm == 2) {}

  void Define() {
    SetSize(3);
    SetEmptyMass(1500);
    SetPMI({2, 1.8, 2});
    SetCameraOffset({0, 1, 0.5});
    AddMesh(oapiLoadMeshGlobal("Lander_1"), nullptr);
    descent_tank_ = CreatePropellantResource(800, 800, 1);
    ascent_tank_ = CreatePropellantResource(200, 200, 1);
    if (drop_tank_) CreatePropellantResource(100, 100, 1);
    descent_ = CreateThruster({0, -1, 0}, {0, 1, 0}, 15000, descent_tank_, 3000, 0, 0);
    hover_ = CreateThrusterGroup(&descent_, 1, static_cast<THGROUP_TYPE>(kHover));
    ascent_ = CreateThruster({0, 0.5, 0}, {0, 1, 0}, 8000, ascent_tank_, 3000, 0, 0);
    ThrusterHandle up = CreateThruster({0, 0, 1.5}, {0, 1, 0}, 200, ascent_tank_, 2500, 0, 0);
    ThrusterHandle down = CreateThruster({0, 0, 1.5}, {0, -1, 0}, 200, ascent_tank_, 2500, 0, 0);
    CreateThrusterGroup(&up, 1, static_cast<THGROUP_TYPE>(kPitchUp));
    CreateThrusterGroup(&down, 1, static_cast<THGROUP_TYPE>(kPitchDown));
    AddExhaust(descent_, 4, 1, {0, -1.5, 0}, {0, -1, 0}, nullptr);
    AddExhaust(ascent_, 1, 0.5, {0, 0.2, 0}, {0, -1, 0}, nullptr);
    legs_anim_ = CreateAnimation(0);
    AddAnimationComponent(legs_anim_, 0, 1, &leg_record_, nullptr);
    dish_ = CreateAnimation(0);
    AddAnimationComponent(dish_, 0, 1, &dish_record_, nullptr);
    Contact();
  }

  void Frame() {
    const double dt = oapiGetSimStep();
    if (legs_moving_) {
      legs_ += dt * kLegSpeed;
      if (legs_ >= 1) {
        legs_ = 1;
        legs_moving_ = false;
        Contact();
      }
      SetAnimation(legs_anim_, legs_);
    }
    dish_state_ += dt * kDishSpeed;
    if (dish_state_ >= 1) dish_state_ -= 1;
    SetAnimation(dish_, dish_state_);
    const bool ground = GroundContact();
    if (!staged_) {
      const double level = GetThrusterGroupLevel(hover_);
      if (ground && !on_ground_) {
        SetThrusterLevel(descent_, 0);  // cut at touchdown
      } else if (!ground && level > 0 && level < kThrottleFloor) {
        SetThrusterLevel(descent_, kThrottleFloor);
      }
    } else if (light_ascent_) {
      SetThrusterLevel(ascent_, 1);
      light_ascent_ = false;
    }
    on_ground_ = ground;
  }

  int Key(std::uint32_t key, bool down) {
    if (!down) return 0;
    if (key == kKeyG) {
      if (legs_ < 1) legs_moving_ = true;
      return 1;
    }
    if (key == kKeyS && !staged_) {
      staged_ = true;
      light_ascent_ = true;
      SetEmptyMass(600);
      SetPropellantMass(descent_tank_, 0);
      SetThrusterLevel(descent_, 0);
      return 1;
    }
    return 0;
  }

  void Load(ScenarioFileHandle scn, StatusHandle status) {
    char* line = nullptr;
    while (oapiReadScenario_nextline(scn, line)) {
      double pos = 0;
      if (std::strncmp(line, "LEGS ", 5) == 0 && std::sscanf(line + 5, "%lf", &pos) == 1) {
        // A position that is not a number keeps the legs where they are.
        legs_ = pos < 0 ? 0 : pos > 1 ? 1 : pos >= 0 ? pos : legs_;
        SetAnimation(legs_anim_, legs_);
        Contact();
      } else {
        ParseScenarioLineEx(line, status);
      }
    }
  }

  void Save(ScenarioFileHandle scn) const {
    char text[32];
    (void)std::snprintf(text, sizeof text, "%.4f", legs_);
    SaveDefaultState(scn);
    oapiWriteScenario_string(scn, "LEGS", text);
  }

 private:
  // Stowed, the craft stands on its engine bell; deployed, on the legs' feet.
  void Contact() {
    if (legs_ >= 1) {
      SetTouchdownPoints({0, -2, 2}, {-1.7, -2, -1}, {1.7, -2, -1});
      SetSurfaceFrictionCoeff(0.6, 0.6);
    } else {
      SetTouchdownPoints({0, -1.2, 0.5}, {-0.4, -1.2, -0.3}, {0.4, -1.2, -0.3});
      SetSurfaceFrictionCoeff(0.2, 0.2);
    }
  }

  Rotation leg_record_{kLegGroups, 3, {1, 0, 0}, 1.2f};
  Rotation dish_record_{kDishGroups, 1, {0, 1, 0}, 6.28f};
  PropellantHandle descent_tank_ = nullptr;
  PropellantHandle ascent_tank_ = nullptr;
  ThrusterHandle descent_ = nullptr;
  ThrusterHandle ascent_ = nullptr;
  ThrusterGroupHandle hover_ = nullptr;
  unsigned legs_anim_ = 0;
  unsigned dish_ = 0;
  double legs_ = 0;
  double dish_state_ = 0;
  bool legs_moving_ = false;
  bool on_ground_ = false;
  bool staged_ = false;
  bool light_ascent_ = false;
  bool drop_tank_;
};

Lander* As(VESSEL* v) { return static_cast<Lander*>(v); }

}  // namespace

extern "C" {

OSTREL_EXPORT VESSEL* ovcInit(VesselHandle hvessel, int flightmodel) {
  return new Lander(hvessel, flightmodel);
}

OSTREL_EXPORT void ovcExit(VESSEL* vessel) { delete As(vessel); }

OSTREL_EXPORT void ovcSetClassCaps(VESSEL* vessel, ConfigFileHandle /*cfg*/) {
  As(vessel)->Define();
}

OSTREL_EXPORT void ovcLoadStateEx(VESSEL* vessel, ScenarioFileHandle scn, StatusHandle status) {
  As(vessel)->Load(scn, status);
}

OSTREL_EXPORT void ovcSaveState(VESSEL* vessel, ScenarioFileHandle scn) { As(vessel)->Save(scn); }

OSTREL_EXPORT void ovcTimestep(VESSEL* vessel, double /*simt*/) { As(vessel)->Frame(); }

OSTREL_EXPORT int ovcConsumeBufferedKey(VESSEL* vessel, std::uint32_t key, bool down,
                                        const unsigned char* /*kstate*/) {
  return As(vessel)->Key(key, down);
}
}
