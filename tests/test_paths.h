// Where the tests that run the host program find it and the source tree.
//
// CTest hands the paths over in the environment, as the program under test
// sees them (under Wine: on drive Z:); the build's own paths, compiled in,
// serve a test program that is run by hand.
#pragma once

#include <cstdlib>
#include <string>

namespace ostrel_test {

inline std::string FromEnvironment(const char* name, const char* built) {
  const char* env = std::getenv(name);
  return env != nullptr && *env != '\0' ? std::string(env) : std::string(built);
}

#if defined(OSTREL_HOST_PROGRAM)
// The program under test.
inline std::string ProgramPath() {
  return FromEnvironment("OSTREL_HOST_PROGRAM", OSTREL_HOST_PROGRAM);
}
#endif

#if defined(OSTREL_SOURCE_DIR)
// The top folder of the source tree, and a file of it by its path from there.
inline std::string SourceDir() { return FromEnvironment("OSTREL_SOURCE_DIR", OSTREL_SOURCE_DIR); }
inline std::string SourceFile(const std::string& relative) { return SourceDir() + "/" + relative; }
#endif

}  // namespace ostrel_test
