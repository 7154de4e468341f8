// The seven callbacks that a host looks up by name in the module library.
//
// Declared here with C linkage so that the module and any host agree on the
// names and signatures; OSTREL_EXPORT marks them for export from the library.
#pragma once

#include <cstdint>

#include "host/vessel_api.h"

// Only the module's own build exports them; a host that includes this header
// for the signatures declares them plainly.
#if !defined(OSTREL_BUILDING_MODULE)
#define OSTREL_EXPORT
#elif defined(_WIN32)
#define OSTREL_EXPORT __declspec(dllexport)
#else
#define OSTREL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
OSTREL_EXPORT VESSEL* ovcInit(VesselHandle hvessel, int flightmodel);
OSTREL_EXPORT void ovcExit(VESSEL* vessel);
OSTREL_EXPORT void ovcSetClassCaps(VESSEL* vessel, ConfigFileHandle cfg);
OSTREL_EXPORT void ovcLoadStateEx(VESSEL* vessel, ScenarioFileHandle scn, StatusHandle status);
OSTREL_EXPORT void ovcSaveState(VESSEL* vessel, ScenarioFileHandle scn);
OSTREL_EXPORT void ovcTimestep(VESSEL* vessel, double simt);
OSTREL_EXPORT int ovcConsumeBufferedKey(VESSEL* vessel, std::uint32_t key, bool down,
                                        const unsigned char* kstate);
}

// Pointer types of the callbacks, for hosts that look them up at run time.
using OvcInitFn = VESSEL* (*)(VesselHandle, int);
using OvcExitFn = void (*)(VESSEL*);
using OvcSetClassCapsFn = void (*)(VESSEL*, ConfigFileHandle);
using OvcLoadStateExFn = void (*)(VESSEL*, ScenarioFileHandle, StatusHandle);
using OvcSaveStateFn = void (*)(VESSEL*, ScenarioFileHandle);
using OvcTimestepFn = void (*)(VESSEL*, double);
using OvcConsumeBufferedKeyFn = int (*)(VESSEL*, std::uint32_t, bool, const unsigned char*);
