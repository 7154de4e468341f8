// The description of a vessel's class, as the definition rules take it, read
// from the host's public description of the vessel.
#pragma once

#include "headless/vessel_view.h"
#include "validator/definition_rules.h"

namespace validator {

ClassDescription DescribeClass(const headless::VesselDef& v);

}  // namespace validator
