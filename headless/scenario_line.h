// One line of a scenario block, with where it came from.
#pragma once

#include <string>

struct ScenarioLine {
  std::string text;
  int line_number = 0;
};
