// What a definition check reports: one finding per thing found, with the
// figures behind it.
#pragma once

#include <string>
#include <vector>

namespace lint {

enum class Severity {
  not_checked,  // the definition leaves unset what the check needs
  information,
  warning,
  error,
};

const char* SeverityName(Severity s);

struct Figure {
  std::string name;
  double value = 0;
  std::string unit;
};

struct Finding {
  Severity severity = Severity::information;
  std::string check;    // the check's stable name, e.g. "group-direction"
  std::string subject;  // what it is about, e.g. "group 3 (type 0, main)"
  std::string message;
  std::vector<Figure> figures;
};

using Findings = std::vector<Finding>;

}  // namespace lint
