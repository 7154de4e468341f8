// A helper library that a module links in place of the host library: it
// links the host library itself, so a module that links it names the host
// library through it (faulty_indirect).
#include "host/vessel_api.h"

// One use of the host library, so that the link to it has a reason to be.
__attribute__((visibility("default"))) double LinkHelperSimStep() { return oapiGetSimStep(); }
