// The description of a vessel's class, as the definition rules take it, read
// from the host's record of the vessel.
#pragma once

#include "headless/host_state.h"
#include "validator/definition_rules.h"

namespace validator {

ClassDescription DescribeClass(const HostVessel& v);

}  // namespace validator
