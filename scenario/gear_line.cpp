#include "scenario/gear_line.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace ostrel {

namespace {

// Reads a decimal integer as "%d" does (leading white space, optional sign,
// digits), refusing values outside the 32-bit range. Returns the position
// after the number, or null when no field could be read.
const char* ReadStatus(const char* text, std::int32_t& value) {
  char* end = nullptr;
  errno = 0;
  const long long read = std::strtoll(text, &end, 10);
  if (end == text || errno == ERANGE || read < std::numeric_limits<std::int32_t>::min() ||
      read > std::numeric_limits<std::int32_t>::max()) {
    return nullptr;
  }
  value = static_cast<std::int32_t>(read);
  return end;
}

// Reads a floating-point number as "%lf" does, refusing NaN, infinities and
// values too large for a double, so the gear never moves on a number that
// cannot end its travel.
//
// strtod reads a bare "0x" as the number 0, while the scan takes "0x" as the
// start of a hexadecimal number that never comes and reads nothing; such a
// field cannot be read here either.
bool ReadProportion(const char* text, double& value) {
  char* end = nullptr;
  const double read = std::strtod(text, &end);
  if (end == text || !std::isfinite(read)) {
    return false;
  }
  if (*end == 'x' || *end == 'X') {
    const char* digits = text;
    while (std::isspace(static_cast<unsigned char>(*digits)) != 0) ++digits;
    if (*digits == '+' || *digits == '-') ++digits;
    if (digits + 1 == end && *digits == '0') {
      return false;
    }
  }
  value = read;
  return true;
}

}  // namespace

void ReadGearValue(const char* text, std::int32_t& status, double& proportion) {
  const char* rest = ReadStatus(text, status);
  if (rest != nullptr) {
    ReadProportion(rest, proportion);
  }
}

void WriteGearValue(char (&buffer)[kGearValueSize], std::int32_t status, double proportion) {
  const int length =
      std::snprintf(buffer, kGearValueSize, "%d %0.4f", static_cast<int>(status), proportion);
  if (length >= 0 && static_cast<std::size_t>(length) < kGearValueSize) {
    return;
  }
  // Too long in fixed point (magnitudes beyond about 1e240): the shortest
  // exponent form that reads back exactly. 17 significant digits always do.
  for (int digits = 1; digits <= std::numeric_limits<double>::max_digits10; ++digits) {
    // At most 11 + 1 + 24 characters: always fits.
    (void)std::snprintf(buffer, kGearValueSize, "%d %.*e", static_cast<int>(status), digits - 1,
                        proportion);
    std::int32_t read_status = 0;
    double read_proportion = 0;
    ReadGearValue(buffer, read_status, read_proportion);
    if (read_proportion == proportion) {
      return;
    }
  }
}

bool EqualIgnoringCase(const char* a, const char* b, std::size_t n) {
  const auto lower = [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == '\0' || b[i] == '\0' || lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace ostrel
