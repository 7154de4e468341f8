// Construction of an instance (host context: creation, inside ovcInit).
#include "module/ostrel_vessel.h"

// Zeroes the state and the handles, then registers the animations. No other
// host call is made here: mesh, tanks, thrusters and contact parameters all
// come later, from SetClassCaps.
OstrelVessel::OstrelVessel(VesselHandle hvessel, int flightmodel)
    : VESSEL(hvessel, flightmodel),
      beacon_counter(0),
      gear_status(GEAR_DOWN),
      gear_proportion(0.0),
      spin_proportion(0.0),
      cycle_proportion(0.0),
      anim_retro_indicator(0),
      anim_hover_indicator(0),
      anim_main_indicator(0),
      anim_spin(0),
      anim_gear(0),
      anim_rcs_gauge(0),
      anim_main_gauge(0),
      anim_cycle(0),
      thg_main(nullptr),
      thg_retro(nullptr),
      thg_hover(nullptr),
      ph_main(nullptr),
      ph_rcs(nullptr),
      ph_beacon(nullptr),
      ph_aux(nullptr),
      th_main(nullptr),
      th_retro(nullptr),
      th_hover(nullptr),
      th_beacon{} {
  BuildAnimations();
}
