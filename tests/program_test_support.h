// What the tests that run the host program share: where the program and the
// source tree are, quoting a word for the shell, a command's exit status, a
// folder of their own, reading files, splitting text, and a variable of the
// environment set for a while.
//
// CTest hands the paths over in the environment, as the program under test
// sees them (under Wine: on drive Z:); the build's own paths, compiled in,
// serve a test program that is run by hand.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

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

// The exit status of a command std::system ran; -1 when it did not exit.
inline int ExitStatus(int raw) {
#if defined(_WIN32)
  return raw;
#else
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
}

// A new, empty folder in the system's temporary folder, its name `prefix`
// and a random number; empty when none could be made.
inline std::filesystem::path NewTempFolder(const std::string& prefix) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path p =
        std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) return p;
  }
  return {};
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

// The parts of `text` between the occurrences of `by` (one part more than
// there are occurrences).
inline std::vector<std::string> Split(const std::string& text, const std::string& by) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = text.find(by, at);
    parts.push_back(text.substr(at, end - at));
    if (end == std::string::npos) return parts;
    at = end + by.size();
  }
}

// A variable of the environment set while this lives, then as it was before
// (unset if it was): how a test chooses the fault of a module that reads it
// when it runs, or the options of the programs it starts.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::string& value) : name_(std::move(name)) {
    const char* before = std::getenv(name_.c_str());
    had_ = before != nullptr;
    if (had_) before_ = before;
    Set(value.c_str());
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() { Set(had_ ? before_.c_str() : nullptr); }

 private:
  void Set(const char* value) const {
#if defined(_WIN32)
    _putenv_s(name_.c_str(), value != nullptr ? value : "");
#else
    if (value != nullptr) {
      setenv(name_.c_str(), value, 1);
    } else {
      unsetenv(name_.c_str());
    }
#endif
  }

  std::string name_;
  bool had_ = false;
  std::string before_;
};

}  // namespace ostrel_test
