// The headless host as the module meets it: handles that know their owner,
// vessels freed on exit, the record of one callback's calls, and the bytes
// of the streamed trace.
//
// Misuse is provoked through VESSEL objects of the host's own vessels (the
// module makes no such calls); the host's state and its record of
// violations are the evidence.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "headless/contract.h"
#include "headless/trace_json.h"
#include "host/vessel_api.h"
#include "ostrel-host/flight_runner.h"
#include "ostrel-host/flight_script.h"
#include "ostrel-host/run_outputs.h"
#include "tests/fixture.h"

namespace ostrel_test {
namespace {

using headless::Severity;
using headless::Violation;

// A value the host never issued, in the shape of a handle.
template <typename T>
T* Forged(std::uintptr_t value) {
  // The result points at no object and must not be followed here. It only carries a number into an
  // operation, which has to look the value up before it uses it.
  return reinterpret_cast<T*>(value);  // NOLINT(performance-no-int-to-ptr)
}

// The violations recorded so far, as "rule operation" words.
std::vector<std::string> Rules() {
  std::vector<std::string> out;
  // The violations come out in the order in which they were recorded. The tests compare the whole
  // list, so one extra, missing or swapped record fails them.
  for (const Violation& v : headless::Host::instance().Violations().Kept()) {
    out.push_back(v.rule + " " + v.operation);
  }
  return out;
}

// --- handles that know their owner ---------------------------------------------

// Where the misused handle comes from.
enum class Source { OtherVessel, ExitedVessel, SlotReused, NeverIssued, WrongKind };

// One row of the misuse table. The name becomes part of the test's name, so it must be unique and
// made of letters and digits. The rule is the one expected for each of the four calls that the
// test makes.
struct MisuseCase {
  const char* name;
  Source source;
  bool fast;  // made from the vessel's own callback context, logging off
  const char* rule;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name. Without it a
// failure would show the bytes of the struct.
void PrintTo(const MisuseCase& c, std::ostream* os) { *os << c.name; }

class HandleMisuse : public HostTest, public ::testing::WithParamInterface<MisuseCase> {
 protected:
  // A tank and thruster handle (and a group's) of the source, and the host
  // vessel whose state must stay untouched by their misuse (null: none).
  struct Handles {
    PropellantHandle tank = nullptr;
    ThrusterHandle thruster = nullptr;
    ThrusterGroupHandle group = nullptr;
    HostVessel* owner = nullptr;
  };

  // Vessel A must exist before this runs: WrongKind borrows A's own handles, and with A holding
  // its slot the only slot free for D is the one that C leaves.
  Handles Take(Source source) {
    Handles h;
    switch (source) {
      case Source::OtherVessel: {
        Create("B");
        HostVessel& b = State("B");
        // Tank 0, thruster 1 and group 0 are the same indices that the test later reads on the
        // owner. A change here needs the same change in those final checks.
        h = {b.TankHandle(0), b.ThrusterHandleAt(1), b.GroupHandle(0), &b};
        break;
      }
      case Source::ExitedVessel:
      case Source::SlotReused: {
        Create("C");
        HostVessel& c = State("C");
        // The handles are copied out before the exit, because the vessel behind the reference c is
        // freed by it. The owner stays null, as no vessel is left whose state could be compared.
        h = {c.TankHandle(0), c.ThrusterHandleAt(1), c.GroupHandle(0), nullptr};
        session().Exit("C");
        if (source == Source::SlotReused) {
          Create("D");  // takes the slot that C left
          // D now lives where the stale handles point. The misuse must be told as that of an
          // exited vessel and must leave D's tank and group as they were.
          h.owner = &State("D");
        }
        break;
      }
      case Source::NeverIssued:
        // Three shapes of a value never issued: a small number, the address of a live local
        // object, and all bits set. Each must be refused without being followed.
        h.tank = Forged<HostPropellant>(0x1234);
        h.thruster = reinterpret_cast<ThrusterHandle>(&h);  // an address, not a handle
        h.group = Forged<HostThrusterGroup>(~std::uintptr_t{0});
        break;
      case Source::WrongKind: {
        HostVessel& a = State("A");
        // Each of these is a real handle issued by A itself, passed as another kind: a thruster as
        // a tank, a group as a thruster, a tank as a group. The rule expected is
        // handle-not-issued, so belonging to the right vessel is not enough.
        h.tank = reinterpret_cast<PropellantHandle>(a.ThrusterHandleAt(0));
        h.thruster = reinterpret_cast<ThrusterHandle>(a.GroupHandle(0));
        h.group = reinterpret_cast<ThrusterGroupHandle>(a.TankHandle(0));
        break;
      }
    }
    return h;
  }
};

TEST_P(HandleMisuse, IsRecordedRefusedAndAnsweredWithNeutralValues) {
  const MisuseCase& c = GetParam();
  Create("A");
  const Handles h = Take(c.source);
  HostVessel& a = State("A");
  if (h.owner != nullptr) {
    // Marks that the misuse would disturb. The calls below write 77 to the tank, so an owner that
    // still reads 123 was not reached. A read that got through would return 123 or 0.5 where 0.0
    // is expected.
    h.owner->TankMass(0) = 123;
    h.owner->GroupLevel(0) = 0.5;
  }
  // Taken once the owner's marks are set and before the first misuse, so that a difference at the
  // end can only come from the four calls. The violations are cleared here for the same reason.
  const std::vector<double> a_before = a.HotValues();
  host().Violations().Clear();
  if (c.fast) {
    // The fast path needs both conditions: no log that wants the calls, and the acting vessel set
    // as the active one, as it is while its own callback runs.
    host().SetLogging(false);
    host().SetActiveVessel(a.handle());
  }

  const VESSEL& vessel = *session().Instance("A");
  EXPECT_EQ(vessel.GetPropellantMass(h.tank), 0.0);
  vessel.SetPropellantMass(h.tank, 77);
  vessel.SetThrusterLevel(h.thruster, 1.0);
  EXPECT_EQ(vessel.GetThrusterGroupLevel(h.group), 0.0);

  // The active vessel belongs to the host, which outlives this test's local state, so it is reset
  // before the results are read.
  host().SetActiveVessel(nullptr);
  const std::string rule = c.rule;
  // One record for each call, in the order of the calls. A refused read that returned 0.0 without
  // a record would fail here, as would a call recorded twice.
  EXPECT_EQ(Rules(), (std::vector<std::string>{
                         rule + " GetPropellantMass", rule + " SetPropellantMass",
                         rule + " SetThrusterLevel", rule + " GetThrusterGroupLevel"}));
  for (const Violation& v : host().Violations().Kept()) {
    EXPECT_EQ(v.severity, Severity::Error);
    EXPECT_FALSE(v.argument.empty()) << v.rule;
  }
  EXPECT_EQ(a.HotValues(), a_before) << "the vessel acted on changed";
  if (h.owner != nullptr) {
    EXPECT_EQ(h.owner->TankMass(0), 123.0) << "the handle reached another vessel's tank";
    EXPECT_EQ(h.owner->GroupLevel(0), 0.5);
    EXPECT_EQ(h.owner->ThrusterLevel(1), 0.0);  // no frame has lit it
  }
}

// OtherVessel, ExitedVessel and NeverIssued run on both paths; SlotReused and WrongKind run on the
// fast path only. The last argument makes each row's name the suffix of its test.
INSTANTIATE_TEST_SUITE_P(
    Host, HandleMisuse,
    ::testing::Values(
        MisuseCase{"OtherVessel", Source::OtherVessel, false, "handle-other-vessel"},
        MisuseCase{"OtherVesselOnTheFastPath", Source::OtherVessel, true, "handle-other-vessel"},
        MisuseCase{"ExitedVessel", Source::ExitedVessel, false, "handle-exited-vessel"},
        MisuseCase{"ExitedVesselOnTheFastPath", Source::ExitedVessel, true, "handle-exited-vessel"},
        MisuseCase{"ExitedVesselWhoseSlotIsReused", Source::SlotReused, true,
                   "handle-exited-vessel"},
        MisuseCase{"NeverIssued", Source::NeverIssued, false, "handle-not-issued"},
        MisuseCase{"NeverIssuedOnTheFastPath", Source::NeverIssued, true, "handle-not-issued"},
        MisuseCase{"WrongKind", Source::WrongKind, true, "handle-not-issued"}),
    [](const auto& info) { return std::string(info.param.name); });

// An instance whose vessel handle is not (or no longer) a live vessel's acts
// on nothing: every operation is refused and recorded.
TEST_F(HostTest, OperationsOnAVesselHandleThatDoesNotResolveAreRefused) {
  Create("A");
  // Both handles are taken while A lives, since State("A") has nothing to give after the exit.
  const VesselHandle a = State("A").handle();
  const PropellantHandle tank = State("A").TankHandle(0);
  session().Exit("A");
  host().Violations().Clear();
  {
    // Building the instance is itself recorded, which is why four calls leave five records. The
    // constructor reports the handle as not issued, while the operations after it report an exited
    // vessel.
    const VESSEL exited(a, 1);
    EXPECT_EQ(exited.GetPropellantMass(tank), 0.0);
    EXPECT_FALSE(exited.SetAnimation(0, 0.5));
    EXPECT_FALSE(exited.GroundContact());
    EXPECT_EQ(exited.CreatePropellantResource(10, 5, 1), nullptr);
  }
  EXPECT_EQ(Rules(), (std::vector<std::string>{
                         "handle-not-issued VESSEL", "handle-exited-vessel GetPropellantMass",
                         "handle-exited-vessel SetAnimation", "handle-exited-vessel GroundContact",
                         "handle-exited-vessel CreatePropellantResource"}));
  host().Violations().Clear();
  const VESSEL forged(Forged<HostVessel>(0xA00000000000), 1);
  // The null group does not show in the record: the instance's own handle is what the rule names.
  // A number that was never a vessel's gives handle-not-issued for the constructor and the
  // operation alike.
  EXPECT_EQ(forged.GetThrusterGroupLevel(nullptr), 0.0);
  EXPECT_EQ(Rules(), (std::vector<std::string>{"handle-not-issued VESSEL",
                                               "handle-not-issued GetThrusterGroupLevel"}));
}

// --- vessels freed on exit -------------------------------------------------------

TEST_F(HostTest, ExitedVesselsAreFreedAndTheirNamesAndSlotsReused) {
  Create("A");
  const VesselHandle first = State("A").handle();
  for (int i = 0; i < 200; ++i) {
    session().Exit("A");
    // Checked between the exit and the next creation, when the slot stands empty. ASSERT ends the
    // test at the first round that fails instead of repeating the failure 200 times.
    ASSERT_EQ(host().Resolve(first), nullptr);
    Create("A");
  }
  EXPECT_EQ(host().LiveVessels(), 1U);
  EXPECT_EQ(host().Slots(), 1U) << "an exited vessel's slot was not reused";
  // The slot is the same one after 200 rounds, yet the handle must be a different value. This is
  // what lets the host tell a stale handle from that of the vessel now in the slot.
  EXPECT_NE(State("A").handle(), first);
  EXPECT_EQ(host().Resolve(State("A").handle()), &State("A"));
  // The vessel of the reused slot is whole and new.
  EXPECT_EQ(State("A").TankCount(), 4U);
  EXPECT_EQ(State("A").TankMass(0), 5000.0);
}

TEST_F(HostTest, ALogKeptAcrossAnExitStillNamesTheExitedVessel) {
  Create("A");
  Step("A", 0.1);
  session().Exit("A");
  // The log is read only after the exit, so each entry's vessel reference is already stale when
  // its name is asked for. The ASSERT that follows guards front() against an empty list.
  const std::vector<Call> frame = Ops("A");
  ASSERT_FALSE(frame.empty());
  EXPECT_EQ(host().VesselName(frame.front().vessel), "A");
}

// --- class definition without a consumer of calls ----------------------------------

// What the host holds of a vessel's class, with handles as indices of the
// vessel's own objects, so that two vessels' definitions can be compared.
std::vector<std::string> ClassRecord(const HostVessel& v) {
  // An object's number less 1: its index, -1 for none.
  const auto index = [](std::uint32_t number) {
    // Widened before the subtraction: a number of 0 gives -1, where the 32-bit unsigned type would
    // wrap round to 4294967295.
    return std::to_string(static_cast<long long>(number) - 1);
  };
  // std::to_string writes a double with six decimals, so two definitions count as equal when they
  // agree to that many places.
  const auto vec = [](const VECTOR3& x) {
    return std::to_string(x.x) + "," + std::to_string(x.y) + "," + std::to_string(x.z);
  };
  const VesselCold& c = *v.cold;
  const headless::VesselLists& lists = c.lists;
  std::vector<std::string> out;
  out.push_back("counts " + std::to_string(v.TankCount()) + " " +
                std::to_string(v.ThrusterCount()) + " " + std::to_string(v.GroupCount()) + " " +
                std::to_string(v.AnimationCount()));
  for (double d : v.HotValues()) out.push_back("hot " + std::to_string(d));
  for (const headless::TankInfo& t : lists.Tanks()) {
    out.push_back("tank " + std::to_string(t.max_mass) + " " + std::to_string(t.efficiency));
  }
  for (const headless::ThrusterInfo& t : lists.Thrusters()) {
    out.push_back("thruster " + vec(t.pos) + " " + vec(t.dir) + " " + std::to_string(t.max_thrust) +
                  " " + index(t.tank) + " " + std::to_string(t.isp) + " " +
                  std::to_string(t.isp_ref) + " " + std::to_string(t.p_ref));
  }
  for (const headless::GroupInfo& g : lists.Groups()) {
    std::string line = "group " + std::to_string(g.type);
    // Groups keep their members in one shared list, each owning the range from first up to, but
    // not including, first + count. A group with first 4 and count 2 owns entries 4 and 5. The
    // entries are thruster numbers counted from 1, which index() turns into indices.
    for (std::uint32_t i = g.first; i < g.first + g.count; ++i) {
      line += " " + index(lists.GroupMembers()[i]);
    }
    out.push_back(line);
  }
  for (const headless::AnimationInfo& a : lists.Animations()) {
    out.push_back("animation " + std::to_string(a.initial_state));
  }
  for (const headless::ComponentInfo& k : lists.Components()) {
    // The transform is noted only as present or absent, because an address would say nothing about
    // whether two definitions agree. The animation id goes in as it is, so equal records also mean
    // equal ids from vessel to vessel.
    out.push_back("component " + std::to_string(k.anim) + " " + std::to_string(k.state0) + " " +
                  std::to_string(k.state1) + " " + index(k.parent) + " " +
                  (k.transform != nullptr ? "record" : "none"));
  }
  for (const headless::ExhaustRecord& e : lists.Exhausts()) {
    out.push_back("exhaust " + index(e.thruster) + " " + std::to_string(e.lscale) + " " +
                  std::to_string(e.wscale) + " " + vec(e.pos) + " " + vec(e.dir));
  }
  for (std::uint32_t i = 0; i < lists.Meshes().size(); ++i) {
    // A mesh whose visibility was not set is written as 65535, which keeps it apart from one set
    // to 0.
    out.push_back(std::string("mesh ") + (lists.Meshes()[i].has_offset ? "offset " : "none ") +
                  std::to_string(lists.MeshVisibility(i).value_or(0xFFFF)));
  }
  const ClassParameters& p = c.params;
  // Each optional parameter has its own mark for unset, such as -1, 99, none or unset, so a
  // parameter that one path failed to set changes the line. Of cw only elements 0 and 3 are
  // compared.
  out.push_back("params " + std::to_string(p.size.value_or(-1)) + " " +
                std::to_string(p.empty_mass.value_or(-1)) + " " +
                (p.cw ? std::to_string((*p.cw)[0]) + "," + std::to_string((*p.cw)[3]) : "none") +
                " " + (p.pmi ? vec(*p.pmi) : "none") + " " +
                std::to_string(p.nav_radios.value_or(99)) + " " +
                (p.transponder ? (*p.transponder ? "on" : "off") : "unset"));
  out.push_back("contact " + (c.contact.touchdown_points ? vec((*c.contact.touchdown_points)[2])
                                                         : std::string("none")));
  return out;
}

// With nothing wanting calls, the class is defined through the operations'
// fast paths; the vessel must come out as one defined through the full path
// (logging on), and so must vessels laid out by the sizes of the one before,
// or made after an exit.
TEST_F(HostTest, AClassDefinedWithoutConsumersIsTheClassDefinedWithThem) {
  ASSERT_NE(session().Create("full", 1), nullptr);
  // The reference record has to be taken before logging is turned off below. Created later, this
  // vessel would go down the same fast paths it is meant to be compared with.
  const std::vector<std::string> expected = ClassRecord(State("full"));
  // Guards the comparisons that follow: two nearly empty records would be equal and prove nothing.
  ASSERT_GT(expected.size(), 100U) << "the class record should see the whole class";
  host().SetLogging(false);
  host().ClearLog();
  for (const char* name : {"fast", "fast-again", "after-exit"}) {
    SCOPED_TRACE(name);
    // The vessel "fast" leaves while "full" and "fast-again" stay, so the last vessel is created
    // after an exit with others still alive around it.
    if (std::string(name) == "after-exit") session().Exit("fast");
    ASSERT_NE(session().Create(name, 1), nullptr);
    // The record holds indices and values instead of handles, so the vessel's name and slot do not
    // enter the comparison.
    EXPECT_EQ(ClassRecord(State(name)), expected);
    EXPECT_TRUE(host().Log().empty());
  }
  // The first vessel's block was settled before the others were laid out.
  EXPECT_EQ(ClassRecord(State("full")), expected);
  EXPECT_EQ(host().Violations().Count(), 0U);
}

// --- the record of one callback ------------------------------------------------------

TEST_F(HostTest, TheRecordHoldsTheRunningCallbacksCallsOnly) {
  Create("A");
  // With the vessel on the ground the key handler asks GroundContact and makes no further call,
  // which keeps the expected record down to three entries.
  State("A").ground_contact = true;
  host().SetLogging(false);
  // The log and the record are separate consumers. With the log off and recording on, a callback's
  // calls must show in Recent() and leave Log() empty.
  host().SetRecording(true);
  session().Key("A", kKeyG, true);
  std::vector<std::string> key;
  for (const Call& c : host().Recent()) key.push_back(std::string(c.name));
  // The callback's name stands twice, at its start and again for its result, with the operations
  // it called in between.
  EXPECT_EQ(key, (std::vector<std::string>{"ovcConsumeBufferedKey", "GroundContact",
                                           "ovcConsumeBufferedKey"}));
  // A second callback must replace the record of the first. The checks below look for its name at
  // the front and for nothing left of the key's.
  session().Timestep("A");
  ASSERT_FALSE(host().Recent().empty());
  EXPECT_EQ(host().Recent().front().name, "ovcTimestep");
  for (const Call& c : host().Recent()) EXPECT_NE(c.name, "ovcConsumeBufferedKey");
  EXPECT_TRUE(host().Log().empty()) << "the record must not fill the log";
  host().SetRecording(false);
  // Turning the recording off must also drop what was recorded, so a later reader cannot take an
  // old callback's calls for current ones.
  EXPECT_TRUE(host().Recent().empty());
}

// Nothing wants calls: nothing is kept, and the frame takes no full path.
TEST_F(HostTest, WithEveryConsumerOffNoCallIsKept) {
  Create("A");
  host().SetLogging(false);
  session().Frames(20, 0.02);
  session().Key("A", kKeyG, true);
  // The log is not cleared in this test, so it is empty only if Create left nothing in it and the
  // frames and the key added nothing.
  EXPECT_TRUE(host().Log().empty());
  EXPECT_TRUE(host().Recent().empty());
  EXPECT_EQ(host().Violations().Count(), 0U);
}

// --- the streamed trace, byte for byte ----------------------------------------------

struct NumberCase {
  double value;
  const char* text;
};

TEST(TraceText, DoublesAreShortestAndStayDoubles) {
  // The shorter of fixed and scientific text is chosen, and fixed text without a point then gets
  // ".0". For 1e16 that is 5 characters against 17, so scientific. For 123456789012345680000 it is
  // 21 digits against the 22 characters of 1.2345678901234568e+20, so fixed, with the digits of
  // the double's exact value.
  const NumberCase cases[] = {
      {1.0, "1.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {5000.0, "5000.0"},
      {0.1, "0.1"},
      {-8.929792, "-8.929792"},
      {1e300, "1e+300"},
      {1e16, "1e+16"},
      {123456789012345680000.0, "123456789012345683968.0"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const NumberCase& c : cases) {
    std::string out;
    headless::AppendJsonNumber(out, c.value);
    EXPECT_EQ(out, c.text);
    // NaN and the infinities have no JSON number and are written as null, which cannot be read
    // back as a double.
    if (std::isfinite(c.value)) {
      const nlohmann::json back = nlohmann::json::parse(out);
      // A bare "1" would be parsed as an integer, so this fails if the ".0" is lost. The value
      // check after it cannot tell -0.0 from 0.0, which compare equal; only the text check does.
      EXPECT_TRUE(back.is_number_float()) << out;
      EXPECT_EQ(back.get<double>(), c.value) << out;
    }
  }
}

TEST(TraceText, FloatsAreShortestAsFloats) {
  // The float overload must work on the float itself. Widened to double first, 0.1f would come out
  // as 0.10000000149011612.
  const std::pair<float, const char*> cases[] = {
      {6.2831855f, "6.2831855"}, {1.0f, "1.0"}, {0.1f, "0.1"}, {-3.5f, "-3.5"}, {1e10f, "1e+10"}};
  for (const auto& [value, text] : cases) {
    std::string out;
    headless::AppendJsonNumber(out, value);
    EXPECT_EQ(out, text);
  }
}

struct StringCase {
  const char* name;
  // A std::string and not a char pointer, because one case contains a zero byte and is built with
  // an explicit length of 4.
  std::string in;
  std::string out;  // the JSON text, quotes included
};

TEST(TraceText, StringsAreEscapedAndMadeValidUtf8) {
  const std::string fffd = "\xEF\xBF\xBD";
  // A valid start that is cut short becomes one replacement character and the next byte is kept:
  // E2 82 then A gives one and an A. Bytes that can form no valid sequence are replaced singly, so
  // ED A0 80 gives three. The literal before that A is split because a hex escape would take the A
  // as another digit.
  const StringCase cases[] = {
      {"plain", "GEAR 1 0.5", "\"GEAR 1 0.5\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"short escapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {"other control bytes", std::string("\x01\x1b\x1f\x00", 4),
       "\"\\u0001\\u001b\\u001f\\u0000\""},
      {"delete passes", "\x7f", "\"\x7f\""},
      {"valid two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x80",
       "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x80\""},
      {"byte that starts nothing", "a\xFFz", "\"a" + fffd + "z\""},
      {"lone continuation", "\x80", "\"" + fffd + "\""},
      {"cut at the end", "x\xC3", "\"x" + fffd + "\""},
      {"broken sequence, next byte kept",
       "\xE2\x82"
       "A",
       "\"" + fffd + "A\""},
      {"overlong", "\xC0\xAF", "\"" + fffd + fffd + "\""},
      {"surrogate", "\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},
      {"above the last code point", "\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},
  };
  for (const StringCase& c : cases) {
    std::string out;
    headless::AppendJsonString(out, c.in);
    EXPECT_EQ(out, c.out) << c.name;
    // The same text as a general JSON library writes when told to replace
    // what is not UTF-8.
    const std::string oracle =
        nlohmann::json(c.in).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // A second, independent check: the table could share a mistake with the writer, while the
    // library's output is worked out separately. Its ASCII-only option is off, so valid multi-byte
    // text stays as bytes.
    EXPECT_EQ(out, oracle) << c.name;
  }
}

TEST_F(HostTest, TraceLinesKeepTheirKeysInOrder) {
  Create("A");
  std::ostringstream text;
  headless::TraceWriter writer(text);
  // Attached after Create, so the class definition's many lines stay out of the text and the
  // counts below cover only the load, the save and the key.
  host().SetTrace(&writer);
  host().SetLogging(false);
  session().LoadText("A", {"GEAR 0 0.0"});
  session().Save("A");
  session().Key("A", kKeyG, true, {headless::Modifier::LeftShift});
  // The host keeps a plain pointer to a local writer, so it is detached before the test ends. The
  // flush must come before text is read, or lines still held by the writer would be missing.
  host().SetTrace(nullptr);
  writer.Flush();
  std::istringstream lines(text.str());
  std::string line;
  std::size_t callbacks = 0;
  std::size_t returns = 0;
  std::size_t operations = 0;
  while (std::getline(lines, line)) {
    // The ordered JSON type keeps the keys as they stand in the line. The default type sorts them,
    // which would make the order check below meaningless.
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(line);
    std::string got;
    for (const auto& item : j.items()) got += item.key() + ",";
    std::string want;
    // A callback's result line has both cb and ret, so it must be tested before the plain callback
    // line. An operation carries its own ret, and line where there is one, in the same object
    // after args.
    if (j.contains("cb") && j.contains("ret")) {
      want = "v,cb,ret,";
      ++returns;
    } else if (j.contains("cb")) {
      want = "v,cb,args,";
      ++callbacks;
    } else {
      want = "v,op,args,";
      if (j.contains("ret")) want += "ret,";
      if (j.contains("line")) want += "line,";
      ++operations;
    }
    EXPECT_EQ(got, want) << line;
  }
  EXPECT_EQ(callbacks, 3U);  // ovcLoadStateEx, ovcSaveState, ovcConsumeBufferedKey
  EXPECT_EQ(returns, 1U);    // ovcConsumeBufferedKey's result
  EXPECT_GE(operations, 4U);
  EXPECT_NE(text.str().find("\"line\":\"GEAR 0 0.0\""), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("{\"v\":\"A\",\"cb\":\"ovcConsumeBufferedKey\",\"args\":[34,true,"
                            "[\"lshift\"]]}"),
            std::string::npos)
      << text.str();
}

// The streamed trace keeps the parts of a line that repeat (a vessel's name,
// an operation's name, a number's text) from one line to the next; each line
// must still be the line of its own call. Vessels come and go in one slot
// under other names (names that need escaping among them), calls are made
// with the log kept, and every number the writer sees again after others
// (-0 and 0 apart) must read as it did.
TEST_F(HostTest, TheStreamedTraceIsTheTraceOfEachCallAlone) {
  std::ostringstream text;
  headless::TraceWriter writer(text);
  host().SetTrace(&writer);
  host().SetLogging(true);
  host().ClearLog();
  std::vector<std::string> expected;
  // Turns the log gathered so far into the expected lines, each formatted from its own call with
  // nothing carried over, then empties the log so that no call is taken twice. It runs before the
  // next vessel appears under another name.
  const auto take = [&] {
    for (const Call& c : host().Log()) {
      expected.push_back(headless::TraceLine(c, host().VesselName(c.vessel)));
    }
    host().ClearLog();
  };
  for (const char* name : {"A", "quote\"d", "A", "\xc3\xa9t\xc3\xa9", "bad\xff"}) {
    SCOPED_TRACE(name);
    Create(name);  // the log cleared: the definition's lines go unchecked
    host().SetLogging(true);
    host().ClearLog();
    session().Frames(3, 0.02);
    // The two loads differ only in the sign of zero. Since -0.0 == 0.0, number text kept by plain
    // comparison would repeat "-0.0" for the second load. The 0.1 comes back unchanged after other
    // numbers.
    session().LoadText(name, {"GEAR 3 -0.0", "PRPMASS 1 0.1"});
    session().Frames(2, 0.0);
    session().LoadText(name, {"GEAR 3 0.0", "PRPMASS 1 0.1"});
    session().Frames(2, 0.0);
    take();
    // The calls up to here have been taken already, so the second take holds what the exit itself
    // causes.
    session().Exit(name);
    take();
  }
  host().SetTrace(nullptr);
  writer.Flush();
  // The writer wrote the definitions too; their lines are left out here.
  std::vector<std::string> written;
  std::istringstream lines(text.str());
  std::string line;
  std::size_t next = 0;
  while (std::getline(lines, line)) {
    // The expected lines must appear in order among all the lines written. The index moves only on
    // an exact match, so it stops for good at the first line that is wrong, and the message below
    // shows that line. Everything unmatched is kept for the looser check.
    if (next < expected.size() && line == expected[next]) {
      ++next;
    } else {
      written.push_back(line);
    }
  }
  EXPECT_EQ(next, expected.size())
      << "first line not written as alone: " << (next < expected.size() ? expected[next] : "");
  for (const std::string& w : written) {
    const nlohmann::json j = nlohmann::json::parse(w);
    EXPECT_TRUE(j.contains("op") || j.contains("cb")) << w;
  }
}

// With the trace as the only consumer, each call's line is written straight
// from the call's arguments; with a log kept too, from the log's entry. The
// two must be the same bytes, line for line, over every kind of call a
// flight makes: class definition, frames, a load, a save, a key, an exit.
// The writer's count of its lines is the count of the lines written.
TEST(StraightTrace, IsTheTraceOfTheLog) {
  std::string error;
  const headless::ModuleLibrary* module = LoadedModule(&error);
  ASSERT_NE(module, nullptr) << error;
  headless::Host& host = headless::Host::instance();
  const auto fly = [&](bool logging) {
    // Each flight starts from a session of its own, so both runs meet the same vessels, slots and
    // times and their traces can be compared byte for byte.
    headless::Session s(*module);
    std::ostringstream text;
    headless::TraceWriter writer(text);
    // Attached before the vessels are created, so the class definition is part of the comparison
    // too.
    host.SetTrace(&writer);
    host.SetLogging(logging);
    for (const char* name : {"A", "quote\"d", "bad\xff"}) s.Create(name);
    s.Frames(3, 0.02);
    s.LoadText("A", {"GEAR 3 -0.0", "PRPMASS 1 0.1", "ATTMODE 2"});
    s.Frames(2, 0.0);
    s.Key("A", kKeyG, true, {headless::Modifier::LeftShift});
    s.Frames(40, 0.05);
    (void)s.SaveAll();
    s.Exit("quote\"d");
    s.Frames(1, 0.02);
    // The session was declared before the writer and is therefore destroyed after it. Without this
    // the host would still point at a dead writer while the session is taken down.
    host.SetTrace(nullptr);
    writer.Flush();
    std::string trace = text.str();
    // EXPECT is used because ASSERT returns void, which does not compile in a lambda that returns
    // a string. The count holds only if the writer ends every line with one line break.
    EXPECT_EQ(writer.Lines(), std::count(trace.begin(), trace.end(), '\n'));
    if (logging) {
      std::string from_log;
      for (const Call& c : host.Log()) {
        from_log += headless::TraceLine(c, host.VesselName(c.vessel)) + "\n";
      }
      // Equal only if the log holds this flight's calls and no earlier ones, and keeps the entries
      // of the vessel that has exited.
      EXPECT_EQ(trace, from_log);
    }
    return trace;
  };
  const std::string straight = fly(false);
  const std::string logged = fly(true);
  // Guards the comparison below, which two empty traces would also pass.
  EXPECT_GT(std::count(straight.begin(), straight.end(), '\n'), 400);
  EXPECT_EQ(straight, logged);
}

// --- the checked host ------------------------------------------------------------------

// A transform record of the documented translation layout.
struct TestShift : MGROUP_TRANSFORM {
  // The base is constructed before this class's own members, so the group list it is handed must
  // be static to be initialised by then.
  TestShift() : MGROUP_TRANSFORM(0, kGroups, 1) {}
  int Kind() const override { return 2; }
  VECTOR3 shift{0, 1, 0};
  static constexpr std::uint32_t kGroups[1] = {3};
};

// Static storage sets this record apart from the local one in RecordOnTheStack. It is shared by
// the whole run, so a case that changes it has to put it back.
TestShift g_shift_record;

struct RuleCase {
  const char* name;
  const char* rule;
  Severity severity;
  bool always;  // recorded with checking off too
  // Makes the breach through an instance of vessel A, the callback named.
  std::function<void(const VESSEL& a, HostVessel& state)> provoke;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class CheckedHost : public HostTest, public ::testing::WithParamInterface<RuleCase> {};

// Runs f with the host told that the named callback is running, then restores the earlier name.
// The module's callback is not called; only what the context rules see changes. The host takes the
// bare pointer, so string literals are passed.
void InCallback(const char* callback, const std::function<void()>& f) {
  headless::Host& host = headless::Host::instance();
  const char* before = host.Callback();
  host.SetCallback(callback);
  f();
  host.SetCallback(before);
}

// With checking on, each row must cause exactly one violation. Calls that belong in class
// definition are therefore wrapped in ovcSetClassCaps, or a context violation would be added to
// the intended one. Each row runs twice, with checking on and off, so it must be repeatable and
// harmless either way.
const RuleCase kRuleCases[] = {
    {"NaNMass", "number-not-finite", Severity::Error, false,
     [](const VESSEL& a, HostVessel& s) { a.SetPropellantMass(s.TankHandle(1), std::nan("")); }},
    {"InfiniteAnimationState", "number-not-finite", Severity::Error, false,
     [](const VESSEL& a, HostVessel&) {
       // Valid animation ids start at this base. The id is a good one here, so the infinite state
       // is the only breach.
       a.SetAnimation(headless::Host::instance().AnimationIdBase(),
                      std::numeric_limits<double>::infinity());
     }},
    {"ThrusterLevelAboveOne", "thruster-level-range", Severity::Error, false,
     [](const VESSEL& a, HostVessel& s) { a.SetThrusterLevel(s.ThrusterHandleAt(2), 1.5); }},
    {"ThrusterLevelBelowZero", "thruster-level-range", Severity::Error, false,
     [](const VESSEL& a, HostVessel& s) { a.SetThrusterLevel(s.ThrusterHandleAt(2), -0.1); }},
    {"TankAboveCapacity", "tank-over-capacity", Severity::Warning, false,
     [](const VESSEL& a, HostVessel& s) { a.SetPropellantMass(s.TankHandle(0), 5000.5); }},
    {"UnknownAnimation", "animation-unknown", Severity::Error, false,
     [](const VESSEL& a, HostVessel&) { a.SetAnimation(999999, 0.5); }},
    {"NullTank", "handle-null", Severity::Error, false,
     [](const VESSEL& a, HostVessel&) { a.GetPropellantMass(nullptr); }},
    {"NullGroupMember", "handle-null", Severity::Error, false,
     [](const VESSEL& a, HostVessel&) {
       ThrusterHandle members[1] = {nullptr};
       InCallback("ovcSetClassCaps",
                  [&] { a.CreateThrusterGroup(members, 1, static_cast<THGROUP_TYPE>(3)); });
     }},
    {"ForeignGroupMember", "handle-not-issued", Severity::Error, true,
     [](const VESSEL& a, HostVessel&) {
       ThrusterHandle members[1] = {Forged<HostThruster>(8)};
       InCallback("ovcSetClassCaps",
                  [&] { a.CreateThrusterGroup(members, 1, static_cast<THGROUP_TYPE>(3)); });
     }},
    {"ThrusterOutsideClassDefinition", "context-class-definition", Severity::Error, false,
     [](const VESSEL& a, HostVessel&) {
       InCallback("ovcTimestep", [&] {
         a.CreateThruster({0, 0, 0}, {0, 0, 1}, 1, nullptr, 1, 0, 0);
       });
     }},
    {"MeshOutsideClassDefinition", "context-class-definition", Severity::Error, false,
     [](const VESSEL& a, HostVessel&) {
       InCallback("ovcLoadStateEx", [&] { a.AddMesh(nullptr, nullptr); });
     }},
    {"AnimationOutsideCreation", "context-animation-creation", Severity::Error, false,
     [](const VESSEL& a, HostVessel&) {
       InCallback("ovcConsumeBufferedKey", [&] { a.CreateAnimation(0); });
     }},
    {"CallFromExit", "context-exit", Severity::Error, false,
     [](const VESSEL& a, HostVessel&) { InCallback("ovcExit", [&] { a.GetAttitudeMode(); }); }},
    {"ServiceFromExit", "context-exit", Severity::Error, false,
     [](const VESSEL&, HostVessel&) { InCallback("ovcExit", [] { oapiGetSimStep(); }); }},
    {"RecordOnTheStack", "record-on-stack", Severity::Error, false,
     [](const VESSEL& a, HostVessel&) {
       TestShift on_stack;
       InCallback("ovcSetClassCaps", [&] {
         a.AddAnimationComponent(headless::Host::instance().AnimationIdBase(), 0, 1, &on_stack,
                                 nullptr);
       });
     }},
    {"RecordChangedAfterHandover", "record-changed", Severity::Error, false,
     [](const VESSEL& a, HostVessel&) {
       const unsigned int anim = headless::Host::instance().AnimationIdBase() + 1;
       // The record is a global that an earlier run may have left in use, so its starting value is
       // set before the handover.
       g_shift_record.shift = {0, 1, 0};
       InCallback("ovcSetClassCaps",
                  [&] { a.AddAnimationComponent(anim, 0, 1, &g_shift_record, nullptr); });
       // The first call shows that an untouched record raises nothing. The shift then goes from 1
       // to 2, and the next call is the one that must be recorded.
       a.SetAnimation(anim, 0.25);  // unchanged: nothing to say
       g_shift_record.shift.y = 2;
       a.SetAnimation(anim, 0.5);
       // Put back because the vessel still refers to the record: a later use would otherwise find
       // it changed and could add a second violation.
       g_shift_record.shift.y = 1;
     }},
    {"ItemTextTooLong", "scenario-text-too-long", Severity::Error, false,
     [](const VESSEL&, HostVessel&) {
       ScenarioFileHandle scn = headless::Host::instance().NewScenarioWriter();
       oapiWriteScenario_string(scn, "KEY", std::string(256, 'x').c_str());
     }},
    {"ItemTextWithALineBreak", "scenario-text-line-break", Severity::Error, false,
     [](const VESSEL&, HostVessel&) {
       ScenarioFileHandle scn = headless::Host::instance().NewScenarioWriter();
       oapiWriteScenario_string(scn, "KEY", "1\nBEGIN_VESSEL X");
     }},
    {"ScenarioReadAfterItsCallback", "scenario-handle-expired", Severity::Error, true,
     [](const VESSEL&, HostVessel&) {
       headless::Host& h = headless::Host::instance();
       ScenarioFileHandle scn = h.NewScenarioReader("<text>", {{"GEAR 1 0.5", 1}});
       // Released by hand, as happens when the load callback returns. The handle's value stays in
       // scn, and using it must be recorded even with checking off.
       h.ReleaseScenario(scn);
       char* line = nullptr;
       oapiReadScenario_nextline(scn, line);
     }},
    {"ScenarioWrittenAfterItsCallback", "scenario-handle-expired", Severity::Error, true,
     [](const VESSEL&, HostVessel&) {
       headless::Host& h = headless::Host::instance();
       ScenarioFileHandle scn = h.NewScenarioWriter();
       h.ReleaseScenario(scn);
       oapiWriteScenario_string(scn, "KEY", "1");
     }},
    {"LineKeptPastTheNextRead", "scenario-line-stale", Severity::Error, false,
     [](const VESSEL& a, HostVessel&) {
       headless::Host& h = headless::Host::instance();
       ScenarioFileHandle scn = h.NewScenarioReader("<text>", {{"GEAR 1 0.5", 1}, {"X 1", 2}});
       StatusHandle st = h.NewStatus(a.GetHandle(), scn);
       char* first = nullptr;
       char* second = nullptr;
       oapiReadScenario_nextline(scn, first);
       oapiReadScenario_nextline(scn, second);
       a.ParseScenarioLineEx(second, st);  // still valid: nothing to say
       // The marker is written over the old line only while checking is on, and this row also runs
       // with checking off, where the text of first is not examined.
       if (h.Checking()) {
         EXPECT_STREQ(first, "<no-longer");  // the marker over it
       }
       a.ParseScenarioLineEx(first, st);
     }},
    {"ItemKeyThatClosesTheBlock", "scenario-item-structure", Severity::Error, false,
     [](const VESSEL&, HostVessel&) {
       ScenarioFileHandle scn = headless::Host::instance().NewScenarioWriter();
       oapiWriteScenario_string(scn, "END_VESSEL", "");
     }},
    {"ItemTextWithAControlByte", "scenario-item-structure", Severity::Error, false,
     [](const VESSEL&, HostVessel&) {
       ScenarioFileHandle scn = headless::Host::instance().NewScenarioWriter();
       oapiWriteScenario_string(scn, "KEY", "1\x1b[2J");
     }},
    {"GroupOfKindFifteen", "group-type-range", Severity::Error, false,
     [](const VESSEL& a, HostVessel& s) {
       ThrusterHandle members[1] = {s.ThrusterHandleAt(0)};
       InCallback("ovcSetClassCaps",
                  [&] { a.CreateThrusterGroup(members, 1, static_cast<THGROUP_TYPE>(15)); });
     }},
    {"GroupOfNoArrayButACount", "array-null", Severity::Error, false,
     [](const VESSEL& a, HostVessel&) {
       InCallback("ovcSetClassCaps",
                  [&] { a.CreateThrusterGroup(nullptr, 2, static_cast<THGROUP_TYPE>(3)); });
     }},
    {"VisibilityOfAMeshNotAdded", "mesh-index-unknown", Severity::Error, false,
     [](const VESSEL& a, HostVessel&) {
       InCallback("ovcSetClassCaps", [&] { a.SetMeshVisibilityMode(7, 1); });
     }},
    {"TankOfNegativeCapacity", "number-negative", Severity::Error, false,
     [](const VESSEL& a, HostVessel&) {
       // The first two arguments are both negative, yet the call must leave a single record.
       InCallback("ovcSetClassCaps", [&] { a.CreatePropellantResource(-1, -1, 1); });
     }},
    {"AttitudeModeThree", "attitude-mode-range", Severity::Error, false,
     [](const VESSEL& a, HostVessel&) { a.SetAttitudeMode(3); }},
    {"ComponentWithoutARecord", "record-null", Severity::Error, false,
     [](const VESSEL& a, HostVessel&) {
       InCallback("ovcSetClassCaps", [&] {
         a.AddAnimationComponent(headless::Host::instance().AnimationIdBase(), 0, 1, nullptr,
                                 nullptr);
       });
     }},
    {"MeshOfNoName", "text-null", Severity::Error, false,
     [](const VESSEL&, HostVessel&) { oapiLoadMeshGlobal(nullptr); }},
    {"MeshNameNotEndedWithin256Bytes", "text-unterminated", Severity::Error, false,
     [](const VESSEL&, HostVessel&) { oapiLoadMeshGlobal(std::string(300, 'm').c_str()); }},
    {"ItemWrittenIntoALoad", "scenario-handle-direction", Severity::Error, false,
     [](const VESSEL&, HostVessel&) {
       ScenarioFileHandle scn =
           headless::Host::instance().NewScenarioReader("<text>", {{"GEAR 1 0.5", 1}});
       oapiWriteScenario_string(scn, "KEY", "1");
     }},
    {"LineReadFromASave", "scenario-handle-direction", Severity::Error, false,
     [](const VESSEL&, HostVessel&) {
       ScenarioFileHandle scn = headless::Host::instance().NewScenarioWriter();
       char* line = nullptr;
       oapiReadScenario_nextline(scn, line);
     }},
    {"LineParsedInAFrame", "context-scenario", Severity::Error, false,
     [](const VESSEL& a, HostVessel&) {
       headless::Host& h = headless::Host::instance();
       StatusHandle st = h.NewStatus(a.GetHandle(), h.NewScenarioReader("<text>", {}));
       // A writable array, since the parser takes a char pointer that is not const and a string
       // literal cannot be passed to it.
       char text[] = "STATUS LANDED";
       InCallback("ovcTimestep", [&] { a.ParseScenarioLineEx(text, st); });
     }},
    {"NullLineParsed", "scenario-text-null", Severity::Error, false,
     [](const VESSEL& a, HostVessel&) {
       headless::Host& h = headless::Host::instance();
       a.ParseScenarioLineEx(nullptr, h.NewStatus(a.GetHandle(), h.NewScenarioReader("<t>", {})));
     }},
    {"LineParsedWithoutItsStatus", "handle-null", Severity::Error, false,
     [](const VESSEL& a, HostVessel&) {
       char text[] = "STATUS LANDED";
       a.ParseScenarioLineEx(text, nullptr);
     }},
    {"StatusUsedAfterItsLoad", "scenario-handle-expired", Severity::Error, true,
     [](const VESSEL& a, HostVessel&) {
       headless::Host& h = headless::Host::instance();
       ScenarioFileHandle scn = h.NewScenarioReader("<text>", {});
       StatusHandle st = h.NewStatus(a.GetHandle(), scn);
       // Only the scenario is released, not the status. The status was made from it and must
       // expire along with it.
       h.ReleaseScenario(scn);
       char text[] = "STATUS LANDED";
       a.ParseScenarioLineEx(text, st);
     }},
    {"DefaultStateSavedAfterItsCallback", "scenario-handle-expired", Severity::Error, true,
     [](const VESSEL& a, HostVessel&) {
       headless::Host& h = headless::Host::instance();
       ScenarioFileHandle scn = h.NewScenarioWriter();
       h.ReleaseScenario(scn);
       a.SaveDefaultState(scn);
     }},
    {"FlareWithATextureNotIssued", "handle-not-issued", Severity::Error, true,
     [](const VESSEL& a, HostVessel& s) {
       // The thruster handle is a real one, so the forged texture is the only thing wrong with the
       // call.
       InCallback("ovcSetClassCaps", [&] {
         a.AddExhaust(s.ThrusterHandleAt(0), 1, 1, {0, 0, 0}, {0, 0, 1}, Forged<HostTexture>(8));
       });
     }},
    {"BaseOfAnotherFlightModel", "flight-model-changed", Severity::Warning, false,
     [](const VESSEL&, HostVessel& s) { const VESSEL b(s.handle(), 0); }},
};

TEST_P(CheckedHost, RecordsTheBreachUnderItsRule) {
  const RuleCase& c = GetParam();
  Create("A");
  host().SetChecking(true);
  // Cleared after Create and before the instance is built, so creation is left out and the
  // constructor is covered. The instance uses flight model 1 and must add no record of its own;
  // the row that passes 0 shows what a different model does.
  host().Violations().Clear();
  const VESSEL a(State("A").handle(), 1);
  // Some rows call free functions that take no vessel. The active vessel is what lets the record
  // name A for those as well.
  host().SetActiveVessel(State("A").handle());
  c.provoke(a, State("A"));
  host().SetActiveVessel(nullptr);
  const std::vector<Violation>& kept = host().Violations().Kept();
  // ASSERT, because the lines below read the first entry. On failure the message lists what was
  // recorded.
  ASSERT_EQ(kept.size(), 1U) << ::testing::PrintToString(Rules());
  EXPECT_EQ(kept[0].rule, c.rule);
  EXPECT_EQ(kept[0].severity, c.severity);
  EXPECT_EQ(kept[0].vessel, "A");
  // Every rule is in the host's table, with its severity.
  std::size_t count = 0;
  // The rule must also be in the host's own table with the same severity and the same always flag,
  // so the rows here and that table have to be changed together.
  const headless::ContractRule* rules = headless::ContractRules(&count);
  bool listed = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (std::string(rules[i].id) == c.rule) {
      listed = true;
      EXPECT_EQ(rules[i].severity, c.severity);
      EXPECT_EQ(rules[i].always, c.always);
    }
  }
  EXPECT_TRUE(listed) << c.rule;
}

// Checking is not turned on here, so the test relies on the fixture starting with it off. Rows
// marked always must still leave one record and the others none, though the same bad call is made.
TEST_P(CheckedHost, OnlyTheHandleRulesHoldWithCheckingOff) {
  const RuleCase& c = GetParam();
  Create("A");
  host().Violations().Clear();
  const VESSEL a(State("A").handle(), 1);
  host().SetActiveVessel(State("A").handle());
  c.provoke(a, State("A"));
  host().SetActiveVessel(nullptr);
  EXPECT_EQ(host().Violations().Count(), c.always ? 1U : 0U) << ::testing::PrintToString(Rules());
}

INSTANTIATE_TEST_SUITE_P(Host, CheckedHost, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The real module keeps the contract through a flight of every kind of call.
TEST_F(HostTest, TheModuleKeepsTheContract) {
  // Turned on before the first vessel is created, so the calls of the class definition are checked
  // too.
  host().SetChecking(true);
  Create("A");
  Create("B");
  session().Frames(200, 0.02);
  session().Key("A", kKeyG, true);
  // A gets the key in flight and B on the ground, so the handler is checked both where it acts and
  // where it stops at the ground contact.
  State("B").ground_contact = true;
  session().Key("B", kKeyG, true);
  session().Frames(200, 0.05);
  session().LoadText("A", {"GEAR 1 0.5", "STATUS LANDED", "PRPMASS 2 100"});
  session().Save("A");
  session().Exit("A");
  EXPECT_EQ(host().Violations().Count(), 0U) << ::testing::PrintToString(Rules());
}

}  // namespace
}  // namespace ostrel_test

namespace ostrel_test {
namespace {

// A checked flight through the program's runner: the module's own flight
// breaks no rule; a warning (the main tank regenerating past its capacity)
// is told after the command that made it and does not fail the run.
TEST(CheckedFlight, WarningsAreToldAndTheRunStillSucceeds) {
  std::string error;
  const headless::ModuleLibrary* module = LoadedModule(&error);
  ASSERT_NE(module, nullptr) << error;
  const auto script = ostrel_host::ParseFlightScript(
      "t.flight", "vessel A\nmass 1 4999.95\nframes 3 0.02\nkey G\nframes 5 0.02\n", &error);
  ASSERT_TRUE(script.has_value()) << error;
  std::ostringstream errors;
  bool ok = false;
  ostrel_host::RunOutputs outputs;
  outputs.Use(nullptr, nullptr, &errors, true);
  {
    // The inner scope ends the runner and the session before the outputs are closed. The violation
    // counts belong to the session's host and are therefore read inside it.
    headless::Session session(*module);
    ostrel_host::FlightRunner runner(session, outputs.flight());
    ok = runner.Run(*script);
    EXPECT_EQ(session.host().Violations().Errors(), 0U) << errors.str();
    // One warning for the whole flight of 3 + 5 frames, and no error, which is what allows Run to
    // return true.
    EXPECT_EQ(session.host().Violations().Warnings(), 1U) << errors.str();
  }
  EXPECT_TRUE(outputs.Close());
  EXPECT_TRUE(ok) << errors.str();
  EXPECT_NE(errors.str().find("t.flight:3: contract violation: warning tank-over-capacity: "
                              "SetPropellantMass(5000.05) by A in ovcTimestep at frame 1"),
            std::string::npos)
      << errors.str();
}

}  // namespace
}  // namespace ostrel_test
