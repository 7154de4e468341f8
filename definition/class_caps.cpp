// Class definition (host context: ovcSetClassCaps, once per vessel).
//
// Every value is a constant of the class. The calls follow one fixed order,
// with the propulsion step between the tanks and the mesh: the thrusters name
// their tanks by the handles stored just before.
#include "module/ostrel_vessel.h"

namespace {

// The four tanks, in creation order: capacity in kg. Every tank starts full
// (an initial mass below 0) with efficiency 1.
struct TankRow {
  PropellantHandle OstrelVessel::*field;
  double capacity;
};
constexpr TankRow kTanks[] = {
    {&OstrelVessel::ph_main, 5000},  // main, retro and hover engines
    {&OstrelVessel::ph_rcs, 700},    // the 22 attitude thrusters
    {&OstrelVessel::ph_beacon, 1},   // the ten beacon thrusters
    {&OstrelVessel::ph_aux, 700},    // feeds nothing
};
constexpr double kFullTank = -1;
constexpr double kTankEfficiency = 1;

constexpr const char* kMeshName = "Ostrel_1";
constexpr std::uint16_t kMeshVisibility = 3;

}  // namespace

void OstrelVessel::SetClassCaps(ConfigFileHandle /*cfg*/) {
  SetSize(14.8);
  SetEmptyMass(22000);
  SetCW(0.09, 0.09, 2, 1.4);
  SetWingAspect(0.7);
  SetWingEffectiveness(2.5);
  SetCrossSections({229.67, 47.59, 230.89});
  SetSurfaceFrictionCoeff(0.07, 0.3);
  SetRotDrag({0.1, 0.13, 0.04});
  SetMaxWheelbrakeForce(500000);
  SetPMI({37.67, 58.44, 37.73});
  SetTrimScale(0.05);
  SetCameraOffset({-0.011852, 4.845539, 4.250745});
  SetDockParams({0, -8.99, -0.00375}, {0, -1, 0}, {0, 0, 1});
  SetTouchdownPoints({0, -8.929792, 10}, {-10, -8.929792, -10}, {10, -8.929792, -10});
  EnableTransponder(true);
  InitNavRadios(4);

  for (const TankRow& tank : kTanks) {
    this->*tank.field = CreatePropellantResource(tank.capacity, kFullTank, kTankEfficiency);
  }

  CreatePropulsion();

  // The mesh handle and index go on as the host returns them, null included.
  const GlobalMeshHandle mesh = oapiLoadMeshGlobal(kMeshName);
  const unsigned int mesh_index = AddMesh(mesh, nullptr);
  SetMeshVisibilityMode(mesh_index, kMeshVisibility);
}
