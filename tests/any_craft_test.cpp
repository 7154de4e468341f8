// Any craft in the host program's outputs: a lander of another kind than
// Ostrel (tests/lander_module/) flown through the built program. Without a
// class description its account and timeline describe it in neutral words
// and say nothing of Ostrel; with its description (--labels, or the file
// beside the module) in its own; what the module does to its thrusters (a
// throttle floor, an engine cut at touchdown, an engine lit after staging)
// shows in the levels told.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_test_support.h"

namespace ostrel_test {
namespace {

namespace fs = std::filesystem;

std::string LanderModule() { return FromEnvironment("OSTREL_LANDER_MODULE", OSTREL_LANDER_MODULE); }
std::string LanderLabels() { return SourceFile("tests/lander_module/Lander_1.class.json"); }

// Legs let down, a throttle floor, a touchdown with the engine lit, a
// staging on S that lights the ascent engine.
const char* const kFlight =
    "vessel L\n"
    "key G\n"
    "frames 110 0.02\n"
    "level hover 0.05\n"
    "frames 10 0.02\n"
    "level hover 1\n"
    "frames 10 0.02\n"
    "ground on\n"
    "frames 5 0.02\n"
    "mass 2 150\n"
    "key 0x1F\n"
    "frames 5 0.02\n"
    "status\n";

// Set down on the stowed legs' points from 3 m under lunar gravity on a
// descent engine too weak to hold the craft: it touches down inside a
// frames command and the module cuts the engine in the frame after.
const char* const kDescent =
    "vessel L\n"
    "gravity 1.62\n"
    "altitude 3\n"
    "level hover 0.2\n"
    "frames 250 0.02\n";

const char* const kNeutralHeader =
    "time,frame,step,vessel,animation_0,animation_1,touchdown_height,friction_longitudinal,"
    "friction_lateral,contact_set,ground_contact,tank_1,tank_2,group_hover,group_pitch_up,"
    "group_pitch_down,attitude_mode";

struct Case {
  const char* what;
  std::string options;  // besides --module, --timeline and the script
  std::string script;
  int status;
  std::vector<std::string> lines;       // whole lines the account (or stderr) must hold
  std::vector<std::string> absent;      // words it must not hold
  std::string header;                   // the timeline's header, when checked
  std::vector<std::string> files = {};  // files copied into the folder: the module and its words
};

class AnyCraft : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = NewTempFolder("ostrel-any-craft-");
    ASSERT_FALSE(root_.empty());
  }
  void TearDown() override { fs::remove_all(root_); }

  struct Result {
    int status = -1;
    std::string out, err, header;
  };

  Result Run(const std::string& options, const std::string& script) {
    std::ofstream(root_ / "s.flight", std::ios::binary) << script;
#if defined(_WIN32)
    // cmd.exe would take the quotes of a line that starts with one for its own.
    const std::string start = "cd /d " + Quote(root_.string()) + " && ";
#else
    const std::string start = "cd " + Quote(root_.string()) + " && ";
#endif
    const std::string command =
        start + Quote(ProgramPath()) + " " + options + " --timeline t.csv s.flight >out 2>err";
    Result r;
    r.status = ExitStatus(std::system(command.c_str()));
    r.out = ReadFile(root_ / "out");
    r.err = ReadFile(root_ / "err");
    const std::vector<std::string> rows = Lines(ReadFile(root_ / "t.csv"));
    if (!rows.empty()) r.header = rows[0];
    return r;
  }

  fs::path root_;
};

TEST_F(AnyCraft, TheLanderIsToldInNeutralWordsOrInItsOwn) {
  const std::string module = "--module " + Quote(LanderModule());
  const std::string labels = module + " --labels " + Quote(LanderLabels());
  // Long lines are written in pieces, which the check of missing commas takes for a fault.
  // NOLINTBEGIN(bugprone-suspicious-missing-comma)
  const std::vector<Case> cases = {
      {"neutral words: animations, tanks and thrusters by number, levels the module made",
       module,
       kFlight,
       0,
       {"vessel L created (flight model 1): 2 tanks, 6 thrusters, 3 groups, 2 animations",
        "  animation 0 at 0, animation 1 at 0, touchdown height -1.2 m, friction 0.2 "
        "longitudinal, 0.2 lateral",
        "  L: animations 0 rising 0.00 -> 1.00, at rest since frame 100; 1 rising 0.00 -> 0.22, "
        "still moving",
        "    contact set now: touchdown height -2 m, friction 0.6 longitudinal, 0.6 lateral",
        // The script asked for 5 %; the module holds the engine at its floor.
        "    engines firing: hover engine at 10% for 0.2 s",
        "    thrusters not at their group's level: 1 at 0.1 (hover group at 0.05)",
        "    engines firing: hover engine at 100% for 0.2 s",
        // On the ground the module cut the engine in the command's first frame.
        "    thrusters not at their group's level: 1 at 0 (hover group at 1)",
        "L: tank 2 (capacity 200 kg) 200 -> 150 kg, set by the script",
        "L: key 0x1F down: consumed (1); host calls: SetEmptyMass(600), SetPropellantMass(ph1, 0), "
        "SetThrusterLevel(th1, 0)",
        // The ascent engine, in no group, lit by the module after staging.
        "    thrusters of no group firing: 2 at 1", "  tank 1 (capacity 800 kg) 0 kg",
        "  engine groups     main none, retro none, hover 0", "  animation 0       1",
        "  animation 1       0.28"},
       {"gear", "beacon", "spin", "cycle", "(main)", "(attitude)", "retracting"},
       kNeutralHeader},
      {"the description's words: the legs, the tanks' and animations' names",
       labels,
       kFlight,
       0,
       {"  legs stowed (0), touchdown height -1.2 m, friction 0.2 longitudinal, 0.2 lateral",
        "  L: legs deploying 0.00 -> 1.00, deployed since frame 100", "  L: legs deployed at rest",
        "L: tank 2 (ascent) 200 -> 150 kg, set by the script",
        "    thrusters of no group firing: 2 at 1", "  legs animation    1",
        "  tank 1 (descent)  0 kg", "  dish animation    0.28"},
       {"gear", "beacon", "animation 0", "capacity"},
       "time,frame,step,vessel,legs,dish,touchdown_height,friction_longitudinal,friction_lateral,"
       "contact_set,ground_contact,tank_descent,tank_ascent,group_hover,group_pitch_up,"
       "group_pitch_down,attitude_mode"},
      {"the description beside the module is read without --labels",
       "--module Lander_1" OSTREL_MODULE_SUFFIX,
       "vessel L\nkey G\nframes 3 0.02\n",
       0,
       {"  legs stowed (0), touchdown height -1.2 m, friction 0.2 longitudinal, 0.2 lateral",
        "  L: legs deploying 0.00 -> 0.03, still moving"},
       {"animation 0"},
       "",
       {LanderModule(), LanderLabels()}},
      {"a touchdown inside a frames command: the engine's level told with the frame it changed",
       module + " --physics",
       kDescent,
       0,
       {},
       {"main tank", "gear"},
       ""},
      {"a later vessel with more than the columns: told once",
       module,
       "vessel L\nvessel M 2\nvessel N 2\nframes 1 0.02\n",
       0,
       {"warning: the timeline's columns are those of vessel L: vessel M has more animations, "
        "tanks or group types, which it leaves out",
        "vessel M created (flight model 2): 3 tanks, 6 thrusters, 3 groups, 2 animations"},
       {"vessel N has more"},
       kNeutralHeader},
      {"a tank the lander lacks, found when mass runs",
       module,
       "vessel L\nmass 3 10\n",
       1,
       {"s.flight:2: vessel L has no tank 3"},
       {},
       ""},
      {"a description with a fault: its file and line",
       module + " --labels bad.json",
       "vessel L\n",
       1,
       {"bad.json:3: 'gear' has no 'towards_1'"},
       {"vessel L created"},
       "",
       {}},
      {"the description is an input: no output may be it",
       module + " --labels bad.json --state bad.json",
       "vessel L\n",
       2,
       {"ostrel-host: --state: bad.json is the class description"},
       {"vessel L created"},
       ""},
  };
  // NOLINTEND(bugprone-suspicious-missing-comma)
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const std::string& file : k.files) {
      fs::copy_file(file, root_ / fs::path(file).filename());
    }
    std::ofstream(root_ / "bad.json", std::ios::binary)
        << "{\n  \"animations\": [\"legs\"],\n  \"gear\": {\"animation\": 0, \"at_0\": \"stowed\", "
           "\"at_1\": \"deployed\",\n  \"towards_0\": \"stowing\"}\n}\n";
    const Result r = Run(k.options, k.script);
    EXPECT_EQ(r.status, k.status) << r.err;
    const std::string said = r.out + r.err;
    const std::vector<std::string> lines = Lines(said);
    for (const std::string& line : k.lines) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
          << "no line '" << line << "' in:\n"
          << said;
    }
    for (const std::string& word : k.absent) {
      EXPECT_EQ(said.find(word), std::string::npos) << "'" << word << "' in:\n" << said;
    }
    if (!k.header.empty()) {
      EXPECT_EQ(r.header, k.header);
    }
    if (k.script == kDescent) {
      // Lit at 20 % until the module cuts the engine, a frame after touchdown.
      const auto touched = said.find("L: touched down at frame ");
      ASSERT_NE(touched, std::string::npos) << said;
      const long long frame = std::stoll(said.substr(touched + 25));
      EXPECT_NE(said.find("    engines firing: hover engine at 20% from frame 1, 0% from frame " +
                          std::to_string(frame + 1) + "\n"),
                std::string::npos)
          << said;
      EXPECT_NE(said.find("    thrusters not at their group's level: 1 at 0 (hover group at 0.2)"),
                std::string::npos)
          << said;
    }
  }
}

}  // namespace
}  // namespace ostrel_test
