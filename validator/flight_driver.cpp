// The validator's flights: random commands, the driver and call comparison.
#include "validator/flight_driver.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>
#include <variant>

#include "headless/trace_json.h"
#include "validator/random_draws.h"

namespace validator {

using headless::Call;
using headless::FlightOp;
using headless::HandleRef;
using headless::Host;
using headless::Modifier;

namespace {

double Uniform(std::mt19937_64& rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// Steps a simulator may hand a module: none, tiny, usual, long, absurd.
double RandomStep(std::mt19937_64& rng) {
  // One draw in three takes a step from this table, the rest fall in 0 to 0.2 seconds; exactly 0
  // and steps above 0.2 come in practice from the table alone.
  static constexpr std::array<double, 9> kExtreme = {0.0, 1e-9, 1e-6, 0.001, 0.02,
                                                     0.1, 1.0,  100,  1e5};
  if (Below(rng, 3) == 0) return kExtreme[static_cast<std::size_t>(Below(rng, kExtreme.size()))];
  return Uniform(rng, 0, 0.2);
}

// Each modifier is drawn on its own with a chance of one in four, so any combination can come up;
// none is held in about 32% of draws (0.75 to the fourth power).
std::vector<Modifier> RandomHeld(std::mt19937_64& rng) {
  std::vector<Modifier> held;
  for (Modifier m :
       {Modifier::LeftShift, Modifier::RightShift, Modifier::LeftCtrl, Modifier::RightCtrl}) {
    if (Below(rng, 4) == 0) held.push_back(m);
  }
  return held;
}

}  // namespace

// Only Frames commands count towards `frames`. With 8 picks in 20 making one, 100 frames give
// about 250 commands on average, the last always a frame; `frames` of 0 or less gives an empty
// flight. The flight depends on the order of draws, so adding or moving one changes what a given
// seed produces.
std::vector<Command> RandomFlight(std::mt19937_64& rng, int vessels, int frames) {
  std::vector<Command> flight;
  int frames_made = 0;
  while (frames_made < frames) {
    Command c;
    // With no vessels the range is still one wide, so the index is 0.
    c.vessel = Below(rng, std::max(vessels, 1));
    // The bounds below are cumulative: pick 12 is Ground, 15 and 16 are Level, 19 is Save. Giving
    // a command another share moves every later bound.
    const int pick = Below(rng, 20);
    if (pick < 8) {
      c.op = FlightOp::Frames;
      c.count = 1;
      c.step = RandomStep(rng);
      ++frames_made;
    } else if (pick < 12) {
      c.op = FlightOp::Key;
      c.key = static_cast<std::uint32_t>(Below(rng, 256));
      // Three in four are presses, and a release need not follow a press of the same key.
      c.down = Below(rng, 4) != 0;
      c.held = RandomHeld(rng);
    } else if (pick < 13) {
      c.op = FlightOp::Ground;
      c.on = Below(rng, 2) == 0;
    } else if (pick < 14) {
      c.op = FlightOp::Attitude;
      c.mode = Below(rng, 5) - 1;  // -1 .. 3: also modes a host never reports
    } else if (pick < 15) {
      c.op = FlightOp::AttitudeLock;
      c.on = Below(rng, 3) == 0;
    } else if (pick < 17) {
      c.op = FlightOp::Level;
      c.index = Below(rng, 64);
      // One value in three is exactly 0 or 1: the uniform draw excludes its upper end and would
      // hardly ever give the limits.
      c.value = Below(rng, 3) == 0 ? static_cast<double>(Below(rng, 2)) : Uniform(rng, 0, 1);
    } else if (pick < 19) {
      c.op = FlightOp::Mass;
      c.index = Below(rng, 64);
      c.value = Below(rng, 3) == 0 ? static_cast<double>(Below(rng, 2)) : Uniform(rng, 0, 1);
    } else {
      c.op = FlightOp::Save;
    }
    flight.push_back(std::move(c));
  }
  return flight;
}

std::vector<Command> LongFrames() {
  std::vector<Command> frames;
  // Seconds: the last is 31,557,600, far beyond the 1e5 that RandomStep can draw.
  for (const double step : {3600.0, 86400.0, 365.25 * 86400}) {
    Command f;
    f.op = FlightOp::Frames;
    f.count = 3;
    f.step = step;
    frames.push_back(f);
  }
  return frames;
}

const std::vector<std::vector<Modifier>>& KeyHelds() {
  static const std::vector<std::vector<Modifier>> helds = {{},
                                                           {Modifier::LeftShift},
                                                           {Modifier::RightShift},
                                                           {Modifier::LeftCtrl},
                                                           {Modifier::RightCtrl}};
  return helds;
}

// The press and the release both come before the frame, so no time passes while a key is down. The
// sweep is 5 x 256 x 3 = 3840 commands, of which 1280 are frames, 64 simulated seconds in all.
std::vector<Command> KeySweep(int vessel) {
  std::vector<Command> sweep;
  for (const auto& held : KeyHelds()) {
    for (std::uint32_t key = 0; key < 256; ++key) {
      for (bool down : {true, false}) {
        Command k;
        k.op = FlightOp::Key;
        k.vessel = vessel;
        k.key = key;
        k.down = down;
        k.held = held;
        sweep.push_back(k);
      }
      Command f;
      f.op = FlightOp::Frames;
      f.count = 1;
      f.step = 0.05;
      sweep.push_back(f);
    }
  }
  return sweep;
}

namespace {
// Read only when a driver is constructed, so it must be set before that.
bool g_wide_checks = false;
}  // namespace

void FlightDriver::SetWideChecks(bool on) { g_wide_checks = on; }

// The session is a member and is built before these settings are made. They go to the one shared
// Host, so a new driver's settings hold for any earlier driver too.
FlightDriver::FlightDriver(const headless::ModuleLibrary& module) : session_(module) {
  Host& host = Host::instance();
  host.SetChecking(true);
  host.SetWideChecksPerCallback(g_wide_checks);
}

void FlightDriver::KeepCalls(bool on) {
  // Comes before the switch, since Drain does nothing once logging is off and the calls still in
  // the log would be left out.
  Drain();
  keep_ = on;
  Host::instance().SetLogging(on);
}

void FlightDriver::Drain() {
  Host& host = Host::instance();
  if (!host.Logging()) return;
  for (const Call& call : host.Log()) {
    const std::string& vessel = host.VesselName(call.vessel);
    trace_.push_back(headless::TraceLine(call, vessel));
    calls_[vessel].push_back(Normalise(call, vessel));
  }
  // Without this the next Drain would take the same calls again.
  host.ClearLog();
}

void FlightDriver::Around(const char* callback, const headless::CallbackRun& call) {
  // One frame is a timestep of every vessel alive.
  if (std::strcmp(callback, "ovcTimestep") == 0) {
    // Counted before the callback runs, so vessels it adds or removes do not alter this frame's
    // share.
    vessel_frames_ += static_cast<long long>(session_.Count());
  }
  call();
  Drain();
}

headless::CommandResult FlightDriver::Apply(const Command& c,
                                            const std::vector<std::string>& names) {
  // The scope only points at `names`, which has to live just until this call returns; the default
  // empty list does.
  headless::CommandScope scope;
  scope.names = &names;
  headless::CommandResult r = headless::ApplyCommand(session_, c, scope, this);
  // Turning the result into an exception here makes Run and the single-command methods stop at the
  // faulting command, with the rest of a flight not applied.
  if (r.module_threw) throw ModuleFault(r.error);
  return r;
}

void FlightDriver::Run(const std::vector<Command>& flight, const std::vector<std::string>& names) {
  for (const Command& c : flight) Apply(c, names);
}

bool FlightDriver::Create(const std::string& name) {
  Command c;
  c.op = FlightOp::Vessel;
  c.name = name;
  return Apply(c).vessel != nullptr;
}

void FlightDriver::Exit(const std::string& name) {
  Command c;
  c.op = FlightOp::Exit;
  c.name = name;
  Apply(c);  // a vessel not alive is passed over
}

void FlightDriver::Frame(double step) {
  Command c;
  c.op = FlightOp::Frames;
  c.count = 1;
  c.step = step;
  Apply(c);
}

int FlightDriver::Key(const std::string& name, std::uint32_t key, bool down,
                      const std::vector<Modifier>& held) {
  Command c;
  c.op = FlightOp::Key;
  c.name = name;
  c.key = key;
  c.down = down;
  c.held = held;
  return Apply(c).key_result;
}

std::vector<ScenarioLine> FlightDriver::Save(const std::string& name) {
  Command c;
  c.op = FlightOp::Save;
  c.name = name;
  headless::CommandResult r = Apply(c);
  // No save gives an empty list, which a caller cannot tell from a save without lines.
  return r.saved.empty() ? std::vector<ScenarioLine>() : std::move(r.saved.front().lines);
}

void FlightDriver::Load(const std::string& name, const std::vector<std::string>& lines) {
  Command c;
  c.op = FlightOp::Load;
  c.name = name;
  c.lines = lines;
  Apply(c);
}

// Two runs may number the same handles differently, so each is replaced by its rank of first
// appearance for this vessel. The kinds share one counter: cfg 17, scn 40, then cfg 17 again
// become 1, 2, 1. The numbers persist between calls, so calls must arrive in the order they were
// made.
std::string FlightDriver::Normalise(const Call& call, const std::string& vessel) {
  Call copy = call;
  auto& numbers = renumber_[vessel];
  auto renumber = [&](const std::string& kind, int n) {
    const std::string key = kind + ":" + std::to_string(n);
    const auto next = static_cast<int>(numbers.size()) + 1;
    // An entry already present is left alone and its number returned; `next` is used only for a
    // new key.
    return numbers.try_emplace(key, next).first->second;
  };
  // Handles of other kinds keep their numbers, so a difference in those still shows. A transform's
  // address is dropped, being no basis for comparing runs.
  auto fix = [&](headless::Value& value) {
    if (auto* h = std::get_if<HandleRef>(&value)) {
      if (h->kind == "cfg" || h->kind == "scn" || h->kind == "st") {
        h->number = renumber(h->kind, h->number);
      }
    } else if (auto* t = std::get_if<headless::TransformRef>(&value)) {
      t->rec = renumber("rec", t->rec);
      t->address = nullptr;
    }
  };
  copy.vessel = 0;
  // Arguments are numbered before the return value; changing that order would change the numbers
  // given.
  for (headless::Value& a : copy.args) fix(a);
  if (copy.ret) fix(*copy.ret);
  return headless::TraceLine(copy, "");  // no vessel: named as the host names none
}

// A difference within the common length is reported before one in length. With 3 and 5 lines and
// the first three the same, the text names the second list, "5 against 3", and quotes its fourth
// line, index n = 3. The result is empty when the lists agree.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b,
                            const std::string& a_name, const std::string& b_name,
                            bool (*same)(const std::string&, const std::string&)) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (same != nullptr ? !same(a[i], b[i]) : a[i] != b[i]) {
      std::string text = "call " + std::to_string(i + 1) + " differs: ";
      text += a_name;
      text += " ";
      text += a[i];
      text += ", ";
      text += b_name;
      text += " ";
      text += b[i];
      return text;
    }
  }
  if (a.size() != b.size()) {
    const bool a_longer = a.size() > b.size();
    return (a_longer ? a_name : b_name) + " makes more calls (" + std::to_string(a.size()) +
           " against " + std::to_string(b.size()) +
           "), the first extra: " + (a_longer ? a[n] : b[n]);
  }
  return "";
}

}  // namespace validator
