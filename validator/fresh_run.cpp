// Fresh runs: a fork and a pipe natively, a reloaded library on Windows.
#include "validator/fresh_run.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace validator {

#if defined(_WIN32)

// Runs a function against fresh module state and returns its lines. On Windows it reloads the
// library and calls the function in this process; elsewhere a forked child calls it and sends the
// lines through a pipe, newline-terminated, for the parent to split again. The child's changes to
// memory never reach the parent, so only the returned lines carry results back.
std::optional<std::vector<std::string>> RunFresh(
    TestContext& ctx, const std::function<std::vector<std::string>()>& run, std::string* error) {
  if (!ctx.Reload(error)) return std::nullopt;
  return run();
}

#else

namespace {

// The last line of a fresh run's text: the mark and the number of lines
// before it. No call line begins with a control character.
const std::string kEndMark = "\x01end ";

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A signal can interrupt the write before anything is sent; that is retried, and a partial
    // write goes on from `done`.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::string>> RunFresh(
    TestContext& /*ctx*/, const std::function<std::vector<std::string>()>& run,
    std::string* error) {
  int fds[2];
  if (::pipe(fds) != 0) {
    *error = "no pipe for a fresh run";
    return std::nullopt;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    *error = "no fork for a fresh run";
    return std::nullopt;
  }
  if (pid == 0) {
    ::close(fds[0]);
    std::string text;
    const std::vector<std::string> lines = run();
    for (const std::string& line : lines) text += line + '\n';
    // The end, with the count: a copy the module ended early sends none.
    text += kEndMark + std::to_string(lines.size()) + '\n';
    const bool ok = WriteAll(fds[1], text);
    ::close(fds[1]);
    ::_exit(ok ? 0 : 3);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = WIFSIGNALED(status)
                 ? "the fresh run ended by signal " + std::to_string(WTERMSIG(status))
                 : "the fresh run failed";
    return std::nullopt;
  }
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    lines.push_back(text.substr(at, nl - at));
    at = nl == std::string::npos ? text.size() : nl + 1;
  }
  if (lines.empty() || lines.back() != kEndMark + std::to_string(lines.size() - 1)) {
    *error =
        "the fresh run ended with status 0 without handing back its calls: the module ended the "
        "process";
    return std::nullopt;
  }
  lines.pop_back();
  return lines;
}

#endif

}  // namespace validator
