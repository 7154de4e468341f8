// The rules of a sound class definition that the host's contract does not
// forbid but that are almost always a mistake: pure functions over a
// description of the class, so that a check of the definition alone (with no
// host running) can use them as the validator does.
#pragma once

#include <string>
#include <vector>

namespace validator {

// What a class defines, by index: thrusters by the tank that feeds each,
// groups by their members.
struct ClassDescription {
  struct Thruster {
    int tank = -1;  // index of the tank that feeds it; -1: none
  };
  struct Group {
    int type = 0;              // the group's kind, as passed to the host
    std::vector<int> members;  // thruster indices, in the order given
  };
  int tanks = 0;
  std::vector<Thruster> thrusters;
  std::vector<Group> groups;
};

// One finding: the rule's id and what is wrong, for people.
struct DefinitionFinding {
  const char* rule;
  std::string message;
};

namespace definition_rule {
inline constexpr const char* kGroupEmpty = "group-empty";
inline constexpr const char* kGroupDuplicateMember = "group-duplicate-member";
inline constexpr const char* kThrusterNoTank = "thruster-no-tank";
}  // namespace definition_rule

// Every rule: its id and description, in a fixed order.
struct DefinitionRule {
  const char* id;
  const char* description;
};
const std::vector<DefinitionRule>& DefinitionRules();

// The findings of every rule, in the order of the rules, then of the groups
// or thrusters concerned.
std::vector<DefinitionFinding> CheckDefinition(const ClassDescription& d);

}  // namespace validator
