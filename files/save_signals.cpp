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
#include <fcntl.h>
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

// The saves in progress: a script's save, and the outputs of a whole run
// (trace, timeline) that are written into temporary files as the run goes.
// A slot is written only while the handled signals are held back (or, for
// `armed` alone, by a single store), and read by the handler.
constexpr int kSlots = 4;
struct Slot {
  volatile std::sig_atomic_t armed = 0;
  volatile std::sig_atomic_t fd = -1;
  volatile std::sig_atomic_t folder = -1;  // POSIX: the folder `temp` is named in
  char temp[8192] = {};
  char note[1024] = {};
  std::size_t note_size = 0;
};
Slot g_slots[kSlots];

void WriteNote(const Slot& slot) {
  const char* p = slot.note;
  std::size_t left = slot.note_size;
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
  for (Slot& slot : g_slots) {
    if (slot.armed == 0) continue;
    slot.armed = 0;
#if defined(_WIN32)
    // Windows removes no file that is still open.
    if (slot.fd >= 0) (void)_close(slot.fd);
    slot.fd = -1;
    if (_unlink(slot.temp) == 0) WriteNote(slot);
#else
    // Gone already when the signal came after the rename: then the file was
    // replaced and there is nothing to tell.
    if (unlinkat(slot.folder, slot.temp, 0) == 0) WriteNote(slot);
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

#if defined(_WIN32)
int Arm(const std::string& temp, int fd, const std::string& note) {
  const int folder = -1;
#else
int Arm(int folder, const std::string& temp, int fd, const std::string& note) {
#endif
  if (temp.size() >= sizeof g_slots[0].temp) return -1;
  for (int i = 0; i < kSlots; ++i) {
    Slot& slot = g_slots[i];
    if (slot.armed != 0) continue;
    std::memcpy(slot.temp, temp.c_str(), temp.size() + 1);
    slot.note_size = note.size() < sizeof slot.note ? note.size() : sizeof slot.note;
    std::memcpy(slot.note, note.data(), slot.note_size);
    slot.fd = fd;
    slot.folder = folder;
    slot.armed = 1;
    return i;
  }
  return -1;
}

void Closed(int slot) {
  if (slot >= 0 && slot < kSlots) g_slots[slot].fd = -1;
}

void Disarm(int slot) {
  if (slot >= 0 && slot < kSlots) g_slots[slot].armed = 0;
}

}  // namespace save_signals

}  // namespace files
