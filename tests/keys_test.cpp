// Keyboard commands: every row of the key table, with the result handed back
// to the host, the host calls made and what changed.

#include <array>
#include <string>
#include <vector>

#include "tests/fixture.h"

namespace ostrel_test {
namespace {

constexpr Modifier kLShift = Modifier::LeftShift;
constexpr Modifier kRShift = Modifier::RightShift;
constexpr Modifier kLCtrl = Modifier::LeftCtrl;
constexpr Modifier kRCtrl = Modifier::RightCtrl;

struct KeyCase {
  const char* name;
  std::uint32_t key;
  bool down;
  std::vector<Modifier> held;
  bool on_ground;
  int mode;     // attitude mode before the key
  bool locked;  // the host refuses every attitude mode
  int result;
  std::vector<std::string> calls;  // host calls made for the key
  const char* gear;                // saved gear text afterwards
  int mode_after;
};

const std::vector<std::string> kNone;
const std::vector<std::string> kAsksGround{"GroundContact()"};
std::vector<std::string> Switch(long long to) {
  return {"GetAttitudeMode()", Op("SetAttitudeMode", to)};
}

// clang-format off
const KeyCase kKeyCases[] = {
    // G and K alone
    {"GRaisesInFlight", kKeyG, true, {}, false, 1, false, 1, kAsksGround, "3 0.0000", 1},
    {"GOnGroundIsConsumedButRefused", kKeyG, true, {}, true, 1, false, 1, kAsksGround, "0 0.0000", 1},
    {"KIsConsumedAndDoesNothing", kKeyK, true, {}, false, 1, false, 1, kNone, "0 0.0000", 1},
    // Ctrl with keypad divide
    {"LeftCtrlDivideFromOneRequestsZero", kKeyDivide, true, {kLCtrl}, false, 1, false, 1, Switch(0), "0 0.0000", 0},
    {"RightCtrlDivideFromOneRequestsZero", kKeyDivide, true, {kRCtrl}, false, 1, false, 1, Switch(0), "0 0.0000", 0},
    {"LeftCtrlDivideFromZeroRequestsOne", kKeyDivide, true, {kLCtrl}, false, 0, false, 1, Switch(1), "0 0.0000", 1},
    {"RightCtrlDivideFromZeroRequestsOne", kKeyDivide, true, {kRCtrl}, false, 0, false, 1, Switch(1), "0 0.0000", 1},
    {"BothCtrlDivideSwitches", kKeyDivide, true, {kLCtrl, kRCtrl}, false, 0, false, 1, Switch(1), "0 0.0000", 1},
    {"CtrlDivideFromTwoRequestsZero", kKeyDivide, true, {kLCtrl}, false, 2, false, 1, Switch(0), "0 0.0000", 0},
    {"CtrlDivideFromNegativeRequestsOne", kKeyDivide, true, {kLCtrl}, false, -1, false, 1, Switch(1), "0 0.0000", 1},
    {"CtrlDivideOnGroundSwitches", kKeyDivide, true, {kRCtrl}, true, 1, false, 1, Switch(0), "0 0.0000", 0},
    {"RefusedModeIsNotConsumed", kKeyDivide, true, {kLCtrl}, false, 1, true, 0, Switch(0), "0 0.0000", 1},
    {"RefusedModeFromZeroIsNotConsumed", kKeyDivide, true, {kRCtrl}, false, 0, true, 0, Switch(1), "0 0.0000", 0},
    {"DivideWithoutCtrlIsNotConsumed", kKeyDivide, true, {}, false, 1, false, 0, kNone, "0 0.0000", 1},
    // Shift held: nothing, whatever else is held
    {"LeftShiftG", kKeyG, true, {kLShift}, false, 1, false, 0, kNone, "0 0.0000", 1},
    {"RightShiftG", kKeyG, true, {kRShift}, false, 1, false, 0, kNone, "0 0.0000", 1},
    {"LeftShiftK", kKeyK, true, {kLShift}, false, 1, false, 0, kNone, "0 0.0000", 1},
    {"RightShiftK", kKeyK, true, {kRShift}, false, 1, false, 0, kNone, "0 0.0000", 1},
    {"LeftShiftLeftCtrlDivide", kKeyDivide, true, {kLShift, kLCtrl}, false, 1, false, 0, kNone, "0 0.0000", 1},
    {"RightShiftRightCtrlDivide", kKeyDivide, true, {kRShift, kRCtrl}, false, 1, false, 0, kNone, "0 0.0000", 1},
    {"LeftShiftRightCtrlG", kKeyG, true, {kRCtrl, kLShift}, false, 1, false, 0, kNone, "0 0.0000", 1},
    // releases
    {"ReleaseG", kKeyG, false, {}, false, 1, false, 0, kNone, "0 0.0000", 1},
    {"ReleaseK", kKeyK, false, {}, false, 1, false, 0, kNone, "0 0.0000", 1},
    {"ReleaseCtrlDivide", kKeyDivide, false, {kLCtrl}, false, 1, false, 0, kNone, "0 0.0000", 1},
    {"ReleaseShiftG", kKeyG, false, {kRShift}, false, 1, false, 0, kNone, "0 0.0000", 1},
    // Ctrl with other keys
    {"LeftCtrlG", kKeyG, true, {kLCtrl}, false, 1, false, 0, kNone, "0 0.0000", 1},
    {"RightCtrlG", kKeyG, true, {kRCtrl}, false, 1, false, 0, kNone, "0 0.0000", 1},
    {"LeftCtrlK", kKeyK, true, {kLCtrl}, false, 1, false, 0, kNone, "0 0.0000", 1},
    {"CtrlOtherKey", 0x1E, true, {kLCtrl}, false, 1, false, 0, kNone, "0 0.0000", 1},
    // other keys, compared whole
    {"OtherKey", 0x1E, true, {}, false, 1, false, 0, kNone, "0 0.0000", 1},
    {"MainKeyboardSlash", 0x35, true, {kLCtrl}, false, 1, false, 0, kNone, "0 0.0000", 1},
    {"KeyZero", 0x00, true, {}, false, 1, false, 0, kNone, "0 0.0000", 1},
    {"GPlus256", 0x122, true, {}, false, 1, false, 0, kNone, "0 0.0000", 1},
    {"KPlus256", 0x125, true, {}, false, 1, false, 0, kNone, "0 0.0000", 1},
    {"DividePlus256WithCtrl", 0x1B5, true, {kLCtrl}, false, 1, false, 0, kNone, "0 0.0000", 1},
    {"HighBitG", 0x80000022U, true, {}, false, 1, false, 0, kNone, "0 0.0000", 1},
    {"LargestCode", 0xFFFFFFFFU, true, {}, false, 1, false, 0, kNone, "0 0.0000", 1},
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
// clang-format on

class Keys : public HostTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(Keys, KeyTableRow) {
  const KeyCase& c = GetParam();
  Create("A");
  HostVessel& v = State("A");
  v.ground_contact = c.on_ground;
  v.attitude_mode = c.mode;
  v.attitude_lock = c.locked;
  EXPECT_EQ(session().Key("A", c.key, c.down, c.held), c.result);
  EXPECT_EQ(Shown(Ops("A")), c.calls);
  EXPECT_EQ(v.attitude_mode, c.mode_after);
  EXPECT_EQ(SavedGear("A"), c.gear);
}

INSTANTIATE_TEST_SUITE_P(Rows, Keys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

using KeySequence = HostTest;

// From mode 2 the combination requests 0, then 1, then 0: never 2.
TEST_F(KeySequence, CtrlDivideAlternatesBetweenZeroAndOne) {
  Create("A");
  State("A").attitude_mode = 2;
  std::vector<long long> requested;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(Press("A", kKeyDivide, {i % 2 == 0 ? kLCtrl : kRCtrl}), 1);
  }
  for (const Call& c : Named(Ops("A"), "SetAttitudeMode")) requested.push_back(AsInt(c.args.at(0)));
  EXPECT_EQ(requested, (std::vector<long long>{0, 1, 0, 1}));
}

// K changes nothing: the next frames are those of a vessel that never got it.
TEST_F(KeySequence, KLeavesTheVesselUnchanged) {
  Create("A");
  Create("B");
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Press("A", kKeyK), 1);
  for (int i = 0; i < 12; ++i) ASSERT_EQ(Shown(Step("A", 0.1)), Shown(Step("B", 0.1))) << i;
  EXPECT_EQ(SavedGear("A"), SavedGear("B"));
}

// The modifier entries are read by their bit 0x80 alone, and only those four
// entries are read.
TEST_F(KeySequence, OnlyBitEightyOfTheFourModifierEntriesCounts) {
  Create("A");
  std::string error;
  const headless::Callbacks& cb = LoadedModule(&error)->callbacks();
  VESSEL* instance = session().Instance("A");
  ASSERT_NE(instance, nullptr);
  host().SetActiveVessel(instance->GetHandle());
  const auto key = [&](std::uint32_t code, std::initializer_list<std::pair<int, int>> bytes) {
    std::array<unsigned char, 256> kstate{};
    for (const auto& [index, value] : bytes) {
      kstate[static_cast<std::size_t>(index)] = static_cast<unsigned char>(value);
    }
    return cb.ovcConsumeBufferedKey(instance, code, true, kstate.data());
  };
  // Shift and Ctrl entries without bit 0x80 are keys not held.
  EXPECT_EQ(key(kKeyK, {{0x2A, 0x7F}, {0x36, 0x01}}), 1);
  EXPECT_EQ(key(kKeyDivide, {{0x1D, 0x7F}, {0x9D, 0x40}}), 0);
  // Any value with bit 0x80 is held.
  EXPECT_EQ(key(kKeyK, {{0x36, 0x81}}), 0);
  State("A").attitude_mode = 0;
  EXPECT_EQ(key(kKeyDivide, {{0x9D, 0xFF}}), 1);
  EXPECT_EQ(State("A").attitude_mode, 1);
  // Other held keys (Alt, the extended Shift and Ctrl codes' neighbours) do not count.
  EXPECT_EQ(key(kKeyK, {{0x38, 0x80}, {0xB8, 0x80}, {0xAA, 0x80}, {0x1C, 0x80}, {0x9C, 0x80}}), 1);
  EXPECT_EQ(key(kKeyDivide, {{0x38, 0x80}, {0x1C, 0x80}, {0x9E, 0x80}}), 0);
  host().SetActiveVessel(nullptr);
}

}  // namespace
}  // namespace ostrel_test
