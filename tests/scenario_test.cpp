// The vessel's scenario state: the "GEAR" item written on save, and every
// line of the vessel's block read on load.

#include <cfloat>
#include <climits>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/fixture.h"

namespace ostrel_test {
namespace {

// "%d %0.4f" as the standard formatted print gives it; empty when the text
// would not fit the module's 256-character buffer.
std::string Formatted(int status, double proportion) {
  std::array<char, 1024> buf{};
  const int n = std::snprintf(buf.data(), buf.size(), "%d %0.4f", status, proportion);
  if (n < 0 || n > 255) return {};
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

// A decimal text that reads back as exactly the given double.
std::string Exact(double v) {
  std::array<char, 64> buf{};
  (void)std::snprintf(buf.data(), buf.size(), "%.17g", v);
  return buf.data();
}

class Scenario : public HostTest {
 protected:
  // The proportion the load handed to the gear animation at its end.
  double LoadedProportion(const std::string& name) {
    std::optional<double> p;
    for (const Call& c : Named(Ops(name), "SetAnimation")) {
      if (AsInt(c.args.at(0)) == static_cast<long long>(Anim(name).gear)) {
        p = AsDouble(c.args.at(1));
      }
    }
    EXPECT_TRUE(p.has_value()) << name << " set no gear animation state";
    return p.value_or(-12345);
  }
};

// --- saving ---------------------------------------------------------------------------

TEST_F(Scenario, SaveWritesTheHostItemsThenTheGearLine) {
  Create("A");
  const std::vector<ScenarioLine> lines = session().Save("A");
  const std::vector<Call> ops = Ops("A");
  ASSERT_EQ(ops.size(), 2U) << ::testing::PrintToString(Shown(ops));
  const Value scn = ops[0].args.at(0);
  EXPECT_EQ(ShowCall(ops[0]), Op("SaveDefaultState", scn));
  EXPECT_EQ(ShowCall(ops[1]),
            Op("oapiWriteScenario_string", scn, std::string("GEAR"), std::string("0 0.0000")));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().text, "GEAR 0 0.0000");
}

// Every value whose text fits is written exactly as "%d %0.4f" gives it; a
// longer one is written within the buffer in a form that loads back as the
// very same number.
TEST_F(Scenario, SavedGearTextIsTheFixedPointFormatOrReadsBackExactly) {
  const int statuses[] = {0, 1, 2, 3, -1, 7, INT_MAX, INT_MIN};
  const double proportions[] = {0,        1,      0.5,    0.12345, 0.99995,    0.00005,
                                -0.00004, -0.0,   1e-300, DBL_MIN, 123456.789, 1e15,
                                1e200,    -1e200, 1e245,  1e246,   1e247,      1e248,
                                1e250,    -1e250, 1e300,  -1e300,  DBL_MAX,    -DBL_MAX};
  Create("A");
  Create("B");
  int long_texts = 0;
  for (int status : statuses) {
    for (double p : proportions) {
      const std::string line = "GEAR " + std::to_string(status) + " " + Exact(p);
      SCOPED_TRACE(line);
      Load("A", {line});
      ASSERT_EQ(LoadedProportion("A"), p);
      const std::string text = SavedGear("A");
      const std::string fixed = Formatted(status, p);
      if (!fixed.empty()) {
        EXPECT_EQ(text, fixed);
        continue;
      }
      ++long_texts;
      EXPECT_LE(text.size(), 255U);
      EXPECT_EQ(text.rfind(std::to_string(status) + " ", 0), 0U) << text;
      Load("B", {"GEAR " + text});
      EXPECT_EQ(LoadedProportion("B"), p) << text;
      EXPECT_EQ(SavedGear("B"), text);
    }
  }
  EXPECT_GT(long_texts, 0);
}

TEST_F(Scenario, SaveAndLoadRoundTripKeepsTheGearAndRestartsTheRest) {
  Create("A");
  ASSERT_EQ(Press("A", kKeyG), 1);
  for (int i = 0; i < 30; ++i) Step("A", 1.0);
  const std::vector<ScenarioLine> lines = session().Save("A");
  Create("B");
  session().Load("B", "saved", lines);
  const std::vector<Call> load = Ops("B");
  EXPECT_EQ(LoadedProportion("B"), 1.0);
  EXPECT_TRUE(ContactInForce(State("B"), kRetractedContact));
  EXPECT_EQ(SavedGear("B"), "1 1.0000");
  // The host's own lines went back to the host.
  EXPECT_EQ(Named(load, "ParseScenarioLineEx").size(), lines.size() - 1);

  // Spin, cycle and beacons start afresh.
  const std::vector<std::string> frame = Shown(Step("B", 0.5));
  const auto has = [&](const std::string& call) {
    return std::find(frame.begin(), frame.end(), call) != frame.end();
  };
  EXPECT_TRUE(has(Op("SetAnimation", static_cast<long long>(Anim("B").spin), 0.0 + 0.5 * 0.2)));
  EXPECT_TRUE(has(Op("SetAnimation", static_cast<long long>(Anim("B").cycle), 0.0 + 0.5 * 0.05)));
  EXPECT_TRUE(has(Op("SetThrusterLevel", Ref("th", 2), 1.0)));
}

// Values that round to 1 or 0 at four decimals load back as exactly 1 or 0.
TEST_F(Scenario, RoundedProportionsLoadBackAsTheirEnds) {
  Create("A");
  Create("B");
  for (const auto& [line, text, back] : {std::tuple{"GEAR 3 0.99996", "3 1.0000", 1.0},
                                         std::tuple{"GEAR 1 0.99995001", "1 1.0000", 1.0},
                                         std::tuple{"GEAR 2 0.00004", "2 0.0000", 0.0},
                                         std::tuple{"GEAR 2 -0.00004", "2 -0.0000", 0.0}}) {
    SCOPED_TRACE(line);
    Load("A", {line});
    ASSERT_EQ(SavedGear("A"), text);
    Load("B", {std::string("GEAR ") + text});
    EXPECT_EQ(LoadedProportion("B"), back);
    EXPECT_TRUE(ContactInForce(State("B"), back == 1.0 ? kRetractedContact : kExtendedContact));
  }
}

// A loaded moving gear moves on from the stored proportion on the next frame,
// raising also on the ground.
TEST_F(Scenario, LoadedMovingGearResumesFromTheStoredProportion) {
  Create("A");
  Load("A", {"GEAR 2 0.5000"});
  EXPECT_EQ(GearCalls("A", Step("A", 1.0)), MovingGear("A", 0.5 - 0.15));
  Create("B");
  State("B").ground_contact = true;
  Load("B", {"GEAR 3 0.5000"});
  EXPECT_EQ(GearCalls("B", Step("B", 1.0)), MovingGear("B", 0.5 + 0.15));
}

// --- loading, line by line --------------------------------------------------------------

enum class Kind { kHost, kExtended, kRetracted };
constexpr Kind H = Kind::kHost;       // handed to the host
constexpr Kind E = Kind::kExtended;   // gear line; extended set applied
constexpr Kind R = Kind::kRetracted;  // gear line; retracted set applied

struct LoadCase {
  const char* name;
  std::vector<std::pair<std::string, Kind>> lines;
  const char* gear;   // saved gear text afterwards
  double proportion;  // gear animation state set at the end
};

// clang-format off
const LoadCase kLoadCases[] = {
    {"UpperCaseKey", {{"GEAR 1 1.0000", R}}, "1 1.0000", 1.0},
    {"LowerCaseKey", {{"gear 3 0.5", E}}, "3 0.5000", 0.5},
    {"MixedCaseKey", {{"Gear 2 0.25", E}}, "2 0.2500", 0.25},
    {"OddCaseKey", {{"gEaR 1 1", R}}, "1 1.0000", 1.0},
    {"KeyFollowedByLettersScansNothing", {{"GEARBOX 3", E}}, "0 0.0000", 0.0},
    {"KeyFollowedByLettersKeepsEarlierValues", {{"GEAR 1 1", R}, {"GEARBOX 3 0.5", R}}, "1 1.0000", 1.0},
    {"KeyWithoutBlankBeforeStatus", {{"GEAR1 0.5", E}}, "1 0.5000", 0.5},
    {"KeyAlone", {{"GEAR", E}}, "0 0.0000", 0.0},
    {"StatusAloneKeepsProportion", {{"GEAR 2 0.7", E}, {"GEAR 3", E}}, "3 0.7000", 0.7},
    {"StatusAloneOnNewVessel", {{"GEAR 1", E}}, "1 0.0000", 0.0},
    {"NonIntegerStatusChangesNothing", {{"GEAR x 0.5", E}}, "0 0.0000", 0.0},
    {"NonIntegerStatusKeepsEarlierValues", {{"GEAR 1 1", R}, {"GEAR abc 0.5", R}}, "1 1.0000", 1.0},
    {"FractionalStatusScanGoesOnAtThePoint", {{"GEAR 2.5 0.3", E}}, "2 0.5000", 0.5},
    {"ProportionRightAfterStatus", {{"GEAR 3-0.5", E}}, "3 -0.5000", -0.5},
    {"SignedFields", {{"GEAR +3 +0.5", E}}, "3 0.5000", 0.5},
    {"ExponentProportion", {{"GEAR 2 25e-2", E}}, "2 0.2500", 0.25},
    {"HexadecimalProportion", {{"GEAR 2 0x1p-2", E}}, "2 0.2500", 0.25},
    // A bare "0x" starts a hexadecimal number that never comes: not read.
    {"UnfinishedHexadecimalProportionKeepsValue", {{"GEAR 2 0.25", E}, {"GEAR 3 0x", E}}, "3 0.2500", 0.25},
    {"UnfinishedSignedHexadecimalKeepsValue", {{"GEAR 2 0.25", E}, {"GEAR 3 -0xg", E}}, "3 0.2500", 0.25},
    {"UnfinishedUpperCaseHexadecimalKeepsValue", {{"GEAR 2 0.25", E}, {"GEAR 3 +0X", E}}, "3 0.2500", 0.25},
    {"NumberBeforeLetterXIsRead", {{"GEAR 3 10x", E}}, "3 10.0000", 10.0},
    {"DigitBeforeLetterXIsRead", {{"GEAR 3 5x", E}}, "3 5.0000", 5.0},
    {"TabsSeparateFields", {{"GEAR\t1\t1.0", R}}, "1 1.0000", 1.0},
    {"TextAfterProportionIgnored", {{"GEAR 3 0.5 and more 7", E}}, "3 0.5000", 0.5},
    {"TwoGearLinesTheLastHolds", {{"GEAR 1 1", R}, {"GEAR 2 0.25", E}}, "2 0.2500", 0.25},
    {"NoGearLineAppliesNoContact", {{"STATUS FLYING", H}, {"ATTMODE 2", H}}, "0 0.0000", 0.0},
    {"EmptyBlock", {}, "0 0.0000", 0.0},
    {"GearLineAmongHostLines",
     {{"STATUS LANDED", H}, {"GEAR 2 0.5", E}, {"ATTMODE 0", H}, {"PRPMASS 1 10", H}},
     "2 0.5000",
     0.5},
    {"ShortLineGoesToHost", {{"GEA", H}}, "0 0.0000", 0.0},
    {"EmptyLineGoesToHost", {{"", H}}, "0 0.0000", 0.0},
    {"BlankBeforeKeyGoesToHost", {{" GEAR 1 1", H}}, "0 0.0000", 0.0},
    {"OtherKeyGoesToHost", {{"GEA R 1 1", H}, {"XGEAR 1 1", H}}, "0 0.0000", 0.0},
    {"StatusAtIntMaximum", {{"GEAR 2147483647 0.5", E}}, "2147483647 0.5000", 0.5},
    {"StatusAtIntMinimum", {{"GEAR -2147483648 0.5", E}}, "-2147483648 0.5000", 0.5},
    // A status outside the 32-bit range is a field that cannot be read: it
    // and the proportion after it keep their values.
    {"StatusJustAboveIntRange", {{"GEAR 2 0.25", E}, {"GEAR 2147483648 0.5", E}}, "2 0.2500", 0.25},
    {"StatusTwoToTheThirtyTwo", {{"GEAR 2 0.25", E}, {"GEAR 4294967296 0.5", E}}, "2 0.2500", 0.25},
    {"StatusJustBelowIntRange", {{"GEAR 2 0.25", E}, {"GEAR -2147483649 0.5", E}}, "2 0.2500", 0.25},
    {"StatusFarOutOfRange",
     {{"GEAR 2 0.25", E}, {"GEAR 99999999999999999999 0.5", E}},
     "2 0.2500",
     0.25},
    {"StatusOutOfRangeProportionOne", {{"GEAR 1 1", R}, {"GEAR 4294967297 0.5", R}}, "1 1.0000", 1.0},
    // A proportion that is not a finite number cannot be read; the status
    // before it is.
    {"NanProportion", {{"GEAR 2 0.25", E}, {"GEAR 3 nan", E}}, "3 0.2500", 0.25},
    {"NaNProportion", {{"GEAR 2 0.25", E}, {"GEAR 1 NaN", E}}, "1 0.2500", 0.25},
    {"NegativeNanProportion", {{"GEAR 2 0.25", E}, {"GEAR 3 -nan", E}}, "3 0.2500", 0.25},
    {"InfProportion", {{"GEAR 2 0.25", E}, {"GEAR 3 inf", E}}, "3 0.2500", 0.25},
    {"NegativeInfProportion", {{"GEAR 2 0.25", E}, {"GEAR 2 -inf", E}}, "2 0.2500", 0.25},
    {"InfinityProportion", {{"GEAR 1 1", R}, {"GEAR 3 INFINITY", R}}, "3 1.0000", 1.0},
    {"OverflowingProportion", {{"GEAR 2 0.25", E}, {"GEAR 3 1e400", E}}, "3 0.2500", 0.25},
    {"NanOnNewVessel", {{"GEAR 3 nan", E}}, "3 0.0000", 0.0},
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }
// clang-format on

class ScenarioLoad : public Scenario, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ScenarioLoad, ReadsTheGearLineAndHandsTheRestToTheHost) {
  const LoadCase& c = GetParam();
  Create("A");
  std::vector<std::string> texts;
  for (const auto& [text, kind] : c.lines) texts.push_back(text);
  Load("A", texts);
  const std::vector<Call> ops = Ops("A");

  const Value scn = ops.empty() ? Value(headless::Null{}) : ops.front().args.at(0);
  std::vector<std::string> want;
  const std::string next = Op("oapiReadScenario_nextline", scn);
  for (const auto& [text, kind] : c.lines) {
    want.push_back(next);
    if (kind == H) {
      want.push_back(ShowCall("ParseScenarioLineEx", {text, Ref("st", 1)}));
    } else {
      for (std::string& call : ContactCalls(kind == R ? kRetractedContact : kExtendedContact)) {
        want.push_back(std::move(call));
      }
    }
  }
  want.push_back(next);
  want.push_back(Op("SetAnimation", static_cast<long long>(Anim("A").gear), c.proportion));
  want.push_back(Op("SetAnimation", static_cast<long long>(Anim("A").spin), 0.0));
  EXPECT_EQ(Shown(ops), want);

  std::vector<std::string> handed_out;
  for (const Call& call : Named(ops, "oapiReadScenario_nextline")) {
    if (call.line) handed_out.push_back(*call.line);
  }
  EXPECT_EQ(handed_out, texts);
  EXPECT_EQ(SavedGear("A"), c.gear);
}

INSTANTIATE_TEST_SUITE_P(Rows, ScenarioLoad, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ostrel_test
