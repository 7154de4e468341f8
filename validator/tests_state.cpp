// The validator's scenario-state tests: the round trip of a saved state and
// hostile scenario blocks.
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "headless/printable.h"
#include "validator/flight_driver.h"
#include "validator/registry.h"
#include "validator/watchdog.h"

namespace validator {

namespace {

std::string Joined(const std::vector<ScenarioLine>& lines) {
  std::string text;
  for (const ScenarioLine& l : lines) text += l.text + "\n";
  return text;
}

std::vector<std::string> Texts(const std::vector<ScenarioLine>& lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const ScenarioLine& l : lines) out.push_back(l.text);
  return out;
}

int Below(std::mt19937_64& rng, int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

// Numbers at every limit, and texts that only look like numbers.
const std::vector<std::string>& HostileNumbers() {
  static const std::vector<std::string> numbers = {"0",
                                                   "-0",
                                                   "1",
                                                   "-1",
                                                   "2",
                                                   "3",
                                                   "4",
                                                   "255",
                                                   "65536",
                                                   "2147483647",
                                                   "2147483648",
                                                   "-2147483648",
                                                   "-2147483649",
                                                   "4294967295",
                                                   "4294967296",
                                                   "9223372036854775807",
                                                   "9223372036854775808",
                                                   "-9223372036854775809",
                                                   "18446744073709551616",
                                                   "1e308",
                                                   "-1e308",
                                                   "1e309",
                                                   "-1e309",
                                                   "1e-320",
                                                   "4.9e-324",
                                                   "2.2250738585072014e-308",
                                                   "nan",
                                                   "NaN",
                                                   "-nan",
                                                   "inf",
                                                   "-inf",
                                                   "infinity",
                                                   "0x7fffffff",
                                                   "0x",
                                                   "0x1p-1074",
                                                   "1.0000",
                                                   "0.5",
                                                   ".",
                                                   "-",
                                                   "+",
                                                   "e",
                                                   "1e",
                                                   "1..2",
                                                   "0.99999999999999999",
                                                   "00000000000000000000000001",
                                                   "1,5",
                                                   "",
                                                   " "};
  return numbers;
}

// The case of a key changed at random: lower, upper, mixed.
std::string Recased(std::mt19937_64& rng, std::string key) {
  const int how = Below(rng, 3);
  for (char& c : key) {
    const auto u = static_cast<unsigned char>(c);
    if (how == 0 || (how == 2 && Below(rng, 2) == 0)) {
      c = static_cast<char>(std::tolower(u));
    } else {
      c = static_cast<char>(std::toupper(u));
    }
  }
  return key;
}

std::string RandomBytes(std::mt19937_64& rng, std::size_t size) {
  std::string s(size, ' ');
  for (char& c : s) {
    int b = Below(rng, 256);
    if (b == '\n') b = ' ';
    c = static_cast<char>(b);
  }
  return s;
}

// One hostile line, often built on one of the keys the module writes.
std::string HostileLine(std::mt19937_64& rng, const std::vector<std::string>& keys) {
  const std::string key =
      keys.empty() ? std::string("KEY") : keys[static_cast<std::size_t>(Below(rng, keys.size()))];
  const auto& numbers = HostileNumbers();
  auto number = [&] { return numbers[static_cast<std::size_t>(Below(rng, numbers.size()))]; };
  switch (Below(rng, 9)) {
    case 0:
      return RandomBytes(rng, static_cast<std::size_t>(Below(rng, 80)));
    case 1: {  // the key and numbers at the limits
      std::string line = key;
      const int fields = Below(rng, 5);
      for (int i = 0; i < fields; ++i) line += " " + number();
      return line;
    }
    case 2: {  // the key in another case
      std::string line = Recased(rng, key);
      const int fields = Below(rng, 4);
      for (int i = 0; i < fields; ++i) line += " " + number();
      return line;
    }
    case 3: {  // the key and a long value, up to 1 MB
      static constexpr std::array<std::size_t, 6> kSizes = {256,   1000,   4096,
                                                            65536, 300000, 1 << 20};
      const std::size_t size = kSizes[static_cast<std::size_t>(Below(rng, kSizes.size()))];
      const char fill = Below(rng, 2) == 0 ? '9' : 'x';
      std::string line = (Below(rng, 2) == 0 ? key : Recased(rng, key)) + " ";
      if (line.size() < size) line.append(size - line.size(), fill);
      return line;
    }
    case 4:  // the key alone, or glued to a value
      return Below(rng, 2) == 0 ? key : key + number();
    case 5:  // blanks and control characters
      return std::string(static_cast<std::size_t>(Below(rng, 5)), '\t') +
             std::string(static_cast<std::size_t>(Below(rng, 5)), ' ') +
             (Below(rng, 2) == 0 ? "\r" : "");
    case 6:  // the key with random bytes after it
      return key + " " + RandomBytes(rng, static_cast<std::size_t>(Below(rng, 40)));
    case 7:  // the key with a prefix of itself or more letters
      return key.substr(0, static_cast<std::size_t>(Below(rng, static_cast<int>(key.size()) + 1))) +
             (Below(rng, 2) == 0 ? "X " : " ") + number();
    default:  // the host's own items with bad values
      return std::string(Below(rng, 2) == 0 ? "PRPMASS " : "ATTMODE ") + number() + " " + number();
  }
}

}  // namespace

Outcome TestStateRoundTrip(TestContext& ctx) {
  const int states = ctx.level.states;
  constexpr int kFramesCompared = 20;
  FlightDriver driver(*ctx.library);
  int serial = 0;
  auto fresh = [&](const char* prefix) -> std::optional<std::string> {
    const std::string name = prefix + std::to_string(++serial);
    if (!driver.Create(name)) return std::nullopt;
    return name;
  };
  for (int i = 0; i < states; ++i) {
    const auto source = fresh("S");
    if (!source) return Failed("ovcInit returned no instance");
    const std::vector<std::string> names = {*source};
    driver.Run(RandomFlight(ctx.rng, 1, 1 + Below(ctx.rng, 40)), names);
    const std::vector<ScenarioLine> saved = driver.Save(*source);
    driver.Exit(*source);

    const auto reader = fresh("R");
    if (!reader) return Failed("ovcInit returned no instance");
    driver.Load(*reader, Texts(saved));
    const std::vector<ScenarioLine> again = driver.Save(*reader);
    driver.Exit(*reader);
    if (Joined(saved) != Joined(again)) {
      return Failed("state " + std::to_string(i + 1) + ": saved\n" + Joined(saved) +
                    "loaded into a fresh instance and saved again:\n" + Joined(again));
    }

    // Two instances loaded from the block fly alike.
    driver.KeepCalls(true);
    const auto a = fresh("A");
    const auto b = fresh("B");
    if (!a || !b) return Failed("ovcInit returned no instance");
    driver.Load(*a, Texts(saved));
    driver.Load(*b, Texts(saved));
    for (int f = 0; f < kFramesCompared; ++f) driver.Frame(0.02 * (f % 3));
    driver.KeepCalls(false);
    const std::string diff =
        FirstDifference(driver.Calls(*a), driver.Calls(*b), "first instance", "second instance");
    if (!diff.empty()) {
      return Failed("state " + std::to_string(i + 1) +
                    ": two instances loaded from the same block fly differently: " + diff);
    }
    driver.Exit(*a);
    driver.Exit(*b);
  }
  Outcome o = FromViolations(driver.violations(), "while states were saved and loaded");
  o.notes.push_back(std::to_string(states) + " states saved, reloaded and flown");
  return o;
}

namespace {

// The block being loaded or flown after, for a timeout report: its number,
// its size and the start of its first line, escaped.
std::string BlockActivity(int number, int blocks, const std::vector<std::string>& block) {
  constexpr std::size_t kShown = 60;
  std::string text = "hostile block " + std::to_string(number) + " of " + std::to_string(blocks) +
                     " (" + std::to_string(block.size()) + " line(s)";
  if (!block.empty()) {
    const std::string& first = block.front();
    text += ", the first \"" + headless::Printable(first.substr(0, kShown)) + "\"";
    if (first.size() > kShown) text += "... of " + std::to_string(first.size()) + " characters";
  }
  return text + ")";
}

}  // namespace

Outcome TestGarbageState(TestContext& ctx) {
  const int blocks = ctx.level.garbage_blocks;
  constexpr int kPerDriver = 25;  // vessels per host session, to keep the host small
  // The keys the module writes, learnt from a save.
  std::vector<std::string> keys;
  {
    FlightDriver driver(*ctx.library);
    if (!driver.Create("K")) return Failed("ovcInit returned no instance");
    for (const ScenarioLine& l : driver.Save("K")) {
      const std::string key = l.text.substr(0, l.text.find(' '));
      if (!key.empty()) keys.push_back(key);
    }
  }
  std::size_t errors = 0;
  Outcome o;
  for (int first = 0; first < blocks; first += kPerDriver) {
    FlightDriver driver(*ctx.library);
    for (int i = first; i < std::min(blocks, first + kPerDriver); ++i) {
      std::vector<std::string> block;
      const int lines = Below(ctx.rng, 8);
      block.reserve(static_cast<std::size_t>(lines));
      for (int l = 0; l < lines; ++l) block.push_back(HostileLine(ctx.rng, keys));
      const std::string name = "G" + std::to_string(i + 1);
      if (!driver.Create(name)) return Failed("ovcInit returned no instance");
      SetActivity(BlockActivity(i + 1, blocks, block));
      driver.Load(name, block);
      for (int f = 0; f < ctx.level.frames_after; ++f) driver.Frame(f == 0 ? 0.0 : 0.05);
      driver.Key(name, 0x22, true);  // G: a key the module may act on
      driver.Frame(0.05);
      driver.Save(name);
      driver.Exit(name);
      if (driver.violations().errors > 0 && o.violations.empty()) {
        o.violations = driver.violations().first;
        std::string shown;
        for (const std::string& line : block) {
          shown += "  " +
                   (line.size() > 120 ? line.substr(0, 120) + "... (" +
                                            std::to_string(line.size()) + " characters)"
                                      : line) +
                   "\n";
        }
        o.reason = "after the block\n" + shown;
      }
    }
    errors += driver.violations().errors;
  }
  SetActivity("");
  if (errors > 0) {
    o.status = Status::Failed;
    o.reason =
        std::to_string(errors) + " violation(s) of the host's contract; the first " + o.reason;
    return o;
  }
  o.notes.push_back(std::to_string(blocks) + " hostile blocks loaded");
  return o;
}

}  // namespace validator
