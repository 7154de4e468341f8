// Every number a module defines as a table: for each argument of a setter of
// host/vessel_api.h that a class definition uses, and each field of the
// transform records (host/host_types.h, host/transform_records.h), what it
// means, what it must be for the craft to make physical sense, the physics
// mode's ranges it must keep (physics/ranges.h, shown from there) and the
// checks that hold it to that. docs/lint.md shows NumberTableMarkdown; a test
// holds the document, the declarations of host/ and the check list to it.
#pragma once

#include <string>
#include <vector>

#include "lint/finding.h"
#include "physics/ranges.h"

namespace lint {

// A check that applies to a number, with the severity it gives that number.
struct CheckOf {
  std::string id;
  Severity severity;
};

struct NumberRow {
  // The setter as declared in host/vessel_api.h, or the record type whose
  // field it is: MGROUP_TRANSFORM, Rotation, Translation.
  std::string operation;
  std::string item;  // the argument or field; several separated by ", "
  std::string meaning;
  std::string must;  // what it must be; where no check applies, why
  std::vector<physics::Quantity> ranges;
  std::vector<CheckOf> checks;
};

// Every row, in the order of host/vessel_api.h, then the records' fields.
const std::vector<NumberRow>& NumberTable();

// The table in Markdown, as docs/lint.md holds it.
std::string NumberTableMarkdown();

}  // namespace lint
