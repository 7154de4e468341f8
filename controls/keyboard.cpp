// Keyboard commands (host context: key event, once per buffered event).
//
// Key codes are PC scan codes; an extended key has 0x80 added. A key counts
// as held when bit 0x80 of its byte in the host's key-state array is set.
#include "module/ostrel_vessel.h"

namespace {

constexpr std::uint32_t kKeyG = 0x22;
constexpr std::uint32_t kKeyK = 0x25;
constexpr std::uint32_t kKeyNumpadDivide = 0xB5;
constexpr unsigned kLeftShift = 0x2A;
constexpr unsigned kRightShift = 0x36;
constexpr unsigned kLeftCtrl = 0x1D;
constexpr unsigned kRightCtrl = 0x9D;

constexpr int kConsumed = 1;
constexpr int kNotConsumed = 0;

bool Held(const unsigned char* kstate, unsigned code) { return (kstate[code] & 0x80) != 0; }

}  // namespace

// The first test that decides ends the handling: releases and anything with
// Shift go to the host; with Ctrl only keypad divide is ours; without
// modifiers G toggles the gear and K is taken without action.
int OstrelVessel::ConsumeBufferedKey(std::uint32_t key, bool down, const unsigned char* kstate) {
  if (!down) {
    return kNotConsumed;
  }
  if (Held(kstate, kLeftShift) || Held(kstate, kRightShift)) {
    return kNotConsumed;
  }
  if (Held(kstate, kLeftCtrl) || Held(kstate, kRightCtrl)) {
    if (key != kKeyNumpadDivide) {
      return kNotConsumed;
    }
    const int mode = GetAttitudeMode() < 1 ? 1 : 0;
    return SetAttitudeMode(mode) ? kConsumed : kNotConsumed;
  }
  switch (key) {
    case kKeyG:
      ToggleGear();  // consumed even when raising is refused on the ground
      return kConsumed;
    case kKeyK:
      return kConsumed;
    default:
      return kNotConsumed;
  }
}
