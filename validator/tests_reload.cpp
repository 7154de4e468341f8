// The validator's reload test: a saved state read back into a fresh vessel
// saves as the same text (a fixed point), and what the save keeps lets the
// reloaded vessel fly on as the original does (a warning when it does not).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "validator/flight_driver.h"
#include "validator/line_texts.h"
#include "validator/random_draws.h"
#include "validator/registry.h"
#include "validator/reload_compare.h"

namespace validator {

namespace {

using headless::Modifier;

std::string OneLine(const std::vector<ScenarioLine>& lines) {
  std::string text;
  for (const ScenarioLine& l : lines) text += (text.empty() ? "" : " | ") + l.text;
  return text.empty() ? "(nothing)" : text;
}

// A key the module answered, with the modifiers held.
struct AnsweredKey {
  std::uint32_t key = 0;
  std::vector<Modifier> held;
};

std::string KeyText(const AnsweredKey& k) {
  char text[64];
  std::snprintf(text, sizeof text, "key 0x%02X%s", static_cast<unsigned>(k.key),
                k.held.empty() ? "" : " with a modifier");
  return text;
}

// Every key code, pressed alone and with each modifier, on a vessel of its
// own; the keys whose press the module took.
std::vector<AnsweredKey> KeysAnswered(FlightDriver& driver) {
  std::vector<AnsweredKey> keys;
  if (!driver.Create("K")) return keys;
  for (const auto& held : KeyHelds()) {
    for (std::uint32_t key = 0; key < 256; ++key) {
      if (driver.Key("K", key, true, held) != 0) keys.push_back(AnsweredKey{key, held});
      driver.Key("K", key, false, held);
      driver.Frame(0.05);
    }
  }
  driver.Exit("K");
  return keys;
}

}  // namespace

Outcome TestStateReload(TestContext& ctx) {
  FlightDriver driver(*ctx.library);
  const std::vector<AnsweredKey> keys = KeysAnswered(driver);
  // The states: after each key the module answers, a third of a second of
  // frames, so that what the key starts is under way; then random flights.
  struct State {
    std::string what;
    std::vector<Command> flight;
  };
  std::vector<State> states;
  for (const AnsweredKey& k : keys) {
    State s{"after " + KeyText(k), {}};
    Command press;
    press.vessel = 0;
    press.op = headless::FlightOp::Key;
    press.key = k.key;
    press.held = k.held;
    s.flight.push_back(press);
    Command frame;
    frame.op = headless::FlightOp::Frames;
    frame.count = 1;
    frame.step = 0.05;
    for (int f = 0; f < 7; ++f) s.flight.push_back(frame);
    states.push_back(std::move(s));
  }
  const int random_states = std::max(2, ctx.level.states / 4);
  for (int i = 0; i < random_states; ++i) {
    // Frames, keys and saves only: what the driver sets on the host's side
    // of a vessel (levels, masses, contact) the reloaded vessel never got.
    std::vector<Command> flight = RandomFlight(ctx.rng, 1, 1 + Below(ctx.rng, 40));
    flight.erase(std::remove_if(flight.begin(), flight.end(),
                                [](const Command& c) {
                                  return c.op != headless::FlightOp::Frames &&
                                         c.op != headless::FlightOp::Key &&
                                         c.op != headless::FlightOp::Save;
                                }),
                 flight.end());
    states.push_back(State{"after random flight " + std::to_string(i + 1), std::move(flight)});
  }

  int serial = 0;
  auto fresh = [&](const char* prefix) -> std::optional<std::string> {
    const std::string name = prefix + std::to_string(++serial);
    if (!driver.Create(name)) return std::nullopt;
    return name;
  };
  Outcome o;
  int lost = 0;
  for (std::size_t i = 0; i < states.size(); ++i) {
    const State& state = states[i];
    const auto original = fresh("O");
    if (!original) return Failed("ovcInit returned no instance");
    driver.Run(state.flight, {*original});
    const std::vector<ScenarioLine> saved = driver.Save(*original);
    // Created only now, so that it has flown none of the original's frames.
    const auto reloaded = fresh("R");
    if (!reloaded) return Failed("ovcInit returned no instance");
    driver.Load(*reloaded, Texts(saved));
    const std::vector<ScenarioLine> again = driver.Save(*reloaded);
    if (OneLine(saved) != OneLine(again)) {
      return Failed("the state " + state.what + " saved as\n  " + OneLine(saved) +
                    "\nloaded into a fresh vessel saves as\n  " + OneLine(again));
    }

    // The same frames and keys for both; their calls compared.
    driver.KeepCalls(true);
    for (int f = 0; f < 10; ++f) driver.Frame(0.05);
    for (const AnsweredKey& k : keys) {
      for (const std::string& name : {*original, *reloaded}) {
        driver.Key(name, k.key, true, k.held);
        driver.Key(name, k.key, false, k.held);
      }
      driver.Frame(0.05);
      driver.Frame(0.05);
    }
    driver.KeepCalls(false);
    const std::string diff = FirstNumericDifference(
        driver.Calls(*original), driver.Calls(*reloaded), "original", "reloaded");
    if (!diff.empty() && ++lost == 1) {
      const std::vector<ScenarioLine> original_now = driver.Save(*original);
      const std::vector<ScenarioLine> reloaded_now = driver.Save(*reloaded);
      o.warnings.push_back(
          "state-not-saved: the state " + state.what + " saved as \"" + OneLine(saved) +
          "\"; after the load the original and the reloaded vessel flew differently: " + diff +
          "; then the original saves \"" + OneLine(original_now) + "\" and the reloaded \"" +
          OneLine(reloaded_now) + "\"");
    }
    driver.Exit(*original);
    driver.Exit(*reloaded);
  }
  Outcome v = FromViolations(driver.violations(), "while states were saved and reloaded");
  if (v.status != Status::Passed) {
    v.warnings = o.warnings;
    return v;
  }
  o.notes = v.notes;
  o.notes.push_back(std::to_string(states.size()) + " states reloaded (" +
                    std::to_string(keys.size()) + " after keys the module answers); " +
                    std::to_string(lost) + " flew otherwise after the load");
  return o;
}

}  // namespace validator
