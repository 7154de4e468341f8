// Trace lines compared with a tolerance on their numbers.
#include "validator/reload_compare.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "validator/flight_driver.h"

namespace validator {

namespace {

// Compares trace lines character by character, except where both have a number at the current
// place. NumberAt finds those places, and NearlySameLine then compares the two values within a
// tolerance. FirstNumericDifference passes NearlySameLine to FirstDifference as the test for equal
// lines.
bool Digit(char c) { return c >= '0' && c <= '9'; }

// Whether a number starts at text[i]: a digit, or a sign or point before one.
bool NumberAt(const std::string& text, std::size_t i) {
  if (i >= text.size()) return false;
  // A digit right after a letter starts no number, so V1 and V2 differ as characters, with no
  // tolerance.
  if (Digit(text[i])) return i == 0 || std::isalpha(static_cast<unsigned char>(text[i - 1])) == 0;
  if ((text[i] == '-' || text[i] == '+' || text[i] == '.') && i + 1 < text.size()) {
    return Digit(text[i + 1]) || (text[i + 1] == '.' && i + 2 < text.size() && Digit(text[i + 2]));
  }
  return false;
}

}  // namespace

bool NearlySameLine(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (NumberAt(a, i) && NumberAt(b, j)) {
      char* a_end = nullptr;
      char* b_end = nullptr;
      const double x = std::strtod(a.c_str() + i, &a_end);
      const double y = std::strtod(b.c_str() + j, &b_end);
      const double scale = std::max({1.0, std::fabs(x), std::fabs(y)});
      // 2000000 and 2000001 pass, 1 being within 1e-6 * 2000001. The equality test accepts two
      // equal infinities, whose difference is NaN.
      if (!(std::fabs(x - y) <= 1e-6 * scale) && !(x == y)) return false;
      // Each line skips its own number, so 1.5 and 1.50 leave the rest in step.
      i = static_cast<std::size_t>(a_end - a.c_str());
      j = static_cast<std::size_t>(b_end - b.c_str());
      continue;
    }
    if (a[i] != b[j]) return false;
    ++i;
    ++j;
  }
  return i == a.size() && j == b.size();
}

std::string FirstNumericDifference(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b, const std::string& a_name,
                                   const std::string& b_name) {
  return FirstDifference(a, b, a_name, b_name, NearlySameLine);
}

}  // namespace validator
