// The end of a child's output, for its crash report.
#pragma once

#include <cstddef>
#include <string>

namespace validator {

// The most of a child's output a report reads: a module that prints without
// end costs the report no more than this.
inline constexpr std::size_t kTailBytes = 4096;

// The last kTailBytes of the file at `path` ("" when it cannot be read),
// with "[...]" before them when the file holds more.
std::string ReadTail(const std::string& path);

}  // namespace validator
