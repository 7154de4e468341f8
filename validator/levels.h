// How much work a test does at each strictness level (1 to 10).
#pragma once

namespace validator {

struct Level {
  int instances;       // instances created by the lifecycle and definition tests
  int frames;          // frames of a random flight
  int vessels;         // vessels flying together in independence and fuzz runs
  int states;          // random states driven, saved and reloaded
  int garbage_blocks;  // hostile scenario blocks loaded
  int frames_after;    // frames run after each hostile block
  int cost_frames;     // frames timed per vessel by the frame-cost test
};

// The sizes at strictness s, clamped to 1..10.
Level LevelFor(int strictness);

}  // namespace validator
