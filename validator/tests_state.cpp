// The validator's scenario-state tests: the round trip of a saved state and
// hostile scenario blocks.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "headless/host.h"
#include "headless/printable.h"
#include "headless/scenario_file.h"
#include "headless/violations.h"
#include "validator/flight_driver.h"
#include "validator/line_texts.h"
#include "validator/random_draws.h"
#include "validator/registry.h"
#include "validator/watchdog.h"

namespace validator {

namespace {

std::string Joined(const std::vector<ScenarioLine>& lines) {
  std::string text;
  for (const ScenarioLine& l : lines) text += l.text + "\n";
  return text;
}

// Two saves of one state, each a line a line, the first line where they
// differ marked ">" in both (a save that ends first: the line after its
// last, "(none)").
std::string MarkedSaves(const std::vector<ScenarioLine>& a, const std::vector<ScenarioLine>& b,
                        std::size_t* first) {
  std::size_t k = 0;
  while (k < a.size() && k < b.size() && a[k].text == b[k].text) ++k;
  *first = k;
  const auto listing = [k](const char* name, const std::vector<ScenarioLine>& lines) {
    std::string text = std::string(name) + ":\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
      text += (i == k ? "> " : "  ") + lines[i].text + "\n";
    }
    if (k >= lines.size()) text += "> (none)\n";
    return text;
  };
  return listing("saved", a) + listing("loaded into a fresh instance and saved again", b);
}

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

// A random flight of one vessel (commands for vessel 0) flown by two: `saved`
// saves after each command, `plain` never; then both fly the same frames and
// keys. The first call in which they differ, or nothing.
template <typename Fresh>
std::optional<std::string> SaveChangesTheVessel(FlightDriver& driver, std::mt19937_64& rng,
                                                Fresh& fresh) {
  const std::vector<Command> flight = RandomFlight(rng, 1, 1 + Below(rng, 40));
  const auto saved = fresh("P");
  const auto plain = fresh("Q");
  if (!saved || !plain) return std::string("ovcInit returned no instance");
  const std::vector<std::string> names = {*saved, *plain};
  std::vector<Command> both;
  Command save;
  save.op = headless::FlightOp::Save;
  save.vessel = 0;
  for (const Command& c : flight) {
    if (c.op == headless::FlightOp::Save) continue;
    both.push_back(c);  // frames are every vessel's; the rest vessel 0's
    if (c.op != headless::FlightOp::Frames) {
      Command twin = c;
      twin.vessel = 1;
      both.push_back(twin);
    }
    both.push_back(save);
  }
  driver.Run(both, names);
  driver.KeepCalls(true);
  for (int f = 0; f < 20; ++f) {
    if (f % 5 == 0) {
      const auto key = static_cast<std::uint32_t>(Below(rng, 256));
      for (const std::string& name : names) driver.Key(name, key, true);
    }
    driver.Frame(0.02 * (f % 3));
  }
  driver.KeepCalls(false);
  const std::string diff =
      FirstDifference(driver.Calls(*saved), driver.Calls(*plain), "saved", "never saved");
  driver.Exit(*saved);
  driver.Exit(*plain);
  if (diff.empty()) return std::nullopt;
  return diff;
}

// Several vessels driven to states of their own, saved into one scenario
// through the host's file format; each block is loaded back into a vessel of
// its own, all before any saves again. What differs, or nothing.
template <typename Fresh>
std::optional<std::string> SharedScenarioDiffers(FlightDriver& driver, TestContext& ctx,
                                                 Fresh& fresh) {
  std::vector<std::string> names;
  for (int i = 0; i < std::max(2, ctx.level.vessels); ++i) {
    const auto name = fresh("M");
    if (!name) return std::string("ovcInit returned no instance");
    names.push_back(*name);
  }
  driver.Run(RandomFlight(ctx.rng, static_cast<int>(names.size()), 10 + Below(ctx.rng, 40)), names);
  Command all;
  all.op = headless::FlightOp::Save;  // no vessel named: every vessel into one scenario
  const std::vector<headless::ScenarioBlock> blocks = driver.Apply(all).saved;
  for (const std::string& name : names) driver.Exit(name);
  std::string error;
  const std::optional<headless::ScenarioFile> file =
      headless::ParseScenario("<shared>", headless::FormatScenario(blocks), &error);
  if (!file) return "the vessels' saves make no scenario file the host reads back: " + error;
  for (const headless::ScenarioBlock& b : file->blocks) {
    if (!driver.Create(b.vessel)) return std::string("ovcInit returned no instance");
    driver.Load(b.vessel, Texts(b.lines));
  }
  std::optional<std::string> diff;
  for (const headless::ScenarioBlock& b : blocks) {
    const std::vector<ScenarioLine> again = driver.Save(b.vessel);
    if (!diff && Joined(b.lines) != Joined(again)) {
      diff = std::to_string(blocks.size()) +
             " vessels saved into one scenario, each loaded back into a vessel of its own: " +
             b.vessel + " saved\n" + Joined(b.lines) + "and after the loads of all saves\n" +
             Joined(again);
    }
  }
  for (const headless::ScenarioBlock& b : blocks) driver.Exit(b.vessel);
  return diff;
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
    // The lines a load reads followed by an inaccessible page in one state,
    // preceded by one in the next.
    headless::Host::instance().SetLentSide(i % 2 == 0 ? headless::LentSide::After
                                                      : headless::LentSide::Before);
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
      std::size_t first = 0;
      const std::string saves = MarkedSaves(saved, again, &first);
      return Failed("state " + std::to_string(i + 1) +
                    ": loaded into a fresh instance and saved again, the save differs from the "
                    "first at line " +
                    std::to_string(first + 1) + " (marked >)\n" + saves);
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
  headless::Host::instance().SetLentSide(headless::LentSide::After);
  const int twins = std::max(2, states / 4);
  for (int i = 0; i < twins; ++i) {
    if (std::optional<std::string> diff = SaveChangesTheVessel(driver, ctx.rng, fresh)) {
      return Failed(
          "a save changes the vessel: two vessels flew the same commands, one saved "
          "after each and one never, and then fly differently: " +
          *diff);
    }
  }
  if (std::optional<std::string> diff = SharedScenarioDiffers(driver, ctx, fresh)) {
    return Failed(*diff);
  }
  Outcome o = FromViolations(driver.violations(), "while states were saved and loaded");
  o.notes.push_back(std::to_string(states) + " states saved, reloaded and flown; " +
                    std::to_string(twins) + " flights with and without saves; " +
                    std::to_string(std::max(2, ctx.level.vessels)) +
                    " vessels saved into one scenario and loaded back");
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

namespace {

// What a violation is, without the vessel, the frame or the argument: its
// rule, the host operation and the callback it came from. A kind the control
// flights show is not the hostile blocks' doing.
std::string KindOf(const headless::Violation& v) {
  return v.rule + '\n' + v.operation + '\n' + v.callback;
}

// The errors the checked host recorded since the last call, which empties its
// record so that each flight's own are seen. The record keeps the first
// ViolationLog::kKept; the errors past those go with the last one kept (a
// module that breaks a rule that often repeats one breach).
struct Taken {
  std::vector<headless::Violation> kept;
  std::size_t unkept = 0;
};
Taken TakeErrors() {
  headless::ViolationLog& log = headless::Host::instance().Violations();
  Taken t;
  for (const headless::Violation& v : log.Kept()) {
    if (v.severity == headless::Severity::Error) t.kept.push_back(v);
  }
  t.unkept = log.Errors() - t.kept.size();
  log.Clear();
  return t;
}

// The errors of one kind of origin: how many, and the first few described.
struct Tally {
  std::size_t count = 0;
  std::vector<std::string> first;
  void Add(const headless::Violation& v, std::size_t n) {
    count += n;
    constexpr std::size_t kShown = 5;
    if (first.size() < kShown) first.push_back(headless::Describe(v));
  }
};

}  // namespace

Outcome TestGarbageState(TestContext& ctx) {
  const int blocks = ctx.level.garbage_blocks;
  constexpr int kPerDriver = 25;  // vessels per host session, to keep the host small
  // The keys the module writes, learnt from a save, and the saved block
  // itself for the control flights.
  std::vector<std::string> keys;
  std::vector<std::string> own_block;
  {
    FlightDriver driver(*ctx.library);
    if (!driver.Create("K")) return Failed("ovcInit returned no instance");
    for (const ScenarioLine& l : driver.Save("K")) {
      own_block.push_back(l.text);
      const std::string key = l.text.substr(0, l.text.find(' '));
      if (!key.empty()) keys.push_back(key);
    }
  }
  // The same frames, key and save after each block as after a hostile one.
  auto fly = [&](FlightDriver& driver, const std::string& name,
                 const std::vector<std::string>& block) {
    if (!driver.Create(name)) return false;
    driver.Load(name, block);
    for (int f = 0; f < ctx.level.frames_after; ++f) driver.Frame(f == 0 ? 0.0 : 0.05);
    driver.Key(name, 0x22, true);  // G: a key the module may act on
    driver.Frame(0.05);
    driver.Save(name);
    driver.Exit(name);
    return true;
  };

  // The control: a session of fresh vessels loaded with the module's own
  // saved block, and one loaded with no line at all. What they break, the
  // module breaks whatever block it is given. Nothing is drawn from the
  // test's generator, so a seed replays the same hostile blocks.
  std::map<std::string, std::string> control;  // kind -> the control's first description
  const int per_control = std::min(blocks, kPerDriver);
  for (const bool own : {true, false}) {
    FlightDriver driver(*ctx.library);
    TakeErrors();
    for (int i = 0; i < per_control; ++i) {
      const std::string name = "C" + std::to_string(i + 1);
      SetActivity(std::string("control vessel ") + name + " loaded with " +
                  (own ? "the module's own saved block" : "no line"));
      if (!fly(driver, name, own ? own_block : std::vector<std::string>{})) {
        return Failed("ovcInit returned no instance");
      }
      for (const headless::Violation& v : TakeErrors().kept) {
        control.emplace(KindOf(v),
                        headless::Describe(v) + " (after " +
                            (own ? "the module's own saved block" : "a load of no line") + ")");
      }
    }
  }

  Tally anyway;  // kinds the control shows
  Tally blamed;  // kinds only hostile blocks lead to
  std::string anyway_kind;
  std::string blamed_block;
  for (int first = 0; first < blocks; first += kPerDriver) {
    FlightDriver driver(*ctx.library);
    TakeErrors();
    for (int i = first; i < std::min(blocks, first + kPerDriver); ++i) {
      std::vector<std::string> block;
      const int lines = Below(ctx.rng, 8);
      block.reserve(static_cast<std::size_t>(lines));
      for (int l = 0; l < lines; ++l) block.push_back(HostileLine(ctx.rng, keys));
      const std::string name = "G" + std::to_string(i + 1);
      // Its lines followed by an inaccessible page, the next block's preceded by one.
      headless::Host::instance().SetLentSide(i % 2 == 0 ? headless::LentSide::After
                                                        : headless::LentSide::Before);
      SetActivity(BlockActivity(i + 1, blocks, block));
      if (!fly(driver, name, block)) return Failed("ovcInit returned no instance");
      const Taken taken = TakeErrors();
      for (std::size_t k = 0; k < taken.kept.size(); ++k) {
        const headless::Violation& v = taken.kept[k];
        const std::size_t n = 1 + (k + 1 == taken.kept.size() ? taken.unkept : 0);
        const auto c = control.find(KindOf(v));
        if (c != control.end()) {
          if (anyway.count == 0) anyway_kind = c->second;
          anyway.Add(v, n);
          continue;
        }
        if (blamed.count == 0) {
          for (const std::string& line : block) {
            blamed_block += "  " +
                            (line.size() > 120 ? line.substr(0, 120) + "... (" +
                                                     std::to_string(line.size()) + " characters)"
                                               : line) +
                            "\n";
          }
        }
        blamed.Add(v, n);
      }
    }
  }
  SetActivity("");
  if (anyway.count == 0 && blamed.count == 0) {
    Outcome o;
    o.notes.push_back(std::to_string(blocks) + " hostile blocks loaded");
    return o;
  }
  Outcome o;
  o.status = Status::Failed;
  if (anyway.count > 0) {
    o.reason = std::to_string(anyway.count) +
               " violation(s) of the host's contract that occur without any hostile block too "
               "(not the blocks' doing): the first, as a control vessel makes it: " +
               anyway_kind;
    o.violations = anyway.first;
  }
  if (blamed.count > 0) {
    if (!o.reason.empty()) o.reason += "\n";
    o.reason += std::to_string(blamed.count) +
                " violation(s) of the host's contract; the first after the block\n" + blamed_block;
    // The block's own violations are the ones shown, as its lines are.
    o.violations = blamed.first;
  }
  return o;
}

}  // namespace validator
