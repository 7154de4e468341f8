// Child processes: fork and exec with two pipes on POSIX, CreateProcess with
// two files on Windows.
#include "validator/child_process.h"

#include <cstdio>
#include <cstring>
#include <random>

#if defined(_WIN32)
#include <windows.h>

#include <fstream>
#include <thread>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <climits>
#include <cstring>
#endif

#include "validator/sandbox.h"

#if defined(_WIN32)
#include <cstdlib>
#endif

namespace validator {

namespace {

// The command line with the channel's option after the command.
std::vector<std::string> WithChannel(const std::vector<std::string>& argv,
                                     const std::string& channel) {
  std::vector<std::string> out = argv;
  // With two or more arguments the option goes in third place: {prog, run, x} becomes {prog, run,
  // --channel, 3, x}. A shorter command line gets it at the end.
  const auto at = out.begin() + (out.size() >= 2 ? 2 : static_cast<std::ptrdiff_t>(out.size()));
  out.insert(at, {"--channel", channel});
  return out;
}

// A token no other process can guess: 128 bits from the system's source.
std::string NewToken() {
  std::random_device random;
  char text[40];
  // Four 32-bit draws of eight hex digits each make 32 characters, which fit the buffer with the
  // ending zero.
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x", random(), random(), random(), random());
  return text;
}

#if !defined(_WIN32)
// The environment of the child: this one's with its token.
std::vector<std::string> ChildEnvironment(const std::string& token) {
  std::vector<std::string> env;
  const std::string prefix = std::string(kTokenVariable) + "=";
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    // An entry this process already has for the token is left out, so the child finds only the one
    // added below.
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.emplace_back(*e);
  }
  env.push_back(prefix + token);
  return env;
}
#endif

}  // namespace

// Takes channel bytes in whatever pieces Drain reads them: partial_ keeps an unfinished line until
// a later call brings its line end. With token T, "T res" followed by "ult ok\n" gives the single
// message "result ok".
void ChildProcess::AddChannel(const char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] != '\n') {
      // The limit covers all finished lines plus the current one, so a child that never sends a
      // line end cannot make partial_ grow without bound.
      if (channel_bytes_ + partial_.size() < kChannelBytes) {
        partial_ += bytes[i];
      } else {
        overflowed_ = true;
      }
      continue;
    }
    // The 1 is for the line end, so empty lines use up the limit too. It also rejects a line cut
    // short above: such a line fills the limit exactly, and the 1 takes it over. The sum only
    // grows, so once it is over, later lines are dropped as well.
    channel_bytes_ += partial_.size() + 1;
    if (channel_bytes_ > kChannelBytes) {
      overflowed_ = true;
    } else if (partial_.size() > token_.size() && partial_.compare(0, token_.size(), token_) == 0 &&
               partial_[token_.size()] == ' ') {
      messages_.push_back(partial_.substr(token_.size() + 1));
    } else {
      // Complete lines that do not begin with the token and a space are counted, not delivered.
      ++forged_;
    }
    partial_.clear();
  }
}

// Drains first, so messages that came since the last Poll are included. The swap empties
// messages_, so each message is handed out once.
std::vector<std::string> ChildProcess::TakeMessages() {
  Drain();
  std::vector<std::string> out;
  out.swap(messages_);
  return out;
}

#if defined(_WIN32)

namespace {

// One argument quoted as the C runtime's command-line parser reads it back.
std::string Quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string q = "\"";
  std::size_t slashes = 0;
  // Backslashes are held back until the next character shows whether they must be doubled: the
  // parser treats them specially only in front of a quote.
  for (const char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    // Before a quote the held backslashes are doubled and one more escapes the quote itself: one
    // backslash and a quote become three backslashes and a quote.
    if (c == '"')
      q.append(slashes * 2 + 1, '\\');
    else
      q.append(slashes, '\\');
    slashes = 0;
    q += c;
  }
  // The closing quote follows, so trailing backslashes are doubled, or the last one would escape
  // it.
  q.append(slashes * 2, '\\');
  return q + "\"";
}

}  // namespace

bool ChildProcess::Start(const ChildSpec& spec, std::string* error) {
  token_ = NewToken();
  // CreateProcessA is given no environment block below, so the child inherits this process's, and
  // the token must be in it by then.
  _putenv_s(kTokenVariable, token_.c_str());
  output_path_ = spec.folder + "\\output";
  channel_path_ = spec.folder + "\\channel";
  channel_read_ = 0;
  // Creates the file, or empties one left in the folder, before the child starts: OpenChannel
  // opens it without creating it.
  std::ofstream(channel_path_, std::ios::binary | std::ios::trunc).close();
  const std::vector<std::string> argv = WithChannel(spec.argv, channel_path_);
  std::string command;
  for (const std::string& a : argv) command += (command.empty() ? "" : " ") + Quoted(a);
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out = CreateFileA(output_path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    *error = output_path_ + ": cannot create the child's output file";
    return false;
  }
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = out;
  PROCESS_INFORMATION pi{};
  // CreateProcessA wants a writable, zero-terminated command line, hence the copy.
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  // No error dialog for a crashing child: it just ends with its exception code.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  const BOOL ok = CreateProcessA(argv[0].c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &si, &pi);
  SetErrorMode(previous);
  CloseHandle(out);
  if (!ok) {
    *error =
        argv[0] + ": cannot start a child process (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  CloseHandle(pi.hThread);
  process_ = pi.hProcess;
  running_ = true;
  return true;
}

// Opens the file anew on each call and goes on from channel_read_, the count of bytes already
// passed to AddChannel.
void ChildProcess::Drain() {
  if (channel_path_.empty()) return;
  std::ifstream f(channel_path_, std::ios::binary);
  if (!f) return;
  f.seekg(channel_read_);
  char buffer[65536];
  // A read that meets the end of the file fails but still delivers bytes, which gcount tells.
  while (f.read(buffer, sizeof buffer) || f.gcount() > 0) {
    const auto n = static_cast<std::size_t>(f.gcount());
    channel_read_ += static_cast<long long>(n);
    AddChannel(buffer, n);
    if (static_cast<std::size_t>(f.gcount()) < sizeof buffer) break;
  }
}

bool ChildProcess::Poll() {
  if (!running_) return true;
  Drain();
  if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  CloseHandle(process_);
  process_ = nullptr;
  running_ = false;
  // Takes what the child wrote between the first drain and its end.
  Drain();
  const std::string tail = ReadTail(output_path_);
  tail_.Add(tail.data(), tail.size());
  // Codes from here up are the system's error statuses, with which an unhandled exception ends a
  // process: an access violation gives "exception 0xc0000005".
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

void ChildProcess::Kill() {
  if (!running_) return;
  TerminateProcess(process_, 1);
  // Termination is only requested by the call above; waiting for it lets the last Drain see
  // everything the child wrote.
  WaitForSingleObject(process_, INFINITE);
  CloseHandle(process_);
  process_ = nullptr;
  running_ = false;
  Drain();
}

// The channel is a file here, with nothing to wait on, so this sleeps the full time.
void ChildProcess::Wait(const std::vector<ChildProcess*>& /*children*/, int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int ChildProcess::Pid() const { return 0; }

std::string SelfPath() {
  char buf[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
  // A path that does not fit returns the buffer's size, so that case gives an empty string, not a
  // cut path.
  return n > 0 && n < MAX_PATH ? std::string(buf, n) : std::string();
}

#else

namespace {

// The child's descriptor 3, the channel, taken from `fd`.
void PlaceChannel(int fd) {
  // dup2 of a descriptor onto itself does nothing and would leave close-on-exec set, so the flag
  // is cleared instead. A copy made by dup2 starts without it.
  if (fd == 3) {
    ::fcntl(3, F_SETFD, 0);
  } else {
    ::dup2(fd, 3);
  }
}

void CloseFd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

}  // namespace

// The argument and environment arrays are built before the fork, so that the child's branch needs
// no heap, whose lock another thread may have held at that moment. They point into the strings of
// env and argv, which must not change afterwards.
bool ChildProcess::Start(const ChildSpec& spec, std::string* error) {
  token_ = NewToken();
  std::vector<std::string> env = ChildEnvironment(token_);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv = WithChannel(spec.argv, "3");
  if (spec.sandbox) {
    std::vector<std::string> wrapped = SandboxCommand(spec.folder);
    // The sandbox's command comes first and the child's own command line follows as its arguments.
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    argv = std::move(wrapped);
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int out[2] = {-1, -1};
  int channel[2] = {-1, -1};
  // Close-on-exec keeps these ends out of other programs started meanwhile; the child gets its
  // copies through dup2. If the second call fails, the first pair is closed and the ends still at
  // -1 are skipped.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(channel, O_CLOEXEC) != 0) {
    *error = std::string("cannot make the pipes of a child process: ") + std::strerror(errno);
    for (int* fd : {&out[0], &out[1], &channel[0], &channel[1]}) CloseFd(fd);
    return false;
  }
#if defined(__linux__)
  // Room for a burst of output between two polls.
  ::fcntl(out[0], F_SETPIPE_SZ, 1 << 20);
#endif
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::fflush(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    *error = std::string("cannot start a child process: ") + std::strerror(errno);
    for (int* fd : {&out[0], &out[1], &channel[0], &channel[1]}) CloseFd(fd);
    if (null >= 0) ::close(null);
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
    if (null >= 0) ::dup2(null, 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    // Placed after 1 and 2, since out[1] may itself be descriptor 3 and would be overwritten here.
    PlaceChannel(channel[1]);
    // Nothing else of the parent's: every other descriptor closed.
#if defined(__linux__)
    ::close_range(4, ~0U, 0);
#endif
    // Zero means no limit. The limit survives execve, so it also binds the sandbox's command when
    // there is one.
    if (spec.memory_bytes > 0) {
      const rlimit limit{spec.memory_bytes, spec.memory_bytes};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    execve(args[0], args.data(), envp.data());
    // Reached only when execve fails. Start has returned true in the parent by then, so the
    // failure shows as exit code 127 from Poll.
    _exit(127);
  }
  if (null >= 0) ::close(null);
  // The parent must give up its write ends, or Drain would never read the end of either pipe.
  CloseFd(&out[1]);
  CloseFd(&channel[1]);
  out_fd_ = out[0];
  channel_fd_ = channel[0];
  ::fcntl(out_fd_, F_SETFL, O_NONBLOCK);
  ::fcntl(channel_fd_, F_SETFL, O_NONBLOCK);
  pid_ = pid;
  sandboxed_ = spec.sandbox;
  running_ = true;
  return true;
}

void ChildProcess::Drain() {
  char buffer[65536];
  for (int* fd : {&out_fd_, &channel_fd_}) {
    // A bounded number of reads per poll, so that a child that writes
    // without end cannot hold the parent here.
    for (int reads = 0; *fd >= 0 && reads < 64; ++reads) {
      // With 64 reads of 65536 bytes, a call takes at most 4 MiB from each pipe; an interrupted
      // read counts as one of them.
      const ssize_t n = ::read(*fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;  // nothing more now
      if (n == 0) {      // every writer closed it
        CloseFd(fd);
        break;
      }
      if (fd == &out_fd_) {
        tail_.Add(buffer, static_cast<std::size_t>(n));
      } else {
        AddChannel(buffer, static_cast<std::size_t>(n));
      }
    }
  }
}

bool ChildProcess::Poll() {
  if (!running_) return true;
  Drain();
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return false;
  // The child has been reaped and its number may be reused, so from here on neither Poll nor Kill
  // touches pid_.
  running_ = false;
  // What the child wrote before it ended; a process it left holding the
  // pipes is not waited for.
  Drain();
  CloseFd(&out_fd_);
  CloseFd(&channel_fd_);
  const auto signal_text = [](int sig) {
    // Signal 11 gives "signal 11 (SIGSEGV)"; a number without a name gives the number alone.
    const char* name = sigabbrev_np(sig);
    return "signal " + std::to_string(sig) +
           (name != nullptr ? std::string(" (SIG") + name + ")" : "");
  };
  if (r < 0) {
    crashed = true;
    crash = "lost (waitpid failed)";
  } else if (WIFSIGNALED(status)) {
    crashed = true;
    crash = signal_text(WTERMSIG(status));
  } else if (sandboxed_ && WEXITSTATUS(status) > 128 && WEXITSTATUS(status) < 128 + 32) {
    // The sandbox tells a child ended by a signal as 128 + its number.
    crashed = true;
    // Status 139 is reported as signal 11. Without the sandbox, 139 stays a plain exit code.
    crash = signal_text(WEXITSTATUS(status) - 128);
  } else {
    exit_code = WEXITSTATUS(status);
  }
  return true;
}

void ChildProcess::Kill() {
  if (!running_) return;
  // The group is signalled first, then the child by itself, in case it has not yet made its group.
  // The wait below reaps it; neither crashed nor exit_code is set, so the caller must remember
  // that it ended the child.
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  running_ = false;
  Drain();
  CloseFd(&out_fd_);
  CloseFd(&channel_fd_);
}

void ChildProcess::Wait(const std::vector<ChildProcess*>& children, int ms) {
  // Collects the open pipes of all the children, so the wait ends as soon as one has output or is
  // closed by its writers, and after ms at the latest.
  std::vector<pollfd> fds;
  for (const ChildProcess* c : children) {
    if (c == nullptr) continue;
    for (const int fd : {c->out_fd_, c->channel_fd_}) {
      if (fd >= 0) fds.push_back(pollfd{fd, POLLIN, 0});
    }
  }
  // A child that ended with its pipes closed is seen by the next poll; the
  // wait is then short.
  ::poll(fds.data(), fds.size(), ms);
}

int ChildProcess::Pid() const { return pid_; }

std::string SelfPath() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  // readlink adds no ending zero, so the length is passed on. A full buffer may hold a cut path
  // and gives an empty string.
  return n > 0 && static_cast<std::size_t>(n) < sizeof buf
             ? std::string(buf, static_cast<std::size_t>(n))
             : std::string();
}

#endif

// A child still running is ended and reaped with its object; for one that has already ended, Kill
// returns at once.
ChildProcess::~ChildProcess() { Kill(); }

}  // namespace validator
