// The mast's scenario item (host contexts: scenario load and save).
//
// The module owns one item of its vessel's block: "MAST POSITION TARGET",
// where the mast stands (0 stowed to 1 fully up) and where it is going (0 or
// 1), e.g. "MAST 0.25 1" for a mast a quarter up and rising. Every other line
// of the block is the host's: handed back to it on load, written by it
// first on save. The position is written in the fewest digits that read back
// as the same number, so that a reloaded vessel flies on exactly as the saved
// one would have.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pipit_vessel.h"

namespace pipit {

namespace {

constexpr char kMastItem[] = "MAST";
constexpr std::size_t kMastItemLength = sizeof kMastItem - 1;

// The item's value: a position from 0 to 1, then a target of 0 or 1. A
// value that does not read so is not taken: a damaged line leaves the mast
// as it was.
bool ReadMast(const char* text, double* position, double* target) {
  char* end = nullptr;
  const double p = std::strtod(text, &end);
  if (end == text || !std::isfinite(p) || p < 0 || p > 1) return false;
  const char* rest = end;
  const long t = std::strtol(rest, &end, 10);
  if (end == rest || (t != 0 && t != 1)) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0') return false;
  *position = p;
  *target = static_cast<double>(t);
  return true;
}

}  // namespace

// Lines come in the order of the file; the last MAST line decides.
void PipitVessel::LoadState(ScenarioFileHandle scn, StatusHandle status) {
  char* line = nullptr;
  while (oapiReadScenario_nextline(scn, line)) {
    if (std::strncmp(line, kMastItem, kMastItemLength) == 0 &&
        (line[kMastItemLength] == ' ' || line[kMastItemLength] == '\t')) {
      ReadMast(line + kMastItemLength, &mast_, &mast_target_);
    } else {
      ParseScenarioLineEx(line, status);
    }
  }
  ShowMast();
}

void PipitVessel::SaveState(ScenarioFileHandle scn) const {
  SaveDefaultState(scn);
  char value[48];
  char* end = std::to_chars(value, value + sizeof value - 3, mast_).ptr;
  *end++ = ' ';
  *end++ = mast_target_ > 0.5 ? '1' : '0';
  *end = '\0';
  oapiWriteScenario_string(scn, kMastItem, value);
}

}  // namespace pipit
