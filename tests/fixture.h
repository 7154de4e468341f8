// Shared test fixture: the built module library loaded once per test program
// through the headless host, a fresh host session per test, and helpers to read
// the host's call log.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "headless/host.h"
#include "headless/module_library.h"
#include "headless/session.h"

namespace ostrel_test {

using headless::Call;
using headless::HandleRef;
using headless::Modifier;
using headless::Value;

// Key codes the module knows.
inline constexpr std::uint32_t kKeyG = 0x22;
inline constexpr std::uint32_t kKeyK = 0x25;
inline constexpr std::uint32_t kKeyDivide = 0xB5;

// The module library under test: the path given by the OSTREL_MODULE
// environment variable, else the library built with the tests. Loaded on first
// use and kept for the whole test program, as a simulator keeps it. Null, with
// *error set, when it cannot be loaded.
const headless::ModuleLibrary* LoadedModule(std::string* error);
std::string ModulePath();

// --- values and calls as text ----------------------------------------------
// Every value is shown exactly: doubles in their shortest round-trip form and
// always with a decimal point or an exponent, so 5000.0 and the integer 5000
// differ; floats with an "f" suffix; handles by their log name; null handles
// and null pointers as "null"; transform records as "rec<N>".
std::string Show(const Value& v);
std::string Show(double v);
std::string Show(const VECTOR3& v);
std::string ShowCall(const std::string& name, const std::vector<Value>& args);
std::string ShowCall(const Call& call);  // name and arguments, without the result

// An expected call as text: Op("SetSize", 14.8).
template <typename... A>
std::string Op(const std::string& name, A&&... args) {
  return ShowCall(name, std::vector<Value>{Value(std::forward<A>(args))...});
}

inline VECTOR3 Vec(double x, double y, double z) { return VECTOR3{x, y, z}; }
inline HandleRef Ref(const char* kind, int number) { return HandleRef{kind, number}; }
inline Value NullHandle() { return headless::Null{}; }

// --- the call log -------------------------------------------------------------
// Host operations of the log (callback entries left out), of one vessel when a
// name is given, counted from entry `from` of the log.
std::vector<Call> Ops(const std::string& vessel = {}, std::size_t from = 0);
std::vector<std::string> Shown(const std::vector<Call>& calls);
std::vector<std::string> Names(const std::vector<Call>& calls);
std::vector<Call> Named(const std::vector<Call>& calls, const std::string& name);

double AsDouble(const Value& v);
long long AsInt(const Value& v);
bool AsBool(const Value& v);
std::string AsString(const Value& v);
const headless::TransformRef& AsTransform(const Value& v);

// --- the gear's contact sets ---------------------------------------------------
struct ContactSet {
  std::array<VECTOR3, 3> touchdown;
  double mu_lng;
  double mu_lat;
  std::array<VECTOR3, 3> dock;  // position, direction, rotation reference
};

// What the class capabilities set, and the gear's two sets.
extern const ContactSet kClassCapsContact;
extern const ContactSet kExtendedContact;
extern const ContactSet kRetractedContact;

// The three calls by which the gear applies a set, in their order.
std::vector<std::string> ContactCalls(const ContactSet& set);
// The host's contact parameters in force equal the set.
::testing::AssertionResult ContactInForce(const HostVessel& v, const ContactSet& set);

// The animation ids of a vessel, as the host returned them on its creation.
struct AnimationIds {
  unsigned int gear = 0;
  unsigned int spin = 0;
  unsigned int main_indicator = 0;
  unsigned int retro_indicator = 0;
  unsigned int hover_indicator = 0;
  unsigned int main_gauge = 0;
  unsigned int rcs_gauge = 0;
  unsigned int cycle = 0;
};

// A fresh host session per test over the loaded module.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  headless::Session& session() { return *session_; }
  static headless::Host& host() { return headless::Host::instance(); }
  HostVessel& State(const std::string& name) { return session_->State(name); }

  // ovcInit and ovcSetClassCaps, remembering the animation ids that the host
  // returned during construction; the log is cleared afterwards.
  void Create(const std::string& name);
  const AnimationIds& Anim(const std::string& name) { return anims_.at(name); }

  // Loads the lines as the vessel's scenario block; the log is cleared first.
  void Load(const std::string& name, const std::vector<std::string>& lines);

  // Saves the vessel and returns the value text of its "GEAR" item.
  std::string SavedGear(const std::string& name);

  // Runs one frame of the given step for one vessel and returns the host
  // operations that it made.
  std::vector<Call> Step(const std::string& name, double step);

  // The calls of a frame that belong to the gear: its animation and the
  // contact parameters.
  std::vector<std::string> GearCalls(const std::string& name, const std::vector<Call>& frame);

  // The gear calls of a moving gear at the given proportion.
  std::vector<std::string> MovingGear(const std::string& name, double proportion);

  // One key press as the module sees it, with the given modifiers held.
  int Press(const std::string& name, std::uint32_t key, const std::vector<Modifier>& held = {}) {
    return session_->Key(name, key, true, held);
  }

 private:
  std::optional<headless::Session> session_;
  std::map<std::string, AnimationIds> anims_;
};

}  // namespace ostrel_test
