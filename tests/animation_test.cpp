// The eight animations of every vessel and the fourteen transform records
// that all vessels share.

#include <set>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "tests/fixture.h"

namespace ostrel_test {
namespace {

constexpr int kRotation = 1;
constexpr int kTranslation = 2;

struct Record {
  int kind;
  std::vector<std::uint32_t> groups;
  VECTOR3 ref;    // rotation only
  float angle;    // rotation only; the axis is (0, 1, 0) in every record
  VECTOR3 shift;  // translation only
};

// The fourteen records, in the order they are constructed and added.
const Record kRecords[14] = {
    {kTranslation, {90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100}, {}, 0, {0, 4.5, 0}},
    {kTranslation, {86}, {}, 0, {0, 1.5, 0}},
    {kRotation, {53, 54, 55, 61, 62}, {0, 0, 0}, 6.2831855f, {}},
    {kTranslation, {111}, {}, 0, {0, 1.5, 0}},
    {kTranslation, {109}, {}, 0, {0, 1.5, 0}},
    {kTranslation, {110}, {}, 0, {0, 1.5, 0}},
    {kTranslation, {87}, {}, 0, {0, 1.5, 0}},
    {kTranslation, {89}, {}, 0, {0, 1.5, 0}},
    {kRotation, {108}, {3.924602, 3.180808, 4.471058}, 6.2831855f, {}},
    {kRotation, {77}, {-1.702649, 3.180808, -4.036762}, -6.2831855f, {}},
    {kRotation, {76}, {1.695542, 3.180808, -4.048163}, 6.2831855f, {}},
    {kTranslation, {108}, {}, 0, {0, -1, 0}},
    {kTranslation, {77}, {}, 0, {0, -1, 0}},
    {kTranslation, {76}, {}, 0, {0, -1, 0}},
};

// The animations in creation order (gear, spin, main, retro and hover
// indicators, main and attitude gauges, cycle) and the records each receives.
const std::vector<int> kComponents[8] = {{1, 2}, {3}, {4}, {5},
                                         {6},    {7}, {8}, {9, 10, 11, 12, 13, 14}};

std::string Describe(const headless::TransformRef& t) {
  std::ostringstream out;
  out << "kind " << t.kind << " mesh " << t.mesh << " groups";
  for (std::uint32_t g : t.groups) out << ' ' << g;
  if (t.kind == kRotation) {
    out << " ref " << Show(t.ref) << " axis " << Show(t.axis) << " angle " << Show(Value(t.angle));
  } else if (t.kind == kTranslation) {
    out << " shift " << Show(t.shift);
  }
  return out.str();
}

std::string Describe(const Record& r) {
  headless::TransformRef t;
  t.kind = r.kind;
  t.groups = r.groups;
  t.ref = r.ref;
  t.axis = Vec(0, 1, 0);
  t.angle = r.angle;
  t.shift = r.shift;
  return Describe(t);
}

// The records a vessel's construction handed to the host, in order.
std::vector<headless::TransformRef> RecordsOf(const std::string& vessel) {
  std::vector<headless::TransformRef> out;
  for (const Call& c : Named(Ops(vessel), "AddAnimationComponent")) {
    out.push_back(AsTransform(c.args.at(3)));
  }
  return out;
}

using Animations = HostTest;

TEST_F(Animations, ConstructionRegistersEightAnimationsWithTheirComponents) {
  host().SetAnimationIdBase(4000000000U);
  ASSERT_NE(session().Init("A"), nullptr);
  const std::vector<Call> ops = Ops("A");
  ASSERT_EQ(ops.size(), 22U) << ::testing::PrintToString(Shown(ops));
  std::size_t i = 0;
  for (const std::vector<int>& records : kComponents) {
    const Call& create = ops[i++];
    ASSERT_EQ(ShowCall(create), Op("CreateAnimation", 0.0));
    ASSERT_TRUE(create.ret.has_value());
    const long long id = AsInt(*create.ret);
    for (int rec : records) {
      EXPECT_EQ(ShowCall(ops[i++]), "AddAnimationComponent(" + std::to_string(id) +
                                        ", 0.0, 1.0, rec" + std::to_string(rec) + ", null)");
    }
  }
}

TEST_F(Animations, RecordsHoldTheirKindsGroupsAndMotions) {
  ASSERT_NE(session().Init("A"), nullptr);
  const std::vector<headless::TransformRef> got = RecordsOf("A");
  ASSERT_EQ(got.size(), 14U);
  for (std::size_t i = 0; i < 14; ++i) {
    EXPECT_EQ(Describe(got[i]), Describe(kRecords[i])) << "record " << i + 1;
    EXPECT_EQ(got[i].groups.size(), kRecords[i].groups.size()) << "record " << i + 1;
  }
}

TEST_F(Animations, EveryVesselSharesTheSameFourteenRecords) {
  ASSERT_NE(session().Init("A"), nullptr);
  ASSERT_NE(session().Init("B"), nullptr);
  const std::vector<headless::TransformRef> a = RecordsOf("A");
  const std::vector<headless::TransformRef> b = RecordsOf("B");
  session().Exit("A");
  session().Exit("B");
  ASSERT_NE(session().Init("C"), nullptr);
  const std::vector<headless::TransformRef> c = RecordsOf("C");
  ASSERT_EQ(a.size(), 14U);
  ASSERT_EQ(b.size(), 14U);
  ASSERT_EQ(c.size(), 14U);
  std::set<const MGROUP_TRANSFORM*> distinct;
  for (std::size_t i = 0; i < 14; ++i) {
    distinct.insert(a[i].address);
    EXPECT_EQ(b[i].address, a[i].address) << "record " << i + 1;
    EXPECT_EQ(c[i].address, a[i].address) << "record " << i + 1;
    EXPECT_EQ(Describe(b[i]), Describe(kRecords[i])) << "record " << i + 1;
    EXPECT_EQ(Describe(c[i]), Describe(kRecords[i])) << "record " << i + 1;
  }
  EXPECT_EQ(distinct.size(), 14U);
}

// File name of the loaded library whose image holds the address, or empty
// when none does (heap or stack).
std::string ImageHolding(const void* address) {
#if defined(_WIN32)
  HMODULE module = nullptr;
  if (GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCSTR>(address), &module) == 0) {
    return {};
  }
  std::array<char, 1024> name{};
  GetModuleFileNameA(module, name.data(), static_cast<DWORD>(name.size()));
  return name.data();
#else
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
#endif
}

// The records are module-wide objects of the library itself, and still hold
// their contents long after the vessels that first used them are gone.
TEST_F(Animations, RecordsLiveInTheModuleImageAndStayIntact) {
  Create("A");
  std::vector<const MGROUP_TRANSFORM*> addresses;
  ASSERT_NE(session().Init("B"), nullptr);
  for (const headless::TransformRef& t : RecordsOf("B")) addresses.push_back(t.address);
  ASSERT_EQ(addresses.size(), 14U);
  for (const MGROUP_TRANSFORM* address : addresses) {
    // Not read again below unless it is the module's own.
    ASSERT_NE(ImageHolding(address).find("Ostrel_1"), std::string::npos)
        << "record at " << address << " is not in the module library";
  }
  session().Exit("A");
  session().Exit("B");
  Create("C");
  for (int i = 0; i < 20; ++i) Step("C", 0.1);
  for (std::size_t i = 0; i < 14; ++i) {
    EXPECT_EQ(Describe(host().ReadTransform(addresses[i])), Describe(kRecords[i]))
        << "record " << i + 1;
  }
}

// Two vessels created under different id bases each drive their animations
// with the ids the host gave them.
TEST_F(Animations, FramesUseTheIdsTheHostReturned) {
  host().SetAnimationIdBase(4000000000U);
  Create("A");
  host().SetAnimationIdBase(77);
  Create("B");
  ASSERT_NE(Anim("A").spin, Anim("B").spin);
  for (const char* name : {"A", "B"}) {
    const AnimationIds& ids = Anim(name);
    EXPECT_EQ(Press(name, kKeyG), 1);
    std::vector<long long> got;
    for (const Call& c : Named(Step(name, 0.1), "SetAnimation")) got.push_back(AsInt(c.args.at(0)));
    const std::vector<long long> want{
        ids.spin,           ids.cycle,           ids.main_gauge,      ids.rcs_gauge,
        ids.main_indicator, ids.retro_indicator, ids.hover_indicator, ids.gear};
    EXPECT_EQ(got, want) << name;
  }
}

}  // namespace
}  // namespace ostrel_test
