// The "GEAR" item's value text: "STATUS PROPORTION", as "%d %0.4f" writes it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel {

// Size of the buffer in which the value text is formed, terminator included.
constexpr std::size_t kGearValueSize = 256;

// Reads the fields of a gear value text into status and proportion, as the
// standard scan "%d%lf" reads them, with two differences that keep the state
// sound: a status outside the 32-bit range and a proportion that is not a
// finite number are fields that cannot be read. A field that cannot be read
// leaves its value, and every later field's, unchanged. Text after the second
// field is ignored.
void ReadGearValue(const char* text, std::int32_t& status, double& proportion);

// Writes the value text into buffer (kGearValueSize characters). Every value
// whose fixed-point text fits is written exactly as "%d %0.4f" gives it; a
// proportion too large for that is written in the shortest exponent form that
// reads back as the same number, so no saved state is lost.
void WriteGearValue(char (&buffer)[kGearValueSize], std::int32_t status, double proportion);

// True when the first n characters of a and b are equal ignoring ASCII case;
// stops with false at the end of either text.
bool EqualIgnoringCase(const char* a, const char* b, std::size_t n);

}  // namespace ostrel
