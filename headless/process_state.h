// The process-wide state a module's callback must leave as it found it, as a
// snapshot that two of can be compared: the floating-point environment, the
// working folder and the locale everywhere; on Linux also the threads alive,
// the open file descriptors and the signal dispositions (the "wide" part,
// dearer to take: a read of /proc and a query per signal).
//
// Taking a snapshot allocates nothing, so that the allocation counts of a
// callback stay the module's. Private to the host library.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <locale>
#include <string>
#include <vector>

#if defined(__linux__)
#include <csignal>
#endif

namespace headless {

struct ProcessState {
  // x86: the x87 control word and MXCSR's control bits (the flags left out);
  // elsewhere the rounding mode and the enabled exceptions.
  std::uint32_t fp_control = 0;
  bool cwd_known = false;
  std::array<char, 4096> cwd{};
  std::array<char, 1024> c_locale{};
  const void* thread_locale = nullptr;  // POSIX: uselocale's; null elsewhere
  std::locale cpp_locale;

  bool wide = false;  // the Linux part below was taken
  long pid = 0;       // of the process it was taken in
  int threads = -1;   // -1: not known
  std::bitset<1024> descriptors;
  int descriptors_beyond = 0;  // open descriptors numbered 1024 or more
  // Signals ignored and caught, bit n-1 for signal n, as /proc shows them;
  // the actions of the caught ones, whose handlers are compared too.
  std::uint64_t ignored = 0;
  std::uint64_t caught = 0;
#if defined(__linux__)
  static constexpr int kSignals = 65;
  std::array<struct sigaction, kSignals> actions{};
  std::bitset<kSignals> action_known;
#endif
};

// Whether this build takes the wide part (Linux).
bool WideProcessStateTaken();

// Takes the state now; the wide part too when `wide` (and on Linux).
void TakeProcessState(ProcessState* s, bool wide);
// Takes the part every platform compares, leaving the wide part as it is.
void TakeNarrowProcessState(ProcessState* s);
// Whether the wide part of `s` was taken in this process (not in the
// parent of a fork).
bool WidePartIsThisProcess(const ProcessState& s);

// One difference between two snapshots: its rule and what changed.
struct ProcessChange {
  const char* rule;
  std::string what;
};

// What differs from `before` in `after` (the wide part only when both have
// it), each part once.
void CompareProcessState(const ProcessState& before, const ProcessState& after,
                         std::vector<ProcessChange>* changes);

// Puts back what can be put back of `before` where `after` differs: the
// floating-point environment, the working folder, the locales and the signal
// dispositions. Threads and descriptors are the module's to end and close.
void RestoreProcessState(const ProcessState& before, const ProcessState& after);

}  // namespace headless
