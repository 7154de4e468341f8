// The subreaper, the strays and the line of descent of a pid.
#include "validator/descendants.h"

#if defined(__linux__)
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#endif

namespace validator {

#if defined(__linux__)

namespace {

// The parent of `pid` from /proc/PID/stat ("PID (COMM) STATE PPID ..."; the
// command may hold spaces and parentheses, so the last ')' ends it); 0 when
// it cannot be read. No allocation and no lock: safe in a signal handler.
int ParentOf(int pid) {
  char path[40] = "/proc/";
  char digits[16];
  int n = 0;
  for (int p = pid; p > 0 && n < 15; p /= 10) digits[n++] = static_cast<char>('0' + p % 10);
  int at = 6;
  while (n > 0) path[at++] = digits[--n];
  const char tail[] = "/stat";
  for (const char c : tail) path[at++] = c;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[512];
  const ssize_t got = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (got <= 0) return 0;
  int close_paren = -1;
  for (int i = 0; i < got; ++i) {
    if (buf[i] == ')') close_paren = i;
  }
  // ") S PPID"
  int i = close_paren + 4;
  if (close_paren < 0 || i >= got) return 0;
  int ppid = 0;
  for (; i < got && buf[i] >= '0' && buf[i] <= '9'; ++i) ppid = ppid * 10 + (buf[i] - '0');
  return ppid;
}

// The pids of this process's children, from /proc.
std::vector<int> Children() {
  std::vector<int> out;
  const int self = static_cast<int>(::getpid());
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return out;
  while (const dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0' || pid <= 0) continue;
    if (ParentOf(static_cast<int>(pid)) == self) out.push_back(static_cast<int>(pid));
  }
  ::closedir(proc);
  return out;
}

}  // namespace

void ContainDescendants() {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  ::prctl(PR_SET_DUMPABLE, 0);
}

int EndStrays(const std::vector<int>& keep) {
  int ended = 0;
  // Each round ends the strays seen; their own children come below this
  // process as they die, for the next round. A process killed cannot fork,
  // so the rounds end; the bound is for a /proc that lies.
  for (int round = 0; round < 1000; ++round) {
    std::vector<int> strays;
    for (const int pid : Children()) {
      if (std::find(keep.begin(), keep.end(), pid) == keep.end()) strays.push_back(pid);
    }
    if (strays.empty()) break;
    for (const int pid : strays) ::kill(pid, SIGKILL);
    for (const int pid : strays) {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      ++ended;
    }
  }
  return ended;
}

int ChildLineOf(int pid) {
  const int self = static_cast<int>(::getpid());
  if (pid <= 0 || pid == self) return 0;
  int at = pid;
  for (int depth = 0; depth < 256 && at > 1; ++depth) {
    const int parent = ParentOf(at);
    if (parent == self) return at;
    if (parent <= 0) return 0;
    at = parent;
  }
  return 0;
}

#else

void ContainDescendants() {}
int EndStrays(const std::vector<int>& /*keep*/) { return 0; }
int ChildLineOf(int /*pid*/) { return 0; }

#endif

}  // namespace validator
