// Draws from a test's seeded generator, shared by the tests that pick
// commands, vessels and steps at random.
#pragma once

#include <random>

namespace validator {

// A number from 0 to n - 1.
inline int Below(std::mt19937_64& rng, int n) {
  return std::uniform_int_distribution<int>(0, n - 1)(rng);
}

}  // namespace validator
