// Reading and checking a class description.
#include "ostrel-host/class_description.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "headless/file_reader.h"
#include "headless/printable.h"
#include "ostrel-host/host_names.h"

namespace ostrel_host {
namespace {

using Json = nlohmann::json;

// Counted in bytes, so a name with non-ASCII letters reaches the limit with fewer characters.
constexpr std::size_t kMaxName = 64;        // bytes of a name
constexpr std::size_t kMaxEntries = 65536;  // of a list
constexpr long long kMaxNumber = 1 << 20;   // of an index or a thruster number
// The name lookups return references; this gives them something lasting to refer to when an index
// has no name.
const std::string kNone;

// The line (from 1) of a byte offset of the text.
int LineAt(const std::string& text, std::size_t offset) {
  // An offset past the end counts as the end, which keeps the iterator below within the text.
  offset = std::min(offset, text.size());
  return 1 +
         static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
}

// A checker of one parsed description, which finds the line of a fault by
// the first place its key is written.
class Reader {
 public:
  // Keeps references and the error pointer, not copies, so all three arguments must outlive the
  // reader.
  Reader(const std::string& file, const std::string& text, std::string* error)
      : file_(file), text_(text), error_(error) {}

  bool Fail(const std::string& key, const std::string& message) {
    const auto at = key.empty() ? std::string::npos : text_.find('"' + key + '"');
    *error_ = file_ + ":" + std::to_string(at == std::string::npos ? 1 : LineAt(text_, at)) + ": " +
              message;
    return false;
  }

  // Writes to out only once every check has passed, so a default set beforehand survives a fault.
  bool Name(const Json& j, const std::string& key, std::string* out) {
    if (!j.is_string()) return Fail(key, "'" + key + "' must be a name in quotes");
    const auto& s = j.get_ref<const std::string&>();
    if (s.empty() || s.size() > kMaxName) {
      return Fail(key,
                  "'" + key + "' must be a name of 1 to " + std::to_string(kMaxName) + " bytes");
    }
    // The cast matters where char is signed: bytes of 0x80 and above, which UTF-8 uses for
    // non-ASCII letters, would be negative there and be taken for control bytes.
    if (!IsValidUtf8(s) || std::any_of(s.begin(), s.end(), [](char c) {
          return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        })) {
      return Fail(key, "'" + key + "' must be UTF-8 text without control bytes");
    }
    *out = s;
    return true;
  }

  // The position in the list is the index of the tank or animation it names, so order matters and
  // repeated names are accepted. A fault leaves the list partly filled; Read then discards the
  // whole description.
  bool Names(const Json& j, const std::string& key, std::vector<std::string>* out) {
    if (!j.is_array() || j.size() > kMaxEntries) {
      return Fail(key, "'" + key + "' must be a list of names");
    }
    for (const Json& e : j) {
      if (!Name(e, key, &out->emplace_back())) return false;
    }
    return true;
  }

  bool Number(const Json& j, const std::string& key, long long low, std::size_t* out) {
    // The type test comes first because get throws on a value such as a string. A number written
    // as 3.0 is a float to the parser and is refused too.
    if (!j.is_number_integer() || j.get<long long>() < low || j.get<long long>() > kMaxNumber) {
      return Fail(key, "'" + key + "' must hold whole numbers from " + std::to_string(low) +
                           " to " + std::to_string(kMaxNumber));
    }
    *out = static_cast<std::size_t>(j.get<long long>() - low);
    return true;
  }

  // A list of distinct numbers from `low`, each kept less `low` (so counted from 0).
  bool Numbers(const Json& j, const std::string& key, long long low,
               std::vector<std::size_t>* out) {
    if (!j.is_array() || j.size() > kMaxEntries) {
      return Fail(key, "'" + key + "' must be a list of whole numbers");
    }
    for (const Json& e : j) {
      std::size_t n = 0;
      if (!Number(e, key, low, &n)) return false;
      if (std::find(out->begin(), out->end(), n) != out->end()) {
        // Adds low back so that the message shows the number as written: for thrusters [3, 3], n
        // is 2 and the message says 3.
        return Fail(key, "'" + key + "' lists " + std::to_string(n + low) + " twice");
      }
      out->push_back(n);
    }
    return true;
  }

  // Only the keys named: a misspelt key is a fault, not a role silently lost.
  bool Keys(const Json& object, const std::string& what, std::initializer_list<const char*> keys) {
    for (const auto& item : object.items()) {
      if (std::find_if(keys.begin(), keys.end(), [&](const char* k) { return item.key() == k; }) ==
          keys.end()) {
        return Fail(item.key(), "unknown key '" + item.key() + "' in " + what);
      }
    }
    return true;
  }

  bool Gear(const Json& j, GearRole* g) {
    if (!j.is_object()) return Fail("gear", "'gear' must be an object");
    if (!Keys(j, "'gear'", {"animation", "name", "at_0", "at_1", "towards_0", "towards_1"})) {
      return false;
    }
    // These must be present before the return below reads them: operator[] on a const object has
    // no defined result for a missing key. Only 'name' may be left out.
    for (const char* key : {"animation", "at_0", "at_1", "towards_0", "towards_1"}) {
      if (!j.contains(key)) return Fail("gear", std::string("'gear' has no '") + key + "'");
    }
    // Set before the chain below, which overwrites it only if the description gives a name.
    g->name = "gear";
    return Number(j["animation"], "animation", 0, &g->animation) &&
           (!j.contains("name") || Name(j["name"], "name", &g->name)) &&
           Name(j["at_0"], "at_0", &g->at_0) && Name(j["at_1"], "at_1", &g->at_1) &&
           Name(j["towards_0"], "towards_0", &g->towards_0) &&
           Name(j["towards_1"], "towards_1", &g->towards_1);
  }

  bool Light(const Json& j, LightRole* l) {
    if (!j.is_object()) return Fail("light", "'light' must be an object");
    if (!Keys(j, "'light'", {"name", "plural", "thrusters", "shown", "lit_level"})) return false;
    for (const char* key : {"name", "thrusters"}) {
      if (!j.contains(key)) return Fail("light", std::string("'light' has no '") + key + "'");
    }
    if (!Name(j["name"], "name", &l->name)) return false;
    // Needs the name just read: "lamp" gives "lamps" unless 'plural' says otherwise.
    l->plural = l->name + "s";
    l->shown = "{}";
    if (j.contains("plural") && !Name(j["plural"], "plural", &l->plural)) return false;
    // Thrusters are written from 1 and kept from 0. Their order in the list is kept as well, since
    // NumberOf numbers the lights by it.
    if (!Numbers(j["thrusters"], "thrusters", 1, &l->thrusters)) return false;
    if (j.contains("shown")) {
      if (!Name(j["shown"], "shown", &l->shown)) return false;
      // Shown replaces the first {} without checking that there is one, so this rule has to hold
      // for any text accepted here.
      const auto at = l->shown.find("{}");
      if (at == std::string::npos || l->shown.find("{}", at + 2) != std::string::npos) {
        return Fail("shown", "'shown' must hold {} once, where the lit numbers go");
      }
    }
    if (j.contains("lit_level")) {
      const Json& level = j["lit_level"];
      if (!level.is_number() || !std::isfinite(level.get<double>())) {
        return Fail("lit_level", "'lit_level' must be a finite number");
      }
      l->lit_level = level.get<double>();
    }
    return true;
  }

  std::optional<ClassDescription> Read() {
    Json doc;
    try {
      doc = Json::parse(text_);
    } catch (const Json::parse_error& e) {
      // "[json.exception.parse_error.101] parse error at line 3, column 4: syntax error ..."
      std::string what = e.what();
      // Skips the parser's own prefix and position: the search starts at "column", so the colon
      // found is the one after it, and only "syntax error ..." is kept. The line is worked out
      // from e.byte instead, which counts from 1, hence the step back to an offset.
      const auto colon = what.find(": ", what.find("column"));
      what = colon == std::string::npos ? "not JSON" : "not JSON: " + what.substr(colon + 2);
      *error_ =
          file_ + ":" + std::to_string(LineAt(text_, e.byte > 0 ? e.byte - 1 : 0)) + ": " + what;
      return std::nullopt;
    }
    if (!doc.is_object()) {
      Fail("", "a class description is one JSON object");
      return std::nullopt;
    }
    if (!Keys(doc, "the description",
              {"about", "class", "tanks", "animations", "gear", "light", "status", "gauges"})) {
      return std::nullopt;
    }
    ClassDescription d;
    d.file = file_;
    std::string about;
    // Each optional key passes if absent and is checked if present. The chain stops at the first
    // fault, so the error tells of that one alone, and doc[...] is reached only for keys that
    // exist; on a missing key it would insert a null.
    const bool ok =
        (!doc.contains("about") || doc["about"].is_string() ||
         Fail("about", "'about' must be text in quotes")) &&
        (!doc.contains("class") || Name(doc["class"], "class", &d.class_name)) &&
        (!doc.contains("tanks") || Names(doc["tanks"], "tanks", &d.tanks)) &&
        (!doc.contains("animations") || Names(doc["animations"], "animations", &d.animations)) &&
        (!doc.contains("gear") || Gear(doc["gear"], &d.gear.emplace())) &&
        (!doc.contains("light") || Light(doc["light"], &d.light.emplace())) &&
        (!doc.contains("status") || Numbers(doc["status"], "status", 0, &d.status)) &&
        (!doc.contains("gauges") || Numbers(doc["gauges"], "gauges", 0, &d.gauges));
    if (!ok) return std::nullopt;
    // Tells an empty 'status' list from no list at all, as d.status is empty in both cases.
    d.status_given = doc.contains("status");
    return d;
  }

 private:
  const std::string& file_;
  const std::string& text_;
  std::string* error_;
};

}  // namespace

// The light's number is its place in the list, from 1, with 0 for a thruster that is not a light.
// If thrusters holds 4, 5, 6, index 5 gives 2.
std::size_t LightRole::NumberOf(std::size_t index) const {
  const auto it = std::find(thrusters.begin(), thrusters.end(), index);
  return it == thrusters.end() ? 0 : static_cast<std::size_t>(it - thrusters.begin()) + 1;
}

// With shown "no. {} lit" and lit 1 and 3, the result is "no. 1 3 lit". An empty list gives "none"
// without using the pattern.
std::string LightRole::Shown(const std::vector<int>& lit) const {
  if (lit.empty()) return "none";
  std::string numbers;
  for (int n : lit) numbers += (numbers.empty() ? "" : " ") + std::to_string(n);
  std::string s = shown;
  s.replace(s.find("{}"), 2, numbers);
  return s;
}

// An index past the list gives an empty string, which no listed name can be, because Name refuses
// empty ones.
const std::string& ClassDescription::TankName(std::size_t index) const {
  return index < tanks.size() ? tanks[index] : kNone;
}

const std::string& ClassDescription::AnimationName(std::size_t index) const {
  return index < animations.size() ? animations[index] : kNone;
}

std::string DescriptionBeside(const std::string& module_path) {
  const auto slash = module_path.find_last_of("/\\");
  const auto dot = module_path.rfind('.');
  // A dot counts only after the last slash, so "mods.d/ship" has no extension and becomes
  // "mods.d/ship.class.json", while "mods/ship.dll" becomes "mods/ship.class.json".
  const bool has_extension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (has_extension ? module_path.substr(0, dot) : module_path) + ".class.json";
}

std::optional<ClassDescription> ParseClassDescription(const std::string& file,
                                                      const std::string& text, std::string* error) {
  // The reader lives only for this call, so the references it keeps to the arguments stay valid
  // throughout.
  return Reader(file, text, error).Read();
}

std::optional<ClassDescription> ReadClassDescription(const std::string& path, std::string* error) {
  const std::optional<std::string> text =
      ReadBoundedFile(path, "read the class description", error);
  if (!text) return std::nullopt;
  // The path doubles as the file name that opens each error message and is kept in the
  // description.
  return ParseClassDescription(path, *text, error);
}

}  // namespace ostrel_host
