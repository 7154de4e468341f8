// The `lint` command: the definition checks on a module library's class
// definition (validator/class_lint.h), reported as text or JSON.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "lint/check_list.h"
#include "lint/finding.h"
#include "physics/craft.h"
#include "validator/containment.h"

namespace validator {

struct LintOptions {
  std::string module;
  std::string json;  // write the findings as JSON to this file ('-': standard output)
  bool warnings_as_errors = false;
  double gravity = physics::kStandardGravity;  // m/s², of the hover check
  double callback_timeout = 10;                // seconds one callback may run (kCallbackSeconds)
  ContainmentOptions containment;
  // Set by the parent for its child, which runs the module and sends the
  // findings on the channel.
  bool child = false;
  std::string channel;
};

// Every check a lint report names: the definition checks (lint/check_list.h),
// the validator's definition rules, the host's contract and the run of the
// module in its child, as docs/lint.md's table of checks shows them. A
// warning of the contract is named by its rule's id, which this list does
// not repeat.
std::vector<lint::Check> LintChecks();

// The findings as the command prints them: one line a finding, its figures
// indented below it, and a count of errors, warnings and checks not made.
// The first line names the module and the gravity of the hover check.
void WriteLintText(std::ostream& out, const std::string& module, double gravity,
                   const lint::Findings& findings);
// The findings as one JSON document.
std::string LintJson(const std::string& module, double gravity, const lint::Findings& findings,
                     bool passed);

// Runs the command; returns the exit status: 1 when there is an error (or,
// under --warnings-as-errors, a warning) or the checks could not run, 0
// otherwise.
int RunLint(const LintOptions& options, std::ostream& out, std::ostream& err);

}  // namespace validator
