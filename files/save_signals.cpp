// The signal handlers that remove a save's temporary file: the static record
// of the save in progress, and the handler, which touches nothing but that
// record and calls only functions that are safe in a signal handler.

#include "files/save_signals.h"

#include <csignal>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <stdio.h>
#else
#include <unistd.h>
#endif

namespace files {

namespace {

// The handled signals (SIGXFSZ is ignored instead, see below).
#if defined(_WIN32)
constexpr int kSignals[] = {SIGINT, SIGTERM};
#else
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
#endif

// The save in progress. Written only while the handled signals are held back
// (or, for g_armed alone, by a single store), read by the handler.
volatile std::sig_atomic_t g_armed = 0;
volatile std::sig_atomic_t g_fd = -1;
char g_temp[8192];
char g_note[1024];
std::size_t g_note_size = 0;

void WriteNote() {
  const char* p = g_note;
  std::size_t left = g_note_size;
  while (left > 0) {
#if defined(_WIN32)
    const int n = _write(2, p, static_cast<unsigned int>(left));
#else
    const ssize_t n = write(2, p, left);
#endif
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

extern "C" void OnSignal(int sig) {
  if (g_armed != 0) {
    g_armed = 0;
#if defined(_WIN32)
    // Windows removes no file that is still open.
    if (g_fd >= 0) (void)_close(g_fd);
    g_fd = -1;
    if (_unlink(g_temp) == 0) WriteNote();
#else
    // Gone already when the signal came after the rename: then the file was
    // replaced and there is nothing to tell.
    if (unlink(g_temp) == 0) WriteNote();
#endif
  }
  // End by the same signal, with its default action.
#if defined(_WIN32)
  (void)std::signal(sig, SIG_DFL);
  (void)std::raise(sig);
  _exit(128 + sig);
#else
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  (void)sigaction(sig, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  (void)sigprocmask(SIG_UNBLOCK, &only, nullptr);
  (void)raise(sig);
  _exit(128 + sig);
#endif
}

}  // namespace

void InstallSaveSignalHandlers() {
#if defined(_WIN32)
  for (const int sig : kSignals) (void)std::signal(sig, OnSignal);
#else
  struct sigaction on {};
  on.sa_handler = OnSignal;
  sigemptyset(&on.sa_mask);
  // One handler at a time: a second signal waits until the first has ended
  // the program.
  for (const int sig : kSignals) sigaddset(&on.sa_mask, sig);
  for (const int sig : kSignals) {
    struct sigaction before {};
    if (sigaction(sig, nullptr, &before) != 0) continue;
    if (before.sa_handler == SIG_IGN) continue;  // ignored by whoever started us
    (void)sigaction(sig, &on, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  (void)sigaction(SIGXFSZ, &ignore, nullptr);
#endif
}

namespace save_signals {

Deferred::Deferred() {
#if !defined(_WIN32)
  sigset_t held;
  sigemptyset(&held);
  for (const int sig : kSignals) sigaddset(&held, sig);
  blocked_ = sigprocmask(SIG_BLOCK, &held, &before_) == 0;
#endif
}

Deferred::~Deferred() {
#if !defined(_WIN32)
  if (blocked_) (void)sigprocmask(SIG_SETMASK, &before_, nullptr);
#endif
}

bool Arm(const std::string& temp, int fd, const std::string& note) {
  if (temp.size() >= sizeof g_temp) return false;
  g_armed = 0;
  std::memcpy(g_temp, temp.c_str(), temp.size() + 1);
  g_note_size = note.size() < sizeof g_note ? note.size() : sizeof g_note;
  std::memcpy(g_note, note.data(), g_note_size);
  g_fd = fd;
  g_armed = 1;
  return true;
}

void Closed() { g_fd = -1; }

void Disarm() { g_armed = 0; }

}  // namespace save_signals

}  // namespace files
