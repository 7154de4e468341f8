// The library's exported callbacks: the only way the host reaches the module.
//
// Each callback but ovcInit receives the instance pointer that ovcInit
// returned, a pointer to the VESSEL base, and forwards to one OstrelVessel
// operation. VESSEL is the first and only base, so the static_cast back is
// exact. Only ovcExit tests the pointer.
#include <new>

#include "module/ostrel_callbacks.h"
#include "module/ostrel_vessel.h"

namespace {

OstrelVessel* Instance(VESSEL* vessel) { return static_cast<OstrelVessel*>(vessel); }

}  // namespace

// Creation: one instance per host vessel. When the memory cannot be had,
// nothing is constructed, no host operation is called, and null is returned.
extern "C" OSTREL_EXPORT VESSEL* ovcInit(VesselHandle hvessel, int flightmodel) {
  return new (std::nothrow) OstrelVessel(hvessel, flightmodel);
}

// Destruction: frees the instance; the handles it holds are the host's.
extern "C" OSTREL_EXPORT void ovcExit(VESSEL* vessel) {
  if (vessel != nullptr) {
    delete Instance(vessel);
  }
}

// Class definition, once per vessel, before any load or frame.
extern "C" OSTREL_EXPORT void ovcSetClassCaps(VESSEL* vessel, ConfigFileHandle cfg) {
  Instance(vessel)->SetClassCaps(cfg);
}

// Scenario load, for a vessel that comes from a scenario.
extern "C" OSTREL_EXPORT void ovcLoadStateEx(VESSEL* vessel, ScenarioFileHandle scn,
                                             StatusHandle status) {
  Instance(vessel)->LoadState(scn, status);
}

// Scenario save, whenever the host saves.
extern "C" OSTREL_EXPORT void ovcSaveState(VESSEL* vessel, ScenarioFileHandle scn) {
  Instance(vessel)->SaveState(scn);
}

// Frame, once per simulation frame.
extern "C" OSTREL_EXPORT void ovcTimestep(VESSEL* vessel, double simt) {
  Instance(vessel)->Timestep(simt);
}

// Key event, once per buffered key event.
extern "C" OSTREL_EXPORT int ovcConsumeBufferedKey(VESSEL* vessel, std::uint32_t key, bool down,
                                                   const unsigned char* kstate) {
  return Instance(vessel)->ConsumeBufferedKey(key, down, kstate);
}
