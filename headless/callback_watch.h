// What the host is running, for a watchdog on another thread.
//
// The host writes it at the start and end of every module callback, with
// relaxed atomic stores (plain stores on the machines it is built for); a
// watchdog thread reads it to tell a callback that stopped making progress,
// and what it was. Frames are timed only while `timing` is on, so that a
// program that does not ask pays no clock reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "headless/vessel_view.h"
#include "host/host_types.h"

namespace headless {

struct CallbackWatch {
  // Advanced at the start and the end of every callback.
  std::atomic<std::uint64_t> serial{0};
  // The callback running; null between callbacks.
  std::atomic<const char*> callback{nullptr};
  // Frames begun in the session.
  std::atomic<std::uint64_t> frame{0};
  // While on, each frame's time and its vessels are added below.
  std::atomic<bool> timing{false};
  std::atomic<std::uint64_t> frame_ns{0};
  std::atomic<std::uint64_t> vessel_frames{0};

  // The running callback's vessel through its public description, empty
  // between callbacks or for a callback of no vessel. The vessel lives while
  // its callback runs.
  std::optional<VesselView> Vessel() const {
    const HostVessel* v = vessel_.load(std::memory_order_relaxed);
    if (v == nullptr) return std::nullopt;
    return VesselView(*v);
  }

  // For the host library, which runs the callbacks.
  void Enter(const char* cb, const HostVessel* v) {
    callback.store(cb, std::memory_order_relaxed);
    vessel_.store(v, std::memory_order_relaxed);
    Advance();
  }
  void Leave(const char* previous) {
    callback.store(previous, std::memory_order_relaxed);
    if (previous == nullptr) vessel_.store(nullptr, std::memory_order_relaxed);
    Advance();
  }
  // Only the host's thread writes, so a load and a store make the increment.
  void Advance() {
    serial.store(serial.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }

 private:
  std::atomic<const HostVessel*> vessel_{nullptr};
};

}  // namespace headless
