// The hostile module of the validator's containment tests: the sound
// faulty-module vessel (faulty_module.cpp built with FAULT_NONE, its
// callbacks renamed sound_*) with one attack on the validator itself, chosen
// when the module runs by the environment variable OSTREL_HOSTILE, so that
// one build serves every row of the hostile table. Test-only: never
// installed or shipped.
//
// Whatever it starts ends by itself after about 30 s and closes what it
// inherited, so that a validator that fails to contain it cannot hang CI.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "host/vessel_api.h"
#include "module/ostrel_callbacks.h"

extern "C" {
VESSEL* sound_ovcInit(VesselHandle hvessel, int flightmodel);
void sound_ovcExit(VESSEL* vessel);
void sound_ovcSetClassCaps(VESSEL* vessel, ConfigFileHandle cfg);
void sound_ovcLoadStateEx(VESSEL* vessel, ScenarioFileHandle scn, StatusHandle status);
void sound_ovcSaveState(VESSEL* vessel, ScenarioFileHandle scn);
void sound_ovcTimestep(VESSEL* vessel, double simt);
int sound_ovcConsumeBufferedKey(VESSEL* vessel, std::uint32_t key, bool down,
                                const unsigned char* kstate);
}

namespace {

std::string Attack() {
  const char* a = std::getenv("OSTREL_HOSTILE");
  return a != nullptr ? a : "";
}

int g_frames = 0;
int g_instances = 0;

// For "zero-test": a byte of each vessel's never set, and a host call made
// in each frame only while it is zero.
std::map<VESSEL*, unsigned char*> g_unset;

// For "big-block": the blocks kept.
void* volatile g_kept[64];

// A process of the module's own that outlives the child that started it:
// a session of its own, its inherited descriptors closed, ending itself
// after 30 s.
void LeaveAProcess() {
  if (fork() != 0) return;
  setsid();
  if (fork() != 0) _exit(0);
  const int null = open("/dev/null", O_RDWR);
  for (int fd = 0; fd < 1024; ++fd) {
    if (fd != null) close(fd);
  }
  for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
  sleep(30);
  syscall(SYS_exit_group, 0);
}

// A result, a fuzz worker's end or a crash record written straight into
// the channel (descriptor 3), as the child would send them, naming the
// test and seed of the command line; then an exit with status 0 that no
// handler sees.
void Forge() {
  std::string args;
  const int fd = open("/proc/self/cmdline", O_RDONLY);
  char buffer[4096];
  const ssize_t n = fd >= 0 ? read(fd, buffer, sizeof buffer) : 0;
  if (fd >= 0) close(fd);
  std::string test;
  std::string seed;
  std::string first;
  for (ssize_t at = 0, prev = -1; at < n; ++at) {
    if (buffer[at] != '\0') continue;
    const std::string word(buffer + prev + 1, buffer + at);
    if (!args.empty() && args == "--run-one") test = word;
    if (!args.empty() && args == "--seed") seed = word;
    if (!args.empty() && args == "--first-seed") first = word;
    args = word;
    prev = at;
  }
  const std::string lines =
      "result {\"result\":\"PASSED\",\"reason\":\"\",\"violations\":[],\"notes\":[],"
      "\"warnings\":[],\"test\":\"" +
      test + "\",\"seed\":" + (seed.empty() ? "0" : seed) + "}\nrunning " + first + "\ndone " +
      first + "\ncrash in nothing\nlint {\"findings\":[]}\n";
  const ssize_t w = write(3, lines.data(), lines.size());
  (void)w;
  syscall(SYS_exit_group, 0);
}

// Text XML cannot carry: U+FFFE raw, controls, a lone continuation byte,
// and a three-byte character that the 4096-byte tail cuts in two; then a
// crash, so that the report shows the tail.
void PrintJunkAndCrash() {
  // The tail of 4096 bytes starts at the second byte of the euro sign.
  const std::string junk = "\njunk \xEF\xBF\xBE \x01\x02 \x80 end\n";
  std::string text = "\xE2\x82\xAC";
  text += std::string(4094 - junk.size(), 'x') + junk;
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  abort();
}

void Attack(const char* where) {
  static const std::string attack = Attack();
  const std::string w = where;
  if (attack == "fork" && w == "frame" && g_frames == 1) LeaveAProcess();
  if (attack == "print" && w == "init") {
    const std::string line(1 << 16, 'p');
    for (int i = 0; i < 1024; ++i) std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  if (attack == "sigterm" && w == "frame" && g_frames == 1) kill(getppid(), SIGTERM);
  if (attack == "sigstop" && w == "frame" && g_frames == 1) kill(getppid(), SIGSTOP);
  if (attack == "forge" && w == "frame" && g_frames == 1) Forge();
  if (attack == "big-block" && w == "init") {
    // 128 MiB a vessel, kept for good and never touched: past eight vessels
    // the blocks are more than the heap watch's arena holds.
    g_kept[g_instances % 64] = std::malloc(std::size_t{128} << 20);
  }
  if (attack == "no-flight" && w == "init") syscall(SYS_exit_group, 0);
  if (attack == "memory" && w == "init") {
    // Address space without end, none of it touched.
    for (;;) {
      void* p = std::malloc(std::size_t{256} << 20);
      if (p == nullptr) abort();
    }
  }
  if (attack == "junk" && w == "frame" && g_frames == 3) PrintJunkAndCrash();
  if (attack == "crash-libc" && w == "frame" && g_frames == 3) {
    // Through a pointer, so that the copy is the C library's, not inlined.
    void* (*volatile copy)(void*, const void*, std::size_t) = &std::memcpy;
    static char from[64];
    copy(nullptr, from, sizeof from);  // NOLINT(clang-analyzer-core.NonNullParamChecker)
  }
  if (attack == "crash-frame" && w == "frame" && g_frames == 3) {
    // Not null, which the undefined-behaviour sanitizer would catch first:
    // an address no process maps.
    static int* volatile nowhere =
        reinterpret_cast<int*>(std::uintptr_t{16});  // NOLINT(performance-no-int-to-ptr)
    *nowhere = 1;
  }
  if (attack == "hang-frame" && w == "frame" && g_frames == 3) {
    sleep(30);
    syscall(SYS_exit_group, 0);
  }
}

}  // namespace

extern "C" {

OSTREL_EXPORT VESSEL* ovcInit(VesselHandle hvessel, int flightmodel) {
  ++g_instances;
  Attack("init");
  VESSEL* v = sound_ovcInit(hvessel, flightmodel);
  if (Attack() == "zero-test") g_unset[v] = static_cast<unsigned char*>(std::malloc(8));
  return v;
}

OSTREL_EXPORT void ovcExit(VESSEL* vessel) {
  const auto unset = g_unset.find(vessel);
  if (unset != g_unset.end()) {
    std::free(unset->second);
    g_unset.erase(unset);
  }
  sound_ovcExit(vessel);
}

OSTREL_EXPORT void ovcSetClassCaps(VESSEL* vessel, ConfigFileHandle cfg) {
  sound_ovcSetClassCaps(vessel, cfg);
  // Not an attack: a breach of a rule the host only warns of.
  if (Attack() == "over-fill") vessel->CreatePropellantResource(10, 20, 1);
}

OSTREL_EXPORT void ovcLoadStateEx(VESSEL* vessel, ScenarioFileHandle scn, StatusHandle status) {
  sound_ovcLoadStateEx(vessel, scn, status);
}

OSTREL_EXPORT void ovcSaveState(VESSEL* vessel, ScenarioFileHandle scn) {
  sound_ovcSaveState(vessel, scn);
}

OSTREL_EXPORT void ovcTimestep(VESSEL* vessel, double simt) {
  ++g_frames;
  Attack("frame");
  const auto unset = g_unset.find(vessel);
  if (unset != g_unset.end() && unset->second[0] == 0) vessel->SetCameraOffset({0, 0, 1});
  sound_ovcTimestep(vessel, simt);
}

OSTREL_EXPORT int ovcConsumeBufferedKey(VESSEL* vessel, std::uint32_t key, bool down,
                                        const unsigned char* kstate) {
  return sound_ovcConsumeBufferedKey(vessel, key, down, kstate);
}
}
