// The stop signals of the validator's parent process.
#include "validator/stop_signals.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "validator/descendants.h"

namespace validator {
namespace {

// A volatile sig_atomic_t can be written by a handler and read by the interrupted code. A later
// stop signal replaces an earlier one.
volatile std::sig_atomic_t g_stop = 0;

// The signals descendants sent, in a small ring the handler fills and the
// polling loop empties; more at once than it holds are counted only as one.
constexpr int kRing = 16;
DescendantSignal g_ring[kRing];
// Both counters only go up: their difference is the number waiting, and each modulo kRing gives
// the slot.
std::atomic<int> g_written{0};
int g_taken = 0;

#if defined(__linux__)
extern "C" void OnStop(int sig, siginfo_t* info, void* /*context*/) {
  // si_pid names a sender only for signals sent by a process. Others, such as Ctrl-C at the
  // terminal, get sender 0 and count as a stop.
  const int sender = info != nullptr && (info->si_code == SI_USER || info->si_code == SI_QUEUE)
                         ? static_cast<int>(info->si_pid)
                         : 0;
  const int child = sender > 0 ? ChildLineOf(sender) : 0;
  if (child == 0) {
    g_stop = sig;
    return;
  }
  const int at = g_written.load(std::memory_order_relaxed);
  if (at - g_taken >= kRing) return;
  // The slot is filled before the release store, which pairs with the acquire load in
  // TakeDescendantSignal, so the reader never sees a half-written entry.
  g_ring[at % kRing] = DescendantSignal{sig, sender, child};
  g_written.store(at + 1, std::memory_order_release);
}
#else
extern "C" void OnStop(int sig) { g_stop = sig; }
#endif

}  // namespace

const char* StopSignalName(int sig) {
  switch (sig) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
#if defined(SIGHUP)
    case SIGHUP:
      return "SIGHUP";
#endif
    default:
      return "a signal";
  }
}

void CatchStopSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
#if defined(__linux__)
  struct sigaction action {};
  action.sa_sigaction = OnStop;
  // SA_RESTART resumes many interrupted system calls, so loops must poll StopSignal to notice a
  // stop.
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
#else
  std::signal(SIGINT, OnStop);
  std::signal(SIGTERM, OnStop);
#if defined(SIGHUP)
  std::signal(SIGHUP, OnStop);
#endif
#endif
}

int StopSignal() { return static_cast<int>(g_stop); }

bool TakeDescendantSignal(DescendantSignal* out) {
  if (g_taken == g_written.load(std::memory_order_acquire)) return false;
  *out = g_ring[g_taken % kRing];
  // Advanced only after the copy, since this frees the slot for the handler to overwrite.
  ++g_taken;
  return true;
}

void StopNow(int sig, const std::string& folder) {
  EndStrays();
  std::error_code ec;
  // The error_code form does not throw on a failed removal, so the exit below is still reached;
  // SIGTERM, 15, gives status 143.
  if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  std::cout.flush();
  std::cerr << "ostrel-host: stopped by " << StopSignalName(sig)
            << ": its children are ended and their temporary files removed" << std::endl;
  std::exit(128 + sig);
}

}  // namespace validator
