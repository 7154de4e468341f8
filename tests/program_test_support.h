// What the tests that run the host program share: where the program and the
// source tree are, quoting a word for the shell, and reading files.
//
// CTest hands the paths over in the environment, as the program under test
// sees them (under Wine: on drive Z:); the build's own paths, compiled in,
// serve a test program that is run by hand.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// One word for the command shell: the POSIX shell's single quotes, or
// cmd.exe's double quotes (no file name of the tests holds one).
inline std::string Quote(const std::string& s) {
#if defined(_WIN32)
  return "\"" + s + "\"";
#else
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
#endif
}

// A whole file's bytes ("" when it cannot be read).
inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace ostrel_test
