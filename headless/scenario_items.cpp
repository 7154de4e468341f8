// The host's own scenario items, read as strictly as the numbers of a flight
// script: a whole word each, and a mass finite.

#include "headless/scenario_items.h"

#include <array>
#include <charconv>
#include <cmath>
#include <span>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "headless/text_words.h"
#include "headless/trace_json.h"

namespace headless {
namespace {

using detail::SplitWords;

template <typename T>
bool ParseWhole(std::string_view text, T* out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *out);
  return ec == std::errc() && ptr == end;
}

void WarnAt(const StatusRecord* status, const std::string& message) {
  const ScenarioRecord* scn =
      status != nullptr ? Host::instance().Scenario(status->scenario) : nullptr;
  std::string where = scn != nullptr ? scn->file_name : std::string("<scenario>");
  const int line = scn != nullptr ? scn->current_line_number : 0;
  Host::instance().Warn(where + ":" + std::to_string(line) + ": " + message);
}

}  // namespace

void ParseHostItem(HostVessel* v, std::string_view line, const StatusRecord* status) {
  const std::vector<std::string_view> w = SplitWords(line);
  if (w.empty()) return;  // a blank line holds no item
  const std::string key(w[0]);
  if (key == "STATUS") {
    if (w.size() == 2 && (w[1] == "LANDED" || w[1] == "FLYING")) {
      if (v != nullptr) v->ground_contact = w[1] == "LANDED";
      return;
    }
    WarnAt(status, "STATUS needs LANDED or FLYING: \"" + std::string(line) + "\"");
    return;
  }
  if (key == "ATTMODE") {
    int mode = 0;
    if (w.size() == 2 && ParseWhole(w[1], &mode)) {
      if (v != nullptr) v->attitude_mode = mode;
      return;
    }
    WarnAt(status, "ATTMODE needs one integer: \"" + std::string(line) + "\"");
    return;
  }
  if (key == "PRPMASS") {
    int index = 0;
    double kg = 0;
    // "nan" and "inf" read as doubles, but no tank holds such a mass.
    if (w.size() != 3 || !ParseWhole(w[1], &index) || !ParseWhole(w[2], &kg) ||
        !std::isfinite(kg)) {
      WarnAt(status,
             "PRPMASS needs a tank number and a finite mass: \"" + std::string(line) + "\"");
      return;
    }
    const std::size_t tanks = v != nullptr ? v->TankCount() : 0;
    if (index < 1 || static_cast<std::size_t>(index) > tanks) {
      WarnAt(status, "PRPMASS names tank " + std::to_string(index) + " but the vessel has " +
                         std::to_string(tanks));
      return;
    }
    // Every finite mass is taken, as the host itself saves whatever a
    // script's "mass" set: a file the host wrote loads back to the same
    // state. One no tank could hold is told.
    const std::size_t tank = static_cast<std::size_t>(index) - 1;
    const std::span<const TankInfo> infos = v->cold->lists.Tanks();
    const double capacity = tank < infos.size() ? infos[tank].max_mass : kg;
    if (kg < 0) {
      WarnAt(status, "PRPMASS sets tank " + std::to_string(index) + " to a negative mass: \"" +
                         std::string(line) + "\"");
    } else if (kg > capacity) {
      WarnAt(status, "PRPMASS sets tank " + std::to_string(index) + " above its capacity " +
                         ShortestText(capacity) + ": \"" + std::string(line) + "\"");
    }
    v->TankMass(static_cast<std::size_t>(index) - 1) = kg;
    return;
  }
  // The motion items (vessel_view.h): kept as read in either mode; a physics
  // run starts the vessel from them.
  auto numbers = [&](auto& out, const char* what) {
    std::remove_reference_t<decltype(*out)> values{};
    bool ok = w.size() == values.size() + 1;
    for (std::size_t i = 0; ok && i < values.size(); ++i) {
      ok = ParseWhole(w[i + 1], &values[i]) && std::isfinite(values[i]);
    }
    if (!ok) {
      WarnAt(status, key + " needs " + what + " finite numbers: \"" + std::string(line) + "\"");
      return;
    }
    out = values;
  };
  MotionItems ignored;  // what a vessel that is not there would keep
  MotionItems& m = v != nullptr ? v->cold->motion : ignored;
  if (key == "POSITION") return numbers(m.position, "three");
  if (key == "VELOCITY") return numbers(m.velocity, "three");
  if (key == "ANGULAR_VELOCITY") return numbers(m.angular_velocity, "three");
  if (key == "ATTITUDE") {
    numbers(m.attitude, "four");
    const auto& q = m.attitude;
    if (q && (*q)[0] == 0 && (*q)[1] == 0 && (*q)[2] == 0 && (*q)[3] == 0) {
      m.attitude.reset();
      WarnAt(status, "ATTITUDE needs a quaternion other than 0: \"" + std::string(line) + "\"");
    }
    return;
  }
  WarnAt(status, "unknown item \"" + key + "\", skipped");
}

}  // namespace headless
