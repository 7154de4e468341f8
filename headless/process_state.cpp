// Snapshots of the process-wide state, their comparison and their restoring.

#include "headless/process_state.h"

#include <cfenv>
#include <clocale>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#if defined(_WIN32)
#include <direct.h>
#else
#include <locale.h>
#include <unistd.h>
#endif

#if defined(__linux__)
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#endif

namespace headless {

namespace {

// --- the floating-point environment ------------------------------------------

#if defined(__x86_64__) || defined(__i386__)
constexpr std::uint32_t kMxcsrControl = 0xFFC0;  // all but the six exception flags

// Packs the x87 control word into the upper half and MXCSR's control bits into the lower: 0x037F
// and 0x1F80 give 0x037F1F80. The exception flags stay out because ordinary arithmetic raises
// them, and an inexact division would then count as a change.
std::uint32_t FpControl() {
  std::uint16_t cw = 0;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return (std::uint32_t{cw} << 16) | (_mm_getcsr() & kMxcsrControl);
}

// Undoes the packing of FpControl. MXCSR's exception flags keep the values they have at the time
// of the call, since the packed value doesn't hold them.
void SetFpControl(std::uint32_t v) {
  const auto cw = static_cast<std::uint16_t>(v >> 16);
  __asm__ volatile("fldcw %0" : : "m"(cw));
  _mm_setcsr((_mm_getcsr() & ~kMxcsrControl) | (v & kMxcsrControl));
}

// The SSE unit's settings as people read them.
std::string FpText(std::uint32_t v) {
  // The order is that of MXCSR's two rounding bits, 13 and 14: 0x1F80 gives index 0, to nearest,
  // and 0x3F80 gives index 1, downward.
  static const char* const kRounding[] = {"to nearest", "downward", "upward", "toward zero"};
  std::string text = std::string("rounding ") + kRounding[(v >> 13) & 3];
  static const char* const kExceptions[] = {"invalid",  "denormal",  "divide-by-zero",
                                            "overflow", "underflow", "inexact"};
  std::string enabled;
  // Mask bits 7 to 12 stand in the order of kExceptions, and a cleared bit enables its exception:
  // 0x1F80 masks all six, while 0x1D80 has bit 9 clear and so reports divide-by-zero.
  for (int i = 0; i < 6; ++i) {
    if ((v & (1u << (7 + i))) != 0) continue;  // masked: not enabled
    enabled += std::string(enabled.empty() ? "" : ", ") + kExceptions[i];
  }
  text += enabled.empty() ? ", no exception enabled" : ", " + enabled + " enabled";
  if ((v & 0x8000u) != 0) text += ", flush to zero";
  if ((v & 0x40u) != 0) text += ", denormals as zero";
  const unsigned cw = v >> 16;
  char x87[48];
  std::snprintf(x87, sizeof x87, " (x87 control word 0x%04x)", cw);
  return text + x87;
}
#else
std::uint32_t FpControl() {
  std::uint32_t v = static_cast<std::uint32_t>(std::fegetround()) & 0xFFFF;
#if defined(__GLIBC__)
  // The enabled exceptions take the upper half; with a C library other than glibc that half stays
  // zero.
  v |= static_cast<std::uint32_t>(fegetexcept()) << 16;
#endif
  return v;
}

void SetFpControl(std::uint32_t v) {
  std::fesetround(static_cast<int>(v & 0xFFFF));
#if defined(__GLIBC__)
  // feenableexcept only adds to what is enabled, so everything is disabled first; otherwise an
  // exception enabled since the snapshot would stay on.
  fedisableexcept(FE_ALL_EXCEPT);
  feenableexcept(static_cast<int>(v >> 16));
#endif
}

std::string FpText(std::uint32_t v) {
  char text[64];
  std::snprintf(text, sizeof text, "rounding mode %u, enabled exceptions 0x%x", v & 0xFFFF,
                v >> 16);
  return text;
}
#endif

// Copies into a fixed buffer, so nothing is allocated. Null becomes the empty string, and a text
// too long is cut to size - 1 bytes, so the result is always terminated; size must be at least 1.
void CopyText(const char* from, char* to, std::size_t size) {
  if (from == nullptr) from = "";
  std::size_t n = std::strlen(from);
  if (n >= size) n = size - 1;
  std::memcpy(to, from, n);
  to[n] = '\0';
}

// --- the wide part (Linux) -----------------------------------------------------

#if defined(__linux__)
// The host's own descriptors on /proc, opened once per process (again after
// a fork, whose inherited ones name the parent).
struct ProcFiles {
  // No process sees 0 as its own pid, so the first call of OpenProcFiles always opens the files.
  pid_t pid = 0;
  int status = -1;
  int fds = -1;
};
ProcFiles g_proc;

void OpenProcFiles() {
  const pid_t pid = getpid();
  if (g_proc.pid == pid) return;
  if (g_proc.status >= 0) close(g_proc.status);
  if (g_proc.fds >= 0) close(g_proc.fds);
  // Both stay open between snapshots, so they count as open descriptors in the one before and the
  // one after alike and don't show up as a change. /proc/self is resolved at the open, which is
  // why a forked child has to open them again.
  g_proc.status = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  g_proc.fds = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Set even when an open failed, so it isn't tried again in this process; Status then leaves the
  // threads at -1 and Descriptors leaves its set empty.
  g_proc.pid = pid;
}

// The value after "KEY:" in /proc/self/status text, or null.
const char* Field(const char* text, const char* key) {
  const std::size_t n = std::strlen(key);
  for (const char* line = text; line != nullptr && *line != '\0';) {
    // The colon must follow at once, so a key that is only the start of a longer field name
    // doesn't match.
    if (std::strncmp(line, key, n) == 0 && line[n] == ':') return line + n + 1;
    line = std::strchr(line, '\n');
    if (line != nullptr) ++line;
  }
  return nullptr;
}

// The threads, and the signals ignored and caught, from one read of
// /proc/self/status (a query per signal would cost ten times as much).
void Status(ProcessState* s) {
  // These values stand when the read fails: thread count not known, no signal ignored or caught.
  s->threads = -1;
  s->ignored = 0;
  s->caught = 0;
  char buf[4096];
  // Reading at offset 0 gets the present text through the same descriptor each time, with no seek.
  // One byte is kept back for the terminator.
  const ssize_t n = pread(g_proc.status, buf, sizeof buf - 1, 0);
  if (n <= 0) return;
  buf[n] = '\0';
  if (const char* t = Field(buf, "Threads")) s->threads = std::atoi(t);
  if (const char* t = Field(buf, "SigIgn")) s->ignored = std::strtoull(t, nullptr, 16);
  if (const char* t = Field(buf, "SigCgt")) s->caught = std::strtoull(t, nullptr, 16);
}

// The C library's own signals (32 and 33 in glibc, below SIGRTMIN), which it
// sets up with the first thread and keeps from everyone else.
bool Reserved(int sig) { return sig >= 32 && sig < SIGRTMIN; }

// Signal n is bit n - 1, so SIGINT (2) is bit 1. sig must be from 1 to 64, or the shift leaves the
// 64-bit mask.
bool Caught(const ProcessState& s, int sig) { return ((s.caught >> (sig - 1)) & 1u) != 0; }
bool Ignored(const ProcessState& s, int sig) { return ((s.ignored >> (sig - 1)) & 1u) != 0; }

void Descriptors(ProcessState* s) {
  s->descriptors.reset();
  s->descriptors_beyond = 0;
  // The descriptor keeps its place in the directory from the last snapshot; without the rewind the
  // next listing would start at the end and find nothing.
  if (g_proc.fds < 0 || lseek(g_proc.fds, 0, SEEK_SET) != 0) return;
  alignas(8) char buf[4096];
  for (;;) {
    // The system call is made directly because opendir would allocate, and a snapshot must not.
    const long n = syscall(SYS_getdents64, g_proc.fds, buf, sizeof buf);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(buf + at);
      at += d->d_reclen;
      if (d->d_name[0] < '0' || d->d_name[0] > '9') continue;  // "." and ".."
      const int fd = std::atoi(d->d_name);
      // Descriptor 1023 still has a bit of its own; from 1024 on they are only counted, so there
      // one closed and another opened cancel out.
      if (fd < static_cast<int>(s->descriptors.size())) {
        s->descriptors.set(static_cast<std::size_t>(fd));
      } else {
        ++s->descriptors_beyond;
      }
    }
  }
}

std::uintptr_t HandlerOf(const struct sigaction& a) {
  return reinterpret_cast<std::uintptr_t>(a.sa_handler);
}

std::string SignalName(int sig) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 32)
  // Real-time signals have no abbreviation and get null here, so they are shown by number.
  if (const char* abbrev = sigabbrev_np(sig)) return std::string("SIG") + abbrev;
#endif
  return "signal " + std::to_string(sig);
}

std::string DispositionText(const ProcessState& s, int sig) {
  const auto i = static_cast<std::size_t>(sig);
  if (Ignored(s, sig)) return "ignored";
  if (!Caught(s, sig)) return "default";
  // The signal is caught, but sigaction could not be asked for its handler.
  if (!s.action_known[i]) return "a handler";
  char text[48];
  std::snprintf(text, sizeof text, "handler 0x%zx",
                static_cast<std::size_t>(HandlerOf(s.actions[i])));
  return text;
}

// Whether the signal's disposition is the same in both.
bool SameDisposition(const ProcessState& a, const ProcessState& b, int sig) {
  if (Reserved(sig)) return true;
  if (Ignored(a, sig) != Ignored(b, sig) || Caught(a, sig) != Caught(b, sig)) return false;
  const auto i = static_cast<std::size_t>(sig);
  // With a caught signal whose action is missing from either snapshot there is nothing more to
  // compare, and it counts as unchanged.
  if (!Caught(a, sig) || !a.action_known[i] || !b.action_known[i]) return true;
  // The handler's address and flags decide; a change of the signal mask alone is not reported.
  return HandlerOf(a.actions[i]) == HandlerOf(b.actions[i]) &&
         a.actions[i].sa_flags == b.actions[i].sa_flags;
}
#endif

}  // namespace

bool WideProcessStateTaken() {
#if defined(__linux__)
  return true;
#else
  return false;
#endif
}

void TakeNarrowProcessState(ProcessState* s) {
  s->fp_control = FpControl();
#if defined(_WIN32)
  s->cwd_known = _getcwd(s->cwd.data(), static_cast<int>(s->cwd.size())) != nullptr;
#else
  s->cwd_known = getcwd(s->cwd.data(), s->cwd.size()) != nullptr;
  s->thread_locale = uselocale(static_cast<locale_t>(nullptr));
#endif
  // A null locale only asks for the name. It is copied because a later setlocale may overwrite the
  // string returned.
  CopyText(std::setlocale(LC_ALL, nullptr), s->c_locale.data(), s->c_locale.size());
  s->cpp_locale = std::locale();
}

bool WidePartIsThisProcess(const ProcessState& s) {
#if defined(__linux__)
  return s.wide && s.pid == static_cast<long>(getpid());
#else
  (void)s;
  return false;
#endif
}

void TakeProcessState(ProcessState* s, bool wide) {
  TakeNarrowProcessState(s);
  // Stays false until the wide part is complete, so a snapshot that is reused never passes off its
  // older wide part as new.
  s->wide = false;
#if defined(__linux__)
  if (!wide) return;
  // Must come before Status and Descriptors, which read through these descriptors; the loop below
  // in turn needs the caught mask that Status fills in.
  OpenProcFiles();
  s->pid = static_cast<long>(g_proc.pid);
  Status(s);
  Descriptors(s);
  s->action_known.reset();
  for (int sig = 1; sig < ProcessState::kSignals; ++sig) {
    if (!Caught(*s, sig)) continue;
    if (sigaction(sig, nullptr, &s->actions[static_cast<std::size_t>(sig)]) == 0) {
      s->action_known.set(static_cast<std::size_t>(sig));
    }
  }
  s->wide = true;
#else
  (void)wide;
#endif
}

void CompareProcessState(const ProcessState& before, const ProcessState& after,
                         std::vector<ProcessChange>* changes) {
  if (before.fp_control != after.fp_control) {
    changes->push_back({"process-fp-environment",
                        "from " + FpText(before.fp_control) + " to " + FpText(after.fp_control)});
  }
  if (before.cwd_known != after.cwd_known ||
      std::strcmp(before.cwd.data(), after.cwd.data()) != 0) {
    changes->push_back({"process-working-folder",
                        std::string("from ") +
                            (before.cwd_known ? before.cwd.data() : "(not known)") + " to " +
                            (after.cwd_known ? after.cwd.data() : "(not known: removed?)")});
  }
  // One locale change at most is reported, the C locale first: std::locale::global with a named
  // locale sets the C locale too, and a single call would otherwise appear twice.
  if (std::strcmp(before.c_locale.data(), after.c_locale.data()) != 0) {
    changes->push_back({"process-locale", std::string("the C locale from \"") +
                                              before.c_locale.data() + "\" to \"" +
                                              after.c_locale.data() + "\""});
  } else if (before.thread_locale != after.thread_locale) {
    changes->push_back({"process-locale", "the thread's locale (uselocale) changed"});
  } else if (!(before.cpp_locale == after.cpp_locale)) {
    changes->push_back({"process-locale", "the C++ global locale changed (std::locale::global)"});
  }
#if defined(__linux__)
  if (!before.wide || !after.wide) return;
  if (before.threads != after.threads) {
    changes->push_back({"process-threads", "threads alive from " + std::to_string(before.threads) +
                                               " to " + std::to_string(after.threads)});
  }
  if (before.descriptors != after.descriptors ||
      before.descriptors_beyond != after.descriptors_beyond) {
    std::string what;
    for (std::size_t fd = 0; fd < before.descriptors.size(); ++fd) {
      if (before.descriptors[fd] == after.descriptors[fd]) continue;
      what += std::string(what.empty() ? "" : ", ") + "descriptor " + std::to_string(fd) +
              (after.descriptors[fd] ? " opened" : " closed");
      // Keeps the message short when many descriptors differ; the count of those beyond the set is
      // still added after it.
      if (what.size() > 120) break;
    }
    if (before.descriptors_beyond != after.descriptors_beyond) {
      what += std::string(what.empty() ? "" : ", ") + "descriptors above 1023 from " +
              std::to_string(before.descriptors_beyond) + " to " +
              std::to_string(after.descriptors_beyond);
    }
    changes->push_back({"process-descriptors", what});
  }
  std::string signals;
  for (int sig = 1; sig < ProcessState::kSignals; ++sig) {
    if (SameDisposition(before, after, sig)) continue;
    // Tested only once a further difference is found, so the dots always stand for at least one
    // signal left out.
    if (signals.size() > 120) {
      signals += ", ...";
      break;
    }
    signals += std::string(signals.empty() ? "" : ", ") + SignalName(sig) + " from " +
               DispositionText(before, sig) + " to " + DispositionText(after, sig);
  }
  if (!signals.empty()) changes->push_back({"process-signals", signals});
#endif
}

void RestoreProcessState(const ProcessState& before, const ProcessState& after) {
  if (before.fp_control != after.fp_control) SetFpControl(before.fp_control);
  // Without a known folder in the earlier snapshot there is no name to go back to, and the working
  // folder is left alone.
  if (before.cwd_known && std::strcmp(before.cwd.data(), after.cwd.data()) != 0) {
#if defined(_WIN32)
    (void)_chdir(before.cwd.data());
#else
    (void)chdir(before.cwd.data());
#endif
  }
  if (std::strcmp(before.c_locale.data(), after.c_locale.data()) != 0) {
    std::setlocale(LC_ALL, before.c_locale.data());
  }
#if !defined(_WIN32)
  if (before.thread_locale != after.thread_locale) {
    // The snapshot holds the handle as const void*, which keeps locale_t out of the header; the
    // cast gives uselocale its own type back.
    uselocale(static_cast<locale_t>(const_cast<void*>(before.thread_locale)));
  }
#endif
  if (!(before.cpp_locale == after.cpp_locale)) std::locale::global(before.cpp_locale);
#if defined(__linux__)
  if (!before.wide || !after.wide) return;
  for (int sig = 1; sig < ProcessState::kSignals; ++sig) {
    // The system refuses a new disposition for SIGKILL and SIGSTOP.
    if (sig == SIGKILL || sig == SIGSTOP || SameDisposition(before, after, sig)) continue;
    const auto i = static_cast<std::size_t>(sig);
    // The saved action goes back whole, mask and flags included. A signal that was caught with its
    // action not known falls through both branches and is left as it is.
    if (Caught(before, sig) && before.action_known[i]) {
      sigaction(sig, &before.actions[i], nullptr);
    } else if (!Caught(before, sig)) {
      struct sigaction plain {};
      plain.sa_handler = Ignored(before, sig) ? SIG_IGN : SIG_DFL;
      sigemptyset(&plain.sa_mask);
      sigaction(sig, &plain, nullptr);
    }
  }
#endif
}

}  // namespace headless
