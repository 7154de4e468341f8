// Key codes of the host's key events and its key-state array: values the
// host defines, which modules and the host read from here.
//
// Key codes are PC scan codes; an extended key (the arrows, the block above
// them, keypad Enter and divide, the right-hand Ctrl and Alt) has 0x80
// added. ovcConsumeBufferedKey receives one of these codes; its key-state
// array has one byte per code, and a key counts as held when bit kHeldBit of
// its byte is set.
//
// Each key is one row ROW(CONSTANT, "NAME", CODE) of the lists below: the
// constant host_keys::CONSTANT, and the NAME a flight script's `key` command
// takes for it (the constant without its k, in capitals, its words joined by
// _). A key is added here and nowhere else.
#pragma once

#include <cstdint>

// The keys a module receives as events, by row of the keyboard.
// clang-format off
#define HOST_KEY_CODES(ROW)                        \
  ROW(kEscape, "ESCAPE", 0x01)                     \
  ROW(k1, "1", 0x02)                               \
  ROW(k2, "2", 0x03)                               \
  ROW(k3, "3", 0x04)                               \
  ROW(k4, "4", 0x05)                               \
  ROW(k5, "5", 0x06)                               \
  ROW(k6, "6", 0x07)                               \
  ROW(k7, "7", 0x08)                               \
  ROW(k8, "8", 0x09)                               \
  ROW(k9, "9", 0x0A)                               \
  ROW(k0, "0", 0x0B)                               \
  ROW(kMinus, "MINUS", 0x0C)                       \
  ROW(kEquals, "EQUALS", 0x0D)                     \
  ROW(kBackspace, "BACKSPACE", 0x0E)               \
  ROW(kTab, "TAB", 0x0F)                           \
  ROW(kQ, "Q", 0x10)                               \
  ROW(kW, "W", 0x11)                               \
  ROW(kE, "E", 0x12)                               \
  ROW(kR, "R", 0x13)                               \
  ROW(kT, "T", 0x14)                               \
  ROW(kY, "Y", 0x15)                               \
  ROW(kU, "U", 0x16)                               \
  ROW(kI, "I", 0x17)                               \
  ROW(kO, "O", 0x18)                               \
  ROW(kP, "P", 0x19)                               \
  ROW(kLeftBracket, "LEFT_BRACKET", 0x1A)          \
  ROW(kRightBracket, "RIGHT_BRACKET", 0x1B)        \
  ROW(kEnter, "ENTER", 0x1C)                       \
  ROW(kA, "A", 0x1E)                               \
  ROW(kS, "S", 0x1F)                               \
  ROW(kD, "D", 0x20)                               \
  ROW(kF, "F", 0x21)                               \
  ROW(kG, "G", 0x22)                               \
  ROW(kH, "H", 0x23)                               \
  ROW(kJ, "J", 0x24)                               \
  ROW(kK, "K", 0x25)                               \
  ROW(kL, "L", 0x26)                               \
  ROW(kSemicolon, "SEMICOLON", 0x27)               \
  ROW(kApostrophe, "APOSTROPHE", 0x28)             \
  ROW(kGrave, "GRAVE", 0x29)                       \
  ROW(kBackslash, "BACKSLASH", 0x2B)               \
  ROW(kZ, "Z", 0x2C)                               \
  ROW(kX, "X", 0x2D)                               \
  ROW(kC, "C", 0x2E)                               \
  ROW(kV, "V", 0x2F)                               \
  ROW(kB, "B", 0x30)                               \
  ROW(kN, "N", 0x31)                               \
  ROW(kM, "M", 0x32)                               \
  ROW(kComma, "COMMA", 0x33)                       \
  ROW(kPeriod, "PERIOD", 0x34)                     \
  ROW(kSlash, "SLASH", 0x35)                       \
  ROW(kLeftAlt, "LEFT_ALT", 0x38)                  \
  ROW(kSpace, "SPACE", 0x39)                       \
  ROW(kCapsLock, "CAPS_LOCK", 0x3A)                \
  ROW(kF1, "F1", 0x3B)                             \
  ROW(kF2, "F2", 0x3C)                             \
  ROW(kF3, "F3", 0x3D)                             \
  ROW(kF4, "F4", 0x3E)                             \
  ROW(kF5, "F5", 0x3F)                             \
  ROW(kF6, "F6", 0x40)                             \
  ROW(kF7, "F7", 0x41)                             \
  ROW(kF8, "F8", 0x42)                             \
  ROW(kF9, "F9", 0x43)                             \
  ROW(kF10, "F10", 0x44)                           \
  ROW(kF11, "F11", 0x57)                           \
  ROW(kF12, "F12", 0x58)                           \
  ROW(kNumLock, "NUM_LOCK", 0x45)                  \
  ROW(kScrollLock, "SCROLL_LOCK", 0x46)            \
  ROW(kNumpad0, "NUMPAD_0", 0x52)                  \
  ROW(kNumpad1, "NUMPAD_1", 0x4F)                  \
  ROW(kNumpad2, "NUMPAD_2", 0x50)                  \
  ROW(kNumpad3, "NUMPAD_3", 0x51)                  \
  ROW(kNumpad4, "NUMPAD_4", 0x4B)                  \
  ROW(kNumpad5, "NUMPAD_5", 0x4C)                  \
  ROW(kNumpad6, "NUMPAD_6", 0x4D)                  \
  ROW(kNumpad7, "NUMPAD_7", 0x47)                  \
  ROW(kNumpad8, "NUMPAD_8", 0x48)                  \
  ROW(kNumpad9, "NUMPAD_9", 0x49)                  \
  ROW(kNumpadDecimal, "NUMPAD_DECIMAL", 0x53)      \
  ROW(kNumpadPlus, "NUMPAD_PLUS", 0x4E)            \
  ROW(kNumpadMinus, "NUMPAD_MINUS", 0x4A)          \
  ROW(kNumpadMultiply, "NUMPAD_MULTIPLY", 0x37)    \
  ROW(kNumpadDivide, "NUMPAD_DIVIDE", 0xB5)        \
  ROW(kNumpadEnter, "NUMPAD_ENTER", 0x9C)          \
  ROW(kRightAlt, "RIGHT_ALT", 0xB8)                \
  ROW(kPrintScreen, "PRINT_SCREEN", 0xB7)          \
  ROW(kPause, "PAUSE", 0xC5)                       \
  ROW(kInsert, "INSERT", 0xD2)                     \
  ROW(kDelete, "DELETE", 0xD3)                     \
  ROW(kHome, "HOME", 0xC7)                         \
  ROW(kEnd, "END", 0xCF)                           \
  ROW(kPageUp, "PAGE_UP", 0xC9)                    \
  ROW(kPageDown, "PAGE_DOWN", 0xD1)                \
  ROW(kArrowUp, "ARROW_UP", 0xC8)                  \
  ROW(kArrowDown, "ARROW_DOWN", 0xD0)              \
  ROW(kArrowLeft, "ARROW_LEFT", 0xCB)              \
  ROW(kArrowRight, "ARROW_RIGHT", 0xCD)            \
  ROW(kLeftSystem, "LEFT_SYSTEM", 0xDB)            \
  ROW(kRightSystem, "RIGHT_SYSTEM", 0xDC)          \
  ROW(kMenu, "MENU", 0xDD)

// The modifier keys. They are keys like the others, but the host also holds
// them in the key-state array while a script's key command names them
// (lshift, rshift, lctrl, rctrl), so their constants are bytes of that array.
#define HOST_MODIFIER_KEYS(ROW)                    \
  ROW(kLeftShift, "LEFT_SHIFT", 0x2A)              \
  ROW(kRightShift, "RIGHT_SHIFT", 0x36)            \
  ROW(kLeftCtrl, "LEFT_CTRL", 0x1D)                \
  ROW(kRightCtrl, "RIGHT_CTRL", 0x9D)
// clang-format on

namespace host_keys {

#define HOST_KEY_CONSTANT(constant, name, code) inline constexpr std::uint32_t constant = code;
HOST_KEY_CODES(HOST_KEY_CONSTANT)
#undef HOST_KEY_CONSTANT

#define HOST_MODIFIER_CONSTANT(constant, name, code) inline constexpr std::uint8_t constant = code;
HOST_MODIFIER_KEYS(HOST_MODIFIER_CONSTANT)
#undef HOST_MODIFIER_CONSTANT

inline constexpr unsigned char kHeldBit = 0x80;

// Whether the key of the code is held in the key-state array.
inline bool Held(const unsigned char* kstate, std::uint8_t code) {
  return (kstate[code] & kHeldBit) != 0;
}

}  // namespace host_keys
