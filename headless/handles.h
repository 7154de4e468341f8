// How the host encodes its handles, and the state its fast paths read.
//
// Private to the host library. A handle is a 64-bit value, never an address:
//
//   bits 60-63  tag: 0xA an object of a vessel, 0xB an object of the run
//   bits 56-59  kind (Kind below)
//   vessel objects:  bits 36-55 vessel slot, bits 16-35 the slot's
//                    generation, bits 0-15 index + 1 within the vessel
//   run objects:     bits 36-55 run generation, bits 0-35 index + 1
//
// A vessel object's handle is therefore its vessel's prefix (HostVessel::
// handle_base) plus kind and index, and an operation checks that a handle
// belongs to the vessel it acts on with one subtraction and one comparison:
// handle - (prefix | kind | 1) must be below the vessel's count of that
// kind. Slot generations come from one counter that never goes back, so a
// handle of an exited vessel, or of an earlier run, never matches a vessel
// living in the same slot later.
#pragma once

#include <cstdint>

#include "headless/host_state.h"

namespace headless::handles {

static_assert(sizeof(void*) == 8, "handles are 64-bit values");

enum Kind : std::uint64_t {
  kVessel = 1,
  kThruster = 2,
  kGroup = 3,
  kPropellant = 4,
  kComponent = 5,
  kMesh = 6,
  kConfig = 7,
  kScenario = 8,
  kStatus = 9,
};

inline constexpr std::uint64_t kOwnedTag = 0xA;
inline constexpr std::uint64_t kRunTag = 0xB;
inline constexpr int kTagShift = 60;
inline constexpr int kKindShift = 56;
inline constexpr int kSlotShift = 36;
inline constexpr int kGenerationShift = 16;
inline constexpr std::uint64_t kField20 = (std::uint64_t{1} << 20) - 1;
inline constexpr std::uint64_t kOwnedIndexMask = 0xFFFF;
inline constexpr std::uint64_t kRunIndexMask = (std::uint64_t{1} << 36) - 1;
// Most objects of one kind per vessel, and vessel slots per run.
inline constexpr std::uint64_t kMaxOwned = kOwnedIndexMask - 1;
inline constexpr std::uint64_t kMaxSlots = kField20;

static_assert(HostVessel::kVesselBits == ((std::uint64_t{kVessel} << kKindShift) | 1));

inline std::uint64_t Bits(const void* h) { return reinterpret_cast<std::uintptr_t>(h); }
// Handles are values in the shape of pointers, never followed.
template <typename T>
T* As(std::uint64_t bits) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return reinterpret_cast<T*>(static_cast<std::uintptr_t>(bits));
}

inline std::uint64_t OwnedBase(std::uint64_t slot, std::uint64_t generation) {
  return (kOwnedTag << kTagShift) | ((slot & kField20) << kSlotShift) |
         ((generation & kField20) << kGenerationShift);
}
// The first handle of a kind of the vessel: add the index to get the others.
inline std::uint64_t FirstOwned(std::uint64_t base, Kind kind) {
  return base | (std::uint64_t{kind} << kKindShift) | 1;
}
inline std::uint64_t RunHandle(std::uint32_t run, Kind kind, std::uint64_t index) {
  return (kRunTag << kTagShift) | (std::uint64_t{kind} << kKindShift) |
         ((std::uint64_t{run} & kField20) << kSlotShift) | ((index + 1) & kRunIndexMask);
}

inline std::uint64_t TagOf(std::uint64_t h) { return h >> kTagShift; }
inline std::uint64_t KindOf(std::uint64_t h) { return (h >> kKindShift) & 0xF; }
inline std::uint64_t SlotOf(std::uint64_t h) { return (h >> kSlotShift) & kField20; }
inline std::uint64_t PrefixOf(std::uint64_t h) {
  return h & ~((std::uint64_t{0xF} << kKindShift) | kOwnedIndexMask);
}
// The number the trace gives the object: its index + 1 (0 for a value that
// is not of this kind's shape).
inline int NumberOf(std::uint64_t h) {
  if (TagOf(h) == kOwnedTag) return static_cast<int>(h & kOwnedIndexMask);
  if (TagOf(h) == kRunTag) return static_cast<int>(h & kRunIndexMask);
  return 0;
}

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

static_assert(kSlotShift == Host::kHandleSlotShift && kField20 == Host::kHandleSlotMask,
              "Host::Resolve reads the slot where handles hold it");

// The host, for the library's own code: set when the host is constructed,
// so that an operation finds it with one load rather than a call.
#if defined(_WIN32)
extern Host* g_host;
#else
extern Host* g_host __attribute__((visibility("hidden")));
#endif
inline Host& TheHost() { return g_host != nullptr ? *g_host : Host::instance(); }

// True when the operation may take its fast path on the instance's handle:
// its vessel is the active one, g_fast.active.
inline bool Fast(VesselHandle hook) { return Bits(hook) == g_fast.active_handle; }

}  // namespace headless::handles
