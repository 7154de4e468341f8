// Tests of the host program ostrel-host: the built program is run on flight
// scripts written to a fresh folder, and its exit status, its messages, the
// files it writes and its JSON Lines trace are the evidence.
//
// The program runs through the system's command interpreter: the POSIX shell,
// or cmd.exe in the Windows build (under Wine there). The tests and their
// expected output are the same on both.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/key_codes.h"
#include "program_test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ostrel_test::Lines;
using ostrel_test::ProgramPath;
using ostrel_test::Quote;
using ostrel_test::ReadFile;
using ostrel_test::SourceFile;

// Shell fills this once the command has ended, so out and err hold the complete text of both
// streams. Tests that need the output to go further use ASSERT on status first and print err with
// it, since that is where the program gives its reason.
struct Result {
  int status = -1;  // exit status; -1 when the program did not exit normally
  std::string out;
  std::string err;
};

#if defined(_WIN32)
// cmd.exe: no file name of the tests holds a double quote.
#else
#endif

// Every line of a trace as JSON; a line that does not parse fails the test.
std::vector<json> ParseTrace(const std::string& text) {
  // ADD_FAILURE is not fatal, so parsing goes on after a bad line and the other entries stay
  // available for the checks. The bad line is left out of the result, so from there on an index in
  // the vector is no longer the line's index in the trace.
  std::vector<json> entries;
  for (const std::string& line : Lines(text)) {
    try {
      entries.push_back(json::parse(line));
    } catch (const json::parse_error& e) {
      ADD_FAILURE() << "not JSON: " << line << " (" << e.what() << ")";
    }
  }
  return entries;
}

// The opening entry of a module callback: it has args and no ret. Tests compare entries as whole
// JSON objects, so an extra member in the trace makes them unequal. Pass an empty argument list as
// json::array(), because {} would become a null; {1} becomes the array [1].
json Cb(const std::string& v, const std::string& cb, json args) {
  return {{"v", v}, {"cb", cb}, {"args", std::move(args)}};
}
// The closing entry of a callback, which repeats the callback's name and has ret in place of args.
// The host calls made during the callback stand between the two entries.
json CbRet(const std::string& v, const std::string& cb, json ret) {
  return {{"v", v}, {"cb", cb}, {"ret", std::move(ret)}};
}
// A host call without a result. The entry has no ret at all, so a call traced with a null result
// would not equal it.
json Op(const std::string& v, const std::string& op, json args) {
  return {{"v", v}, {"op", op}, {"args", std::move(args)}};
}
// A host call with its result. Numbers compare by value in this JSON library, so an expected 0
// equals a traced 0.0.
json OpRet(const std::string& v, const std::string& op, json args, json ret) {
  return {{"v", v}, {"op", op}, {"args", std::move(args)}, {"ret", std::move(ret)}};
}

// The entries from the first one equal to `first` up to the next callback
// entry (not included), or nothing when `first` is absent.
std::vector<json> From(const std::vector<json>& trace, const json& first) {
  std::vector<json> run;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (trace[i] != first) continue;
    run.push_back(trace[i]);
    // The closing entry of the same callback also has "cb", so the run ends before it. For a key
    // the result is the opening entry and its host calls, without the entry that holds ret.
    for (std::size_t j = i + 1; j < trace.size() && !trace[j].contains("cb"); ++j) {
      run.push_back(trace[j]);
    }
    // A later entry equal to `first` is not looked at; a callback that repeats with the same
    // arguments is seen in its first occurrence.
    break;
  }
  return run;
}

// Gives each test a fresh folder tree and runs the program in it. The tree has two levels: root_
// takes the captured output and work_ is the program's current folder, so a listing of work_ shows
// just what the test and the program put there.
class HostProgram : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(_WIN32)
    // There is no mkdtemp here, so random names are tried, up to 100 of them. create_directory
    // returns false for a folder that is there already, which keeps two runs from sharing one.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
      const fs::path p =
          fs::temp_directory_path() / ("ostrel-host-test-" + std::to_string(random()));
      if (fs::create_directory(p)) root_ = p;
    }
    // A fatal failure in SetUp keeps the test body from running, so no test works with an empty
    // root_.
    ASSERT_FALSE(root_.empty());
#else
    std::string base = (fs::temp_directory_path() / "ostrel-host-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X characters in place, so it needs the writable
    // buffer of a std::string. root_ is set after the check, when the folder is known to exist.
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    root_ = base;
#endif
    work_ = root_ / "work";
    fs::create_directories(work_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& name, const std::string& text) {
    // Binary mode keeps "\n" a single byte on Windows as well, which the byte-for-byte comparisons
    // of scenario files depend on. The stream is a temporary: it is flushed and closed at the end
    // of this statement, before the program can be started.
    std::ofstream(work_ / name, std::ios::binary) << text;
  }

  // Runs the program in the work folder with the given (already quoted)
  // arguments.
  Result Run(const std::string& args) {
#if defined(_WIN32)
    return Shell(Quote(ProgramPath()) + " " + args);
#else
    // exec makes the program take the place of the subshell that Shell opens around the line, so
    // its exit status is the status of the group.
    return Shell("exec " + Quote(ProgramPath()) + " " + args);
#endif
  }

  // Runs a shell command line in the work folder; PROGRAM in it stands for
  // the program's path.
  Result Shell(const std::string& line) {
    // The captures lie in root_ and not in work_, otherwise they would turn up in WorkFiles. A
    // second run in the same test overwrites them, so a Result holds copies of the text.
    const fs::path out = root_ / "stdout";
    const fs::path err = root_ / "stderr";
#if defined(_WIN32)
    // No parentheses around the line: Wine's cmd.exe mistakes a redirection
    // after a group.
    const std::string command = "cd /d " + Quote(work_.string()) + " && " + line + " >" +
                                Quote(out.string()) + " 2>" + Quote(err.string());
    Result r;
    // On Windows std::system gives back the command's exit code itself, so there is no wait status
    // to take apart.
    r.status = std::system(command.c_str());
#else
    // The parentheses make the two redirections cover the whole line, even if it holds a pipeline.
    // PROGRAM is set in the outer shell and seen by the group, and each && stops the command when
    // the step before it fails, so nothing runs in a wrong folder.
    const std::string command = "cd " + Quote(work_.string()) +
                                " && PROGRAM=" + Quote(ProgramPath()) + " && (" + line + ") >" +
                                Quote(out.string()) + " 2>" + Quote(err.string());
    const int raw = std::system(command.c_str());
    Result r;
    // std::system returns a wait status here, not an exit code: on Linux an exit with 2 arrives as
    // 512. WEXITSTATUS has a meaning only when WIFEXITED is true.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    return r;
  }

  Result RunScript(const std::string& text, const std::string& options = "") {
    // The script has the same name in each call, which is why expected messages begin with
    // "s.flight:" and why s.flight appears in the folder listings. The options go before the
    // script name.
    Write("s.flight", text);
    return Run(options + " s.flight");
  }

  // The trace of a script, every line parsed.
  std::vector<json> Trace(const std::string& text) {
    // --quiet keeps the account off standard output, so the check that it is empty also shows that
    // the trace went to its file. The checks are not fatal: after a failed run the trace as far as
    // it was written is still parsed and returned.
    const Result r = RunScript(text, "--quiet --trace t.jsonl");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    return ParseTrace(ReadFile(work_ / "t.jsonl"));
  }

  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work_)) {
      names.push_back(e.path().filename().string());
    }
    // directory_iterator gives names in no set order, so they are sorted to be comparable with a
    // fixed list. It does not go into subfolders: a folder counts as one name.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Parent of everything a test creates; TearDown removes it with its contents.
  fs::path root_;
  // The program's current folder. Relative paths in arguments are resolved from here.
  fs::path work_;
};

TEST_F(HostProgram, DemonstrationFlightRunsAndTellsWhatTheVesselDid) {
  const Result r = Run(Quote(SourceFile("flights/demo.flight")));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // On the pad the module asks for ground contact, hears yes and leaves the
  // gear down: the account says the raise was refused and why.
  EXPECT_NE(r.out.find("Ostrel: key G down: consumed (1); host calls: GroundContact() = true; "
                       "refused: on the ground\n"
                       "frames 25 x 0.02 s: simulation time 0 -> 0.5 s\n"
                       "  Ostrel: gear extended at rest\n"),
            std::string::npos)
      << r.out;
  // In flight the same key is not refused.
  EXPECT_NE(r.out.find("host calls: GroundContact() = false\n"), std::string::npos) << r.out;
  // These are looked up one by one anywhere in the output, so their order is not tested. The gear
  // moves 0.15 a second, or 0.003 in a frame of 0.02 s: the 0.70 from 0.30 to 1.00 needs 234
  // frames and the full way back 334. The frames named here, 235 and 335, are one past those
  // counts.
  for (const char* line : {
           "  gear extended (0), touchdown height -8.929792 m",
           "  Ostrel: gear retracting 0.00 -> 0.30, still moving\n",
           "  Ostrel: gear retracting 0.30 -> 1.00, retracted since frame 235\n",
           "    engines firing: hover engine at 100% for 5 s\n",
           "Ostrel: tank 1 (main) 5000 -> 4990 kg, set by the script\n",
           "  Ostrel: gear retracted at rest\n    engines firing: main engine at 100% for 1 s\n",
           "    tank 1 (main) 4990 -> 4991 kg, set by the module\n",
           "    tank 1 (main) 4993 -> 5000 kg, set by the module\n",
           "attitude mode 1 -> 0\n",
           "  Ostrel: gear extending 1.00 -> 0.00, extended since frame 335\n",
       }) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  // The closing summary.
  EXPECT_NE(r.out.find("end of run: 926 frames, simulation time 18.52 s, 1 vessel (Ostrel)\n"
                       "  files written: demo-saved.scn\n"
                       "  trace lines: none (no --trace), host calls: "),
            std::string::npos)
      << r.out;
  // Saved in the working folder, whatever folder the flight lies in.
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{"demo-saved.scn"});
  // The script's save is the last word on the final state. The text is matched across line ends,
  // which also fixes the order of the items: STATUS and ATTMODE directly after the vessel's name,
  // GEAR directly before END_VESSEL.
  const std::string saved = ReadFile(work_ / "demo-saved.scn");
  EXPECT_NE(saved.find("BEGIN_VESSEL Ostrel\n  STATUS LANDED\n  ATTMODE 0\n"), std::string::npos)
      << saved;
  EXPECT_NE(saved.find("  GEAR 0 0.0000\nEND_VESSEL\n"), std::string::npos) << saved;
}

TEST_F(HostProgram, SampleScenarioFlightLoadsBothVessels) {
  // Run from a folder of its own: the scenario file is found beside the
  // flight, the saved one lands in the working folder.
  const Result r = Run(Quote(SourceFile("flights/from-scenario.flight")));
  // Fatal, because a failed run would only add a long list of failed searches below, with the real
  // reason in err.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // A load says what the vessel came back with: the gear from the module's
  // own item, the host's items, and which items the module kept to itself.
  EXPECT_NE(r.out.find("  came back with gear retracted (1), touchdown height -4.390862 m, "
                       "friction 0.05 longitudinal, 0.4 lateral\n"
                       "  ground contact on, attitude mode 0\n"
                       "  tanks: tank 1 (main) 4321.5 kg, tank 2 (attitude) 650 kg, "
                       "tank 3 (beacon) 1 kg, tank 4 (fourth) 700 kg\n"
                       "  items the module read itself: GEAR 1 1.0000\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  came back with gear part-way at 0.5 (0.5)"), std::string::npos) << r.out;
  // The Shuttle was saved lowering halfway and goes on lowering to 0.
  EXPECT_NE(r.out.find("Shuttle: gear extending 0.50 -> 0.00, extended since frame 168"),
            std::string::npos)
      << r.out;
  // Lowering is never refused, even on the ground.
  EXPECT_NE(r.out.find("Lander: key G down: consumed (1); no host calls\n"), std::string::npos)
      << r.out;
  // 210 frames of 0.02 s make 4.2 s. The vessels are named in the order in which the script loaded
  // them.
  EXPECT_NE(r.out.find("end of run: 210 frames, simulation time 4.2 s, 2 vessels (Lander, "
                       "Shuttle)\n  files written: from-scenario-saved.scn\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{"from-scenario-saved.scn"});
  // Lander was loaded with its gear retracted, GEAR 1 1.0000, and key G lowered it during the run;
  // the saved item for gear that is down and at rest is GEAR 0 0.0000.
  const std::string saved = ReadFile(work_ / "from-scenario-saved.scn");
  EXPECT_NE(saved.find("BEGIN_VESSEL Lander\n  STATUS LANDED\n  ATTMODE 0\n"), std::string::npos)
      << saved;
  EXPECT_NE(saved.find("  GEAR 0 0.0000\nEND_VESSEL\n"), std::string::npos) << saved;
}

// A request the module turns down is told with its reason, drawn from the
// host calls of the key callback; a request it grants is told without one.
TEST_F(HostProgram, AccountOfAKeySaysWhyARequestWasRefused) {
  struct Case {
    const char* script;
    const char* line;  // the key's whole line of the account
  };
  // Two pairs, each with one condition changed. Ground contact turns the raise down although the
  // key is consumed (1); the attitude lock makes SetAttitudeMode return false and the key is then
  // not consumed (0). The mode starts at 1, so the module asks for 0, and the last case shows the
  // change that the locked one lacks.
  const Case cases[] = {
      {"vessel A\nground on\nkey G\n",
       "A: key G down: consumed (1); host calls: GroundContact() = true; refused: on the ground\n"},
      {"vessel A\nkey G\n", "A: key G down: consumed (1); host calls: GroundContact() = false\n"},
      {"vessel A\nattitude-lock on\nkey NUMPAD_DIVIDE rctrl\n",
       "A: key NUMPAD_DIVIDE rctrl down: not consumed (0); host calls: GetAttitudeMode() = 1, "
       "SetAttitudeMode(0) = false; refused: the host kept its attitude mode, not 0\n"},
      {"vessel A\nkey NUMPAD_DIVIDE rctrl\n",
       "A: key NUMPAD_DIVIDE rctrl down: consumed (1); host calls: GetAttitudeMode() = 1, "
       "SetAttitudeMode(0) = true; attitude mode 1 -> 0\n"},
  };
  // All cases share one folder and overwrite k.flight. They run without --quiet, as the account on
  // standard output is what is tested.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Write("k.flight", c.script);
    const Result r = Run("k.flight");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
  }
}

// The closing summary counts what the run did: its trace lines and host calls
// are those of the trace it wrote, and the host calls are the same when no
// trace is written.
TEST_F(HostProgram, SummaryCountsFramesFilesTraceLinesAndHostCalls) {
  const std::string demo = Quote(SourceFile("flights/demo.flight"));
  // All three output options are given at once so that the summary has a full list of files: the
  // saved scenario comes first, then trace, timeline and state file, whatever their order on the
  // command line.
  const Result traced = Run("--trace t.jsonl --timeline t.csv --state t.json " + demo);
  ASSERT_EQ(traced.status, 0) << traced.err;
  const std::vector<std::string> lines = Lines(ReadFile(work_ / "t.jsonl"));
  // Callback entries have "cb" and host calls have "op", so counting "op" gives the number the
  // summary should state for host calls.
  std::size_t ops = 0;
  for (const json& entry : ParseTrace(ReadFile(work_ / "t.jsonl")))
    ops += entry.contains("op") ? 1 : 0;
  // Without this a trace with no host calls would agree with a summary that says 0, and the
  // comparison would prove nothing.
  ASSERT_GT(ops, 0u);
  // Built from the trace file and not from fixed counts, so a change in the module's calls needs
  // no change here. The frame figures are fixed by the flight: 926 x 0.02 s = 18.52 s.
  const std::string summary =
      "end of run: 926 frames, simulation time 18.52 s, 1 vessel (Ostrel)\n"
      "  files written: demo-saved.scn, t.jsonl, t.csv, t.json\n"
      "  trace lines: " +
      std::to_string(lines.size()) + ", host calls: " + std::to_string(ops) + "\n";
  // The summary must be the very end of the output. The size is tested first because the
  // subtraction is unsigned: with an output shorter than the summary it would wrap round and
  // compare would throw.
  EXPECT_TRUE(traced.out.size() >= summary.size() &&
              traced.out.compare(traced.out.size() - summary.size(), summary.size(), summary) == 0)
      << "want at the end:\n"
      << summary << "got:\n"
      << traced.out;

  // The same flight without a trace must report the count taken from the first run's trace, so
  // counting may not depend on the trace being on.
  const Result plain = Run(demo);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(
      plain.out.find("  trace lines: none (no --trace), host calls: " + std::to_string(ops) + "\n"),
      std::string::npos)
      << plain.out;
  // --quiet prints nothing, summary included.
  const Result quiet = Run("--quiet " + demo);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");
}

// A script and the exact text expected on standard error. The comparison is for equality, so a
// second message or a warning beside the expected one fails the case.
struct BadScript {
  const char* text;
  const char* error;  // the whole of standard error
};

TEST_F(HostProgram, BadScriptsStopWithFileLineAndMessage) {
  Write("one.scn", "BEGIN_VESSEL A\n  GEAR 0 0.0000\nEND_VESSEL\n");
  const BadScript cases[] = {
      {"vessel A\nfly\n", "s.flight:2: unknown command 'fly'\n"},
      {"# c\n\nvessel\n",
       "s.flight:3: wrong number of words, expected: vessel NAME [FLIGHTMODEL] "
       "or vessel NAME from FILE\n"},
      {"vessel A 1 2\n",
       "s.flight:1: wrong number of words, expected: vessel NAME [FLIGHTMODEL] "
       "or vessel NAME from FILE\n"},
      {"vessel A x\n", "s.flight:1: flight model 'x' is not an integer\n"},
      {"vessel A\nlevel main\n", "s.flight:2: wrong number of words, expected: level GROUP X\n"},
      {"vessel A\nlevel main 1x\n", "s.flight:2: level '1x' is not a finite number\n"},
      {"vessel A\nlevel main nan\n", "s.flight:2: level 'nan' is not a finite number\n"},
      {"vessel A\nlevel side 1\n",
       "s.flight:2: unknown group 'side' (a group type's name, such as main, retro, hover or "
       "pitch_up, or its number 0 to 14)\n"},
      {"vessel A\nlevel 15 1\n",
       "s.flight:2: unknown group '15' (a group type's name, such as main, retro, hover or "
       "pitch_up, or its number 0 to 14)\n"},
      // A tank the vessel lacks is found when the command runs.
      {"vessel A\nmass 5 10\n", "s.flight:2: vessel A has no tank 5\n"},
      {"vessel A\nmass 0 10\n", "s.flight:2: tank 0 out of range (tanks are counted from 1)\n"},
      {"vessel A\nmass 1 1e999\n", "s.flight:2: mass '1e999' is not a finite number\n"},
      {"vessel A\nframes -1 0.02\n",
       "s.flight:2: frame count '-1' is not a whole number 0 or more\n"},
      {"vessel A\nframes 1 -0.02\n",
       "s.flight:2: step '-0.02' is not a finite number of seconds 0 or more\n"},
      {"vessel A\nframes 2.5 0.02\n",
       "s.flight:2: frame count '2.5' is not a whole number 0 or more\n"},
      {"vessel A\nattitude 1.5\n", "s.flight:2: attitude mode '1.5' is not an integer\n"},
      {"vessel A\nground maybe\n", "s.flight:2: expected on or off, not 'maybe'\n"},
      {"vessel A\nkey F13\n",
       "s.flight:2: unknown key 'F13' (a name of host/key_codes.h such as L, 7, F1, "
       "NUMPAD_DIVIDE, ARROW_UP, or a code such as 0x22)\n"},
      {"vessel A\nkey numpad_divide\n",
       "s.flight:2: unknown key 'numpad_divide' (a name of host/key_codes.h such as L, 7, F1, "
       "NUMPAD_DIVIDE, ARROW_UP, or a code such as 0x22)\n"},
      {"vessel A\nkey 0xZZ\n", "s.flight:2: key code '0xZZ' is not a 32-bit hexadecimal number\n"},
      {"vessel A\nkey G alt\n",
       "s.flight:2: unknown modifier 'alt' (lshift, rshift, lctrl, rctrl)\n"},
      {"vessel A\nkey G up lctrl\n", "s.flight:2: 'up' must be the last word of a key command\n"},
      {"vessel A\nkey G lctrl lctrl\n", "s.flight:2: modifier lctrl given twice\n"},
      {"vessel A\nstatus now\n", "s.flight:2: wrong number of words, expected: status\n"},
      {"status\n", "s.flight:1: no current vessel\n"},
      {"vessel A\nvessel A\n", "s.flight:2: vessel name 'A' is in use\n"},
      {"vessel A\nuse B\n", "s.flight:2: unknown vessel 'B'\n"},
      {"vessel A\nexit A\nexit A\n", "s.flight:3: unknown vessel 'A'\n"},
      {"vessel A\nexit A\nground on\n", "s.flight:3: no current vessel\n"},
      {"vessel B from one.scn\n", "s.flight:1: scenario file one.scn has no block for vessel B\n"},
      {"vessel A from none.scn\n",
       "s.flight:1: none.scn: cannot open the scenario file: No such file or directory\n"},
      {"vessel A\nsave nodir/x.scn\n",
       "s.flight:2: nodir/x.scn: cannot save into the folder nodir: No such file or directory\n"},
      {"vessel A\nsave one.scn/x.scn\n",
       "s.flight:2: one.scn/x.scn: cannot save into the folder one.scn: Not a directory\n"},
  };
  for (const BadScript& c : cases) {
    SCOPED_TRACE(c.text);
    const Result r = RunScript(c.text, "--quiet");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.error);
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(HostProgram, AnErrorStopsTheRunBeforeTheCommandsAfterIt) {
  const Result r = RunScript("vessel A\nsave before.scn\nuse B\nsave after.scn\n", "--quiet");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "s.flight:3: unknown vessel 'B'\n");
  EXPECT_TRUE(fs::exists(work_ / "before.scn"));
  EXPECT_FALSE(fs::exists(work_ / "after.scn"));
}

TEST_F(HostProgram, ABadLineStopsTheScriptBeforeAnythingRuns) {
  const Result r = RunScript("vessel A\nsave early.scn\nframes x 0.02\n", "--quiet");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "s.flight:3: frame count 'x' is not a whole number 0 or more\n");
  EXPECT_FALSE(fs::exists(work_ / "early.scn"));
}

TEST_F(HostProgram, WrongUsageExitsWithTwo) {
  Write("s.flight", "vessel A\n");
  const char* cases[] = {"",
                         "--bogus s.flight",
                         "--module",
                         "s.flight --trace",
                         "s.flight s.flight",
                         "--module a --module b s.flight",
                         "s.flight --timeline",
                         "--state s.json s.flight --state t.json",
                         "--quiet --quiet s.flight",
                         "--trace=a.jsonl --trace b.jsonl s.flight",
                         "--check --check s.flight",
                         "--help --help",
                         "validate",
                         "validate --strictness 11 m.so",
                         "validate --seed 1 --seed 2 m.so",
                         "fuzz --trace t.jsonl m.so"};
  for (const char* args : cases) {
    SCOPED_TRACE(args);
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: ostrel-host [--module PATH] [--labels FILE] [--trace FILE] "
                         "[--timeline FILE.csv] [--state FILE.json] [--quiet] [--check] "
                         "[--physics] SCRIPT"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(HostProgram, OptionsTakeNameEqualsValueAndStopAtTheDoubleDash) {
  // A script whose name begins with a dash would be read as an option; after "--" it is taken as a
  // name. RunScript cannot be used, since it writes s.flight.
  Write("-s.flight", "vessel A\n");
  const Result r = Run("--trace=t.jsonl --quiet -- -s.flight");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(ReadFile(work_ / "t.jsonl").empty());
}

TEST_F(HostProgram, VersionNamesTheProgramAndTheModuleItWouldLoad) {
  Result r = Run("--version");
  EXPECT_EQ(r.status, 0) << r.err;
  // rfind with position 0 can match at the start only, so a result of 0 means "begins with". The
  // module's path differs from build to build, so just a part of its file name is looked for.
  EXPECT_EQ(r.out.rfind("ostrel-host 1.0\nmodule library: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Ostrel_1."), std::string::npos) << r.out;
  // The test makes no file of this name. The path is printed as it was given, and the version text
  // does not depend on the module being there.
  r = Run("--module=elsewhere.so --version");
  EXPECT_EQ(r.out, "ostrel-host 1.0\nmodule library: elsewhere.so\n");
}

TEST_F(HostProgram, ShortHelpIsTheHelp) {
  const Result r = Run("-h");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Run("--help").out);
  for (const char* text : {"--check", "validate [options] MODULE", "--strictness N", "--junit FILE",
                           "fuzz [options] MODULE", "--duration D"}) {
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  }
}

TEST_F(HostProgram, HelpListsUsageAndEveryCommand) {
  const Result r = Run("--help");
  EXPECT_EQ(r.status, 0);
  // Each text is searched for by itself, so the help may change its layout and order as long as
  // the syntax of the commands stays word for word.
  for (const char* text :
       {"usage: ostrel-host", "vessel NAME [FLIGHTMODEL]", "vessel NAME from FILE", "use NAME",
        "ground on|off", "attitude N", "attitude-lock on|off", "level GROUP X", "mass TANK KG",
        "frames N STEP", "key KEY [MOD ...] [up]", "save FILE", "exit NAME", "status"}) {
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  }
}

TEST_F(HostProgram, MissingModuleOrScriptIsAnErrorNamingTheFile) {
  Write("s.flight", "vessel A\n");
  // The script is valid, so the error can only be about the module. The rest of the message comes
  // from the platform's loader and differs between systems, so the check stops after the name.
  Result r = Run("--module nowhere.so s.flight");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("nowhere.so: ", 0), 0u) << r.err;
  r = Run("absent.flight");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "absent.flight: cannot read flight script: No such file or directory\n");
}

TEST_F(HostProgram, ScriptFromStandardInput) {
  Write("in.txt", "vessel A\nstatus\n");
  // The shell opens in.txt, and the program sees "-" and a stream. With no file name to give,
  // messages use <stdin> in its place, as the second script shows.
  const Result r = Run("- < in.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("status of A\n"), std::string::npos) << r.out;
  Write("bad.txt", "vessel A\nfly\n");
  EXPECT_EQ(Run("- < bad.txt").err, "<stdin>:2: unknown command 'fly'\n");
}

TEST_F(HostProgram, FilesReadLieBesideTheScriptFilesWrittenInTheWorkingFolder) {
  const std::string block = "BEGIN_VESSEL A\n  STATUS LANDED\n  GEAR 1 1.0000\nEND_VESSEL\n";
  fs::create_directories(work_ / "flights");
  std::ofstream(work_ / "flights" / "in.scn", std::ios::binary) << block;
  std::ofstream(work_ / "flights" / "f.flight", std::ios::binary)
      << "vessel A from in.scn\nsave out.scn\n";
  // The program's current folder is work_, while the script lies in flights. A scenario looked up
  // in the current folder would not be found, and a save beside the script would leave out.scn off
  // the listing at the end.
  const Result r = Run("flights/f.flight");
  ASSERT_EQ(r.status, 0) << r.err;
  // The account names the files as the script writes them.
  EXPECT_NE(r.out.find("vessel A loaded from in.scn (block at line 1, 2 lines)"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("saved 1 vessel (A) to out.scn\n"), std::string::npos) << r.out;
  const std::string saved = ReadFile(work_ / "out.scn");
  EXPECT_EQ(saved.rfind("BEGIN_VESSEL A\n  STATUS LANDED\n", 0), 0u) << saved;
  EXPECT_NE(saved.find("  GEAR 1 1.0000\nEND_VESSEL\n"), std::string::npos) << saved;
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"flights", "out.scn"}));
}

TEST_F(HostProgram, FilesAreCheckedBeforeTheFirstCommandRuns) {
  // In both cases the fault comes after a save that is valid. If files were checked as commands
  // are reached, early.scn would be there.
  const BadScript cases[] = {
      {"vessel A\nsave early.scn\nvessel B from none.scn\n",
       "s.flight:3: none.scn: cannot open the scenario file: No such file or directory\n"},
      {"vessel A\nsave early.scn\nframes 1 0.02\nsave nodir/late.scn\n",
       "s.flight:4: nodir/late.scn: cannot save into the folder nodir: No such file or "
       "directory\n"},
  };
  for (const BadScript& c : cases) {
    SCOPED_TRACE(c.text);
    const Result r = RunScript(c.text, "--quiet --trace t.jsonl");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.error);
    // Nothing ran: no module call traced, nothing saved.
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{"s.flight"});
  }
  // A file that an earlier line writes needs not be there before the run.
  const Result r =
      RunScript("vessel A\nsave made.scn\nexit A\nvessel A from made.scn\n", "--quiet");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"made.scn", "s.flight"}));
}

TEST_F(HostProgram, ScenarioRoundTripKeepsHostItemsAndGearLine) {
  // Written exactly as a save writes it, so input and output can be compared as one string: the
  // item order, masses in their short form (5000, 1e-05) and the gear position with four decimals.
  // Reformatting a line here breaks the test.
  const std::string blocks =
      "BEGIN_VESSEL Lander\n"
      "  STATUS LANDED\n"
      "  ATTMODE 0\n"
      "  PRPMASS 1 4321.5\n"
      "  PRPMASS 2 650.25\n"
      "  PRPMASS 3 0.5\n"
      "  PRPMASS 4 1e-05\n"
      "  GEAR 1 1.0000\n"
      "END_VESSEL\n"
      "BEGIN_VESSEL Shuttle\n"
      "  STATUS FLYING\n"
      "  ATTMODE 2\n"
      "  PRPMASS 1 5000\n"
      "  PRPMASS 2 700\n"
      "  PRPMASS 3 1\n"
      "  PRPMASS 4 700\n"
      "  GEAR 3 0.2500\n"
      "END_VESSEL\n";
  // The comment and the empty line before the blocks must be skipped on loading and must not come
  // back in the saved file. The script runs no frames, so tanks and the half-moved gear of Shuttle
  // keep their values.
  Write("in.scn", "# two craft\n\n" + blocks);
  const Result r =
      RunScript("vessel Lander from in.scn\nvessel Shuttle from in.scn\nsave out.scn\n", "--quiet");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(work_ / "out.scn"), blocks);
}

TEST_F(HostProgram, UnknownScenarioItemIsAWarningWithFileAndLineAndIsSkipped) {
  Write("in.scn", "BEGIN_VESSEL A\n  STATUS LANDED\n  COLOUR red\n  GEAR 1 1.0000\nEND_VESSEL\n");
  const Result r = RunScript("vessel A from in.scn\nsave out.scn\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "warning: in.scn:3: unknown item \"COLOUR\", skipped\n");
  const std::string saved = ReadFile(work_ / "out.scn");
  EXPECT_EQ(saved.find("COLOUR"), std::string::npos) << saved;
  // The items on both sides of the unknown one are checked, to show that the skip takes one line
  // and reading goes on after it.
  EXPECT_NE(saved.find("  STATUS LANDED\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("  GEAR 1 1.0000\n"), std::string::npos) << saved;
}

TEST_F(HostProgram, FailedSaveIntoAMissingFolderLeavesNoFile) {
  const Result r = RunScript("vessel A\nsave missing/out.scn\n", "--quiet");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("s.flight:2: missing/out.scn: ", 0), 0u) << r.err;
  // The folder "missing" is not created on the way either.
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{"s.flight"});
}

// A timeline or state file that cannot be written is an error, never a
// success, told before anything runs.
TEST_F(HostProgram, TimelineOrStateFileThatCannotBeWrittenIsAnError) {
  // No --quiet here: an empty standard output then shows that the run did not begin, because
  // "vessel A" would have been reported.
  Result r = RunScript("vessel A\nframes 2 0.1\n", "--timeline missing/t.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "missing/t.csv: cannot write the timeline: No such file or directory\n");
  EXPECT_EQ(r.out, "");
  r = RunScript("vessel A\nframes 2 0.1\n", "--state missing/s.json");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "missing/s.json: cannot write the state file: no folder missing\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{"s.flight"});
}

// A run that stops at an error still writes the state file, of the state in
// which it stopped, and exits with 1.
TEST_F(HostProgram, StateFileOfARunThatStopped) {
  const Result r = RunScript("vessel A\nframes 3 0.1\nuse B\nframes 5 0.1\n",
                             "--quiet --state s.json --timeline t.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "s.flight:3: unknown vessel 'B'\n");
  // json::parse throws on incomplete text and at() on an absent member, so a state file that was
  // cut short fails the test with an exception.
  const json state = json::parse(ReadFile(work_ / "s.json"));
  // The three frames before the error count and the five after it do not, so the state is neither
  // that of the start nor that of the full script.
  EXPECT_EQ(state.at("frames"), 3);
  EXPECT_EQ(state.at("vessels").at(0).at("name"), "A");
  EXPECT_EQ(Lines(ReadFile(work_ / "t.csv")).size(), 4u);  // the header and three frames
}

// The state file is written as a stream, with the text of what a class
// defines alike copied from one vessel to the next: it must still be laid
// out exactly as the JSON library lays out the same document, and each
// vessel's values must be its own, as the timeline's last row of it shows,
// for vessels that differ (levels, masses, attitude) and one that exited.
TEST_F(HostProgram, StateFileIsTheJsonLibrarysLayoutAndEachVesselsOwnValues) {
  const std::string script =
      "vessel A\nvessel B\nlevel hover 0.5\nmass 1 1000\nvessel C\nframes 5 0.02\n"
      "exit C\nvessel D\nuse A\nkey NUMPAD_DIVIDE lctrl\nmass 2 300\nframes 3 0.02\n";
  for (const std::string mode : {"", "--physics"}) {
    SCOPED_TRACE("mode '" + mode + "'");
    const Result r = RunScript(script, mode + " --quiet --state s.json --timeline t.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = ReadFile(work_ / "s.json");
    const nlohmann::ordered_json state = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(text, state.dump(2) + "\n");

    // The timeline's last row of each vessel, by its columns' names.
    const std::vector<std::string> rows = Lines(ReadFile(work_ / "t.csv"));
    ASSERT_GT(rows.size(), 1u);
    auto fields = [](const std::string& row) {
      std::vector<std::string> f;
      std::stringstream in(row);
      for (std::string field; std::getline(in, field, ',');) f.push_back(field);
      return f;
    };
    const std::vector<std::string> header = fields(rows[0]);
    std::map<std::string, std::vector<std::string>> last;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const std::vector<std::string> f = fields(rows[i]);
      last[f.at(3)] = f;
    }
    const auto touchdown = std::find(header.begin(), header.end(), "touchdown_height");
    ASSERT_NE(touchdown, header.end());
    const auto animations = static_cast<std::size_t>(touchdown - header.begin()) - 4;

    const json& vessels = state.at("vessels");
    ASSERT_EQ(vessels.size(), 4u);
    std::set<double> main_masses;
    for (std::size_t k = 0; k < vessels.size(); ++k) {
      const json& v = vessels[k];
      const std::string name = v.at("name");
      SCOPED_TRACE("vessel " + name);
      EXPECT_EQ(name, std::string(1, static_cast<char>('A' + k)));
      EXPECT_EQ(v.at("alive"), name != "C");
      const std::vector<std::string>& row = last.at(name);
      std::size_t tank = 0;
      for (std::size_t c = 0; c < header.size(); ++c) {
        if (header[c].rfind("tank_", 0) == 0) {
          EXPECT_EQ(v.at("tanks").at(tank).at("mass").get<double>(), std::stod(row.at(c)))
              << header[c];
          ++tank;
        }
        if (header[c] == "attitude_mode") {
          EXPECT_EQ(v.at("attitude_mode").get<int>(), std::stoi(row.at(c)));
        }
      }
      EXPECT_EQ(tank, v.at("tanks").size());
      for (std::size_t a = 0; a < animations; ++a) {
        EXPECT_EQ(v.at("animations").at(a).at("state").get<double>(), std::stod(row.at(4 + a)))
            << header[4 + a];
      }
      main_masses.insert(v.at("tanks").at(0).at("mass").get<double>());
    }
    // The vessels did differ: B burned from 1000 kg, the others kept full tanks.
    EXPECT_GE(main_masses.size(), 2u);
    EXPECT_NE(vessels[0].at("attitude_mode"), vessels[1].at("attitude_mode"));
    EXPECT_NE(vessels[0].at("tanks").at(1).at("mass"), vessels[3].at("tanks").at(1).at("mass"));
  }
}

TEST_F(HostProgram, FailedSaveKeepsTheEarlierFileIntact) {
#if defined(_WIN32)
  GTEST_SKIP() << "needs the POSIX shell's file-size limit to make the writes fail";
#endif
  // The vessel is called Old so that this text cannot be mistaken for what the new save of vessel
  // A would write.
  const std::string earlier = "BEGIN_VESSEL Old\n  GEAR 1 1.0000\nEND_VESSEL\n";
  Write("out.scn", earlier);
  Write("s.flight", "vessel A\nsave out.scn\n");
  // With the file-size limit at 0 every write to a file fails (the limit's
  // signal ignored, so write reports the failure); the messages go through a
  // pipe, which the limit does not cover.
  const Result r = Shell(
      "(trap '' XFSZ; ulimit -f 0; \"$PROGRAM\" --quiet s.flight 2>&1; echo \"exit $?\") | cat");
  // The status of a pipeline is that of its last command, here cat, so the program's own status is
  // printed by echo and checked in the text. Message and status come in one string because
  // standard error is joined to standard output before the pipe.
  EXPECT_EQ(r.out, "s.flight:2: out.scn: cannot write: File too large\nexit 1\n");
  EXPECT_EQ(ReadFile(work_ / "out.scn"), earlier);
  // A partly written temporary file would show up here as a third name.
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"out.scn", "s.flight"}));
}

TEST_F(HostProgram, SaveOverAFolderFailsAndLeavesNoTemporaryFile) {
  // The inner folder makes taken.scn a folder with contents, and its survival is checked at the
  // end.
  fs::create_directories(work_ / "taken.scn" / "inside");
  const Result r = RunScript("vessel A\nsave taken.scn\n", "--quiet");
  EXPECT_EQ(r.status, 1);
  // The text after the colon is the system's own reason, so only the part written by the program
  // is compared.
  EXPECT_EQ(r.err.rfind("s.flight:2: taken.scn: cannot replace the file: ", 0), 0u) << r.err;
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"s.flight", "taken.scn"}));
  EXPECT_TRUE(fs::exists(work_ / "taken.scn" / "inside"));
}

TEST_F(HostProgram, TraceOfAFirstFrameFollowsTheModulesUpdateOrder) {
  const std::vector<json> trace = Trace("vessel A\nframes 1 0.02\n");
  // Fatal, as the lines below index the vector and call back(), which need entries to be there.
  ASSERT_GE(trace.size(), 3u);
  EXPECT_EQ(trace[0], Cb("A", "ovcInit", {1}));
  EXPECT_EQ(trace[1], OpRet("A", "CreateAnimation", {0.0}, 0));
  // The script has no exit command: a vessel still present at the end of the script gets its
  // ovcExit then.
  EXPECT_EQ(trace.back(), Cb("A", "ovcExit", json::array()));
  // The products are calculated in double from the same step, 0.02 x 0.2 and 0.02 x 0.05, because
  // the entries are compared exactly and not within a tolerance.
  const double h = 0.02;
  // Spin and cycle, the beacon tank, the regeneration tests (tank full), the
  // gauges, the indicators and the first beacon window; the gear rests.
  const std::vector<json> expected = {
      Cb("A", "ovcTimestep", {h}),
      OpRet("A", "oapiGetSimStep", json::array(), h),
      OpRet("A", "SetAnimation", {1, h * 0.2}, true),
      OpRet("A", "oapiGetSimStep", json::array(), h),
      OpRet("A", "SetAnimation", {7, h * 0.05}, true),
      Op("A", "SetPropellantMass", {"ph3", 1.0}),
      OpRet("A", "GetThrusterGroupLevel", {"thg1"}, 0.0),
      OpRet("A", "GetThrusterGroupLevel", {"thg2"}, 0.0),
      OpRet("A", "GetThrusterGroupLevel", {"thg3"}, 0.0),
      OpRet("A", "GetPropellantMass", {"ph1"}, 5000.0),
      OpRet("A", "GetPropellantMass", {"ph1"}, 5000.0),
      OpRet("A", "SetAnimation", {5, 1.0}, true),
      OpRet("A", "GetPropellantMass", {"ph2"}, 700.0),
      OpRet("A", "SetAnimation", {6, 1.0}, true),
      OpRet("A", "GetThrusterGroupLevel", {"thg1"}, 0.0),
      OpRet("A", "SetAnimation", {2, 0.0}, true),
      OpRet("A", "GetThrusterGroupLevel", {"thg2"}, 0.0),
      OpRet("A", "SetAnimation", {3, 0.0}, true),
      OpRet("A", "GetThrusterGroupLevel", {"thg3"}, 0.0),
      OpRet("A", "SetAnimation", {4, 0.0}, true),
      Op("A", "SetThrusterLevel", {"th2", 1.0}),
      Op("A", "SetThrusterLevel", {"th9", 0.0}),
  };
  // The run ends before the next callback, here ovcExit, so this compares the complete list of
  // host calls in the frame. A call added, dropped or moved in the module's timestep must be
  // changed here too.
  EXPECT_EQ(From(trace, expected[0]), expected);
}

TEST_F(HostProgram, TraceOfFramesGivesEveryVesselItsTimestepInCreationOrder) {
  const std::vector<json> trace =
      Trace("vessel A\nvessel B\nlevel main 0.5\nframes 2 0.25\nexit A\nframes 1 0.5\n");
  std::vector<json> timesteps;
  for (const json& e : trace) {
    // value() gives "" for an entry without "cb", so host calls drop out here without a test of
    // their own.
    if (e.value("cb", "") == "ovcTimestep" || e.value("cb", "") == "ovcExit")
      timesteps.push_back(e);
  }
  // The argument of ovcTimestep is the simulation time after the frame, not the step: two steps of
  // 0.25 give 0.25 and 0.5, and the step of 0.5 gives 1.0. After A's exit only B gets the last
  // frame, and B's own exit comes with the end of the script.
  const std::vector<json> expected = {
      Cb("A", "ovcTimestep", {0.25}),    Cb("B", "ovcTimestep", {0.25}),
      Cb("A", "ovcTimestep", {0.5}),     Cb("B", "ovcTimestep", {0.5}),
      Cb("A", "ovcExit", json::array()), Cb("B", "ovcTimestep", {1.0}),
      Cb("B", "ovcExit", json::array())};
  EXPECT_EQ(timesteps, expected);
  // The level was set for B, the current vessel, alone: B's main group stops
  // the regeneration, A's reads 0 and goes on to the tank.
  const std::vector<json> b = From(trace, Cb("B", "ovcTimestep", {0.25}));
  // Entry 0 is the callback and 1 to 5 are spin, cycle and beacon tank, so 6 is the first
  // regeneration test. For B it reads 0.5, so the other two groups are not asked, and 7 and 8 are
  // already the gauge's tank reading and animation. In a frame with engines off these come at 10
  // and 11.
  ASSERT_GT(b.size(), 8u);
  EXPECT_EQ(b[6], OpRet("B", "GetThrusterGroupLevel", {"thg1"}, 0.5));
  EXPECT_EQ(b[7], OpRet("B", "GetPropellantMass", {"ph1"}, 5000.0));
  EXPECT_EQ(b[8], OpRet("B", "SetAnimation", {5, 1.0}, true));
  const std::vector<json> a = From(trace, Cb("A", "ovcTimestep", {0.25}));
  ASSERT_GT(a.size(), 6u);
  EXPECT_EQ(a[6], OpRet("A", "GetThrusterGroupLevel", {"thg1"}, 0.0));
}

TEST_F(HostProgram, TraceOfKeysShowsModifiersAndResults) {
  const std::vector<json> trace = Trace(
      "vessel A\nground on\nkey G\nkey NUMPAD_DIVIDE lctrl\nattitude-lock on\n"
      "key NUMPAD_DIVIDE rctrl\nkey G lshift\nkey 0x25 up\n");
  std::vector<json> keys;
  bool in_key = false;
  for (const json& e : trace) {
    // The opening entry has no ret and switches collecting on, the closing one has it and switches
    // it off. The second half of the next condition is needed to keep the closing entry itself.
    if (e.value("cb", "") == "ovcConsumeBufferedKey") in_key = !e.contains("ret");
    if (in_key || e.value("cb", "") == "ovcConsumeBufferedKey") keys.push_back(e);
  }
  const json none = json::array();
  // Codes are decimal in the trace: 34 is 0x22, key G, and 37 is the 0x25 of the script. The first
  // divide key changes the mode from 1 to 0, so the locked one reads 0 and asks for 1. G with a
  // shift key held and the release of 0x25 end with 0 and no host call.
  const std::vector<json> expected = {
      // G on the ground: consumed, the raise refused after asking for contact.
      Cb("A", "ovcConsumeBufferedKey", {34, true, none}),
      OpRet("A", "GroundContact", none, true),
      CbRet("A", "ovcConsumeBufferedKey", 1),
      Cb("A", "ovcConsumeBufferedKey", {181, true, {"lctrl"}}),
      OpRet("A", "GetAttitudeMode", none, 1),
      OpRet("A", "SetAttitudeMode", {0}, true),
      CbRet("A", "ovcConsumeBufferedKey", 1),
      // Locked: the host refuses the mode and the key is not consumed.
      Cb("A", "ovcConsumeBufferedKey", {181, true, {"rctrl"}}),
      OpRet("A", "GetAttitudeMode", none, 0),
      OpRet("A", "SetAttitudeMode", {1}, false),
      CbRet("A", "ovcConsumeBufferedKey", 0),
      Cb("A", "ovcConsumeBufferedKey", {34, true, {"lshift"}}),
      CbRet("A", "ovcConsumeBufferedKey", 0),
      Cb("A", "ovcConsumeBufferedKey", {37, false, none}),
      CbRet("A", "ovcConsumeBufferedKey", 0),
  };
  EXPECT_EQ(keys, expected);
}

// Every key of host/key_codes.h by its name: the module gets the key's code.
// No two keys share a name or a code.
TEST_F(HostProgram, KeyCommandTakesTheNameOfEveryKeyOfTheHost) {
  struct Row {
    std::string name;
    std::uint32_t code;
  };
  std::vector<Row> rows;
#define OSTREL_TEST_ROW(constant, name, code) rows.push_back({name, code});
  HOST_KEY_CODES(OSTREL_TEST_ROW)
  HOST_MODIFIER_KEYS(OSTREL_TEST_ROW)
#undef OSTREL_TEST_ROW
  std::set<std::string> names;
  std::set<std::uint32_t> codes;
  std::string script = "vessel A\n";
  for (const Row& r : rows) {
    EXPECT_TRUE(names.insert(r.name).second) << "two keys named " << r.name;
    EXPECT_TRUE(codes.insert(r.code).second) << "two keys of code " << r.code;
    script += "key " + r.name + "\n";
  }
  // A few codes of the PC scan-code table, extended keys with 0x80 added.
  const std::vector<std::pair<std::string, std::uint32_t>> known = {
      {"L", 0x26},          {"0", 0x0B},         {"F10", 0x44},
      {"F12", 0x58},        {"NUMPAD_7", 0x47},  {"NUMPAD_ENTER", 0x9C},
      {"ARROW_LEFT", 0xCB}, {"PAGE_DOWN", 0xD1}, {"RIGHT_CTRL", 0x9D}};
  for (const auto& k : known) {
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.name == k.first; });
    ASSERT_NE(row, rows.end()) << k.first;
    EXPECT_EQ(row->code, k.second) << k.first;
  }
  std::vector<std::uint32_t> sent;
  for (const json& e : Trace(script)) {
    if (e.value("cb", "") == "ovcConsumeBufferedKey" && !e.contains("ret")) {
      sent.push_back(e.at("args").at(0).get<std::uint32_t>());
    }
  }
  std::vector<std::uint32_t> expected;
  for (const Row& r : rows) expected.push_back(r.code);
  EXPECT_EQ(sent, expected);
}

TEST_F(HostProgram, TraceOfLoadAndSaveShowsTheBlockLinesAndTheGearItem) {
  // The item is in lower case on purpose: the module must still take it as its gear line, and the
  // save below writes it back as GEAR.
  Write("in.scn", "BEGIN_VESSEL A\n  STATUS LANDED\n  gear 1 1.0000\nEND_VESSEL\n");
  const std::vector<json> trace = Trace("vessel A from in.scn\nsave out.scn\n");
  const std::vector<json> load = From(trace, Cb("A", "ovcLoadStateEx", {"scn1", "st1"}));
  // One callback entry and nine host calls; the fatal check protects the fixed indexes below.
  ASSERT_EQ(load.size(), 10u);
  json first = OpRet("A", "oapiReadScenario_nextline", {"scn1"}, true);
  // A line that was read is traced in an additional member "line", which OpRet does not make, so
  // it is added by hand. Its text comes without the indent it has in the file.
  first["line"] = "STATUS LANDED";
  EXPECT_EQ(load[1], first);
  // A line the module does not know as its own is passed on to the host, together with the status
  // handle st1 from the callback.
  EXPECT_EQ(load[2], Op("A", "ParseScenarioLineEx", {"STATUS LANDED", "st1"}));
  json second = OpRet("A", "oapiReadScenario_nextline", {"scn1"}, true);
  second["line"] = "gear 1 1.0000";
  EXPECT_EQ(load[3], second);
  // The gear line applies the retracted contact set and goes not to the host.
  EXPECT_EQ(load[4].value("op", ""), "SetTouchdownPoints");
  EXPECT_EQ(load[4]["args"][0], json::array({0.0, -4.390862, 10.0}));
  EXPECT_EQ(load[5], Op("A", "SetSurfaceFrictionCoeff", {0.05, 0.4}));
  EXPECT_EQ(load[6].value("op", ""), "SetDockParams");
  // The end of the block is reported as false with no "line" member; END_VESSEL itself is not
  // handed to the module.
  EXPECT_EQ(load[7], OpRet("A", "oapiReadScenario_nextline", {"scn1"}, false));
  // With reading finished, animation 0 is set to the loaded gear position, 1.0.
  EXPECT_EQ(load[8], OpRet("A", "SetAnimation", {0, 1.0}, true));
  EXPECT_EQ(load[9], OpRet("A", "SetAnimation", {1, 0.0}, true));
  const std::vector<json> save = From(trace, Cb("A", "ovcSaveState", {"scn2"}));
  // The host's default state is written before the module's own item, which is why GEAR is the
  // last line of a saved block. The position is passed as text, already with four decimals.
  const std::vector<json> expected = {
      Cb("A", "ovcSaveState", {"scn2"}), Op("A", "SaveDefaultState", {"scn2"}),
      Op("A", "oapiWriteScenario_string", {"scn2", "GEAR", "1 1.0000"})};
  EXPECT_EQ(save, expected);
}

TEST_F(HostProgram, TraceToStandardOutputIsPureJsonLines) {
  // Run without --quiet and with a status command, so there is an account that could get in among
  // the JSON lines if it went to the same stream.
  const Result r = RunScript("vessel A\nframes 3 0.02\nkey G\nstatus\n", "--trace -");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<json> trace = ParseTrace(r.out);
  // An empty trace would pass the loop below without a single check.
  ASSERT_FALSE(trace.empty());
  for (const json& e : trace) {
    EXPECT_TRUE(e.is_object() && e.contains("v") && (e.contains("cb") || e.contains("op"))) << e;
  }
  // The account went to standard error.
  EXPECT_NE(r.err.find("status of A\n"), std::string::npos) << r.err;
}

}  // namespace
