// Resolving a crash record's module offsets through addr2line.
#include "validator/crash_place.h"

#include <cctype>
#include <chrono>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "validator/child_clock.h"

namespace validator {

namespace {

constexpr double kResolveSeconds = 5;
constexpr std::size_t kMostOutput = 16384;

#if !defined(_WIN32)
// addr2line's output for one offset, or "" when it cannot run in time.
std::string Addr2line(const std::string& module, const std::string& offset) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return "";
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(out[0]);
    ::close(out[1]);
    return "";
  }
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 2);
    }
    ::dup2(out[1], 1);
    const char* argv[] = {"addr2line", "-f", "-C", "-e", module.c_str(), offset.c_str(), nullptr};
    ::execvp(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  const auto start = Clock::now();
  char buffer[4096];
  for (;;) {
    const double left = kResolveSeconds - Since(start);
    pollfd p{out[0], POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) break;
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (text.size() < kMostOutput) text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return text;
}
#endif

// "FUNCTION (FILE:LINE, " from addr2line's two lines, to be followed by the
// offset; "" when it knew no line.
std::string Place(const std::string& module, const std::string& offset) {
#if defined(_WIN32)
  (void)module;
  (void)offset;
  return "";
#else
  const std::string text = Addr2line(module, offset);
  const std::size_t nl = text.find('\n');
  if (nl == std::string::npos) return "";
  const std::string function = text.substr(0, nl);
  std::string line = text.substr(nl + 1, text.find('\n', nl + 1) - nl - 1);
  const std::size_t note = line.find(" (");
  if (note != std::string::npos) line.resize(note);  // "(discriminator N)"
  // The file's name without its folders: the line is read beside the source.
  const std::size_t slash = line.rfind('/');
  if (slash != std::string::npos) line = line.substr(slash + 1);
  const bool no_function = function.empty() || function == "??";
  const bool no_line = line.empty() || line.rfind("??", 0) == 0 ||
                       (line.size() >= 2 && line.compare(line.size() - 2, 2, ":0") == 0);
  // Without the line, the name is only the nearest exported symbol's (a
  // stripped library keeps those), which misleads: the offset alone then.
  if (no_line) return "";
  return (no_function ? std::string("an unnamed function") : function) + " (" + line + ", ";
#endif
}

}  // namespace

std::string ResolveCrashPlaces(const std::string& record, const std::string& module_path) {
  static const std::string kToken = "module+0x";
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t found = record.find(kToken, at);
    if (found == std::string::npos) break;
    std::size_t end = found + kToken.size();
    while (end < record.size() && std::isxdigit(static_cast<unsigned char>(record[end])) != 0) {
      ++end;
    }
    const std::string offset =
        "0x" + record.substr(found + kToken.size(), end - found - kToken.size());
    const std::string place = Place(module_path, offset);
    out += record.substr(at, found - at);
    if (place.empty()) {
      out += "module offset ";
      out += offset;
    } else {
      out += place;
      out += "module offset ";
      out += offset;
      out += ")";
    }
    at = end;
  }
  return out + record.substr(at);
}

}  // namespace validator
