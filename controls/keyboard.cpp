// Keyboard commands (host context: key event, once per buffered event), with
// the host's key codes (host/key_codes.h).
#include "host/key_codes.h"
#include "module/ostrel_vessel.h"

namespace {

using host_keys::Held;
using host_keys::kLeftCtrl;
using host_keys::kLeftShift;
using host_keys::kRightCtrl;
using host_keys::kRightShift;

constexpr int kConsumed = 1;
constexpr int kNotConsumed = 0;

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
    if (key != host_keys::kNumpadDivide) {
      return kNotConsumed;
    }
    const int mode = GetAttitudeMode() < 1 ? 1 : 0;
    return SetAttitudeMode(mode) ? kConsumed : kNotConsumed;
  }
  switch (key) {
    case host_keys::kG:
      ToggleGear();  // consumed even when raising is refused on the ground
      return kConsumed;
    case host_keys::kK:
      return kConsumed;
    default:
      return kNotConsumed;
  }
}
