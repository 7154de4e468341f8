// The rules of a sound class definition.
#include "validator/definition_rules.h"

#include <algorithm>

namespace validator {

// Lists the definition rules and applies them to a plain description of a class. CheckDefinition
// makes one pass per rule, in the table's order, so findings come out grouped by rule. Findings
// and table use the same id constants, so a finding can be matched to its description. Messages
// number groups and thrusters from 1, while the description indexes them from 0.
const std::vector<DefinitionRule>& DefinitionRules() {
  static const std::vector<DefinitionRule> rules = {
      {definition_rule::kGroupEmpty, "a thruster group with no members"},
      {definition_rule::kGroupDuplicateMember, "a thruster group that lists a thruster twice"},
      {definition_rule::kThrusterNoTank, "a thruster that no tank feeds"},
  };
  return rules;
}

std::vector<DefinitionFinding> CheckDefinition(const ClassDescription& d) {
  std::vector<DefinitionFinding> found;
  for (std::size_t g = 0; g < d.groups.size(); ++g) {
    if (d.groups[g].members.empty()) {
      found.push_back({definition_rule::kGroupEmpty, "group " + std::to_string(g + 1) + " (type " +
                                                         std::to_string(d.groups[g].type) +
                                                         ") has no members"});
    }
  }
  for (std::size_t g = 0; g < d.groups.size(); ++g) {
    const std::vector<int>& m = d.groups[g].members;
    for (std::size_t i = 0; i < m.size(); ++i) {
      // Each thruster once, at its first repetition.
      const auto first = std::find(m.begin(), m.end(), m[i]) - m.begin();
      // With members {4, 7, 4, 4}, i = 0 has first = 0 and a later match, so thruster 5 is
      // reported; at i = 2 first is still 0, so nothing is added.
      const auto again = std::find(m.begin() + static_cast<std::ptrdiff_t>(i) + 1, m.end(), m[i]);
      if (static_cast<std::size_t>(first) == i && again != m.end()) {
        found.push_back({definition_rule::kGroupDuplicateMember,
                         "group " + std::to_string(g + 1) + " lists thruster " +
                             std::to_string(m[i] + 1) + " more than once"});
      }
    }
  }
  for (std::size_t t = 0; t < d.thrusters.size(); ++t) {
    const int tank = d.thrusters[t].tank;
    // An index at or past the tank count is treated like -1.
    if (tank < 0 || tank >= d.tanks) {
      found.push_back({definition_rule::kThrusterNoTank,
                       "thruster " + std::to_string(t + 1) + " is fed by no tank"});
    }
  }
  return found;
}

}  // namespace validator
