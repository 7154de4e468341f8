/*
 * Turns the headless host's call log into text that tests can compare, and drives a vessel of the
 * loaded module through its callbacks. A test's SetUp opens a session over the one module library
 * shared by the whole program. Create must then run for a vessel before its gear helpers, because
 * they look up the animation ids it records. The helpers that collect calls share one pattern:
 * note the log's length, run a callback, then filter the entries added since. Expected and actual
 * calls both pass through the same Show functions, so equal text means equal values as displayed.
 */
#include "tests/fixture.h"

#include <charconv>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <variant>

namespace ostrel_test {

namespace {

// Without a precision argument, to_chars writes the fewest digits that read back as the same value
// of type T. The result has no point for whole numbers, so 5000.0 comes out as "5000" and gains
// ".0". Text with an exponent, such as "1e+30", is left alone, and the "n" in the search set does
// the same for "inf" and "nan".
template <typename T>
std::string Shortest(T v) {
  std::array<char, 64> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  std::string text(buf.data(), res.ptr);
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

std::string ShowHandle(const HandleRef& h) {
  if (h.kind.empty() && h.number == 0) return "null";
  return h.kind + std::to_string(h.number);
}

}  // namespace

std::string ModulePath() {
  // A variable that is set but empty counts as unset, so the built-in path is used.
  if (const char* env = std::getenv("OSTREL_MODULE"); env != nullptr && *env != '\0') return env;
  return OSTREL_MODULE_PATH;
}

const headless::ModuleLibrary* LoadedModule(std::string* error) {
  // Both statics are initialised once, so a failed open is not retried: later calls return null
  // again with the same stored message. The string comes first because opening the module writes
  // into it. The caller's error is touched only on failure.
  static std::string open_error;
  static const std::unique_ptr<headless::ModuleLibrary> module =
      headless::ModuleLibrary::Open(ModulePath(), &open_error);
  if (module == nullptr) *error = open_error;
  return module.get();
}

std::string Show(double v) { return Shortest(v); }

std::string Show(const VECTOR3& v) {
  return "(" + Show(v.x) + ", " + Show(v.y) + ", " + Show(v.z) + ")";
}

// The type tests are exact matches, so a bool can't be shown as an integer, whatever the order of
// the branches.
std::string Show(const Value& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, headless::Null>) {
          return "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          return x ? "true" : "false";
        } else if constexpr (std::is_same_v<T, long long>) {
          return std::to_string(x);
        } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, VECTOR3>) {
          return Show(x);
        } else if constexpr (std::is_same_v<T, float>) {
          // Formatted as a float, not widened first: 0.1f shows as "0.1f", where a double would
          // carry the extra digits of the conversion.
          return Shortest(x) + "f";
        } else if constexpr (std::is_same_v<T, std::string>) {
          return "\"" + x + "\"";
        } else if constexpr (std::is_same_v<T, HandleRef>) {
          return ShowHandle(x);
        } else if constexpr (std::is_same_v<T, std::vector<HandleRef>>) {
          std::string text = "[";
          for (std::size_t i = 0; i < x.size(); ++i) {
            if (i > 0) text += ", ";
            text += ShowHandle(x[i]);
          }
          return text + "]";
        } else if constexpr (std::is_same_v<T, headless::TransformRef>) {
          return "rec" + std::to_string(x.rec);
        } else {
          // A new alternative added to Value lands here and stops the build until it gets a branch
          // of its own.
          static_assert(std::is_same_v<T, std::vector<std::string>>);
          std::string text = "[";
          for (std::size_t i = 0; i < x.size(); ++i) {
            if (i > 0) text += ", ";
            text += "\"" + x[i] + "\"";
          }
          return text + "]";
        }
      },
      v);
}

std::string ShowCall(const std::string& name, const std::vector<Value>& args) {
  std::string text = name + "(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text += ", ";
    text += Show(args[i]);
  }
  return text + ")";
}

std::string ShowCall(const Call& call) { return ShowCall(std::string(call.name), call.args); }

// The start is an index into the whole log, not into the filtered result, so take it from
// Log().size() before the action. A start past the end gives an empty list.
std::vector<Call> Ops(const std::string& vessel, std::size_t from) {
  std::vector<Call> out;
  const std::vector<Call>& log = headless::Host::instance().Log();
  for (std::size_t i = from; i < log.size(); ++i) {
    const Call& c = log[i];
    if (c.kind != Call::Kind::Operation) continue;
    if (!vessel.empty() && headless::Host::instance().VesselName(c.vessel) != vessel) continue;
    out.push_back(c);
  }
  return out;
}

std::vector<std::string> Shown(const std::vector<Call>& calls) {
  std::vector<std::string> out;
  out.reserve(calls.size());
  for (const Call& c : calls) out.push_back(ShowCall(c));
  return out;
}

std::vector<std::string> Names(const std::vector<Call>& calls) {
  std::vector<std::string> out;
  out.reserve(calls.size());
  for (const Call& c : calls) out.emplace_back(c.name);
  return out;
}

std::vector<Call> Named(const std::vector<Call>& calls, const std::string& name) {
  std::vector<Call> out;
  for (const Call& c : calls) {
    if (c.name == name) out.push_back(c);
  }
  return out;
}

// These accessors use EXPECT because ASSERT needs a function returning void. A wrong type marks
// the test failed and yields a zero or empty value, so the test carries on. Nothing is converted:
// an integer 5 is not accepted as a double.
double AsDouble(const Value& v) {
  const double* d = std::get_if<double>(&v);
  EXPECT_NE(d, nullptr) << "not a double: " << Show(v);
  return d != nullptr ? *d : 0.0;
}

long long AsInt(const Value& v) {
  const long long* i = std::get_if<long long>(&v);
  EXPECT_NE(i, nullptr) << "not an integer: " << Show(v);
  return i != nullptr ? *i : 0;
}

bool AsBool(const Value& v) {
  const bool* b = std::get_if<bool>(&v);
  EXPECT_NE(b, nullptr) << "not a bool: " << Show(v);
  return b != nullptr && *b;
}

std::string AsString(const Value& v) {
  const std::string* s = std::get_if<std::string>(&v);
  EXPECT_NE(s, nullptr) << "not a string: " << Show(v);
  return s != nullptr ? *s : std::string();
}

// The result refers into the argument, so the Value must outlive it. The static stands in on a
// mismatch, so that a reference can still be returned.
const headless::TransformRef& AsTransform(const Value& v) {
  static const headless::TransformRef kNone;
  const auto* t = std::get_if<headless::TransformRef>(&v);
  EXPECT_NE(t, nullptr) << "not a transform record: " << Show(v);
  return t != nullptr ? *t : kNone;
}

const ContactSet kClassCapsContact{
    {Vec(0, -8.929792, 10), Vec(-10, -8.929792, -10), Vec(10, -8.929792, -10)},
    0.07,
    0.3,
    {Vec(0, -8.99, -0.00375), Vec(0, -1, 0), Vec(0, 0, 1)}};

// Height and dock match the class capabilities' set; the second touchdown point's x (-18, not -10)
// and the friction tell the two apart.
const ContactSet kExtendedContact{
    {Vec(0, -8.929792, 10), Vec(-18, -8.929792, -10), Vec(10, -8.929792, -10)},
    0.4,
    0.4,
    {Vec(0, -8.99, -0.00375), Vec(0, -1, 0), Vec(0, 0, 1)}};

const ContactSet kRetractedContact{
    {Vec(0, -4.390862, 10), Vec(-18, -4.390862, -10), Vec(10, -4.390862, -10)},
    0.05,
    0.4,
    {Vec(0, -4.4, -0.00375), Vec(0, -1, 0), Vec(0, 0, 1)}};

std::vector<std::string> ContactCalls(const ContactSet& set) {
  return {Op("SetTouchdownPoints", set.touchdown[0], set.touchdown[1], set.touchdown[2]),
          Op("SetSurfaceFrictionCoeff", set.mu_lng, set.mu_lat),
          Op("SetDockParams", set.dock[0], set.dock[1], set.dock[2])};
}

::testing::AssertionResult ContactInForce(const HostVessel& v, const ContactSet& set) {
  // Comparing shortest round-trip text is an exact comparison with no tolerance, and the same text
  // serves the failure message. It separates 0.0 from -0.0.
  const std::string want = Show(set.touchdown[0]) + Show(set.touchdown[1]) +
                           Show(set.touchdown[2]) + " " + Show(set.mu_lng) + " " +
                           Show(set.mu_lat) + " " + Show(set.dock[0]) + Show(set.dock[1]) +
                           Show(set.dock[2]);
  const ContactParameters& contact = v.cold->contact;
  // All three must be set before they are dereferenced below.
  if (!contact.touchdown_points || !contact.friction || !contact.dock_params) {
    return ::testing::AssertionFailure() << "contact parameters not all set; want " << want;
  }
  const auto& td = *contact.touchdown_points;
  const auto& mu = *contact.friction;
  const auto& dock = *contact.dock_params;
  const std::string got = Show(td[0]) + Show(td[1]) + Show(td[2]) + " " + Show(mu[0]) + " " +
                          Show(mu[1]) + " " + Show(dock[0]) + Show(dock[1]) + Show(dock[2]);
  if (got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "contact in force " << got << "\n want " << want;
}

void HostTest::SetUp() {
  std::string error;
  const headless::ModuleLibrary* module = LoadedModule(&error);
  // A fatal failure here makes GoogleTest skip the test body but still run TearDown, where
  // resetting an empty session does nothing.
  ASSERT_NE(module, nullptr) << "cannot load the module " << ModulePath() << ": " << error;
  session_.emplace(*module);
  host().SetLogging(true);  // the tests read what the module called
}

void HostTest::TearDown() { session_.reset(); }

void HostTest::Create(const std::string& name) {
  const std::size_t from = host().Log().size();
  ASSERT_NE(session_->Init(name), nullptr) << "ovcInit returned null for " << name;
  std::vector<unsigned int> ids;
  // Only animations created during Init are counted, since SetClassCaps has not run yet.
  for (const Call& c : Named(Ops(name, from), "CreateAnimation")) {
    ASSERT_TRUE(c.ret.has_value());
    ids.push_back(static_cast<unsigned int>(AsInt(*c.ret)));
  }
  ASSERT_EQ(ids.size(), 8U) << "animations created by " << name;
  // Ids are matched to names purely by creation order, so reordering the module's CreateAnimation
  // calls would silently swap them here.
  anims_[name] = AnimationIds{ids[0], ids[1], ids[2], ids[3], ids[4], ids[5], ids[6], ids[7]};
  session_->SetClassCaps(name);
  host().ClearLog();
}

void HostTest::Load(const std::string& name, const std::vector<std::string>& lines) {
  host().ClearLog();
  session_->LoadText(name, lines);
}

std::string HostTest::SavedGear(const std::string& name) {
  const std::size_t from = host().Log().size();
  session_->Save(name);
  std::vector<std::string> texts;
  for (const Call& c : Named(Ops(name, from), "oapiWriteScenario_string")) {
    // The arguments are the scenario handle, the item name and the value text.
    if (c.args.size() == 3 && AsString(c.args[1]) == "GEAR") texts.push_back(AsString(c.args[2]));
  }
  EXPECT_EQ(texts.size(), 1U) << "GEAR items written by " << name;
  return texts.empty() ? std::string() : texts.back();
}

std::vector<Call> HostTest::Step(const std::string& name, double step) {
  const std::size_t from = host().Log().size();
  // Set before the callback, so that a module asking the host for the step during its frame gets
  // this one.
  host().SetSimStep(step);
  session_->Timestep(name);
  return Ops(name, from);
}

std::vector<std::string> HostTest::GearCalls(const std::string& name,
                                             const std::vector<Call>& frame) {
  const unsigned int gear = Anim(name).gear;
  std::vector<std::string> out;
  for (const Call& c : frame) {
    // Other animations also use SetAnimation, so the first argument must be this vessel's gear id.
    // The type check comes first because std::get throws on a mismatch.
    const bool gear_animation = c.name == "SetAnimation" && !c.args.empty() &&
                                std::holds_alternative<long long>(c.args[0]) &&
                                std::get<long long>(c.args[0]) == gear;
    if (gear_animation || c.name == "SetTouchdownPoints" || c.name == "SetSurfaceFrictionCoeff" ||
        c.name == "SetDockParams") {
      out.push_back(ShowCall(c));
    }
  }
  return out;
}

std::vector<std::string> HostTest::MovingGear(const std::string& name, double proportion) {
  std::vector<std::string> out{
      Op("SetAnimation", static_cast<long long>(Anim(name).gear), proportion)};
  // Only exactly 1.0 selects the retracted set: 0.5 and even 0.999 expect the extended one.
  for (std::string& c : ContactCalls(proportion == 1.0 ? kRetractedContact : kExtendedContact)) {
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace ostrel_test
