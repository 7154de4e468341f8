// Comparing two vessels' calls with the numbers in them taken as equal
// within the precision a text save can fairly be asked to keep.
#pragma once

#include <string>
#include <vector>

namespace validator {

// Whether two trace lines are the same but for numbers a and b with
// |a - b| <= 1e-6 * max(1, |a|, |b|).
bool NearlySameLine(const std::string& a, const std::string& b);

// The first call at which the lists differ so (as FirstDifference says it),
// or "".
std::string FirstNumericDifference(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b, const std::string& a_name,
                                   const std::string& b_name);

}  // namespace validator
