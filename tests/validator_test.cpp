// The validator at work: `ostrel-host validate` on the module and on the
// deliberately faulty modules (tests/faulty_module/), each caught by the test
// meant for it, as its JSON report and exit status show.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include "program_test_support.h"

namespace {

// The module under test, as the program sees it.
std::string ModulePath() {
  return ostrel_test::FromEnvironment("OSTREL_MODULE", OSTREL_MODULE_PATH);
}

namespace fs = std::filesystem;
using nlohmann::json;
using ostrel_test::Quote;
using ostrel_test::ReadFile;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
#if defined(_WIN32)
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// Whether heap blocks can be counted in this build.
constexpr bool kCountsAllocations = !kSanitized && !kWindows;

int ExitStatus(int raw) {
#if defined(_WIN32)
  return raw;
#else
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
}

struct Outcome {
  int status = -1;
  std::string out;
  json report;
};

class Validator : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
      const fs::path p =
          fs::temp_directory_path() / ("ostrel-validator-test-" + std::to_string(random()));
      std::error_code ec;
      if (fs::create_directory(p, ec)) dir_ = p;
    }
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs `ostrel-host validate ARGS --json REPORT` and reads the report.
  Outcome Validate(const std::string& args) {
    const fs::path report = dir_ / "report.json";
    const fs::path out = dir_ / "out.txt";
    std::error_code ec;
    fs::remove(report, ec);  // an earlier run's report is not this run's
#if defined(_WIN32)
    // cmd.exe takes a line that begins with a quote apart; a command before it keeps it whole.
    const std::string prefix = "cd /d " + Quote(dir_.string()) + " && ";
#else
    const std::string prefix;
#endif
    const std::string command = prefix + Quote(ostrel_test::ProgramPath()) + " validate --json " +
                                Quote(report.string()) + " " + args + " >" + Quote(out.string()) +
                                " 2>&1";
    Outcome r;
    r.status = ExitStatus(std::system(command.c_str()));
    r.out = ReadFile(out);
    const std::string text = ReadFile(report);
    r.report = json::parse(text, nullptr, false);
    return r;
  }

  // The result of one test in a report, or "" when the report lacks it.
  static std::string Result(const json& report, const std::string& test) {
    if (!report.is_object() || !report.contains("tests")) return "";
    for (const json& t : report["tests"]) {
      if (t.value("name", "") == test) return t.value("result", "");
    }
    return "";
  }

  fs::path dir_;
};

std::string Faulty(const std::string& fault) {
  std::string id = fault;
  for (char& c : id) c = c == '-' ? '_' : c;
  return ostrel_test::FromEnvironment("OSTREL_FAULTY_DIR", OSTREL_FAULTY_DIR) + "/faulty_" + id +
         OSTREL_MODULE_SUFFIX;
}

// The real module at the strictness CI uses: every test passes, but for the
// allocation count where this build cannot count.
TEST_F(Validator, TheModulePassesEveryTestAtStrictness10) {
  const Outcome r = Validate("--strictness 10 --seed 20261222 --jobs 4 " + Quote(ModulePath()));
  ASSERT_TRUE(r.report.is_object()) << r.out;
  EXPECT_EQ(r.status, 0) << r.out;
  for (const json& t : r.report["tests"]) {
    const std::string name = t.value("name", "");
    const std::string expected = name == "allocation" && !kCountsAllocations ? "SKIPPED" : "PASSED";
    EXPECT_EQ(t.value("result", ""), expected) << name << ": " << t.dump();
  }
  EXPECT_EQ(r.report["tests"].size(), 10u);
  EXPECT_NE(r.out.find("seed 20261222"), std::string::npos) << r.out;
}

// The faulty module built without a fault passes too: what the faults below
// are caught by is the fault, not the module around it.
TEST_F(Validator, TheSoundFaultyModuleBuildPassesEveryTest) {
  if (kWindows) GTEST_SKIP() << "nothing new under Wine: the native run covers this module";
  const Outcome r = Validate("--strictness 3 --seed 7 --jobs 4 " + Quote(Faulty("none")));
  ASSERT_TRUE(r.report.is_object()) << r.out;
  EXPECT_EQ(r.status, 0) << r.out;
  for (const json& t : r.report["tests"]) {
    const std::string name = t.value("name", "");
    const std::string expected = name == "allocation" && !kCountsAllocations ? "SKIPPED" : "PASSED";
    EXPECT_EQ(t.value("result", ""), expected) << name << ": " << t.dump();
  }
}

struct FaultCase {
  const char* fault;
  const char* test;       // the test meant to catch it
  const char* expected;   // its result natively, or any of "A|B"
  const char* sanitized;  // under the sanitizers
  const char* windows;    // in the Windows build (under Wine)
  const char* reason;     // a text the native report gives, or ""
};

// Test names show the fault, not the bytes of the case.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.fault << " caught by " << c.test; }

class FaultIsCaught : public Validator, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultIsCaught, ByTheTestMeantForIt) {
  const FaultCase& c = GetParam();
  const std::string expected = kWindows ? c.windows : kSanitized ? c.sanitized : c.expected;
  if (expected.empty()) GTEST_SKIP() << "nothing new in this build: the native run shows it";
  // A short limit where the fault is a hang; elsewhere one that only a hang reaches.
  const std::string timeout = expected == "TIMEOUT" ? "3" : "60";
  const Outcome r = Validate("--strictness 3 --seed 7 --timeout " + timeout + " --only " + c.test +
                             " " + Quote(Faulty(c.fault)));
  ASSERT_TRUE(r.report.is_object()) << r.out;
  const std::string result = Result(r.report, c.test);
  EXPECT_NE(("|" + expected + "|").find("|" + result + "|"), std::string::npos)
      << c.test << " gave " << result << ", expected " << expected << "\n"
      << r.out;
  const bool bad = result == "FAILED" || result == "CRASHED" || result == "TIMEOUT";
  EXPECT_EQ(r.status, bad ? 1 : 0) << r.out;
  // The reason as the native build gives it.
  if (*c.reason != '\0' && !kSanitized && !kWindows) {
    EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultIsCaught,
    ::testing::Values(
        FaultCase{"frame-alloc", "allocation", "FAILED", "SKIPPED", "SKIPPED",
                  "asked for by the module; the first in ovcTimestep"},
        FaultCase{"stack-record", "contract", "FAILED", "FAILED|CRASHED", "FAILED",
                  "record-on-stack"},
        FaultCase{"foreign-handle", "independence", "FAILED", "FAILED|CRASHED", "",
                  "handle-other-vessel"},
        FaultCase{"exit-call", "lifecycle", "FAILED", "FAILED", "", "context-exit"},
        FaultCase{"nan-state", "contract", "FAILED", "FAILED", "", "number-not-finite"},
        FaultCase{"bad-save", "state-round-trip", "FAILED", "FAILED", "",
                  "loaded into a fresh instance and saved again"},
        FaultCase{"shared-static", "independence", "FAILED", "FAILED", "",
                  "behaves differently beside other vessels"},
        FaultCase{"crash-text", "garbage-state", "CRASHED", "CRASHED", "CRASHED",
                  "the child ended by signal 11 (SIGSEGV) in ovcLoadStateEx of vessel G7 in frame "
                  "24, at line 2 of its block: \"dOoR 9999"},
        FaultCase{"loop-text", "garbage-state", "TIMEOUT", "TIMEOUT", "TIMEOUT",
                  "no result within"},
        FaultCase{"no-save", "state-round-trip", "SKIPPED", "SKIPPED", "",
                  "the module has no ovcSaveState"},
        FaultCase{"exit-frame", "contract", "CRASHED", "CRASHED", "",
                  "the module called exit() from ovcTimestep of vessel V1 in frame 3"},
        FaultCase{"throw-frame", "contract", "FAILED", "FAILED", "",
                  "the module threw an exception from ovcTimestep of vessel V1 in "
                  "frame 3: door jammed"},
        FaultCase{"thread-call", "contract", "CRASHED", "CRASHED", "",
                  "the module called SetThrusterLevel from a thread other than the host's, in "
                  "ovcTimestep of vessel V1 in frame 3"},
        FaultCase{"endless-print", "contract", "CRASHED", "CRASHED", "CRASHED",
                  "its last output:\n          [...]xxxxxxxx"},
        FaultCase{"quiet-exit", "contract", "CRASHED", "CRASHED", "",
                  "the child exited with status 0 and no result"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) {
      std::string name = info.param.fault;
      for (char& c : name) c = c == '-' ? '_' : c;
      return name;
    });

// The same faults with the tests run in this process: the exception is the
// test's failure; exit() ends the program, reported, with status 1.
TEST_F(Validator, FaultsInsideACallbackAreReportedInProcess) {
  if (kWindows) GTEST_SKIP() << "nothing new under Wine: the native run shows it";
  const Outcome threw = Validate("--in-process --strictness 1 --seed 7 --only contract " +
                                 Quote(Faulty("throw-frame")));
  EXPECT_EQ(threw.status, 1) << threw.out;
  EXPECT_EQ(Result(threw.report, "contract"), "FAILED") << threw.out;
  EXPECT_NE(threw.out.find("the module threw an exception from ovcTimestep of vessel V1 in frame "
                           "3: door jammed"),
            std::string::npos)
      << threw.out;
  const Outcome exited = Validate("--in-process --strictness 1 --seed 7 --only contract " +
                                  Quote(Faulty("exit-frame")));
  EXPECT_EQ(exited.status, 1) << exited.out;
  EXPECT_NE(exited.out.find("ostrel-host: the module called exit() from ovcTimestep of vessel V1 "
                            "in frame 3\n"),
            std::string::npos)
      << exited.out;
  EXPECT_FALSE(exited.report.is_object()) << "exit() ended the run before any report";
}

// A module that prints 4 MiB without a line break and aborts: the report
// shows the end of its output, a few KiB, not all of it.
TEST_F(Validator, ACrashReportShowsABoundedTailOfTheOutput) {
  const Outcome r =
      Validate("--strictness 1 --seed 7 --only contract " + Quote(Faulty("endless-print")));
  EXPECT_EQ(r.status, 1) << r.out.substr(0, 2000);
  EXPECT_EQ(Result(r.report, "contract"), "CRASHED");
  EXPECT_LT(r.out.size(), 16384u) << r.out.substr(0, 2000);
  EXPECT_NE(r.out.find("[...]xxxx"), std::string::npos) << r.out.substr(0, 2000);
}

// Stopping the validator stops everything it started: a signal to the
// parent while its child loops ends the child, removes the temporary folder
// and exits 128 + N; a parent killed outright takes its children with it.
TEST_F(Validator, StoppingTheParentEndsItsChildren) {
#if !defined(__linux__)
  GTEST_SKIP() << "children die with their parent through PR_SET_PDEATHSIG, Linux's own; no "
                  "job object is made for the Windows build";
#else
  struct Case {
    const char* name;
    const char* command;  // run with the faulty module whose key loops
    const char* signal;
    int status;
    const char* message;  // standard error, whole
    bool folder_removed;
  };
  const Case cases[] = {
      {"SIGTERM to validate", "validate --strictness 3 --seed 7 --timeout 60 --only garbage-state",
       "TERM", 143,
       "ostrel-host: stopped by SIGTERM: its children are ended and their temporary files "
       "removed\n",
       true},
      {"SIGHUP to validate", "validate --strictness 3 --seed 7 --timeout 60 --only garbage-state",
       "HUP", 129,
       "ostrel-host: stopped by SIGHUP: its children are ended and their temporary files "
       "removed\n",
       true},
      {"SIGINT to fuzz", "fuzz --duration 60 --jobs 2", "INT", 130,
       "ostrel-host: stopped by SIGINT: its children are ended and their temporary files "
       "removed\n",
       true},
      {"SIGKILL to validate", "validate --strictness 3 --seed 7 --timeout 60 --only garbage-state",
       "KILL", -1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path tmp = dir_ / (std::string("tmp-") + c.signal);
    fs::create_directories(tmp);
    const fs::path err = dir_ / "err.txt";
    const fs::path status = dir_ / "status.txt";
    // The parent runs in the background; once a child's output file is
    // there, the signal goes to the parent alone.
    const std::string line = "TMPDIR=" + Quote(tmp.string()) + " " +
                             Quote(ostrel_test::ProgramPath()) + " " + c.command + " " +
                             Quote(Faulty("loop-text")) + " >/dev/null 2>" + Quote(err.string()) +
                             " & p=$!; for i in $(seq 100); do ls " + Quote(tmp.string()) +
                             "/*/*.out >/dev/null 2>&1 && break; sleep 0.1; done; kill -" +
                             c.signal + " $p; wait $p; echo $? >" + Quote(status.string());
    ASSERT_EQ(std::system(("sh -c " + Quote(line)).c_str()), 0);
    const int code = std::stoi(ReadFile(status));
    if (c.status >= 0) {
      EXPECT_EQ(code, c.status);
    }
    EXPECT_EQ(ReadFile(err), c.message);
    // No process left whose arguments name the folder.
    bool left = true;
    for (int attempt = 0; attempt < 50 && left; ++attempt) {
      left = false;
      for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string cmdline = ReadFile(e.path() / "cmdline");
        if (cmdline.find(tmp.string()) != std::string::npos) left = true;
      }
      if (left) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(left) << "a child still runs";
    if (c.folder_removed) {
      EXPECT_TRUE(fs::is_empty(tmp)) << "the temporary folder is left";
    }
  }
#endif
}

// Every numeric option of validate and fuzz is a whole or finite number
// within its bound, checked before anything runs: usage error, exit 2.
TEST_F(Validator, NumericOptionsOutOfRangeAreUsageErrors) {
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"fuzz --duration nan",
       "--duration: 'nan' is not a finite number of seconds from 0.001 to 86400"},
      {"fuzz --duration 1e-300",
       "--duration: '1e-300' is not a finite number of seconds from 0.001 to 86400"},
      {"fuzz --seed -1", "--seed: '-1' is not a whole number from 0 to 18446744073709551615"},
      {"fuzz --seed 18446744073709551616",
       "--seed: '18446744073709551616' is not a whole number from 0 to 18446744073709551615"},
      {"fuzz --jobs 0", "--jobs: '0' is not a whole number from 1 to 1024"},
      {"validate --repeat 1000000000",
       "--repeat: '1000000000' is not a whole number from 1 to 1000000"},
      {"validate --seed 1.5", "--seed: '1.5' is not a whole number from 0 to 18446744073709551615"},
      {"validate --jobs 99999999999", "--jobs: '99999999999' is not a whole number from 1 to 1024"},
      {"validate --timeout nan",
       "--timeout: 'nan' is not a finite number of seconds more than 0 and at most 86400"},
      {"validate --timeout 0",
       "--timeout: '0' is not a finite number of seconds more than 0 and at most 86400"},
      {"validate --frame-budget-ns inf",
       "--frame-budget-ns: 'inf' is not a finite number of nanoseconds from 0 to 1e+12"},
  };
  const fs::path out = dir_ / "out.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
#if defined(_WIN32)
    // cmd.exe takes a line that begins with a quote apart; a command before it keeps it whole.
    const std::string prefix = "cd /d " + Quote(dir_.string()) + " && ";
#else
    const std::string prefix;
#endif
    const std::string command = prefix + Quote(ostrel_test::ProgramPath()) + " " + c.args + " " +
                                Quote(Faulty("none")) + " >" + Quote(out.string()) + " 2>&1";
    EXPECT_EQ(ExitStatus(std::system(command.c_str())), 2);
    const std::string text = ReadFile(out);
    EXPECT_EQ(text.rfind(std::string("ostrel-host: ") + c.message + "\n", 0), 0u) << text;
  }
}

// A fuzz run finds the fault and prints its seed; the seed replays the same
// sequence, with the same trace, each time.
TEST_F(Validator, FuzzFindsAFaultAndItsSeedReplaysIt) {
  if (kWindows) GTEST_SKIP() << "nothing new under Wine: the workers are the validator's children";
  const fs::path out = dir_ / "fuzz.txt";
  auto fuzz = [&](const std::string& args) {
    const std::string command =
        Quote(ostrel_test::ProgramPath()) + " fuzz " + args + " >" + Quote(out.string()) + " 2>&1";
    const int status = ExitStatus(std::system(command.c_str()));
    return std::make_pair(status, ReadFile(out));
  };
  const auto [status, text] = fuzz("--duration 20 --jobs 2 " + Quote(Faulty("nan-state")));
  ASSERT_EQ(status, 1) << text;
  EXPECT_NE(text.find("number-not-finite"), std::string::npos) << text;
  const std::string marker = "replay: ostrel-host fuzz --seed ";
  const std::size_t at = text.find(marker);
  ASSERT_NE(at, std::string::npos) << text;
  const std::string seed =
      text.substr(at + marker.size(), text.find(' ', at + marker.size()) - at - marker.size());
  std::string traces[2];
  for (int i = 0; i < 2; ++i) {
    const fs::path trace = dir_ / ("trace" + std::to_string(i) + ".jsonl");
    const auto [replayed, replay_text] = fuzz(
        "--seed " + seed + " --trace " + Quote(trace.string()) + " " + Quote(Faulty("nan-state")));
    EXPECT_EQ(replayed, 1) << replay_text;
    EXPECT_NE(replay_text.find("number-not-finite"), std::string::npos) << replay_text;
    traces[i] = ReadFile(trace);
  }
  EXPECT_FALSE(traces[0].empty());
  EXPECT_EQ(traces[0], traces[1]);
  // The sound build: nothing found in a short run.
  const auto [clean, clean_text] = fuzz("--duration 2 " + Quote(Faulty("none")));
  EXPECT_EQ(clean, 0) << clean_text;
}

// A fuzz worker that the module ends or throws out of inside a callback is
// a finding, with its seed: by exit() (reported by the worker), by a
// thread's host call, by _exit(0) (the worker never tells its end), by an
// exception (told with where it was thrown from), or by a crash (told from
// the worker's crash record).
TEST_F(Validator, FuzzFindsAWorkerTheModuleEnds) {
  if (kWindows) GTEST_SKIP() << "nothing new under Wine: the workers are the validator's children";
  struct Case {
    const char* fault;
    const char* finding;
  };
  const Case cases[] = {
      {"exit-frame",
       "ostrel-host: the module called exit() from ovcTimestep of vessel V1 in "
       "frame 3"},
      {"thread-call",
       "ostrel-host: the module called SetThrusterLevel from a thread other than "
       "the host's"},
      {"quiet-exit", "fuzz: a worker ended with status 0 without telling its end, at seed "},
      {"throw-frame",
       "the module threw an exception from ovcTimestep of vessel V1 in frame 3: "
       "door jammed"},
      {"endless-print",
       "crashed the module: signal 6 (SIGABRT) in ovcTimestep of vessel V1 in frame 3"},
  };
  const fs::path out = dir_ / "fuzz.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const std::string command = Quote(ostrel_test::ProgramPath()) + " fuzz --duration 20 " +
                                Quote(Faulty(c.fault)) + " >" + Quote(out.string()) + " 2>&1";
    const int status = ExitStatus(std::system(command.c_str()));
    const std::string text = ReadFile(out);
    EXPECT_EQ(status, 1) << text;
    EXPECT_NE(text.find(c.finding), std::string::npos) << text;
    EXPECT_NE(text.find("replay: ostrel-host fuzz --seed "), std::string::npos) << text;
  }
}

// A flight under --check: each violation told with the script line that made
// it, and the run fails; the same flight of the sound build passes.
TEST_F(Validator, FlightUnderCheckTellsEachViolationAndFails) {
  if (kWindows) GTEST_SKIP() << "nothing new under Wine: the host program's own suite runs there";
  std::ofstream(dir_ / "s.flight") << "vessel A\nframes 2 0.1\nexit A\nvessel B\n";
  const fs::path err = dir_ / "err.txt";
  auto flight = [&](const std::string& module) {
    const std::string command = Quote(ostrel_test::ProgramPath()) + " --check --quiet --module " +
                                Quote(module) + " " + Quote((dir_ / "s.flight").string()) + " 2>" +
                                Quote(err.string());
    const int status = ExitStatus(std::system(command.c_str()));
    return std::make_pair(status, ReadFile(err));
  };
  const auto [status, text] = flight(Faulty("exit-call"));
  EXPECT_EQ(status, 1);
  EXPECT_NE(text.find("s.flight:3: contract violation: context-exit: SetThrusterLevel()"),
            std::string::npos)
      << text;
  // B is still alive at the end: its ovcExit is checked too.
  EXPECT_NE(text.find("s.flight: at the end of the run: contract violation: context-exit"),
            std::string::npos)
      << text;
  const auto [clean, clean_text] = flight(Faulty("none"));
  EXPECT_EQ(clean, 0) << clean_text;
  EXPECT_EQ(clean_text, "");
}

// The docs name every test and every rule of the host's contract.
TEST_F(Validator, DocsDescribeEveryTestAndRule) {
  if (kWindows) GTEST_SKIP() << "nothing new under Wine: the same lists";
  const std::string docs = ReadFile(fs::path(ostrel_test::SourceDir()) / "docs" / "validator.md");
  ASSERT_FALSE(docs.empty());
  // The first word of each line the program prints for `validate OPTION`.
  const auto first_words = [&](const std::string& option) {
    const fs::path out = dir_ / "out.txt";
    std::vector<std::string> words;
    const std::string command =
        Quote(ostrel_test::ProgramPath()) + " validate " + option + " >" + Quote(out.string());
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::istringstream lines(ReadFile(out));
    for (std::string line; std::getline(lines, line);)
      words.push_back(line.substr(0, line.find(' ')));
    return words;
  };
  const std::vector<std::string> tests = first_words("--list");
  for (const std::string& name : tests) {
    EXPECT_NE(docs.find("| `" + name + "` |"), std::string::npos) << name;
  }
  EXPECT_EQ(tests.size(), 10u);
  const std::vector<std::string> rules = first_words("--rules");
  for (const std::string& id : rules) {
    EXPECT_NE(docs.find("| `" + id + "`"), std::string::npos) << id;
  }
  EXPECT_GT(rules.size(), 10u);
}

// The reports: JUnit XML that names every test, and --list.
TEST_F(Validator, ReportsNameEveryRunAndTheSeedsOfRepeats) {
  if (kWindows) GTEST_SKIP() << "nothing new under Wine: the reports are written alike";
  const fs::path junit = dir_ / "report.xml";
  const Outcome r =
      Validate("--strictness 1 --seed 3 --only library,lifecycle,bad-name " + Quote(ModulePath()));
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("no validator test named 'bad-name'"), std::string::npos) << r.out;
  const Outcome ok = Validate(
      "--strictness 1 --seed 3 --only library,lifecycle --repeat 2 --skip library --junit " +
      Quote(junit.string()) + " " + Quote(ModulePath()));
  EXPECT_EQ(ok.status, 0) << ok.out;
  const std::string xml = ReadFile(junit);
  EXPECT_NE(xml.find("<testsuite name=\"ostrel-host validate\" tests=\"2\" failures=\"0\""),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<testcase classname=\"validate\" name=\"lifecycle\""), std::string::npos);
  EXPECT_EQ(xml.find("name=\"library\""), std::string::npos) << xml;
  ASSERT_TRUE(ok.report.is_object()) << ok.out;
  ASSERT_EQ(ok.report["tests"].size(), 2u);
  EXPECT_EQ(ok.report["tests"][0].value("seed", 0ull), 3ull);
  EXPECT_EQ(ok.report["tests"][1].value("seed", 0ull), 4ull);
  EXPECT_EQ(ok.report["tests"][1].value("result", ""), "PASSED");
}

}  // namespace
