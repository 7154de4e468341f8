// A small vessel module whose class definition calls every setter a class
// definition uses, with numbers that make physical sense, and breaks the one
// number that the environment variable OSTREL_LINT_FAULT names (the table
// below) when it runs, so that one build serves every row of lint's fault
// table (tests/lint_numbers_test.cpp). Without the variable it lints clean.
// Test-only: never installed.
//
// The craft: 4 m in size, 1000 kg empty, a main tank of 200 kg and an
// attitude tank of 20 kg; two main engines either side of the centre line, a
// hover engine under the centre of mass and a pair of pitch-up jets, each
// with its group; a flare on each engine; a docking port on top; one mesh and
// a door of two components, a hinge and a lid lifting with it. G lowers the
// legs: the next frame sends another set of touchdown points.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/key_codes.h"
#include "host/transform_records.h"
#include "host/vessel_api.h"
#include "module/ostrel_callbacks.h"

namespace {

// The faults, by the name the variable gives.
constexpr const char* kFaults[] = {
    // class parameters
    "size-zero",               // SetSize(0)
    "drag-negative",           // a backward drag coefficient of -0.3
    "wing-negative",           // a wing effectiveness of -1
    "cross-section-negative",  // a cross-section of -10 m² along y
    "cross-section-zero",      // a cross-section of 0 along y
    "wheelbrake-negative",     // a wheel-brake force of -2000 N
    "trim-scale",              // a trim scale of 2
    "friction",                // a lateral friction coefficient of 7
    "camera-far",              // the camera 30 m up, beyond five sizes
    // mass and inertia
    "mass-zero",     // an empty mass of 0
    "mass-nan",      // an empty mass that is not a number
    "moments",       // moments 2, 2, 5: z above the sum of the other two
    "moments-wide",  // moments of 900 m²: a radius of gyration of 30 m
    // contact
    "touchdown-range",  // the front point 2000 m ahead
    "touchdown-nan",    // the front point's z not a number
    "flat-feet",        // the three points on one line
    "tipping",          // the triangle ahead of the centre of mass
    "feet-above",       // the points 1 m above the centre of mass
    "contact-step",     // the points 19 m out and moments of 1e-4 m²
    "gear-tipping",     // the set after G ahead of the centre of mass
    "gear-friction",    // the set after G with a lateral friction of 9
    // tanks
    "tank-negative",  // a main tank of capacity -100
    "tank-zero",      // a third tank of capacity 0
    "efficiency",     // the attitude tank's efficiency 1.5
    "tank-over",      // the attitude tank started with 30 kg of 20
    // thrusters and groups
    "thruster-direction",  // the hover engine's direction of length 2
    "isp-zero",            // the left main engine's exhaust speed 0
    "reference-above",     // the main engines' reference exhaust speed above the vacuum one
    "wrong-way",           // the main engines pushing backwards
    "off-centre",          // the right main engine 2 m out: the group turns the craft
    "hover-weak",          // a hover engine of 5000 N
    "group-type",          // the main group of type 15
    "empty-group",         // a retro group of no members
    "duplicate-member",    // the hover engine twice in its group
    "no-tank",             // the hover engine fed by no tank
    // flares and docking port
    "flare-length",     // the left main flare of length 0
    "flare-direction",  // the hover flare's direction of length 2
    "dock-inward",      // the port on top pointing down
    // animations
    "initial-state",   // the door created at state 2
    "span-empty",      // the hinge over the state 0.5 to 0.5
    "span-backwards",  // the hinge over the state 0.6 down to 0
    "record-mesh",     // the hinge's record naming mesh 3
    "axis-zero",       // the hinge's axis of length 0
    "angle-zero",      // the hinge turning by 0
};

const char* TheFault() {
  static const char* const fault = [] {
    const char* name = std::getenv("OSTREL_LINT_FAULT");
    if (name == nullptr || *name == '\0') return static_cast<const char*>(nullptr);
    for (const char* f : kFaults) {
      if (std::strcmp(name, f) == 0) return f;
    }
    std::fprintf(stderr, "lint_faults: no fault named '%s'\n", name);
    std::abort();
  }();
  return fault;
}

// Whether this run's fault is `name`, which must be one of kFaults: every
// name is asked in every run, so a misspelt one stops the sound run too.
bool Is(const char* name) {
  bool known = false;
  for (const char* f : kFaults) known = known || std::strcmp(name, f) == 0;
  if (!known) {
    std::fprintf(stderr, "lint_faults: '%s' is not in the table\n", name);
    std::abort();
  }
  return TheFault() != nullptr && std::strcmp(TheFault(), name) == 0;
}

// A number, or another under the fault.
double Or(const char* fault, double sound, double faulty) { return Is(fault) ? faulty : sound; }

const std::uint32_t kHingeGroups[] = {1, 2};
const std::uint32_t kLidGroups[] = {3};

class LintVessel : public VESSEL {
 public:
  LintVessel(VesselHandle h, int fm) : VESSEL(h, fm) {}

  void Define() {
    SetSize(Or("size-zero", 4, 0));
    SetEmptyMass(Is("mass-nan") ? std::nan("") : Or("mass-zero", 1000, 0));
    SetCW(0.3, Or("drag-negative", 0.3, -0.3), 1, 1);
    SetWingAspect(1.5);
    SetWingEffectiveness(Or("wing-negative", 1, -1));
    SetCrossSections({10, Or("cross-section-negative", Or("cross-section-zero", 10, 0), -10), 6});
    SetSurfaceFrictionCoeff(0.5, Or("friction", 0.5, 7));
    SetRotDrag({0.1, 0.1, 0.1});
    SetMaxWheelbrakeForce(Or("wheelbrake-negative", 2000, -2000));
    if (Is("moments")) {
      SetPMI({2, 2, 5});
    } else if (Is("moments-wide")) {
      SetPMI({900, 900, 900});
    } else if (Is("contact-step")) {
      SetPMI({1e-4, 1e-4, 1e-4});
    } else {
      SetPMI({2, 2, 1});
    }
    SetTrimScale(Or("trim-scale", 0.1, 2));
    SetCameraOffset({0, Or("camera-far", 1, 30), 1});
    SetDockParams({0, 1.5, 0}, {0, Or("dock-inward", 1, -1), 0}, {0, 0, 1});
    const Feet feet = ClassFeet();
    SetTouchdownPoints(feet.p[0], feet.p[1], feet.p[2]);
    EnableTransponder(true);
    InitNavRadios(2);

    main_tank_ = CreatePropellantResource(Or("tank-negative", 200, -100), -1, 1);
    rcs_tank_ = CreatePropellantResource(20, Or("tank-over", 20, 30), Or("efficiency", 1, 1.5));
    if (Is("tank-zero")) CreatePropellantResource(0, 0, 1);

    const double main_dir = Or("wrong-way", 1, -1);
    const double isp_ref = Or("reference-above", 2600, 5000);
    main_[0] =
        CreateThruster({-1, 0, -1.5}, {0, 0, main_dir}, 2000, main_tank_, Or("isp-zero", 3000, 0),
                       Or("isp-zero", isp_ref, 0), Or("isp-zero", 101400, 0));
    main_[1] = CreateThruster({Or("off-centre", 1, 2), 0, -1.5}, {0, 0, main_dir}, 2000, main_tank_,
                              3000, isp_ref, 101400);
    hover_ = CreateThruster({0, -0.5, 0}, {0, Or("thruster-direction", 1, 2), 0},
                            Or("hover-weak", 20000, 5000), Is("no-tank") ? nullptr : main_tank_,
                            3000, 2600, 101400);
    pitch_[0] = CreateThruster({0, 0, 1.5}, {0, 1, 0}, 50, rcs_tank_, 700, 600, 101400);
    pitch_[1] = CreateThruster({0, 0, -1.5}, {0, -1, 0}, 50, rcs_tank_, 700, 600, 101400);
    CreateThrusterGroup(main_, 2, static_cast<THGROUP_TYPE>(Is("group-type") ? 15 : 0));
    ThrusterHandle hover_twice[2] = {hover_, hover_};
    CreateThrusterGroup(hover_twice, Is("duplicate-member") ? 2 : 1, static_cast<THGROUP_TYPE>(2));
    CreateThrusterGroup(pitch_, 2, static_cast<THGROUP_TYPE>(3));
    if (Is("empty-group")) CreateThrusterGroup(nullptr, 0, static_cast<THGROUP_TYPE>(1));

    AddExhaust(main_[0], Or("flare-length", 1, 0), 0.2, {-1, 0, -1.8}, {0, 0, -1}, nullptr);
    AddExhaust(main_[1], 1, 0.2, {1, 0, -1.8}, {0, 0, -1}, nullptr);
    AddExhaust(hover_, 1.5, 0.3, {0, -0.8, 0}, {0, Or("flare-direction", -1, -2), 0}, nullptr);

    const VECTOR3 offset{0, 0, 0};
    const unsigned int mesh = AddMesh(oapiLoadMeshGlobal("LintFaults"), &offset);
    SetMeshVisibilityMode(mesh, 1);

    door_ = CreateAnimation(Or("initial-state", 0, 2));
    const double hinge_from = Or("span-empty", 0, 0.5);
    const double hinge_to = Is("span-empty") ? 0.5 : Is("span-backwards") ? 0 : 0.6;
    const AnimationComponentHandle hinge = AddAnimationComponent(
        door_, Or("span-backwards", hinge_from, 0.6), hinge_to, &hinge_record_, nullptr);
    AddAnimationComponent(door_, 0.6, 1, &lid_record_, hinge);
  }

  // G lowers the legs; the next frame sets their points.
  int Key(std::uint32_t key, bool down) {
    if (!down || key != host_keys::kG) return 0;
    legs_moving_ = true;
    return 1;
  }

  void Frame() {
    if (!legs_moving_) return;
    legs_moving_ = false;
    if (Is("gear-tipping")) {
      SetTouchdownPoints({0, -2, 4}, {-1.5, -2, 1}, {1.5, -2, 1});
    } else {
      SetTouchdownPoints({0, -2, 2}, {-1.5, -2, -1}, {1.5, -2, -1});
    }
    SetSurfaceFrictionCoeff(0.5, Or("gear-friction", 0.5, 9));
  }

 private:
  struct Feet {
    VECTOR3 p[3];
  };
  // A level triangle 1 m under the centre of mass, 0.8 m from it at the
  // least, or under a fault another.
  static Feet ClassFeet() {
    if (Is("touchdown-range")) return {{{0, -1, 2000}, {-1.5, -1, -1}, {1.5, -1, -1}}};
    if (Is("touchdown-nan")) return {{{0, -1, std::nan("")}, {-1.5, -1, -1}, {1.5, -1, -1}}};
    if (Is("flat-feet")) return {{{0, -1, 2}, {0, -1, -1}, {0, -1, 1}}};
    if (Is("tipping")) return {{{0, -1, 4}, {-1.5, -1, 1}, {1.5, -1, 1}}};
    if (Is("feet-above")) return {{{0, 1, 2}, {-1.5, 1, -1}, {1.5, 1, -1}}};
    if (Is("contact-step")) return {{{0, -1, 19}, {-15, -1, -10}, {15, -1, -10}}};
    return {{{0, -1, 2}, {-1.5, -1, -1}, {1.5, -1, -1}}};
  }

  PropellantHandle main_tank_ = nullptr;
  PropellantHandle rcs_tank_ = nullptr;
  ThrusterHandle main_[2] = {};
  ThrusterHandle hover_ = nullptr;
  ThrusterHandle pitch_[2] = {};
  unsigned int door_ = 0;
  bool legs_moving_ = false;
  host_records::Rotation hinge_record_{Is("record-mesh") ? 3u : 0u,
                                       kHingeGroups,
                                       2,
                                       {0, 1, 1.5},
                                       {Is("axis-zero") ? 0.0 : 1.0, 0, 0},
                                       Is("angle-zero") ? 0.0f : 1.5f};
  host_records::Translation lid_record_{0, kLidGroups, 1, {0, 0.2, 0}};
};

LintVessel* As(VESSEL* v) { return static_cast<LintVessel*>(v); }

}  // namespace

extern "C" {

OSTREL_EXPORT VESSEL* ovcInit(VesselHandle hvessel, int flightmodel) {
  return new LintVessel(hvessel, flightmodel);
}

OSTREL_EXPORT void ovcExit(VESSEL* vessel) { delete As(vessel); }

OSTREL_EXPORT void ovcSetClassCaps(VESSEL* vessel, ConfigFileHandle /*cfg*/) {
  As(vessel)->Define();
}

OSTREL_EXPORT void ovcTimestep(VESSEL* vessel, double /*simt*/) { As(vessel)->Frame(); }

OSTREL_EXPORT int ovcConsumeBufferedKey(VESSEL* vessel, std::uint32_t key, bool down,
                                        const unsigned char* /*kstate*/) {
  return As(vessel)->Key(key, down);
}
}
