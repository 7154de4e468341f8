/*
 * Puts each severity into words, with "?" for a value outside the enumeration.
 */
#include "lint/finding.h"

namespace lint {

const char* SeverityName(Severity s) {
  switch (s) {
    case Severity::not_checked:
      return "not checked";
    case Severity::information:
      return "information";
    case Severity::warning:
      return "warning";
    case Severity::error:
      return "error";
  }
  return "?";
}

}  // namespace lint
