// Key codes of the host's key events and its key-state array: values the
// host defines, which modules and the host read from here.
//
// Key codes are PC scan codes; an extended key has 0x80 added. A key counts
// as held when bit kHeldBit of its byte in the key-state array is set.
#pragma once

#include <cstdint>

namespace host_keys {

inline constexpr std::uint32_t kG = 0x22;
inline constexpr std::uint32_t kK = 0x25;
inline constexpr std::uint32_t kNumpadDivide = 0xB5;

// The modifier keys, as bytes of the key-state array.
inline constexpr std::uint8_t kLeftShift = 0x2A;
inline constexpr std::uint8_t kRightShift = 0x36;
inline constexpr std::uint8_t kLeftCtrl = 0x1D;
inline constexpr std::uint8_t kRightCtrl = 0x9D;

inline constexpr unsigned char kHeldBit = 0x80;

// Whether the key of the code is held in the key-state array.
inline bool Held(const unsigned char* kstate, std::uint8_t code) {
  return (kstate[code] & kHeldBit) != 0;
}

}  // namespace host_keys
