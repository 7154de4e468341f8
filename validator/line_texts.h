// The texts of a scenario block's lines, without where they came from: what
// the state tests compare between a save and its reload.
#pragma once

#include <string>
#include <vector>

#include "headless/scenario_line.h"

namespace validator {

inline std::vector<std::string> Texts(const std::vector<ScenarioLine>& lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const ScenarioLine& l : lines) out.push_back(l.text);
  return out;
}

}  // namespace validator
