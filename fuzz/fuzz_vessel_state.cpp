// Fuzz target: a vessel's scenario block, then frames, key events and a save.
//
// The input is the text of one vessel's block, one line per '\n', optionally
// followed by a zero byte and control bytes. The block goes to ovcLoadStateEx
// through the headless host; the control bytes, two at a time, drive frames,
// key events and the host-side state (ground contact, attitude mode, engine
// levels); then ovcSaveState writes the block.
//
// Checked on every input: the saved block holds exactly one gear line, the
// last one; its value text fits the 256-character buffer; it is exactly what
// "%d %0.4f" gives for the vessel's status and proportion when that fits, and
// otherwise a form that reads back as the very same proportion; and loading
// that line into a fresh vessel gives the status and proportion that the text
// holds, bit for bit, so that saving the fresh vessel writes the same text.
// Any failed check aborts, which the fuzzer reports as a crash.
//
// The module library is OSTREL_MODULE from the environment, else the one
// built beside this program.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "headless/module_library.h"
#include "headless/session.h"
#include "module/ostrel_vessel.h"

namespace {

constexpr std::size_t kGearValueSize = 256;  // the module's value buffer
constexpr std::size_t kMaxControls = 256;    // control pairs taken from one input

// Frame steps a host may hand out: finite and not negative.
constexpr double kSteps[] = {0, 1e-6, 0.01, 0.02, 0.1, 0.5, 1, 2, 7, 60, 3600, 1e6};

const headless::ModuleLibrary& Module() {
  static const std::unique_ptr<headless::ModuleLibrary> module = [] {
    std::string path = fuzz_support::ModulePath();
    std::string error;
    auto m = headless::ModuleLibrary::Open(path, &error);
    if (m == nullptr) fuzz_support::Fail("cannot load the module: " + error);
    return m;
  }();
  return *module;
}

// The module's own record: the oracle compares what the module holds with
// what it saved and what the host reports, so it reads the module's state
// itself rather than the host's description of it.
OstrelVessel& Vessel(const headless::Session& session, const std::string& name) {
  VESSEL* v = session.Instance(name);
  if (v == nullptr) fuzz_support::Fail("no instance for vessel " + name);
  return *static_cast<OstrelVessel*>(v);
}

// A new vessel, its class defined. The definition does not depend on the
// input, so it runs unlogged, which saves most of the time of an input.
void Create(headless::Session& session, const std::string& name) {
  session.host().SetLogging(false);
  if (session.Create(name) == nullptr) fuzz_support::Fail("no instance for vessel " + name);
  session.host().SetLogging(true);
}

// The state of the gear animation as the host holds it: the module creates
// the gear's animation first.
double HostGearState(headless::Session& session, const std::string& name) {
  const headless::VesselView v = session.View(name);
  if (v.AnimationCount() == 0) fuzz_support::Fail("vessel " + name + " has no animations");
  return v.AnimationState(0);
}

bool SameBits(double a, double b) {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

std::string Shown(double v) {
  char text[64];
  (void)std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// The value text of the vessel's one gear line, after the checks on the
// block's shape.
std::string SavedGearValue(headless::Session& session, const std::string& name) {
  const std::vector<ScenarioLine> lines = session.Save(name);
  std::size_t gear_lines = 0;
  for (const ScenarioLine& l : lines) {
    if (l.text.compare(0, 5, "GEAR ") == 0) ++gear_lines;
  }
  if (gear_lines != 1 || lines.back().text.compare(0, 5, "GEAR ") != 0) {
    fuzz_support::Fail("the saved block of " + name + " does not end with its one gear line");
  }
  std::string value = lines.back().text.substr(5);
  if (value.size() >= kGearValueSize) {
    fuzz_support::Fail("gear value text of " + std::to_string(value.size()) + " characters");
  }
  return value;
}

// Splits a saved value text into its status and proportion; every saved text
// must read whole.
void ReadSavedValue(const std::string& value, std::int32_t& status, double& proportion,
                    std::string& proportion_text) {
  const std::size_t blank = value.find(' ');
  if (blank == std::string::npos || blank == 0) fuzz_support::Fail("no fields: " + value);
  char* end = nullptr;
  const long long s = std::strtoll(value.c_str(), &end, 10);
  if (end != value.c_str() + blank || s < std::numeric_limits<std::int32_t>::min() ||
      s > std::numeric_limits<std::int32_t>::max()) {
    fuzz_support::Fail("status field does not read: " + value);
  }
  proportion_text = value.substr(blank + 1);
  const double p = std::strtod(proportion_text.c_str(), &end);
  if (proportion_text.empty() || *end != '\0' || !std::isfinite(p)) {
    fuzz_support::Fail("proportion field does not read: " + value);
  }
  status = static_cast<std::int32_t>(s);
  proportion = p;
}

void CheckSaveAndReload(headless::Session& session) {
  const OstrelVessel& vessel = Vessel(session, "fuzz");
  const std::int32_t status = vessel.gear_status;
  const double proportion = vessel.gear_proportion;
  if (!SameBits(HostGearState(session, "fuzz"), proportion)) {
    fuzz_support::Fail("host gear animation " + Shown(HostGearState(session, "fuzz")) +
                       " differs from the gear proportion " + Shown(proportion));
  }

  const std::string value = SavedGearValue(session, "fuzz");
  std::int32_t saved_status = 0;
  double saved_proportion = 0;
  std::string proportion_text;
  ReadSavedValue(value, saved_status, saved_proportion, proportion_text);
  if (saved_status != status) fuzz_support::Fail("status written as " + value);

  char fixed[kGearValueSize];
  const int fixed_length =
      std::snprintf(fixed, sizeof fixed, "%d %0.4f", static_cast<int>(status), proportion);
  const bool fits = fixed_length >= 0 && static_cast<std::size_t>(fixed_length) < sizeof fixed;
  if (fits && value != fixed) {
    fuzz_support::Fail("gear written as \"" + value + "\", not \"" + fixed + "\"");
  }
  if (!fits && !SameBits(saved_proportion, proportion)) {
    fuzz_support::Fail("proportion " + Shown(proportion) + " written as " + proportion_text +
                       ", which reads back as " + Shown(saved_proportion));
  }

  // A fresh vessel loading the saved line holds what the text says.
  Create(session, "check");
  session.LoadText("check", {"GEAR " + value});
  const OstrelVessel& check = Vessel(session, "check");
  if (check.gear_status != saved_status || !SameBits(check.gear_proportion, saved_proportion) ||
      !SameBits(HostGearState(session, "check"), saved_proportion)) {
    fuzz_support::Fail("\"GEAR " + value + "\" loads as status " +
                       std::to_string(check.gear_status) + ", proportion " +
                       Shown(check.gear_proportion));
  }
  const std::string again = SavedGearValue(session, "check");
  if (again != value) fuzz_support::Fail("\"" + value + "\" saved again as \"" + again + "\"");
}

// Two control bytes: what to do, and its operand.
void Control(headless::Session& session, std::uint8_t op, std::uint8_t arg) {
  headless::Session::Vessel& vessel = session.Get("fuzz");
  switch (op & 3) {
    case 0: {  // one to eight frames of one step
      const double step = kSteps[arg % std::size(kSteps)];
      session.Frames(1 + ((op >> 2) & 7), step);
      break;
    }
    case 1: {  // a key event; codes above 0xFF are never the module's keys
      std::vector<headless::Modifier> held;
      const headless::Modifier all[] = {
          headless::Modifier::LeftShift, headless::Modifier::RightShift,
          headless::Modifier::LeftCtrl, headless::Modifier::RightCtrl};
      for (int i = 0; i < 4; ++i) {
        if (((op >> (3 + i)) & 1) != 0) held.push_back(all[i]);
      }
      const std::uint32_t key = arg | ((op & 0x80) != 0 ? 0x100U : 0U);
      const int result = session.Key("fuzz", key, (op & 4) != 0, held);
      if (result != 0 && result != 1) fuzz_support::Fail("key result " + std::to_string(result));
      break;
    }
    case 2:  // ground contact, attitude mode and its lock
      session.SetGroundContact(vessel, (arg & 1) != 0);
      session.SetAttitudeMode(vessel, static_cast<std::int8_t>(arg) >> 1);
      session.SetAttitudeLock(vessel, (op & 4) != 0);
      break;
    default:  // an engine group's level as the host reports it
      session.SetGroupLevelOfType(vessel, arg % 3, (op >> 2) / 63.0);
      break;
  }
}

}  // namespace

// Loads the module before fuzzing starts, so that the fuzzer counts the
// module's code among what it covers from the first input on.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  (void)Module();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const std::size_t text_size = std::find(text, text + size, '\0') - text;

  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text_size) {
    std::size_t end = start;
    while (end < text_size && text[end] != '\n') ++end;
    lines.emplace_back(text + start, end - start);
    start = end + 1;
  }

  headless::Session session(Module());
  Create(session, "fuzz");
  session.LoadText("fuzz", lines);
  session.Frames(2, 0.05);
  session.host().ClearLog();

  // The controls run unlogged: the log is not looked at, and long runs of
  // frames would spend most of the time recording them.
  const std::size_t controls = text_size < size ? (size - text_size - 1) / 2 : 0;
  session.host().SetLogging(false);
  for (std::size_t i = 0; i < controls && i < kMaxControls; ++i) {
    const std::size_t at = text_size + 1 + 2 * i;
    Control(session, data[at], data[at + 1]);
  }
  session.host().SetLogging(true);

  CheckSaveAndReload(session);
  return 0;
}
