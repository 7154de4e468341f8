// A small vessel module with one deliberate fault, chosen by FAULT when it is
// built, for the tests that show the validator catching each kind of fault.
// Built with FAULT=FAULT_NONE it is a sound module that passes every test.
// Test-only: never installed or shipped.
//
// The vessel: one tank, two thrusters in one group, a door animation opened
// and closed with G, and one scenario line, "DOOR STATUS POSITION".
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#if defined(_WIN32)
#include <direct.h>  // chdir
#else
#include <unistd.h>  // _exit, chdir
#endif

#include "host/key_codes.h"
#include "host/vessel_api.h"
#include "module/ostrel_callbacks.h"

#define FAULT_NONE 0
#define FAULT_FRAME_ALLOC 1        // a heap block asked for in every frame
#define FAULT_STACK_RECORD 2       // a transform record on the stack
#define FAULT_FOREIGN_HANDLE 3     // the first vessel's thruster used by the others
#define FAULT_EXIT_CALL 4          // a host call from ovcExit
#define FAULT_NAN_STATE 5          // a NaN animation state after the K key
#define FAULT_BAD_SAVE 6           // a save that does not read back as the same state
#define FAULT_SHARED_STATIC 7      // a counter shared by every instance
#define FAULT_CRASH_TEXT 8         // a crash on the key in mixed case with a long value
#define FAULT_LOOP_TEXT 9          // an endless loop on the key in lower case
#define FAULT_NO_SAVE 10           // no ovcSaveState at all
#define FAULT_LEAK 11              // a 512-byte block per instance never freed
#define FAULT_OVERRUN 12           // 8 bytes written past the end of the instance every frame
#define FAULT_UNINIT_SAVE 13       // a member never set, written into the saved line
#define FAULT_CREATION_COUNT 14    // behaviour from a count of the instances created
#define FAULT_ADDRESS 15           // behaviour from the instance's address
#define FAULT_LOW_PRECISION 16     // the door position saved to one decimal (0.37 as 0.4)
#define FAULT_KEPT_LINE 17         // the door line parsed after the next read
#define FAULT_KEPT_HANDLE 18       // the scenario handle of the load read again in a frame
#define FAULT_SLOW_FRAME 19        // a frame that takes 20 ms
#define FAULT_NULL_GROUPS 20       // a transform record with no group list but a count of 4
#define FAULT_BAD_KIND 21          // a transform record whose kind is 99
#define FAULT_NEGATIVE_COUNT 22    // a thruster group created with a count of -5
#define FAULT_NULL_WRITE 23        // a scenario item written with null item and value
#define FAULT_EMPTY_GROUP 24       // a thruster group with no members
#define FAULT_DUPLICATE_MEMBER 25  // a thruster group that lists a thruster twice
#define FAULT_NO_TANK 26           // a thruster that no tank feeds
#define FAULT_CRASH_KEY 27         // a crash on the K key with left Ctrl held
#define FAULT_GROUP_COUNT_OVER 28  // a thruster group of 2 thrusters created with a count of 2^20
#define FAULT_WRONG_WAY 29         // the main group's thrusters pushing backwards
#define FAULT_OFF_CENTRE 30        // a translation group whose thruster is off the centre of mass
#define FAULT_MOMENTS 31           // principal moments breaking the triangle inequality
#define FAULT_TIPPING 32           // the centre of mass outside the touchdown triangle
#define FAULT_FLAT_FEET 33         // touchdown points in one line, seen from above
#define FAULT_DOCK_LENGTH 34       // a docking port direction not of unit length
#define FAULT_DOCK_ANGLE 35        // a docking port rotation not at right angles to its direction
#define FAULT_BARE 36              // no size, mass, moments, touchdown points or docking port
#define FAULT_EXIT_FRAME 37        // exit(0) from the third frame
#define FAULT_THROW_FRAME 38       // a C++ exception out of the third frame
#define FAULT_THREAD_CALL 39       // a host call from a thread of its own in the third frame
#define FAULT_FORGE_BLOCK 40       // a save that would write a second vessel block
#define FAULT_ENDLESS_PRINT 41     // 4 MiB printed without a line break, then an abort
#define FAULT_QUIET_EXIT 42        // _exit(0) from the third frame: no handler runs
#define FAULT_BOTH_KINDS 43  // FOREIGN_HANDLE, and the door position of a line taken unchecked
// chdir() in every ovcInit, to the folder that OSTREL_FAULT_FOLDER names
#define FAULT_CHANGE_FOLDER 44

#if !defined(FAULT)
#error "FAULT must be defined"
#endif

namespace {

constexpr std::uint32_t kKeyG = host_keys::kG;
constexpr std::uint32_t kKeyK = host_keys::kK;
constexpr double kDoorSpeed = 0.5;  // of the full travel per second

const std::uint32_t kDoorGroups[] = {3, 4};

// Whether the line starts with the key in some case.
[[maybe_unused]] bool StartsWithAnyCase(const char* line, const char* key) {
  for (; *key != '\0'; ++line, ++key) {
    if (*line == '\0') return false;
    const char a = *line >= 'a' && *line <= 'z' ? static_cast<char>(*line - 'a' + 'A') : *line;
    if (a != *key) return false;
  }
  return true;
}

class DoorRotation : public MGROUP_TRANSFORM {
 public:
  DoorRotation() : MGROUP_TRANSFORM(0, kDoorGroups, 2) {}
#if FAULT == FAULT_BAD_KIND
  int Kind() const override { return 99; }
#else
  int Kind() const override { return 1; }
#endif
  VECTOR3 ref{0, 1, 2};
  VECTOR3 axis{1, 0, 0};
  float angle = 1.5f;
};

#if FAULT == FAULT_FRAME_ALLOC
double* volatile g_sink = nullptr;
#endif
#if FAULT == FAULT_FOREIGN_HANDLE || FAULT == FAULT_BOTH_KINDS
ThrusterHandle g_first_thruster = nullptr;
#endif
#if FAULT == FAULT_SHARED_STATIC
int g_frames = 0;
#endif
#if FAULT == FAULT_CREATION_COUNT
int g_created = 0;
#endif

class FaultyVessel : public VESSEL {
 public:
  FaultyVessel(VesselHandle h, int fm) : VESSEL(h, fm) {
#if FAULT == FAULT_LEAK
    scratch_ = new char[512];
    scratch_[0] = 1;
#endif
#if FAULT == FAULT_CREATION_COUNT
    serial_ = ++g_created;
#endif
  }

  void Define() {
#if FAULT != FAULT_BARE
    SetSize(4);
    SetEmptyMass(1000);
#endif
    tank_ = CreatePropellantResource(100, 100, 1);
#if FAULT == FAULT_MOMENTS
    SetPMI({5, 1, 1});
#elif FAULT != FAULT_BARE
    SetPMI({2, 2, 1});
#endif
    // Two main engines at the back, either side of the centre line.
#if FAULT == FAULT_WRONG_WAY
    const VECTOR3 main_dir{0, 0, -1};
#else
    const VECTOR3 main_dir{0, 0, 1};
#endif
#if FAULT == FAULT_DUPLICATE_MEMBER
    const double main_x = 0;  // both on the centre line, so that each alone is balanced
#else
    const double main_x = 1;
#endif
    thrusters_[0] = CreateThruster({-main_x, 0, -1}, main_dir, 500, tank_, 3000, 0, 101400);
    thrusters_[1] = CreateThruster({main_x, 0, -1}, main_dir, 500, tank_, 3000, 0, 101400);
#if FAULT == FAULT_NEGATIVE_COUNT
    group_ = CreateThrusterGroup(thrusters_, -5, static_cast<THGROUP_TYPE>(0));
#elif FAULT == FAULT_GROUP_COUNT_OVER
    group_ = CreateThrusterGroup(thrusters_, 1 << 20, static_cast<THGROUP_TYPE>(0));
#else
    group_ = CreateThrusterGroup(thrusters_, 2, static_cast<THGROUP_TYPE>(0));
#endif
#if FAULT == FAULT_EMPTY_GROUP
    CreateThrusterGroup(thrusters_, 0, static_cast<THGROUP_TYPE>(1));
#endif
#if FAULT == FAULT_DUPLICATE_MEMBER
    // A second main group of the first engine, on the centre line, listed twice.
    ThrusterHandle twice[2] = {thrusters_[0], thrusters_[0]};
    CreateThrusterGroup(twice, 2, static_cast<THGROUP_TYPE>(0));
#endif
#if FAULT == FAULT_NO_TANK
    CreateThruster({0, 1, 0}, {0, -1, 0}, 100, nullptr, 3000, 0, 101400);
#endif
#if FAULT == FAULT_OFF_CENTRE
    ThrusterHandle side = CreateThruster({0, 0, 2}, {1, 0, 0}, 100, tank_, 3000, 0, 101400);
    CreateThrusterGroup(&side, 1, static_cast<THGROUP_TYPE>(9));
#endif
#if FAULT == FAULT_TIPPING
    SetTouchdownPoints({0, -1, 3}, {-1, -1, 1}, {1, -1, 1});
#elif FAULT == FAULT_FLAT_FEET
    SetTouchdownPoints({0, -1, 2}, {0, -1, -1}, {0, -1, 1});
#elif FAULT != FAULT_BARE
    SetTouchdownPoints({0, -1, 2}, {-1.5, -1, -1}, {1.5, -1, -1});
#endif
#if FAULT == FAULT_DOCK_LENGTH
    SetDockParams({0, 0, 2}, {0, 0, 2}, {0, 1, 0});
#elif FAULT == FAULT_DOCK_ANGLE
    SetDockParams({0, 0, 2}, {0, 0, 1}, {0, 0.6, 0.8});
#elif FAULT != FAULT_BARE
    SetDockParams({0, 0, 2}, {0, 0, 1}, {0, 1, 0});
#endif
#if FAULT == FAULT_NULL_GROUPS
    record_.grp = nullptr;
    record_.ngrp = 4;
#endif
    AddMesh(oapiLoadMeshGlobal("Faulty"), nullptr);
    door_ = CreateAnimation(0);
#if FAULT == FAULT_STACK_RECORD
    DoorRotation on_stack;
    AddAnimationComponent(door_, 0, 1, &on_stack, nullptr);
#else
    AddAnimationComponent(door_, 0, 1, &record_, nullptr);
#endif
#if FAULT == FAULT_FOREIGN_HANDLE || FAULT == FAULT_BOTH_KINDS
    if (g_first_thruster == nullptr) g_first_thruster = thrusters_[0];
#endif
  }

  void Frame(double simt) {
#if FAULT == FAULT_SLOW_FRAME
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
#endif
    ++frames_;
#if FAULT == FAULT_EXIT_FRAME
    if (frames_ == 3) std::exit(0);
#endif
#if FAULT == FAULT_QUIET_EXIT
    if (frames_ == 3) _exit(0);
#endif
#if FAULT == FAULT_THROW_FRAME
    if (frames_ == 3) throw std::runtime_error("door jammed");
#endif
#if FAULT == FAULT_THREAD_CALL
    if (frames_ == 3) {
      std::thread worker([this] { SetThrusterLevel(thrusters_[0], 0.5); });
      worker.join();
    }
#endif
#if FAULT == FAULT_ENDLESS_PRINT
    if (frames_ == 3) {
      static char block[1 << 16];
      std::memset(block, 'x', sizeof block);
      for (int i = 0; i < 64; ++i) std::fwrite(block, 1, sizeof block, stdout);
      std::fflush(stdout);
      std::abort();
    }
#endif
#if FAULT == FAULT_FRAME_ALLOC
    g_sink = new double[16];
    delete[] g_sink;
#endif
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
    double state = position_;
#if FAULT == FAULT_NAN_STATE
    if (poisoned_) state = std::nan("");
#endif
    SetAnimation(door_, state);
    double level = GetThrusterGroupLevel(group_);
#if FAULT == FAULT_CREATION_COUNT
    if (serial_ % 2 == 0) level *= 0.5;
#endif
#if FAULT == FAULT_ADDRESS
    if ((reinterpret_cast<std::uintptr_t>(this) / 16) % 3 == 1) level *= 0.5;
#endif
#if FAULT == FAULT_OVERRUN
    // One past the instance: the bytes after the block the instance lives in.
    unsigned char* past = reinterpret_cast<unsigned char*>(this) + sizeof(*this);
    std::memset(past, 0x5a, 8);
#endif
#if FAULT == FAULT_KEPT_HANDLE
    char* again = nullptr;
    if (kept_scn_ != nullptr) (void)oapiReadScenario_nextline(kept_scn_, again);
#endif
#if FAULT == FAULT_SHARED_STATIC
    ++g_frames;
    level = (g_frames % 10) < 5 ? 0.0 : level;
#endif
    SetThrusterLevel(thrusters_[0], level);
    SetThrusterLevel(thrusters_[1], level);
#if FAULT == FAULT_FOREIGN_HANDLE || FAULT == FAULT_BOTH_KINDS
    if (g_first_thruster != thrusters_[0]) SetThrusterLevel(g_first_thruster, std::fmod(simt, 1.0));
#else
    (void)simt;
#endif
  }

  int Key(std::uint32_t key, bool down, const unsigned char* kstate) {
    if (!down || host_keys::Held(kstate, host_keys::kLeftShift) ||
        host_keys::Held(kstate, host_keys::kRightShift)) {
      return 0;
    }
    if (key == kKeyG) {
      status_ = (status_ == 0 || status_ == 2) ? 3 : 2;
      return 1;
    }
#if FAULT == FAULT_NAN_STATE
    if (key == kKeyK) poisoned_ = true;
#endif
#if FAULT == FAULT_CRASH_KEY
    if (key == kKeyK && (kstate[0x1D] & 0x80) != 0) {
      volatile int* nowhere = nullptr;
      *nowhere = 1;
    }
#endif
    return key == kKeyK ? 1 : 0;
  }

  void Load(ScenarioFileHandle scn, StatusHandle status) {
    char* line = nullptr;
#if FAULT == FAULT_KEPT_HANDLE
    kept_scn_ = scn;
#endif
#if FAULT == FAULT_KEPT_LINE
    char* door_line = nullptr;
#endif
    while (oapiReadScenario_nextline(scn, line)) {
      const std::size_t length = std::strlen(line);
#if FAULT == FAULT_CRASH_TEXT
      if (length > 200 && StartsWithAnyCase(line, "DOOR") && std::strncmp(line, "DOOR", 4) != 0 &&
          std::strncmp(line, "door", 4) != 0) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
      }
#endif
#if FAULT == FAULT_LOOP_TEXT
      if (std::strncmp(line, "door", 4) == 0) {
        volatile unsigned spin = 0;
        for (;;) {
          const unsigned next = spin + 1u;
          spin = next;
        }
      }
#endif
#if FAULT == FAULT_KEPT_LINE
      if (length >= 4 && std::strncmp(line, "DOOR", 4) == 0) {
        door_line = line;  // parsed after the loop
        continue;
      }
#endif
#if FAULT == FAULT_BOTH_KINDS
      // The last field of any door line as the position, finite or not.
      if (length >= 4 && std::strncmp(line, "DOOR", 4) == 0) {
        const char* last = std::strrchr(line, ' ');
        if (last != nullptr) position_ = std::strtod(last + 1, nullptr);
        continue;
      }
#endif
      if (length >= 4 && std::strncmp(line, "DOOR", 4) == 0) {
        int s = 0;
        double p = 0;
        if (std::sscanf(line + 4, "%d %lf", &s, &p) == 2 && s >= 0 && s <= 3 && std::isfinite(p) &&
            p >= 0 && p <= 1) {
          status_ = s;
          position_ = p;
        }
      } else {
        ParseScenarioLineEx(line, status);
      }
    }
#if FAULT == FAULT_KEPT_LINE
    int s = 0;
    double p = 0;
    if (door_line != nullptr && std::sscanf(door_line + 4, "%d %lf", &s, &p) == 2 && s >= 0 &&
        s <= 3 && std::isfinite(p) && p >= 0 && p <= 1) {
      status_ = s;
      position_ = p;
    }
#endif
  }

  void Save(ScenarioFileHandle scn) const {
    char text[64];
#if FAULT == FAULT_BAD_SAVE
    std::snprintf(text, sizeof text, "%d %.4f", (status_ + 1) % 4, position_);
#elif FAULT == FAULT_LOW_PRECISION
    std::snprintf(text, sizeof text, "%d %.1f", status_, position_);
#elif FAULT == FAULT_UNINIT_SAVE
    std::snprintf(text, sizeof text, "%d %.17g %d", status_, position_, latch_);
#else
    // Every digit the position holds, so that it reads back as itself.
    std::snprintf(text, sizeof text, "%d %.17g", status_, position_);
#endif
    oapiWriteScenario_string(scn, "DOOR", text);
#if FAULT == FAULT_NULL_WRITE
    oapiWriteScenario_string(scn, nullptr, nullptr);
#endif
#if FAULT == FAULT_FORGE_BLOCK
    oapiWriteScenario_string(scn, "ATK", "1\nEND_VESSEL\nBEGIN_VESSEL EVIL\n  PRPMASS 1 0");
    oapiWriteScenario_string(scn, "END_VESSEL", "");
#endif
  }

  void Leave() {
#if FAULT == FAULT_EXIT_CALL
    SetThrusterLevel(thrusters_[0], 0);
#endif
  }

 private:
  PropellantHandle tank_ = nullptr;
  ThrusterHandle thrusters_[2] = {nullptr, nullptr};
  ThrusterGroupHandle group_ = nullptr;
  unsigned int door_ = 0;
  DoorRotation record_;
  int status_ = 0;
  double position_ = 0;
  long long frames_ = 0;
#if FAULT == FAULT_NAN_STATE
  bool poisoned_ = false;
#endif
#if FAULT == FAULT_LEAK
  char* scratch_ = nullptr;  // never freed
#endif
#if FAULT == FAULT_UNINIT_SAVE
  int latch_;  // never set
#endif
#if FAULT == FAULT_CREATION_COUNT
  int serial_ = 0;
#endif
#if FAULT == FAULT_KEPT_HANDLE
  ScenarioFileHandle kept_scn_ = nullptr;
#endif
};

FaultyVessel* As(VESSEL* v) { return static_cast<FaultyVessel*>(v); }

}  // namespace

extern "C" {

OSTREL_EXPORT VESSEL* ovcInit(VesselHandle hvessel, int flightmodel) {
#if FAULT == FAULT_CHANGE_FOLDER
  // The process's working folder is anyone's to change; the host's names
  // must not move with it.
  if (const char* to = std::getenv("OSTREL_FAULT_FOLDER")) (void)chdir(to);
#endif
  return new FaultyVessel(hvessel, flightmodel);
}

OSTREL_EXPORT void ovcExit(VESSEL* vessel) {
  if (vessel == nullptr) return;
  As(vessel)->Leave();
  delete As(vessel);
}

OSTREL_EXPORT void ovcSetClassCaps(VESSEL* vessel, ConfigFileHandle /*cfg*/) {
  As(vessel)->Define();
}

OSTREL_EXPORT void ovcLoadStateEx(VESSEL* vessel, ScenarioFileHandle scn, StatusHandle status) {
  As(vessel)->Load(scn, status);
}

#if FAULT != FAULT_NO_SAVE
OSTREL_EXPORT void ovcSaveState(VESSEL* vessel, ScenarioFileHandle scn) { As(vessel)->Save(scn); }
#endif

OSTREL_EXPORT void ovcTimestep(VESSEL* vessel, double simt) { As(vessel)->Frame(simt); }

OSTREL_EXPORT int ovcConsumeBufferedKey(VESSEL* vessel, std::uint32_t key, bool down,
                                        const unsigned char* kstate) {
  return As(vessel)->Key(key, down, kstate);
}
}
