// The sizes of the tests per strictness level; docs/validator.md gives the table.
#include "validator/levels.h"

#include <algorithm>

namespace validator {

Level LevelFor(int strictness) {
  const int s = std::clamp(strictness, 1, 10);
  Level l{};
  l.instances = 2 + 3 * s;     // 5 .. 32
  l.frames = 100 * s;          // 100 .. 1000
  l.vessels = 2 + s / 3;       // 2 .. 5
  l.states = 4 * s;            // 4 .. 40
  l.garbage_blocks = 300 * s;  // 300 .. 3000
  l.frames_after = 2 + s / 2;  // 2 .. 7
  l.cost_frames = 2000 * s;    // 2000 .. 20000
  return l;
}

}  // namespace validator
