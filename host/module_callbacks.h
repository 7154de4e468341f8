// The callbacks a vessel module exports and the host looks up by name: the
// one list of them, with their types.
//
// The host finds each callback in the module library by its plain name, with
// C linkage, and calls it through a pointer of the type below. The build reads
// HOST_MODULE_CALLBACKS from this file to write the module's export list, and
// the tests read it for the exports they expect, so a callback is added or
// renamed here and nowhere else.
#pragma once

#include <cstdint>

#include "host/host_types.h"
#include "host/vessel_api.h"

// Marks a callback's declaration and definition in a module: C linkage, so
// that the host finds it by its plain name, and exported from the module
// library (which a module builds with hidden visibility, so that these are
// all it exports).
#if defined(_WIN32)
#define HOST_EXPORT_CALLBACK extern "C" __declspec(dllexport)
#else
#define HOST_EXPORT_CALLBACK extern "C" __attribute__((visibility("default")))
#endif

// Function types of the callbacks. Each callback but ovcInit receives the
// instance that ovcInit returned for the host vessel.
extern "C" {
// Creation: a new instance for the host vessel, or null when none can be made.
using OvcInitFn = VESSEL*(VesselHandle hvessel, int flightmodel);
// Destruction of the instance.
using OvcExitFn = void(VESSEL* vessel);
// Class definition, once per vessel, before any load or frame.
using OvcSetClassCapsFn = void(VESSEL* vessel, ConfigFileHandle cfg);
// Scenario load, for a vessel that comes from a scenario file.
using OvcLoadStateExFn = void(VESSEL* vessel, ScenarioFileHandle scn, StatusHandle status);
// Scenario save, whenever the host saves.
using OvcSaveStateFn = void(VESSEL* vessel, ScenarioFileHandle scn);
// One simulation frame; simt is the simulation time at the end of the frame.
using OvcTimestepFn = void(VESSEL* vessel, double simt);
// One buffered key event; nonzero when the module consumed it.
using OvcConsumeBufferedKeyFn = int(VESSEL* vessel, std::uint32_t key, bool down,
                                    const unsigned char* kstate);
}

// Every callback, as X(NAME, TYPE), in the order the host looks them up. One
// entry a line: the build reads the names from the lines that start with X(.
// clang-format off
#define HOST_MODULE_CALLBACKS(X)           \
  X(ovcInit, OvcInitFn)                    \
  X(ovcExit, OvcExitFn)                    \
  X(ovcSetClassCaps, OvcSetClassCapsFn)    \
  X(ovcLoadStateEx, OvcLoadStateExFn)      \
  X(ovcSaveState, OvcSaveStateFn)          \
  X(ovcTimestep, OvcTimestepFn)            \
  X(ovcConsumeBufferedKey, OvcConsumeBufferedKeyFn)
// clang-format on
