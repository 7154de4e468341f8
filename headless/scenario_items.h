// The host's own items of a vessel's scenario block: STATUS, ATTMODE and
// PRPMASS, which a module hands back to the host with ParseScenarioLineEx.
//
// Private to the host library.
#pragma once

#include <string_view>

#include "headless/host.h"

namespace headless {

// Takes one item into the vessel's state. Anything else, or an item whose
// value does not read, is a warning at the status record's file and line.
void ParseHostItem(HostVessel* v, std::string_view line, const StatusRecord* status);

}  // namespace headless
