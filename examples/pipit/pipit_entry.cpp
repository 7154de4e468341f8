// The exported callbacks: the only way the host reaches the module.
//
// The host finds each callback in the library by its plain name and calls it
// through a pointer of the type that host/module_callbacks.h gives. The
// declarations below are made from that list, so a callback defined with
// other parameters does not compile. The library is built with hidden
// visibility: HOST_EXPORT_CALLBACK exports these seven and nothing else.
#include <new>

#include "host/module_callbacks.h"
#include "pipit_vessel.h"

#define PIPIT_DECLARE_CALLBACK(name, type) HOST_EXPORT_CALLBACK type name;
HOST_MODULE_CALLBACKS(PIPIT_DECLARE_CALLBACK)
#undef PIPIT_DECLARE_CALLBACK

namespace {

// Every callback but ovcInit gets back the pointer ovcInit returned: a
// VESSEL*, which is the PipitVessel's only base.
pipit::PipitVessel* Pipit(VESSEL* vessel) { return static_cast<pipit::PipitVessel*>(vessel); }

}  // namespace

// Creation, once per host vessel. No exception may leave a callback: without
// memory the module returns null and the host goes on without the vessel.
HOST_EXPORT_CALLBACK VESSEL* ovcInit(VesselHandle hvessel, int flightmodel) {
  return new (std::nothrow) pipit::PipitVessel(hvessel, flightmodel);
}

// Destruction; the host makes no other call for the vessel afterwards, and
// the module makes no host call from here.
HOST_EXPORT_CALLBACK void ovcExit(VESSEL* vessel) { delete Pipit(vessel); }

// Class definition, once per vessel, right after ovcInit.
HOST_EXPORT_CALLBACK void ovcSetClassCaps(VESSEL* vessel, ConfigFileHandle /*cfg*/) {
  Pipit(vessel)->DefineClass();
}

// Scenario load, for a vessel that comes from a scenario file, after the
// class definition and before the first frame.
HOST_EXPORT_CALLBACK void ovcLoadStateEx(VESSEL* vessel, ScenarioFileHandle scn,
                                         StatusHandle status) {
  Pipit(vessel)->LoadState(scn, status);
}

// Scenario save, whenever the host saves.
HOST_EXPORT_CALLBACK void ovcSaveState(VESSEL* vessel, ScenarioFileHandle scn) {
  Pipit(vessel)->SaveState(scn);
}

// One frame, for every live vessel; simt is the simulation time at its end.
HOST_EXPORT_CALLBACK void ovcTimestep(VESSEL* vessel, double /*simt*/) {
  Pipit(vessel)->Timestep();
}

// One buffered key event: a press (down) or a release, with the state of
// every key.
HOST_EXPORT_CALLBACK int ovcConsumeBufferedKey(VESSEL* vessel, std::uint32_t key, bool down,
                                               const unsigned char* kstate) {
  return Pipit(vessel)->ConsumeKey(key, down, kstate);
}
