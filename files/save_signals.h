// Removal of a save's temporary file when a signal ends the program while the
// save is in progress.
#pragma once

#include <string>

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace files {

// Installs the handlers, once, at the start of a program that saves files:
// SIGINT, SIGTERM and SIGHUP (each unless the program was started with it
// ignored, as under nohup) remove the temporary file of a save in progress,
// print a line saying so, and end the program by the same signal, so that its
// parent sees the usual status (128 + N in a shell). SIGXFSZ is ignored, so
// that a write beyond the file-size limit fails with EFBIG and the save reports
// it as an error. On Windows only SIGINT and SIGTERM exist.
void InstallSaveSignalHandlers();

namespace save_signals {

// Holds back the handled signals while it lives (POSIX; nothing on Windows),
// so that a temporary file cannot be created without being known to the
// handler.
class Deferred {
 public:
  Deferred();
  ~Deferred();
  Deferred(const Deferred&) = delete;
  Deferred& operator=(const Deferred&) = delete;

 private:
#if !defined(_WIN32)
  bool blocked_ = false;
  sigset_t before_{};  // the signal mask before
#endif
};

// Makes `temp` (with its open descriptor fd) a file a handler removes, and
// `note` the line it prints after removing it; a few such files may be armed
// at once (a save, and a run's trace and timeline). Copies both into static
// storage; returns the slot to pass to Closed and Disarm, or -1 when the path
// does not fit there or every slot is taken. On POSIX `temp` is a name in the
// open folder `folder`, which stays open while the file is armed.
#if defined(_WIN32)
int Arm(const std::string& temp, int fd, const std::string& note);
#else
int Arm(int folder, const std::string& temp, int fd, const std::string& note);
#endif

// The temporary file's descriptor has been closed (Windows closes it before
// removing the file).
void Closed(int slot);

// The save is over: nothing is removed on a signal from now on.
void Disarm(int slot);

}  // namespace save_signals

}  // namespace files
