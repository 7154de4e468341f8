// Pipit: a small three-legged hopper probe for airless worlds, written as a
// model vessel module for the Ostrel host.
//
// The craft. A 180 kg body on three fixed legs with one downward hop engine
// (the hover group) fed from a 60 kg monopropellant tank, and twelve 5 N
// cold-gas jets in pairs, one pair to each of the six rotation groups, fed
// from a 4 kg nitrogen tank. An antenna mast on the top deck folds out (key
// M) in 4 s: first it swings up from the deck, then its tip extends. The mast
// is stowed again by the module as soon as the hop engine is given thrust,
// so that it never stands up during a hop. On the Moon (1.62 m/s²) the hop
// engine lifts the full craft twice over; under Earth's gravity it cannot
// lift it at all, which `ostrel-host lint` tells unless it is run with
// --gravity 1.62.
//
// The objects. The host creates one PipitVessel per vessel through ovcInit
// and destroys it through ovcExit; everything a vessel has lives in its
// instance. The handles (tanks, thrusters, groups) are the host's: the
// instance stores them and passes them back, never frees them. The transform
// records of the mast's animation are shared by every vessel of the class:
// they are constants, built once, never changed and never freed, which is
// what the host needs (it reads a record again whenever the animation moves).
//
// The thread. The host calls every callback from its one thread, one at a
// time, so nothing here is locked.
//
// The files. pipit_entry.cpp: the exported callbacks; pipit_class.cpp: the
// class definition (tanks, thrusters, groups, legs, mesh); pipit_mast.cpp:
// the mast's animation, its key and its motion in each frame;
// pipit_state.cpp: the mast's scenario item.
#pragma once

#include <cstdint>

#include "host/vessel_api.h"

namespace pipit {

class PipitVessel : public VESSEL {
 public:
  PipitVessel(VesselHandle hvessel, int flightmodel) : VESSEL(hvessel, flightmodel) {}

  // Class definition (ovcSetClassCaps): once per vessel, before any load or
  // frame.
  void DefineClass();
  // Scenario load (ovcLoadStateEx) and save (ovcSaveState).
  void LoadState(ScenarioFileHandle scn, StatusHandle status);
  void SaveState(ScenarioFileHandle scn) const;
  // One frame (ovcTimestep).
  void Timestep();
  // One key event (ovcConsumeBufferedKey): 1 when the key was taken.
  int ConsumeKey(std::uint32_t key, bool down, const unsigned char* kstate);

 private:
  void DefineMast();
  void ShowMast() const;

  PropellantHandle hop_tank_ = nullptr;
  PropellantHandle gas_tank_ = nullptr;
  ThrusterHandle hop_engine_ = nullptr;
  ThrusterGroupHandle hop_group_ = nullptr;

  // The mast: its animation's id, where it stands (0 stowed to 1 fully up)
  // and where it is going (0 or 1).
  unsigned int mast_animation_ = 0;
  double mast_ = 0;
  double mast_target_ = 0;
};

}  // namespace pipit
