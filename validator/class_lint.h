// The definition checks (lint/) on a module library: its class definition as
// the checked host records it, with every contact set the module sends, and
// the validator's definition rules beside the checks' own findings.
#pragma once

#include <string>

#include "headless/module_library.h"
#include "headless/vessel_view.h"
#include "lint/definition.h"
#include "lint/finding.h"

namespace validator {

// The definition checks' view of a vessel's description: every number of its
// class definition (lint/definition.h), read before any frame, so that the
// tanks' masses are those they started with, with its touchdown points in
// force (if the module set any) as the contact set named "class".
lint::Definition LintDefinitionOf(const headless::VesselView& view);

// What the checks found on a module, or why they could not run.
struct ClassLint {
  bool ran = false;
  std::string error;  // when the checks did not run
  lint::Findings findings;
};

// Creates one vessel on the checked host, records its class definition and
// contact set, then with ground contact off presses every key code (0 to
// 255) twice, each press followed by frames of a second for as long as a
// gear takes, keeping every other contact set the module sends. The lint
// checks' findings (the hover check's under the gravity given, m/s²), then the definition rules'
// (warnings), then the contract's errors during all this (errors) and its warnings, each under its
// rule's name.
ClassLint LintModule(const headless::ModuleLibrary& module, double gravity);

}  // namespace validator
