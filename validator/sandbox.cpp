// The children's sandbox through bubblewrap.
#include "validator/sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace validator {

namespace {

// Finds bubblewrap, builds the command prefix that runs a child under it, and decides whether a
// run uses it. The program is looked up on PATH once and its path kept. SandboxAvailable then
// makes one trial run, since a program that exists may still be refused its namespaces.
// ChooseSandbox weighs that answer against what the user asked for.
std::string FindBwrap() {
#if defined(_WIN32)
  return "";
#else
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t at = 0;
  while (at <= dirs.size()) {
    const std::size_t colon = dirs.find(':', at);
    const std::string dir =
        dirs.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    if (!dir.empty()) {
      std::string candidate = dir + "/bwrap";
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  return "";
#endif
}

// The static is filled on the first call, so a later change of PATH has no effect.
const std::string& Bwrap() {
  static const std::string path = FindBwrap();
  return path;
}

}  // namespace

std::vector<std::string> SandboxCommand(const std::string& folder) {
  // Order matters: the whole file system is bound read-only first, then the folder is bound
  // writable over it. The final "--" ends bwrap's own options, so the caller appends the child's
  // command. Without bwrap the first element is empty, so check SandboxAvailable first.
  return {Bwrap(),
          "--ro-bind",
          "/",
          "/",
          "--dev",
          "/dev",
          "--proc",
          "/proc",
          "--bind",
          folder,
          folder,
          "--setenv",
          "TMPDIR",
          folder,
          "--unshare-all",
          "--unshare-user",
          "--uid",
          "65534",
          "--gid",
          "65534",
          "--cap-drop",
          "ALL",
          "--new-session",
          "--die-with-parent",
          "--"};
}

bool SandboxAvailable(std::string* why) {
#if defined(_WIN32)
  *why = "no sandbox on Windows";
  return false;
#else
  // The trial is made once per process; later calls repeat its answer and reason.
  static int known = -1;  // -1: not tried; 0: no; 1: yes
  static std::string reason;
  if (known < 0) {
    known = 0;
    if (Bwrap().empty()) {
      reason = "bwrap (Debian's bubblewrap) is not on PATH";
    } else {
      // A trial run in the system's temporary folder, which exists.
      const std::string folder = std::filesystem::temp_directory_path().string();
      std::vector<std::string> argv = SandboxCommand(folder);
      argv.emplace_back("/bin/true");
      std::vector<char*> args;
      args.reserve(argv.size() + 1);
      // These pointers lead into argv's strings, so argv must not change before the exec.
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      const pid_t pid = fork();
      if (pid == 0) {
        // Hides the trial's output. If the exec fails, _exit leaves with 127 without running the
        // parent's exit handlers or flushing its copied buffers.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
          ::dup2(null, 1);
          ::dup2(null, 2);
        }
        ::execv(args[0], args.data());
        ::_exit(127);
      }
      int status = 0;
      // Only a normal exit with 0 counts; a failed fork, a signal or the 127 above all mean no.
      if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
          WEXITSTATUS(status) == 0) {
        known = 1;
      } else {
        reason = Bwrap() + " cannot make the namespaces here (user namespaces may be off)";
      }
    }
  }
  if (known == 0) *why = reason;
  return known == 1;
#endif
}

bool ChooseSandbox(bool asked, bool refused, bool* use, std::string* note, std::string* error) {
  *use = false;
  note->clear();
  // A refusal wins even when the sandbox was also asked for, and no trial is run.
  if (refused) return true;
  std::string why;
  if (SandboxAvailable(&why)) {
    *use = true;
    return true;
  }
  // Asked for but not available is an error; not asked for, the run goes on with a note.
  if (asked) {
    *error = "--sandbox: the children cannot be sandboxed here: " + why;
    return false;
  }
#if !defined(_WIN32)
  *note = "not sandboxed: " + why;
#endif
  return true;
}

}  // namespace validator
