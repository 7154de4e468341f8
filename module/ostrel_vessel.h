// The Ostrel vessel: one instance per simulated vessel of the class.
//
// How the module is put together
// ------------------------------
// The host loads the library and finds seven callbacks by name
// (module/module_entry.cpp). ovcInit allocates one OstrelVessel for a host
// vessel and returns it as a pointer to its VESSEL base; every later callback
// receives that pointer, turns it back into the OstrelVessel and forwards to one
// operation below. ovcExit destroys the instance. There is no other way in.
//
// Ownership. The host holds each instance from ovcInit to ovcExit; the module
// keeps no list of instances. An instance stores only handles issued by the
// host (tanks, thrusters, groups, animation ids) and releases none of them.
// The only module-wide state is the set of fourteen mesh-group transform
// records behind the animations: built during the first construction after the
// library is loaded, read-only afterwards, shared by every vessel.
//
// Threads. None of our own. The host calls every callback of every instance
// from its single thread, one at a time, so nothing is locked.
//
// Where each operation lives, and in which host context it runs:
//   module/     construction and destruction          (creation, destruction)
//   definition/ SetClassCaps and the propulsion step  (class definition)
//   animation/  BuildAnimations and the records       (creation)
//   gear/       SetGearStatus, ToggleGear, AdvanceGear, ApplyGearContact
//   update/     Timestep                              (frame)
//   scenario/   LoadState, SaveState                  (scenario load / save)
//   controls/   ConsumeBufferedKey                    (key event)
#pragma once

#include <cstdint>

#include "host/vessel_api.h"

// Landing-gear status. Held as a signed 32-bit integer: a scenario line may
// store any value, and every gear operation gives every value a meaning.
enum GearStatus : std::int32_t {
  GEAR_DOWN = 0,      // extended, at rest
  GEAR_UP = 1,        // retracted, at rest
  GEAR_LOWERING = 2,  // proportion falling towards 0
  GEAR_RAISING = 3,   // proportion rising towards 1
};

class OstrelVessel : public VESSEL {
 public:
  // Creation: zeroes the state and registers the eight animations.
  OstrelVessel(VesselHandle hvessel, int flightmodel);

  // Class definition: size, mass, aerodynamics, contact, tanks, propulsion,
  // mesh. The configuration file is not read.
  void SetClassCaps(ConfigFileHandle cfg);

  // Creation: the eight animations over the shared transform records.
  void BuildAnimations();

  // Scenario load and save: the "GEAR" item; every other item is the host's.
  void LoadState(ScenarioFileHandle scn, StatusHandle status);
  void SaveState(ScenarioFileHandle scn);

  // Frame: animations, tanks, gauges, indicators, beacon light, gear motion.
  // The simulation time is not used; all timing comes from the frame step.
  void Timestep(double simt);

  // Key event: 1 if consumed, 0 if left to the host.
  int ConsumeBufferedKey(std::uint32_t key, bool down, const unsigned char* kstate);

  // Landing gear.
  void SetGearStatus(GearStatus requested);
  void ToggleGear();
  void AdvanceGear();
  void ApplyGearContact(double proportion);

  // State: the beacon counter, the gear, the two free-running animations, then
  // the handles the class definition keeps, grouped by kind.
  std::int32_t beacon_counter;  // frame of the beacon sequence, 0 to 80
  GearStatus gear_status;
  double gear_proportion;   // 0 gear down (extended) to 1 gear up (retracted)
  double spin_proportion;   // state of the spin animation
  double cycle_proportion;  // state of the cycle animation

  unsigned int anim_retro_indicator;
  unsigned int anim_hover_indicator;
  unsigned int anim_main_indicator;
  unsigned int anim_spin;
  unsigned int anim_gear;
  unsigned int anim_rcs_gauge;
  unsigned int anim_main_gauge;
  unsigned int anim_cycle;

  ThrusterGroupHandle thg_main;
  ThrusterGroupHandle thg_retro;
  ThrusterGroupHandle thg_hover;
  PropellantHandle ph_main;
  PropellantHandle ph_rcs;
  PropellantHandle ph_beacon;
  PropellantHandle ph_aux;  // created with the others; feeds nothing, never read
  ThrusterHandle th_main;
  ThrusterHandle th_retro;
  ThrusterHandle th_hover;
  ThrusterHandle th_beacon[10];  // 1 to 8 carry the ring of flares; 0 and 9 none

 private:
  // The propulsion part of SetClassCaps, between the tanks and the mesh:
  // thrusters, groups and exhaust flares.
  void CreatePropulsion();
};
