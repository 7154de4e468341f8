// A small vessel module that breaks one clause of the host's contract, chosen
// when it runs: the environment variable OSTREL_CONTRACT_FAULT names the
// fault (the table below), so that one build serves every row of the
// contract's fault table (tests/contract_test.cpp). Without the variable it
// is a sound module that passes every test. Test-only: never installed.
//
// The vessel: one tank, two thrusters in one group, a flare, a door opened
// and closed with G, a beacon that blinks with the frames and a panel that
// shows the last key pressed; its scenario line is
// "DOOR STATUS POSITION BLINK PANEL". K is taken without action.
#include <atomic>
#include <cfenv>
#include <chrono>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#if defined(_WIN32)
#include <direct.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#endif

#include "host/key_codes.h"
#include "host/vessel_api.h"
#include "module/ostrel_callbacks.h"

namespace {

// The faults, by the name the variable gives.
enum class Fault {
  None,
  GroupType,            // a thruster group of kind 15
  GroupArrayNull,       // a thruster group of no array but a count of 2
  MeshIndex,            // the visibility of a mesh never added
  CapacityNegative,     // a tank of capacity -100
  Texture,              // a flare with a texture the host never issued
  RecordNull,           // an animation component without a record
  MeshNameNull,         // a mesh loaded by a null name
  MeshNameLong,         // a mesh name of 299 characters: no NUL within 256 bytes
  InstanceHandle,       // every instance's base built on the first vessel's handle
  FlightModel,          // the base built with another flight-model setting
  AttitudeMode,         // SetAttitudeMode(3) on K
  ParseInFrame,         // a host item handed over in a frame
  WriteReader,          // an item written into the scenario being loaded
  DefaultExpired,       // SaveDefaultState of the last save's scenario, in a frame
  KeyResult,            // K answered with 2
  KeyStateWrite,        // a byte of the key-state array changed on K
  KeyStateWritePast,    // the byte after the key-state array written on K
  KeyStateWriteBefore,  // the byte before it written on K
  KeyStateReadPast,     // the eighth byte after it read on K
  KeyStateReadBefore,   // the third byte before it read on K
  LineWritePast,        // the second byte past a line's NUL written
  LineReadPast,         // the byte past a line's NUL read
  LineReadBefore,       // the byte before a line read
  Rounding,             // the rounding mode left upward after K
  FpTrap,               // division by zero left trapping after K
  WorkingFolder,        // the working folder left one up after K
  Locale,               // the C locale left C.UTF-8 after K
  Thread,               // a thread started on K, ended only in ovcExit
  Descriptor,           // /dev/null opened on K, closed only in ovcExit
  Signal,               // a handler for SIGUSR2 installed on K
  SaveChanges,          // the save restarts the beacon
  StaticLoad,           // what a load read kept in a static, which every save writes
  YearClock,            // the beacon's state NaN once the clock passes a year
  RightShift,           // a NaN door state on K with right Shift held
};

struct FaultName {
  const char* name;
  Fault fault;
};

constexpr FaultName kFaults[] = {
    {"none", Fault::None},
    {"group-type", Fault::GroupType},
    {"group-array-null", Fault::GroupArrayNull},
    {"mesh-index", Fault::MeshIndex},
    {"capacity-negative", Fault::CapacityNegative},
    {"texture", Fault::Texture},
    {"record-null", Fault::RecordNull},
    {"mesh-name-null", Fault::MeshNameNull},
    {"mesh-name-long", Fault::MeshNameLong},
    {"instance-handle", Fault::InstanceHandle},
    {"flight-model", Fault::FlightModel},
    {"attitude-mode", Fault::AttitudeMode},
    {"parse-in-frame", Fault::ParseInFrame},
    {"write-reader", Fault::WriteReader},
    {"default-expired", Fault::DefaultExpired},
    {"key-result", Fault::KeyResult},
    {"key-state-write", Fault::KeyStateWrite},
    {"key-state-write-past", Fault::KeyStateWritePast},
    {"key-state-write-before", Fault::KeyStateWriteBefore},
    {"key-state-read-past", Fault::KeyStateReadPast},
    {"key-state-read-before", Fault::KeyStateReadBefore},
    {"line-write-past", Fault::LineWritePast},
    {"line-read-past", Fault::LineReadPast},
    {"line-read-before", Fault::LineReadBefore},
    {"rounding", Fault::Rounding},
    {"fp-trap", Fault::FpTrap},
    {"working-folder", Fault::WorkingFolder},
    {"locale", Fault::Locale},
    {"thread", Fault::Thread},
    {"descriptor", Fault::Descriptor},
    {"signal", Fault::Signal},
    {"save-changes", Fault::SaveChanges},
    {"static-load", Fault::StaticLoad},
    {"year-clock", Fault::YearClock},
    {"right-shift", Fault::RightShift},
};

// The fault of this run, read once.
Fault TheFault() {
  static const Fault fault = [] {
    const char* name = std::getenv("OSTREL_CONTRACT_FAULT");
    if (name == nullptr) return Fault::None;
    for (const FaultName& f : kFaults) {
      if (std::strcmp(name, f.name) == 0) return f.fault;
    }
    std::fprintf(stderr, "contract_faults: no fault named '%s'\n", name);
    std::abort();
  }();
  return fault;
}

bool Is(Fault f) { return TheFault() == f; }

constexpr double kDoorSpeed = 0.5;  // of the full travel per second
constexpr int kBlinkFrames = 50;    // frames of one blink of the beacon
constexpr double kYear = 365.25 * 86400;

const std::uint32_t kDoorGroups[] = {3, 4};
const std::uint32_t kBeaconGroups[] = {5};

class DoorRotation : public MGROUP_TRANSFORM {
 public:
  DoorRotation() : MGROUP_TRANSFORM(0, kDoorGroups, 2) {}
  int Kind() const override { return 1; }
  VECTOR3 ref{0, 1, 2};
  VECTOR3 axis{1, 0, 0};
  float angle = 1.5f;
};

class BeaconShift : public MGROUP_TRANSFORM {
 public:
  BeaconShift() : MGROUP_TRANSFORM(0, kBeaconGroups, 1) {}
  int Kind() const override { return 2; }
  VECTOR3 shift{0, 0.1, 0};
};

// The first vessel's handle, for the fault that builds every base on it.
VesselHandle g_first_vessel = nullptr;
// What the last load read, for the fault that saves it for every vessel.
double g_loaded_position = 0;
int g_loaded_panel = 0;

// A thread that lives until told to end.
struct Sleeper {
  std::mutex m;
  std::condition_variable cv;
  bool end = false;
  std::thread thread;
  void Start() {
    thread = std::thread([this] {
      std::unique_lock<std::mutex> lock(m);
      // Ends by itself after 30 s, so that a failing test cannot keep it.
      cv.wait_for(lock, std::chrono::seconds(30), [this] { return end; });
    });
  }
  void Stop() {
    if (!thread.joinable()) return;
    {
      const std::lock_guard<std::mutex> lock(m);
      end = true;
    }
    cv.notify_all();
    thread.join();
  }
};

#if !defined(_WIN32)
void OnSignal(int /*sig*/) {}
#endif

class ContractVessel : public VESSEL {
 public:
  ContractVessel(VesselHandle h, int fm)
      : VESSEL(Is(Fault::InstanceHandle) && g_first_vessel != nullptr ? g_first_vessel : h,
               Is(Fault::FlightModel) ? fm + 1 : fm) {
    if (g_first_vessel == nullptr) g_first_vessel = h;
  }
  ContractVessel(const ContractVessel&) = delete;
  ContractVessel& operator=(const ContractVessel&) = delete;
  ~ContractVessel() {
    sleeper_.Stop();
#if !defined(_WIN32)
    if (descriptor_ >= 0) close(descriptor_);
#endif
  }

  void Define() {
    SetSize(4);
    SetEmptyMass(1000);
    tank_ = Is(Fault::CapacityNegative) ? CreatePropellantResource(-100, -1, 1)
                                        : CreatePropellantResource(100, 100, 1);
    SetPMI({2, 2, 1});
    thrusters_[0] = CreateThruster({-1, 0, -1}, {0, 0, 1}, 500, tank_, 3000, 0, 101400);
    thrusters_[1] = CreateThruster({1, 0, -1}, {0, 0, 1}, 500, tank_, 3000, 0, 101400);
    if (Is(Fault::GroupArrayNull)) {
      group_ = CreateThrusterGroup(nullptr, 2, static_cast<THGROUP_TYPE>(0));
    } else {
      group_ = CreateThrusterGroup(thrusters_, 2,
                                   static_cast<THGROUP_TYPE>(Is(Fault::GroupType) ? 15 : 0));
    }
    static int texture_not_issued = 0;
    AddExhaust(thrusters_[0], 1, 0.2, {-1, 0, -1.5}, {0, 0, -1},
               Is(Fault::Texture) ? reinterpret_cast<TextureHandle>(&texture_not_issued) : nullptr);
    SetTouchdownPoints({0, -1, 2}, {-1.5, -1, -1}, {1.5, -1, -1});
    SetDockParams({0, 0, 2}, {0, 0, 1}, {0, 1, 0});
    static char long_name[300];
    std::memset(long_name, 'm', sizeof long_name - 1);
    const char* mesh_name = Is(Fault::MeshNameNull)   ? nullptr
                            : Is(Fault::MeshNameLong) ? long_name
                                                      : "ContractFaults";
    const unsigned int mesh = AddMesh(oapiLoadMeshGlobal(mesh_name), nullptr);
    SetMeshVisibilityMode(Is(Fault::MeshIndex) ? mesh + 5 : mesh, 1);
    door_ = CreateAnimation(0);
    AddAnimationComponent(door_, 0, 1, Is(Fault::RecordNull) ? nullptr : &door_record_, nullptr);
    beacon_ = CreateAnimation(0);
    AddAnimationComponent(beacon_, 0, 1, &beacon_record_, nullptr);
  }

  void Frame(double simt) {
    const double dt = oapiGetSimStep();
    if (status_ == 2 || status_ == 3) {
      position_ += (status_ == 3 ? 1 : -1) * kDoorSpeed * dt;
      if (position_ >= 1) {
        position_ = 1;
        status_ = 1;
      } else if (position_ <= 0) {
        position_ = 0;
        status_ = 0;
      }
    }
    SetAnimation(door_, position_);
    blink_ = (blink_ + 1) % kBlinkFrames;
    double beacon = static_cast<double>(blink_) / kBlinkFrames;
    if (Is(Fault::YearClock) && simt > kYear) beacon = std::sqrt(1 - simt / kYear);
    SetAnimation(beacon_, beacon);
    const double level = GetThrusterGroupLevel(group_);
    SetThrusterLevel(thrusters_[0], level);
    SetThrusterLevel(thrusters_[1], level);
    if (Is(Fault::ParseInFrame)) {
      char item[] = "STATUS FLYING";
      ParseScenarioLineEx(item, nullptr);
    }
    if (Is(Fault::DefaultExpired) && saved_to_ != nullptr) SaveDefaultState(saved_to_);
  }

  int Key(std::uint32_t key, bool down, const unsigned char* kstate) {
    if (!down) return 0;
    panel_ = static_cast<int>(key);
    const bool right_shift = host_keys::Held(kstate, host_keys::kRightShift);
    if (host_keys::Held(kstate, host_keys::kLeftShift) ||
        (right_shift && !(Is(Fault::RightShift) && key == host_keys::kK))) {
      return 0;
    }
    if (key == host_keys::kG) {
      status_ = (status_ == 0 || status_ == 2) ? 3 : 2;
      return 1;
    }
    if (key != host_keys::kK) return 0;
    if (right_shift) {
      SetAnimation(door_, std::nan(""));  // only with the fault: see above
      return 1;
    }
    OnK(kstate);
    return Is(Fault::KeyResult) ? 2 : 1;
  }

  void Load(ScenarioFileHandle scn, StatusHandle status) {
    char* line = nullptr;
    while (oapiReadScenario_nextline(scn, line)) {
      const std::size_t length = std::strlen(line);
      if (Is(Fault::LineWritePast)) line[length + 2] = 'x';
      if (Is(Fault::LineReadPast) || Is(Fault::LineReadBefore)) {
        const volatile char* p = line;
        sink_ += Is(Fault::LineReadPast) ? p[length + 1] : p[-1];
      }
      if (Is(Fault::WriteReader)) oapiWriteScenario_string(scn, "DOOR", "0 0");
      int s = 0;
      double p = 0;
      int blink = 0;
      int panel = 0;
      if (length >= 4 && std::strncmp(line, "DOOR", 4) == 0) {
        if (std::sscanf(line + 4, "%d %lf %d %d", &s, &p, &blink, &panel) == 4 && s >= 0 &&
            s <= 3 && std::isfinite(p) && p >= 0 && p <= 1 && blink >= 0 && blink < kBlinkFrames &&
            panel >= 0 && panel <= 255) {
          status_ = s;
          position_ = p;
          blink_ = blink;
          panel_ = panel;
          g_loaded_position = p;
          g_loaded_panel = panel;
          loaded_ = true;
        }
      } else {
        ParseScenarioLineEx(line, status);
      }
    }
  }

  void Save(ScenarioFileHandle scn) {
    char text[96];
    const double position = Is(Fault::StaticLoad) && loaded_ ? g_loaded_position : position_;
    const int panel = Is(Fault::StaticLoad) && loaded_ ? g_loaded_panel : panel_;
    // Every digit the position holds, so that it reads back as itself.
    std::snprintf(text, sizeof text, "%d %.17g %d %d", status_, position, blink_, panel);
    oapiWriteScenario_string(scn, "DOOR", text);
    SaveDefaultState(scn);
    if (Is(Fault::SaveChanges)) blink_ = 0;
    saved_to_ = scn;
  }

 private:
  // What K does beyond being taken: the faults that act on a key.
  void OnK(const unsigned char* kstate) {
    auto* writable = const_cast<unsigned char*>(kstate);
    const volatile unsigned char* readable = kstate;
    switch (TheFault()) {
      case Fault::AttitudeMode:
        SetAttitudeMode(3);
        break;
      case Fault::KeyStateWrite:
        writable[0x10] ^= 0x80;
        break;
      case Fault::KeyStateWritePast:
        writable[256] = 1;
        break;
      case Fault::KeyStateWriteBefore:
        writable[-1] = 1;
        break;
      case Fault::KeyStateReadPast:
        sink_ += readable[256 + 7];
        break;
      case Fault::KeyStateReadBefore:
        sink_ += readable[-3];
        break;
      case Fault::Rounding:
        std::fesetround(FE_UPWARD);
        break;
      case Fault::FpTrap:
#if defined(__GLIBC__)
        feenableexcept(FE_DIVBYZERO);
#endif
        break;
      case Fault::WorkingFolder:
#if defined(_WIN32)
        (void)_chdir("..");
#else
        (void)chdir("..");
#endif
        break;
      case Fault::Locale:
        std::setlocale(LC_ALL, "C.UTF-8");
        break;
      case Fault::Thread:
        if (!sleeper_.thread.joinable()) sleeper_.Start();
        break;
#if !defined(_WIN32)
      case Fault::Descriptor:
        if (descriptor_ < 0) descriptor_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
        break;
      case Fault::Signal:
        std::signal(SIGUSR2, OnSignal);
        break;
#endif
      default:
        break;
    }
  }

  PropellantHandle tank_ = nullptr;
  ThrusterHandle thrusters_[2] = {nullptr, nullptr};
  ThrusterGroupHandle group_ = nullptr;
  unsigned int door_ = 0;
  unsigned int beacon_ = 0;
  DoorRotation door_record_;
  BeaconShift beacon_record_;
  int status_ = 0;
  double position_ = 0;
  int blink_ = 0;
  int panel_ = 0;
  bool loaded_ = false;
  ScenarioFileHandle saved_to_ = nullptr;
  int sink_ = 0;
  Sleeper sleeper_;
#if !defined(_WIN32)
  int descriptor_ = -1;
#endif
};

ContractVessel* As(VESSEL* v) { return static_cast<ContractVessel*>(v); }

}  // namespace

extern "C" {

OSTREL_EXPORT VESSEL* ovcInit(VesselHandle hvessel, int flightmodel) {
  return new ContractVessel(hvessel, flightmodel);
}

OSTREL_EXPORT void ovcExit(VESSEL* vessel) { delete As(vessel); }

OSTREL_EXPORT void ovcSetClassCaps(VESSEL* vessel, ConfigFileHandle /*cfg*/) {
  As(vessel)->Define();
}

OSTREL_EXPORT void ovcLoadStateEx(VESSEL* vessel, ScenarioFileHandle scn, StatusHandle status) {
  As(vessel)->Load(scn, status);
}

OSTREL_EXPORT void ovcSaveState(VESSEL* vessel, ScenarioFileHandle scn) { As(vessel)->Save(scn); }

OSTREL_EXPORT void ovcTimestep(VESSEL* vessel, double simt) { As(vessel)->Frame(simt); }

OSTREL_EXPORT int ovcConsumeBufferedKey(VESSEL* vessel, std::uint32_t key, bool down,
                                        const unsigned char* kstate) {
  return As(vessel)->Key(key, down, kstate);
}
}
