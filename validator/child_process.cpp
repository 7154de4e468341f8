// Child processes: fork and exec on POSIX, CreateProcess on Windows.
#include "validator/child_process.h"

#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <climits>
#include <cstring>
#endif

namespace validator {

#if defined(_WIN32)

namespace {

// One argument quoted as the C runtime's command-line parser reads it back.
std::string Quoted(const std::string& arg) {
  // Only an empty argument or one with a space, tab or quote gets quotes. An empty one needs them,
  // or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string q = "\"";
  // Backslashes are counted and held back, because the parser takes them as escapes only when a
  // quote follows. One backslash before a quote becomes 1 * 2 + 1 = 3: two read back as the
  // backslash and the third escapes the quote. Before any other character the run is copied as it
  // is.
  std::size_t slashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    if (c == '"')
      q.append(slashes * 2 + 1, '\\');
    else
      q.append(slashes, '\\');
    slashes = 0;
    q += c;
  }
  // A run at the end stands before the closing quote, so it is doubled; otherwise its last
  // backslash would escape that quote.
  q.append(slashes * 2, '\\');
  return q + "\"";
}

}  // namespace

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& output,
                         std::string* error) {
  std::string command;
  for (const std::string& a : argv) command += (command.empty() ? "" : " ") + Quoted(a);
  // The handle must be inheritable, or the child could not use it as its standard output and
  // error.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out = CreateFileA(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    *error = output + ": cannot create the child's output file";
    return false;
  }
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = out;
  PROCESS_INFORMATION pi{};
  // CreateProcess takes the command line through a non-const pointer, so it gets a buffer of its
  // own, ended by hand with a null.
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  // No error dialog for a crashing child: it just ends with its exception code.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  const BOOL ok = CreateProcessA(argv[0].c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &si, &pi);
  // The child inherits the error mode when it is created, so the validator's own can be restored
  // at once.
  SetErrorMode(previous);
  CloseHandle(out);
  if (!ok) {
    *error =
        argv[0] + ": cannot start a child process (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  // The process handle is kept until Poll or Kill closes it.
  CloseHandle(pi.hThread);
  process_ = pi.hProcess;
  running_ = true;
  return true;
}

// Never blocks: the wait has a zero timeout. The call that first sees the end closes the handle
// and records the outcome; later calls just return true.
bool ChildProcess::Poll() {
  if (!running_) return true;
  if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  CloseHandle(process_);
  process_ = nullptr;
  running_ = false;
  // An unhandled exception leaves its status as the exit code, and error statuses start at
  // 0xC0000000. An access violation gives "exception 0xc0000005", and exit_code is then left
  // alone.
  if (code >= 0xC0000000u) {
    crashed = true;
    char text[40];
    std::snprintf(text, sizeof text, "exception 0x%08lx", static_cast<unsigned long>(code));
    crash = text;
  } else {
    exit_code = static_cast<int>(code);
  }
  return true;
}

// Leaves crashed and exit_code untouched. TerminateProcess only requests the end, hence the wait
// before the handle is closed.
void ChildProcess::Kill() {
  if (!running_) return;
  TerminateProcess(process_, 1);
  WaitForSingleObject(process_, INFINITE);
  CloseHandle(process_);
  process_ = nullptr;
  running_ = false;
}

std::string SelfPath() {
  char buf[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
  // A path that fills the buffer may have been cut short, so it counts as a failure and gives an
  // empty string.
  return n > 0 && n < MAX_PATH ? std::string(buf, n) : std::string();
}

#else

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& output,
                         std::string* error) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Close-on-exec drops this descriptor in the child's new program; the copies dup2 makes on 1 and
  // 2 do not carry the flag and stay open.
  const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = output + ": cannot create the child's output file: " + std::strerror(errno);
    return false;
  }
  // Pending output is written before the fork, so the child does not start with a copy of it.
  std::fflush(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(fd);
    *error = std::string("cannot start a child process: ") + std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    // A group of its own, which Kill ends whole (with whatever the child
    // started), and, on Linux, death with the parent, however it ends.
    setpgid(0, 0);
#if defined(__linux__)
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the parent died before the line above
#else
    (void)parent;
#endif
    dup2(fd, 1);
    dup2(fd, 2);
    // execv returns only on failure. Start has then already succeeded in the parent, and the
    // failure shows up in Poll as exit code 127. _exit skips the exit handlers copied from the
    // parent.
    execv(args[0], args.data());
    _exit(127);
  }
  close(fd);
  pid_ = pid;
  running_ = true;
  return true;
}

bool ChildProcess::Poll() {
  if (!running_) return true;
  int status = 0;
  // With WNOHANG the result is 0 while the child runs. Once it has ended this call also reaps it,
  // so running_ is cleared and the pid is not waited for again.
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return false;
  running_ = false;
  if (r < 0) {
    crashed = true;
    crash = "lost (waitpid failed)";
  } else if (WIFSIGNALED(status)) {
    crashed = true;
    const int sig = WTERMSIG(status);
    const char* name = sigabbrev_np(sig);
    crash = "signal " + std::to_string(sig) +
            (name != nullptr ? std::string(" (SIG") + name + ")" : "");
  } else {
    exit_code = WEXITSTATUS(status);
  }
  return true;
}

void ChildProcess::Kill() {
  if (!running_) return;
  // The negative pid addresses the child's whole group. The second kill covers a child that has
  // not yet reached setpgid and so has no group of its own.
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  int status = 0;
  // Reaps the killed child, which would otherwise remain as a zombie.
  waitpid(pid_, &status, 0);
  running_ = false;
}

std::string SelfPath() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  return n > 0 && static_cast<std::size_t>(n) < sizeof buf
             ? std::string(buf, static_cast<std::size_t>(n))
             : std::string();
}

#endif

// Does nothing when the child was never started or Poll has already seen it end.
ChildProcess::~ChildProcess() { Kill(); }

}  // namespace validator
