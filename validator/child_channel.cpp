// The child's channel: one write a message, under a lock.
#include "validator/child_channel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "headless/crash_record.h"
#include "validator/child_process.h"

namespace validator {

namespace {

// Send and SendResultOnce hold this for the whole line, so a line written in several pieces is not
// mixed with another thread's, and testing and setting g_result_sent is one step.
std::mutex g_mutex;
int g_fd = -1;
std::string g_token;
bool g_result_sent = false;

// Goes on after a short write from the first byte not yet taken. On an error it gives up silently,
// so the end of a line can be lost.
void WriteAll(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
#if defined(_WIN32)
    const int n = _write(g_fd, text.data() + done, static_cast<unsigned>(text.size() - done));
#else
    const ssize_t n = ::write(g_fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
#endif
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The caller holds g_mutex, which this does not take itself.
void SendLocked(const std::string& kind, const std::string& text) {
  if (g_fd < 0) return;
  std::string line = g_token + " " + kind + " " + text;
  // A line end inside the text would split the message, and its second part would reach the parent
  // without the token in front.
  for (char& c : line) c = c == '\n' || c == '\r' ? ' ' : c;
  line += '\n';
  WriteAll(line);
}

}  // namespace

bool OpenChannel(const std::string& spec, std::string* error) {
#if defined(_WIN32)
  g_fd = _open(spec.c_str(), _O_WRONLY | _O_APPEND | _O_BINARY);
#else
  char* end = nullptr;
  const long fd = std::strtol(spec.c_str(), &end, 10);
  // The whole text must be a number and the descriptor open: "3" gives 3, while "3x" or an empty
  // text gives -1.
  g_fd =
      end != spec.c_str() && *end == '\0' && fd >= 0 && ::fcntl(static_cast<int>(fd), F_GETFD) >= 0
          ? static_cast<int>(fd)
          : -1;
  // Not left to what the module runs.
  if (g_fd >= 0) ::fcntl(g_fd, F_SETFD, FD_CLOEXEC);
#endif
  if (g_fd < 0) {
    *error = "--channel " + spec + ": no channel to the parent";
    return false;
  }
  // The token, taken out of the environment (its bytes too, which the
  // process's environment block shows) before the module is loaded.
  if (char* token = std::getenv(kTokenVariable)) {
    // Copied first, since getenv points into the very bytes that are zeroed next.
    g_token = token;
    std::memset(token, 0, std::strlen(token));
  }
#if defined(_WIN32)
  _putenv_s(kTokenVariable, "");
#else
  ::unsetenv(kTokenVariable);
#endif
  headless::SetCrashChannel(g_fd, g_token);
  return true;
}

void Send(const std::string& kind, const std::string& text) {
  const std::lock_guard<std::mutex> lock(g_mutex);
  SendLocked(kind, text);
}

void SendResultOnce(const std::string& kind, const std::string& text) {
  const std::lock_guard<std::mutex> lock(g_mutex);
  if (g_result_sent) return;
  // Set before the write, so a result whose write fails is not sent again.
  g_result_sent = true;
  SendLocked(kind, text);
}

}  // namespace validator
