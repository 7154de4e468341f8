// The state the fast paths of the host's operations read, and the host for the
// library's own code. Private to the host library; the handles' encoding is
// handle_layout.h.
#pragma once

#include <cstdint>

#include "headless/handle_layout.h"
#include "host/host_types.h"

namespace headless {
class Host;
}  // namespace headless

namespace headless::handles {

// What the fast paths of the operations read, in one place. While any
// consumer of calls is on (log, record, trace) or checking is on, and while
// no vessel is active, `active_handle` holds kNoHandle, which no instance's
// handle equals, so that every operation takes its full path.
inline constexpr std::uint64_t kNoHandle = ~std::uint64_t{0};

struct FastState {
  std::uint64_t active_handle = kNoHandle;  // the running callback's vessel
  HostVessel* active = nullptr;             // its state
  double sim_step = 0;
  double stamp = 0;  // the frame number while a frame runs, else 0
  unsigned int animation_id_base = 0;
  bool full = false;  // services: take the full path
};

#if defined(_WIN32)
extern FastState g_fast;
#else
extern FastState g_fast __attribute__((visibility("hidden")));
#endif

// True on the host's thread (the one that made or last reset the host),
// false on every other. The fast paths do not read it: a module that starts
// a thread inside a callback turns the fast paths off for the rest of the
// run (Host::ThreadStarted), so that every call passes the full path, which
// checks it (OnHostThread). Under MinGW, where thread-local storage costs a
// call on each access, no thread is told from another.
#if !defined(_WIN32)
extern thread_local constinit bool g_host_thread
    __attribute__((visibility("hidden"), tls_model("initial-exec")));
#endif
inline bool OnHostThread() {
#if defined(_WIN32)
  return true;
#else
  return g_host_thread;
#endif
}

// The host, for the library's own code: set when the host is constructed,
// so that an operation finds it with one load rather than a call.
#if defined(_WIN32)
extern Host* g_host;
#else
extern Host* g_host __attribute__((visibility("hidden")));
#endif
// Before the host exists (no call has made it yet), the first call makes it.
Host& FirstHost();
inline Host& TheHost() { return g_host != nullptr ? *g_host : FirstHost(); }

// True when the operation may take its fast path on the instance's handle:
// its vessel is the active one, g_fast.active.
inline bool Fast(VesselHandle hook) { return Bits(hook) == g_fast.active_handle; }

}  // namespace headless::handles
