// The call log as JSON Lines: one object per log entry.
//
//   {"v": NAME, "cb": CALLBACK, "args": [...]}          before a callback
//   {"v": NAME, "cb": CALLBACK, "ret": R}               after ovcInit / ovcConsumeBufferedKey
//   {"v": NAME, "op": OPERATION, "args": [...], "ret": R}  a host call of the module
#pragma once

#include <string>

#include "headless/host_state.h"
#include "host/host_api.h"

namespace headless {

// One log entry as a single line of JSON, without the line ending.
HOST_API std::string TraceLine(const Call& call);

// Shortest text that reads back as the same value.
HOST_API std::string ShortestText(double v);
HOST_API std::string ShortestText(float v);

}  // namespace headless
