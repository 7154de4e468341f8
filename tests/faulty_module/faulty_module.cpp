// A small vessel module with one deliberate fault, chosen by FAULT when it is
// built, for the tests that show the validator catching each kind of fault.
// Built with FAULT=FAULT_NONE it is a sound module that passes every test.
// Test-only: never installed or shipped.
//
// The vessel: one tank, two thrusters in one group, a door animation opened
// and closed with G, and one scenario line, "DOOR STATUS POSITION".
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#if FAULT == FAULT_QUIET_EXIT
#include <unistd.h>
#endif

#include "host/vessel_api.h"
#include "module/ostrel_callbacks.h"

#define FAULT_NONE 0
#define FAULT_FRAME_ALLOC 1     // a heap block asked for in every frame
#define FAULT_STACK_RECORD 2    // a transform record on the stack
#define FAULT_FOREIGN_HANDLE 3  // the first vessel's thruster used by the others
#define FAULT_EXIT_CALL 4       // a host call from ovcExit
#define FAULT_NAN_STATE 5       // a NaN animation state after the K key
#define FAULT_BAD_SAVE 6        // a save that does not read back as the same state
#define FAULT_SHARED_STATIC 7   // a counter shared by every instance
#define FAULT_CRASH_TEXT 8      // a crash on the key in mixed case with a long value
#define FAULT_LOOP_TEXT 9       // an endless loop on the key in lower case
#define FAULT_NO_SAVE 10        // no ovcSaveState at all
#define FAULT_EXIT_FRAME 11     // exit(0) from the third frame
#define FAULT_THROW_FRAME 12    // a C++ exception out of the third frame
#define FAULT_THREAD_CALL 13    // a host call from a thread of its own in the third frame
#define FAULT_FORGE_BLOCK 14    // a save that would write a second vessel block
#define FAULT_ENDLESS_PRINT 15  // 4 MiB printed without a line break, then an abort
#define FAULT_QUIET_EXIT 16     // _exit(0) from the third frame: no handler runs

#if !defined(FAULT)
#error "FAULT must be defined"
#endif

namespace {

constexpr std::uint32_t kKeyG = 0x22;
constexpr std::uint32_t kKeyK = 0x25;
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
  int Kind() const override { return 1; }
  VECTOR3 ref{0, 1, 2};
  VECTOR3 axis{1, 0, 0};
  float angle = 1.5f;
};

#if FAULT == FAULT_FRAME_ALLOC
double* volatile g_sink = nullptr;
#endif
#if FAULT == FAULT_FOREIGN_HANDLE
ThrusterHandle g_first_thruster = nullptr;
#endif
#if FAULT == FAULT_SHARED_STATIC
int g_frames = 0;
#endif

class FaultyVessel : public VESSEL {
 public:
  FaultyVessel(VesselHandle h, int fm) : VESSEL(h, fm) {}

  void Define() {
    SetSize(4);
    SetEmptyMass(1000);
    tank_ = CreatePropellantResource(100, 100, 1);
    thrusters_[0] = CreateThruster({0, 0, -1}, {0, 0, 1}, 500, tank_, 3000, 0, 101400);
    thrusters_[1] = CreateThruster({0, 0, 1}, {0, 0, -1}, 500, tank_, 3000, 0, 101400);
    group_ = CreateThrusterGroup(thrusters_, 2, static_cast<THGROUP_TYPE>(0));
    AddMesh(oapiLoadMeshGlobal("Faulty"), nullptr);
    door_ = CreateAnimation(0);
#if FAULT == FAULT_STACK_RECORD
    DoorRotation on_stack;
    AddAnimationComponent(door_, 0, 1, &on_stack, nullptr);
#else
    AddAnimationComponent(door_, 0, 1, &record_, nullptr);
#endif
#if FAULT == FAULT_FOREIGN_HANDLE
    if (g_first_thruster == nullptr) g_first_thruster = thrusters_[0];
#endif
  }

  void Frame(double simt) {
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
#if FAULT == FAULT_SHARED_STATIC
    ++g_frames;
    level = (g_frames % 10) < 5 ? 0.0 : level;
#endif
    SetThrusterLevel(thrusters_[0], level);
    SetThrusterLevel(thrusters_[1], level);
#if FAULT == FAULT_FOREIGN_HANDLE
    if (g_first_thruster != thrusters_[0]) SetThrusterLevel(g_first_thruster, std::fmod(simt, 1.0));
#else
    (void)simt;
#endif
  }

  int Key(std::uint32_t key, bool down, const unsigned char* kstate) {
    if (!down || (kstate[0x2A] & 0x80) != 0 || (kstate[0x36] & 0x80) != 0) return 0;
    if (key == kKeyG) {
      status_ = (status_ == 0 || status_ == 2) ? 3 : 2;
      return 1;
    }
#if FAULT == FAULT_NAN_STATE
    if (key == kKeyK) poisoned_ = true;
#endif
    return key == kKeyK ? 1 : 0;
  }

  void Load(ScenarioFileHandle scn, StatusHandle status) {
    char* line = nullptr;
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
  }

  void Save(ScenarioFileHandle scn) const {
    char text[64];
#if FAULT == FAULT_BAD_SAVE
    std::snprintf(text, sizeof text, "%d %.4f", (status_ + 1) % 4, position_);
#else
    std::snprintf(text, sizeof text, "%d %.4f", status_, position_);
#endif
    oapiWriteScenario_string(scn, "DOOR", text);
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
};

FaultyVessel* As(VESSEL* v) { return static_cast<FaultyVessel*>(v); }

}  // namespace

extern "C" {

OSTREL_EXPORT VESSEL* ovcInit(VesselHandle hvessel, int flightmodel) {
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
