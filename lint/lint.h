// The static checks of a vessel class's definition: every number a module
// defines against what it must be for the craft to make physical sense
// (checks.h, number_table.h), as one list of findings.
#pragma once

#include "lint/definition.h"
#include "lint/finding.h"
#include "physics/craft.h"

namespace lint {

// The gravity is the hover check's, m/s² (above 0).
Findings Lint(const Definition& definition, double gravity = physics::kStandardGravity);

// The most severe finding, information when there is none.
Severity Worst(const Findings& findings);

}  // namespace lint
