// Class definition (host context: ovcSetClassCaps, once per vessel).
//
// Units: metres, kilograms, seconds, newtons. Vessel coordinates: +z forward,
// +y up, +x to the right, with the origin at the centre of mass, which the
// host takes as fixed (the tanks sit at it).
#include "host/group_types.h"
#include "pipit_vessel.h"

namespace pipit {

namespace {

// The body.
constexpr double kSize = 1.2;                     // m: the craft's mean radius
constexpr double kEmptyMass = 180;                // kg, without propellant
constexpr VECTOR3 kMoments = {0.34, 0.42, 0.34};  // m²: principal moments over the mass

// The legs: three feet 0.9 m below the centre of mass at 1 m from the
// vertical axis, one ahead and two behind. The centre of mass stands above
// the middle of their triangle, 0.5 m from each edge, so the craft rests
// level and cannot tip. The friction of the feet on the ground: along the
// craft's z (longitudinal) and across it (lateral).
constexpr VECTOR3 kFootFront = {0, -0.9, 1.0};
constexpr VECTOR3 kFootLeft = {-0.866, -0.9, -0.5};
constexpr VECTOR3 kFootRight = {0.866, -0.9, -0.5};
constexpr double kFootFriction = 0.6;

// Tanks: capacity in kg, created full (an initial mass below 0 fills the
// tank), with efficiency 1: the propellant used as it is (the host records
// the figure; its physics draws thrust over exhaust speed whatever it is).
constexpr double kHopPropellant = 60;  // monopropellant for the hop engine
constexpr double kColdGas = 4;         // nitrogen for the jets
constexpr double kFull = -1;
constexpr double kEfficiency = 1;

// Exhaust speeds, m/s (thrust over the propellant drawn per second: a
// specific impulse in N·s/kg). The host flies in vacuum, so the vacuum value
// is the one that counts; the second value would be the exhaust speed at the
// reference pressure, and 0 says that the engine has no pressure dependence.
constexpr double kHopIsp = 2200;
constexpr double kGasIsp = 700;
constexpr double kNoPressureIsp = 0;
constexpr double kReferencePressure = 101400;  // Pa

// The hop engine: under the body, pushing straight up through the centre of
// mass, 800 N. Its exhaust flare, 0.8 m long and 0.15 m wide, points down
// from the nozzle.
constexpr VECTOR3 kHopPosition = {0, -0.35, 0};
constexpr VECTOR3 kUp = {0, 1, 0};
constexpr VECTOR3 kDown = {0, -1, 0};
constexpr double kHopThrust = 800;
constexpr double kFlareLength = 0.8;
constexpr double kFlareWidth = 0.15;
constexpr VECTOR3 kFlarePosition = {0, -0.45, 0};

// The jets: one pair per rotation group, each jet 5 N at 0.6 m from the
// centre of mass. A pair pushes opposite ways on opposite sides, so it turns
// the craft without pushing it: its net force is zero.
constexpr double kJetThrust = 5;
struct JetPair {
  THGROUP_TYPE group;
  VECTOR3 position[2];
  VECTOR3 direction[2];
};
constexpr double kArm = 0.6;
constexpr JetPair kJets[] = {
    // nose up: the front pushed up, the rear down
    {host_groups::kPitchUp, {{0, 0, kArm}, {0, 0, -kArm}}, {{0, 1, 0}, {0, -1, 0}}},
    {host_groups::kPitchDown, {{0, 0, kArm}, {0, 0, -kArm}}, {{0, -1, 0}, {0, 1, 0}}},
    // nose to the left (-x): the front pushed left, the rear right
    {host_groups::kYawLeft, {{0, 0, kArm}, {0, 0, -kArm}}, {{-1, 0, 0}, {1, 0, 0}}},
    {host_groups::kYawRight, {{0, 0, kArm}, {0, 0, -kArm}}, {{1, 0, 0}, {-1, 0, 0}}},
    // +x side up: the right pushed up, the left down
    {host_groups::kBankLeft, {{kArm, 0, 0}, {-kArm, 0, 0}}, {{0, 1, 0}, {0, -1, 0}}},
    {host_groups::kBankRight, {{kArm, 0, 0}, {-kArm, 0, 0}}, {{0, -1, 0}, {0, 1, 0}}},
};

constexpr const char* kMeshName = "Pipit";
// The mesh's visibility mode: kept by the host for its renderer (this host
// draws nothing); 3 is the mode Ostrel passes.
constexpr std::uint16_t kMeshVisibility = 3;

}  // namespace

void PipitVessel::DefineClass() {
  SetSize(kSize);
  SetEmptyMass(kEmptyMass);
  SetPMI(kMoments);
  SetTouchdownPoints(kFootFront, kFootLeft, kFootRight);
  SetSurfaceFrictionCoeff(kFootFriction, kFootFriction);

  // The tanks come before the thrusters, which name them by their handles.
  hop_tank_ = CreatePropellantResource(kHopPropellant, kFull, kEfficiency);
  gas_tank_ = CreatePropellantResource(kColdGas, kFull, kEfficiency);

  hop_engine_ = CreateThruster(kHopPosition, kUp, kHopThrust, hop_tank_, kHopIsp, kNoPressureIsp,
                               kReferencePressure);
  hop_group_ = CreateThrusterGroup(&hop_engine_, 1, host_groups::kHover);
  AddExhaust(hop_engine_, kFlareLength, kFlareWidth, kFlarePosition, kDown, nullptr);

  // The host copies a group's member list, so the array may be a local one.
  for (const JetPair& pair : kJets) {
    ThrusterHandle jets[2];
    for (int i = 0; i < 2; ++i) {
      jets[i] = CreateThruster(pair.position[i], pair.direction[i], kJetThrust, gas_tank_, kGasIsp,
                               kNoPressureIsp, kReferencePressure);
    }
    CreateThrusterGroup(jets, 2, pair.group);
  }

  const unsigned int mesh = AddMesh(oapiLoadMeshGlobal(kMeshName), nullptr);
  SetMeshVisibilityMode(mesh, kMeshVisibility);

  DefineMast();
}

}  // namespace pipit
