#include "lint/group_meaning.h"

namespace lint {

namespace {

// The rotations as the motion of the points they name: with a point's
// velocity omega x r, pushing the nose (+z) up turns about -x, the nose
// towards -x about -y, the +x side up about +z.
constexpr GroupMeaning kMeanings[] = {
    {"main", false, {0, 0, 1}},        // 0
    {"retro", false, {0, 0, -1}},      // 1
    {"hover", false, {0, 1, 0}},       // 2
    {"pitch up", true, {-1, 0, 0}},    // 3: front up, rear down
    {"pitch down", true, {1, 0, 0}},   // 4: rear up, front down
    {"yaw left", true, {0, -1, 0}},    // 5: front to -x, rear to +x
    {"yaw right", true, {0, 1, 0}},    // 6: front to +x, rear to -x
    {"bank left", true, {0, 0, 1}},    // 7: +x side up, -x side down
    {"bank right", true, {0, 0, -1}},  // 8: +x side down, -x side up
    {"right", false, {1, 0, 0}},       // 9
    {"left", false, {-1, 0, 0}},       // 10
    {"up", false, {0, 1, 0}},          // 11
    {"down", false, {0, -1, 0}},       // 12
    {"forward", false, {0, 0, 1}},     // 13
    {"back", false, {0, 0, -1}},       // 14
};

}  // namespace

std::optional<GroupMeaning> MeaningOf(int type) {
  if (type < 0 || type >= static_cast<int>(sizeof kMeanings / sizeof kMeanings[0])) {
    return std::nullopt;
  }
  return kMeanings[type];
}

}  // namespace lint
