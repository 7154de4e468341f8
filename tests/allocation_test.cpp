// Heap allocations that the module makes in each callback.
//
// The program replaces the C allocator (malloc, calloc, realloc and the
// aligned forms, forwarding to the C library's own) and the global operator
// new and delete (forwarding to malloc and free), so that every heap block
// asked for by C or C++ code passes one counting point. While a callback runs
// under Count, each block is charged to the code that asked for it: the stack
// is walked outward from the allocator, past this program and the C and C++
// runtime libraries, to the first frame that lies in the module library or in
// the headless host library. A block asked for by the host (its scenario
// writer's line list, its per-vessel records) is the host's; a block asked for
// by the module, directly or through a runtime function it called, is the
// module's. A block with neither on its stack is counted apart and is a
// failure too: only the module's callback runs inside Count.
//
// The callbacks are called directly, not through the session, so that the
// module's frames sit right above this program's on the stack; the call log is
// off, as in a simulator. The program is kept apart from the other tests so
// that its allocator reaches nothing else, and its definitions are exported so
// that the module and the host bind to them when they are loaded.
//
// On Windows each DLL carries its own C++ runtime, which reaches the C
// runtime's allocator through the DLL's import table, and a program's own
// allocator reaches no DLL. There the module's and the host library's imports
// of the allocation functions are pointed at counting forms while a callback
// runs under Count, which charges each block to the library whose code (its
// own or its runtime's) asked for it. The program's own blocks are not seen
// there, so none is of unknown origin.

#if defined(_WIN32)
#include "tests/import_patch.h"
#else
#include <dlfcn.h>
#include <execinfo.h>
#endif

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "headless/host.h"
#include "headless/module_library.h"
#include "headless/session.h"
#include "module/ostrel_vessel.h"
#include "tests/fixture.h"

// --- the counting point -------------------------------------------------------

namespace {

struct Tally {
  int module_blocks = 0;
  std::size_t module_bytes = 0;
  int host_blocks = 0;
  int unattributed_blocks = 0;
};

bool g_counting = false;
Tally g_tally;

#if defined(_WIN32)

enum class Asker { Module, Host };

template <Asker who>
void Charge(std::size_t size) {
  if (!g_counting) return;
  if (who == Asker::Module) {
    ++g_tally.module_blocks;
    g_tally.module_bytes += size;
  } else {
    ++g_tally.host_blocks;
  }
}

// NOLINTBEGIN(cppcoreguidelines-no-malloc, hicpp-no-malloc)
// Every DLL of the build uses the one C runtime, so the blocks are the C
// runtime's own whoever frees them.
template <Asker who>
void* CountingMalloc(std::size_t size) {
  Charge<who>(size);
  return std::malloc(size);
}
template <Asker who>
void* CountingCalloc(std::size_t count, std::size_t size) {
  Charge<who>(count * size);
  return std::calloc(count, size);
}
template <Asker who>
void* CountingRealloc(void* p, std::size_t size) {
  Charge<who>(size);
  return std::realloc(p, size);
}
template <Asker who>
char* CountingStrdup(const char* text) {
  Charge<who>(std::strlen(text) + 1);
  return _strdup(text);
}
// NOLINTEND(cppcoreguidelines-no-malloc, hicpp-no-malloc)

}  // namespace

#else

bool g_inside = false;  // the walk itself must not be counted
const void* g_module_base = nullptr;
const void* g_host_base = nullptr;

void Note(std::size_t size) {
  if (!g_counting || g_inside) return;
  g_inside = true;
  std::array<void*, 128> frames{};
  const int depth = backtrace(frames.data(), static_cast<int>(frames.size()));
  bool found = false;
  for (int i = 0; i < depth && !found; ++i) {
    Dl_info info{};
    if (dladdr(frames[static_cast<std::size_t>(i)], &info) == 0) continue;
    if (info.dli_fbase == g_module_base) {
      ++g_tally.module_blocks;
      g_tally.module_bytes += size;
      found = true;
    } else if (info.dli_fbase == g_host_base) {
      ++g_tally.host_blocks;
      found = true;
    }
  }
  if (!found) ++g_tally.unattributed_blocks;
  g_inside = false;
}

}  // namespace

// NOLINTBEGIN(misc-new-delete-overloads, cppcoreguidelines-no-malloc, hicpp-no-malloc)
extern "C" {
// The C library's own allocator, under the names it exports for replacements.
// NOLINTBEGIN(bugprone-reserved-identifier)
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
// NOLINTEND(bugprone-reserved-identifier)

void* malloc(std::size_t size) noexcept {
  Note(size);
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  Note(count * size);
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) noexcept {
  Note(size);
  return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
  Note(size);
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  Note(size);
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  Note(size);
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
void free(void* p) noexcept { __libc_free(p); }
}

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t /*size*/) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t /*size*/) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t& /*unused*/) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t& /*unused*/) noexcept { std::free(p); }
// NOLINTEND(misc-new-delete-overloads, cppcoreguidelines-no-malloc, hicpp-no-malloc)

#endif  // _WIN32

namespace ostrel_test {
namespace {

using headless::Host;
using headless::Modifier;
using headless::Session;

#if defined(_WIN32)

// The allocation functions of one library pointed at the counting forms.
template <Asker who>
class CountedImports {
 public:
  explicit CountedImports(void* library)
      : malloc_(library, "msvcrt.dll", "malloc", reinterpret_cast<void*>(&CountingMalloc<who>)),
        calloc_(library, "msvcrt.dll", "calloc", reinterpret_cast<void*>(&CountingCalloc<who>)),
        realloc_(library, "msvcrt.dll", "realloc", reinterpret_cast<void*>(&CountingRealloc<who>)),
        strdup_(library, "msvcrt.dll", "_strdup", reinterpret_cast<void*>(&CountingStrdup<who>)) {}
  // malloc at least; the others only where the library imports them.
  const ImportPatch& malloc_patch() const { return malloc_; }

 private:
  ImportPatch malloc_;
  ImportPatch calloc_;
  ImportPatch realloc_;
  ImportPatch strdup_;
};

// The blocks asked for while `call` runs, charged to the module or the host.
Tally Count(const headless::Callbacks& module, const std::function<void()>& call) {
  const CountedImports<Asker::Module> module_imports(
      LibraryAt(reinterpret_cast<const void*>(module.ovcInit)));
  const CountedImports<Asker::Host> host_imports(LibraryAt(&Host::instance()));
  EXPECT_TRUE(module_imports.malloc_patch().ok()) << module_imports.malloc_patch().error();
  EXPECT_TRUE(host_imports.malloc_patch().ok()) << host_imports.malloc_patch().error();
  g_tally = Tally{};
  g_counting = true;
  call();
  g_counting = false;
  return g_tally;
}

#else

const void* BaseOf(const void* address) {
  Dl_info info{};
  return dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

// The blocks asked for while `call` runs, charged to the module or the host.
Tally Count(const headless::Callbacks& module, const std::function<void()>& call) {
  g_module_base = BaseOf(reinterpret_cast<const void*>(module.ovcInit));
  g_host_base = BaseOf(&Host::instance());
  g_tally = Tally{};
  g_counting = true;
  call();
  g_counting = false;
  return g_tally;
}

#endif  // _WIN32

::testing::AssertionResult NothingInTheModule(const Tally& t) {
  if (t.module_blocks == 0 && t.unattributed_blocks == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << t.module_blocks << " block(s), " << t.module_bytes
                                       << " bytes, asked for by the module; "
                                       << t.unattributed_blocks << " block(s) of no known origin";
}

class Allocation : public ::testing::Test {
 protected:
  void SetUp() override {
#if !defined(_WIN32)
    // The first walk of the stack loads the unwinder, which allocates.
    std::array<void*, 4> frames{};
    (void)backtrace(frames.data(), static_cast<int>(frames.size()));
#endif
    std::string error;
    module_ = LoadedModule(&error);
    ASSERT_NE(module_, nullptr) << error;
    session_.emplace(*module_);
    Host::instance().SetLogging(false);
  }

  const headless::Callbacks& cb() const { return module_->callbacks(); }
  Session& session() { return *session_; }

  // A vessel defined by the module, with its scenario lines loaded.
  VESSEL* Vessel(const std::string& name, const std::vector<std::string>& scenario = {}) {
    VESSEL* v = session_->Create(name);
    if (!scenario.empty()) session_->LoadText(name, scenario);
    return v;
  }

  const headless::ModuleLibrary* module_ = nullptr;
  std::optional<Session> session_;
};

// --- creation -------------------------------------------------------------------

// The module file copied to a private path, so that loading it is a fresh
// load whatever else this program has loaded.
class FreshModule {
 public:
  FreshModule() {
#if defined(_WIN32)
    // A full path: Windows then loads this file even though a library of the
    // same name is loaded already.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
      const std::filesystem::path p =
          std::filesystem::temp_directory_path() / ("ostrel-alloc-" + std::to_string(random()));
      std::error_code ec;
      if (std::filesystem::create_directory(p, ec)) dir_ = p.string();
    }
    if (dir_.empty()) return;
#else
    char dir[] = "/tmp/ostrel-alloc-XXXXXX";
    if (mkdtemp(dir) == nullptr) return;
    dir_ = dir;
#endif
    const std::string path = dir_ + "/" + headless::DefaultModuleFileName();
    std::error_code ec;
    std::filesystem::copy_file(ModulePath(), path, ec);
    if (!ec) library_ = headless::ModuleLibrary::Open(path, &error_);
  }
  FreshModule(const FreshModule&) = delete;
  FreshModule& operator=(const FreshModule&) = delete;
  ~FreshModule() {
    library_.reset();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  const headless::ModuleLibrary* library() const { return library_.get(); }
  const std::string& error() const { return error_; }

 private:
  std::string dir_;
  std::string error_ = "cannot copy the module library";
  std::unique_ptr<headless::ModuleLibrary> library_;
};

TEST_F(Allocation, InitAllocatesOneBlockForTheInstanceAndTheRestOfTheLifeNone) {
  const FreshModule fresh;
  ASSERT_NE(fresh.library(), nullptr) << fresh.error();
  const headless::Callbacks& module = fresh.library()->callbacks();
  Host& host = Host::instance();
  // The first vessel of the load builds the shared transform records; the
  // later ones find them built.
  for (const char* name : {"first", "second", "third"}) {
    SCOPED_TRACE(name);
    VesselHandle h = host.CreateVessel(name, 1);
    ConfigFileHandle cfg = host.NewConfigFile();
    host.SetActiveVessel(h);
    VESSEL* v = nullptr;
    const Tally init = Count(module, [&] { v = module.ovcInit(h, 1); });
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(init.module_blocks, 1);
    EXPECT_GE(init.module_bytes, sizeof(OstrelVessel));
    EXPECT_EQ(init.unattributed_blocks, 0);
    // The host's animation records were allocated in the same call and
    // charged to the host, not to the module.
    EXPECT_GT(init.host_blocks, 0);
    EXPECT_TRUE(NothingInTheModule(Count(module, [&] { module.ovcSetClassCaps(v, cfg); })));
    EXPECT_TRUE(NothingInTheModule(Count(module, [&] { module.ovcTimestep(v, 0.0); })));
    EXPECT_TRUE(NothingInTheModule(Count(module, [&] { module.ovcExit(v); })));
    host.DestroyVessel(h);
  }
}

// --- frames ----------------------------------------------------------------------

struct FrameCase {
  const char* name;
  std::vector<std::string> scenario;
  double step;
  int frames;
  double main_group_level;  // level the host reports for the main engines
  double main_tank_mass;    // below 5000 the tank regenerates; < 0: as created
};

const FrameCase kFrameCases[] = {
    {"GearDownResting", {}, 0.02, 200, 0.0, -1},
    {"GearUpResting", {"GEAR 1 1.0"}, 0.02, 200, 0.0, -1},
    {"GearRaisingToItsEnd", {"GEAR 3 0.9"}, 0.2, 200, 0.0, -1},
    {"GearLoweringToItsEnd", {"GEAR 2 0.1"}, 0.2, 200, 0.0, -1},
    {"GearMovingWithZeroLengthFrames", {"GEAR 3 0.0"}, 0.0, 200, 0.0, -1},
    {"GearStatusAboveRaising", {"GEAR 7 0.5"}, 0.5, 50, 0.0, -1},
    {"MainTankRegenerating", {}, 0.02, 200, 0.0, 4990.0},
    {"EnginesFiring", {}, 0.02, 200, 1.0, 100.0},
    {"LongFrames", {"GEAR 3 0.0"}, 100.0, 50, 0.0, -1},
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class TimestepAllocation : public Allocation, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(TimestepAllocation, AllocatesNothingInTheModule) {
  const FrameCase& c = GetParam();
  VESSEL* v = Vessel("A", c.scenario);
  HostVessel& state = session().State("A");
  const OstrelVessel& ostrel = *static_cast<const OstrelVessel*>(v);
  state.GroupLevel(static_cast<std::size_t>(state.IndexOf(ostrel.thg_main))) = c.main_group_level;
  if (c.main_tank_mass >= 0) {
    state.TankMass(static_cast<std::size_t>(state.IndexOf(ostrel.ph_main))) = c.main_tank_mass;
  }
  Host& host = Host::instance();
  host.SetSimStep(c.step);
  host.SetActiveVessel(state.handle());
  const Tally t = Count(cb(), [&] {
    for (int f = 0; f < c.frames; ++f) cb().ovcTimestep(v, 0.02 * f);
  });
  EXPECT_TRUE(NothingInTheModule(t));
}

INSTANTIATE_TEST_SUITE_P(Frames, TimestepAllocation, ::testing::ValuesIn(kFrameCases),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                           return std::string(info.param.name);
                         });

// --- keys ------------------------------------------------------------------------

struct KeyCase {
  const char* name;
  std::uint32_t key;
  bool down;
  std::vector<Modifier> held;
  bool on_ground;
};

const KeyCase kKeyCases[] = {
    {"GearKeyInFlight", kKeyG, true, {}, false},
    {"GearKeyOnTheGround", kKeyG, true, {}, true},
    {"KKey", kKeyK, true, {}, false},
    {"CtrlDivide", kKeyDivide, true, {Modifier::LeftCtrl}, false},
    {"RightCtrlDivide", kKeyDivide, true, {Modifier::RightCtrl}, false},
    {"CtrlOtherKey", kKeyG, true, {Modifier::LeftCtrl}, false},
    {"ShiftGearKey", kKeyG, true, {Modifier::RightShift}, false},
    {"GearKeyReleased", kKeyG, false, {}, false},
    {"UnknownKey", 0x10, true, {}, false},
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyAllocation : public Allocation, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyAllocation, AllocatesNothingInTheModule) {
  const KeyCase& c = GetParam();
  VESSEL* v = Vessel("A");
  HostVessel& state = session().State("A");
  state.ground_contact = c.on_ground;
  std::array<unsigned char, 256> kstate{};
  for (Modifier m : c.held) kstate[headless::ModifierKeyCode(m)] = 0x80;
  Host::instance().SetActiveVessel(state.handle());
  const Tally t = Count(cb(), [&] {
    // Twice, so that a toggle is also undone and the attitude mode switched back.
    for (int i = 0; i < 2; ++i) cb().ovcConsumeBufferedKey(v, c.key, c.down, kstate.data());
  });
  EXPECT_TRUE(NothingInTheModule(t));
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyAllocation, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                           return std::string(info.param.name);
                         });

// --- scenario save and load ----------------------------------------------------------

struct ScenarioCase {
  const char* name;
  std::vector<std::string> lines;
};

const ScenarioCase kScenarioCases[] = {
    {"NoLines", {}},
    {"GearLineOnly", {"GEAR 3 0.5"}},
    {"GearLineAmongHostLines", {"STATUS LANDED", "GEAR 1 1.0000", "PRPMASS 1 100", "ATTMODE 2"}},
    {"GearLineInLowerCaseWithTrailingText", {"gear 2 0.25 and more"}},
    {"GearLineWithoutNumbers", {"GEAR x"}},
    {"GearLineWithStatusOutOfRange", {"GEAR 99999999999 0.5"}},
    {"HugeProportionWrittenInExponentForm", {"GEAR 3 1e300"}},
    {"ProportionWithManyDigits", {"GEAR 2 0." + std::string(400, '3')}},
    {"ItemsTheHostDoesNotKnow", {"GEARBOX 1", "", "NAVFREQ 1 2"}},
};

void PrintTo(const ScenarioCase& c, std::ostream* os) { *os << c.name; }

class ScenarioAllocation : public Allocation, public ::testing::WithParamInterface<ScenarioCase> {};

TEST_P(ScenarioAllocation, LoadAllocatesNothingInTheModule) {
#if defined(_WIN32)
  if (std::string(GetParam().name) == "ProportionWithManyDigits") {
    GTEST_SKIP() << "MinGW's strtod and printf convert a number of hundreds of digits with "
                    "big integers that they allocate; glibc's do not";
  }
#endif
  VESSEL* v = Vessel("A");
  HostVessel& state = session().State("A");
  Host& host = Host::instance();
  std::vector<ScenarioLine> lines;
  int number = 0;
  for (const std::string& text : GetParam().lines) lines.push_back({text, ++number});
  ScenarioFileHandle scn = host.NewScenarioReader("alloc.scn", lines);
  StatusHandle st = host.NewStatus(state.handle(), scn);
  host.SetActiveVessel(state.handle());
  const Tally t = Count(cb(), [&] { cb().ovcLoadStateEx(v, scn, st); });
  EXPECT_TRUE(NothingInTheModule(t));
}

TEST_P(ScenarioAllocation, SaveAllocatesNothingInTheModule) {
#if defined(_WIN32)
  if (std::string(GetParam().name) == "ProportionWithManyDigits") {
    GTEST_SKIP() << "MinGW's strtod and printf convert a number of hundreds of digits with "
                    "big integers that they allocate; glibc's do not";
  }
#endif
  VESSEL* v = Vessel("A", GetParam().lines);
  HostVessel& state = session().State("A");
  Host& host = Host::instance();
  ScenarioFileHandle scn = host.NewScenarioWriter();
  host.SetActiveVessel(state.handle());
  const Tally t = Count(cb(), [&] { cb().ovcSaveState(v, scn); });
  EXPECT_TRUE(NothingInTheModule(t));
  // The host's writer keeps the lines it was given: its blocks were seen and
  // charged to the host.
  EXPECT_GT(t.host_blocks, 0);
  EXPECT_FALSE(host.Scenario(scn)->lines.empty());
}

INSTANTIATE_TEST_SUITE_P(Scenario, ScenarioAllocation, ::testing::ValuesIn(kScenarioCases),
                         [](const ::testing::TestParamInfo<ScenarioCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ostrel_test
