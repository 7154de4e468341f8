// The definition checks by name: every check lint/ makes, the severities it
// gives and what it finds, in the order Lint runs them. docs/lint.md's table
// of checks is CheckTableMarkdown of this list with the validator's own
// (validator/lint_command.h), and the number table (number_table.h) names
// only checks of it; a test holds the document and the table to it.
#pragma once

#include <string>
#include <vector>

#include "lint/finding.h"

namespace lint {

struct Check {
  std::string id;                    // as findings name it
  std::vector<Severity> severities;  // that it gives, most severe first
  std::string finds;                 // what it finds, by severity
};

const std::vector<Check>& Checks();

// "error / information"
std::string SeveritiesText(const std::vector<Severity>& severities);

// The list as docs/lint.md shows it: | check | severity | what it finds |.
std::string CheckTableMarkdown(const std::vector<Check>& checks);

}  // namespace lint
