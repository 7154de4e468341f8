// What the runners of children and workers share: reading and writing the
// small files through which a child tells its parent how far it got, and the
// clock they time it by.
#pragma once

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace validator {

using Clock = std::chrono::steady_clock;

// Seconds since `start`.
inline double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The whole file; empty when it cannot be read (a child that died before
// writing it).
inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Replaces a child's status file with `text`.
inline void WriteStatus(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

}  // namespace validator
