// The validator at work: `ostrel-host validate` on the module and on the
// deliberately faulty modules (tests/faulty_module/), each caught by the test
// meant for it, as its JSON report and exit status show.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

#include "build_kind.h"
#include "program_test_support.h"

namespace {

// The module under test, as the program sees it.
std::string ModulePath() {
  return ostrel_test::FromEnvironment("OSTREL_MODULE", OSTREL_MODULE_PATH);
}

namespace fs = std::filesystem;
using nlohmann::json;
using ostrel_test::ExitStatus;
using ostrel_test::Quote;
using ostrel_test::ReadFile;

using ostrel_test::kSanitized;
using ostrel_test::kWindows;

// Whether heap blocks can be counted in this build.
constexpr bool kCountsAllocations = !kSanitized && !kWindows;

struct Outcome {
  int status = -1;
  std::string out;
  json report;
};

class Validator : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ostrel_test::NewTempFolder("ostrel-validator-test-");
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
    const bool counted = name == "allocation" || name == "heap-growth" || name == "guarded-heap";
    const std::string expected = counted && !kCountsAllocations ? "SKIPPED" : "PASSED";
    EXPECT_EQ(t.value("result", ""), expected) << name << ": " << t.dump();
    // The one warning the module gives, by design: its save keeps the gear, and the
    // free-running spin animation restarts at 0 after a load.
    const json warnings = t.value("warnings", json::array());
    for (const json& w : warnings) {
      EXPECT_EQ(w.get<std::string>().rfind("state-not-saved: ", 0), 0u) << name << ": " << w;
    }
    EXPECT_EQ(warnings.size(), name == "state-reload" ? 1u : 0u) << name << ": " << t.dump();
  }
  EXPECT_EQ(r.report["tests"].size(), 16u);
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
    const bool counted = name == "allocation" || name == "heap-growth" || name == "guarded-heap";
    const std::string expected = counted && !kCountsAllocations ? "SKIPPED" : "PASSED";
    EXPECT_EQ(t.value("result", ""), expected) << name << ": " << t.dump();
    EXPECT_TRUE(t.value("warnings", json::array()).empty()) << name << ": " << t.dump();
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

// The faults a check finds whatever the random choices: tried at three seeds.
bool FoundAtEverySeed(const std::string& fault) {
  for (const char* f : {"leak", "overrun", "uninit-save", "creation-count", "address", "kept-line",
                        "kept-handle"}) {
    if (fault == f) return true;
  }
  return false;
}

TEST_P(FaultIsCaught, ByTheTestMeantForIt) {
  const FaultCase& c = GetParam();
  const std::string expected = kWindows ? c.windows : kSanitized ? c.sanitized : c.expected;
  if (expected.empty()) GTEST_SKIP() << "nothing new in this build: the native run shows it";
  // A short limit where the fault is a hang; elsewhere one that only a hang reaches.
  const std::string timeout = expected == "TIMEOUT" ? "3" : "60";
  std::vector<std::string> seeds = {"7"};
  if (FoundAtEverySeed(c.fault)) seeds = {"7", "1", "20261225"};
  for (const std::string& seed : seeds) {
    SCOPED_TRACE("seed " + seed);
    std::string args = "--strictness 3 --seed " + seed;
    args += " --timeout " + timeout;
    args += std::string(" --only ") + c.test;
    args += " " + Quote(Faulty(c.fault));
    const Outcome r = Validate(args);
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
                  "saved again, the save differs from the first at line 1 (marked >)"},
        FaultCase{"shared-static", "independence", "FAILED", "FAILED", "",
                  "behaves differently beside other vessels"},
        FaultCase{"crash-text", "garbage-state", "CRASHED", "CRASHED", "CRASHED",
                  "the child ended by signal 11 (SIGSEGV) in ovcLoadStateEx of vessel G7 in frame "
                  "24, at line 2 of its block: \"dOoR 9999"},
        FaultCase{"loop-text", "garbage-state", "TIMEOUT", "TIMEOUT", "TIMEOUT",
                  "no result within"},
        FaultCase{"no-save", "state-round-trip", "SKIPPED", "SKIPPED", "",
                  "the module has no ovcSaveState"},
        FaultCase{"leak", "heap-growth", "FAILED", "SKIPPED", "SKIPPED",
                  "grows by 512 bytes per instance"},
        FaultCase{"overrun", "guarded-heap", "FAILED", "SKIPPED", "SKIPPED",
                  "written 8 byte(s) past its end (bytes 1 to 8 after it changed), "
                  "found after ovcTimestep"},
        FaultCase{"uninit-save", "fresh-memory", "FAILED", "PASSED|FAILED", "PASSED|FAILED",
                  "depends on uninitialised memory"},
        FaultCase{"address", "fresh-memory", "FAILED", "PASSED|FAILED", "PASSED|FAILED",
                  "depends on where the instance lives"},
        FaultCase{"creation-count", "placement", "FAILED", "FAILED", "FAILED",
                  "created second, after a vessel still alive"},
        FaultCase{"kept-line", "state-reload", "FAILED", "FAILED", "",
                  "loaded into a fresh vessel saves as"},
        FaultCase{"kept-handle", "garbage-state", "FAILED", "FAILED", "",
                  "scenario-handle-expired"},
        FaultCase{"null-groups", "class-definition", "FAILED", "FAILED", "",
                  "record-null-groups: AddAnimationComponent(grp null, ngrp 4)"},
        FaultCase{"bad-kind", "class-definition", "FAILED", "FAILED", "",
                  "record-kind-unknown: AddAnimationComponent(Kind() 99)"},
        FaultCase{"negative-count", "class-definition", "FAILED", "FAILED", "",
                  "group-count-range: CreateThrusterGroup(-5)"},
        FaultCase{"group-count-over", "class-definition", "FAILED", "FAILED", "",
                  "group-count-range: CreateThrusterGroup(1048576)"},
        FaultCase{"null-write", "contract", "FAILED", "FAILED", "",
                  "scenario-text-null: oapiWriteScenario_string(item null, value "
                  "null)"},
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
                  "the module called _exit(0) from ovcTimestep of vessel V1 in frame 3"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) {
      std::string name = info.param.fault;
      for (char& c : name) c = c == '-' ? '_' : c;
      return name;
    });

// A state saved with fewer digits than it holds is a warning at every seed:
// shown under the test, counted in the summary, in the JSON and the JUnit
// report; --warnings-as-errors makes it a failure.
// The sound module built three ways: linked with the host library, linked
// with nothing (it still loads and lives, the host's operations coming from
// the program), and linked with a helper library that links the host
// library. The library test fails the second only, saying how to link.
TEST_F(Validator, TheLibraryTestFailsAModuleThatDoesNotNameTheHostLibrary) {
  if (kWindows)
    GTEST_SKIP() << "a DLL that calls the host does not build without its import library";
  struct Case {
    const char* build;
    const char* library;  // the library test's result
    const char* said;     // a text of the report
  };
  const Case cases[] = {
      {"none", "PASSED", "needs the host library libostrel_headless.so"},
      {"unlinked", "FAILED",
       "the module does not name the host library libostrel_headless.so among the libraries it "
       "needs (its ELF NEEDED entries or theirs)"},
      {"indirect", "PASSED",
       "needs the host library libostrel_headless.so through libfaulty_link_helper.so"},
  };
  for (const Case& c : cases) {
    const Outcome r =
        Validate("--strictness 1 --seed 7 --only library,lifecycle " + Quote(Faulty(c.build)));
    ASSERT_TRUE(r.report.is_object()) << r.out;
    EXPECT_EQ(Result(r.report, "library"), c.library) << c.build << "\n" << r.out;
    EXPECT_EQ(Result(r.report, "lifecycle"), "PASSED") << c.build << "\n" << r.out;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << c.build << "\n" << r.out;
    EXPECT_EQ(r.status, std::string(c.library) == "PASSED" ? 0 : 1) << r.out;
  }
  const Outcome unlinked = Validate("--seed 7 --only library " + Quote(Faulty("unlinked")));
  for (const char* how : {"target_link_libraries(MODULE PRIVATE Ostrel::host)",
                          "pkg-config --libs ostrel-host", "-lostrel_headless"}) {
    EXPECT_NE(unlinked.out.find(how), std::string::npos) << how << "\n" << unlinked.out;
  }
}

TEST_F(Validator, ASaveThatLosesPrecisionIsAWarningAtEverySeed) {
  if (kWindows) GTEST_SKIP() << "nothing new under Wine: the native run covers this module";
  const fs::path junit = dir_ / "report.xml";
  for (const char* seed : {"1", "2", "3"}) {
    SCOPED_TRACE(seed);
    const Outcome r = Validate("--seed " + std::string(seed) + " --only state-reload --junit " +
                               Quote(junit.string()) + " " + Quote(Faulty("low-precision")));
    ASSERT_TRUE(r.report.is_object()) << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.report["tests"].size(), 1u);
    const json& t = r.report["tests"][0];
    EXPECT_EQ(t.value("result", ""), "PASSED") << t.dump();
    ASSERT_EQ(t["warnings"].size(), 1u) << t.dump();
    const std::string warning = t["warnings"][0].get<std::string>();
    EXPECT_EQ(warning.rfind("state-not-saved: ", 0), 0u) << warning;
    EXPECT_NE(warning.find("SetAnimation"), std::string::npos) << warning;  // the first call
    EXPECT_EQ(r.report["summary"].value("warnings", 0), 1) << r.report.dump();
    EXPECT_NE(r.out.find("warning state-not-saved: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", 1 warning(s) (seed"), std::string::npos) << r.out;
    EXPECT_NE(ReadFile(junit).find("warning state-not-saved: "), std::string::npos);

    const Outcome strict =
        Validate("--seed " + std::string(seed) + " --only state-reload --warnings-as-errors " +
                 Quote(Faulty("low-precision")));
    ASSERT_TRUE(strict.report.is_object()) << strict.out;
    EXPECT_EQ(strict.status, 1) << strict.out;
    EXPECT_EQ(Result(strict.report, "state-reload"), "FAILED") << strict.out;
  }
  // The same save with every digit gives none.
  const Outcome sound =
      Validate("--seed 1 --only state-reload --warnings-as-errors " + Quote(Faulty("none")));
  EXPECT_EQ(sound.status, 0) << sound.out;
}

// A handle of an exited vessel used in every frame is the module's fault
// whatever block it loaded: garbage-state finds it after the control loads
// too, says so, and blames no hostile block, at every seed. A module that
// also takes a non-finite door position from a line has both said: the
// control's kind first, then the block that led to the other.
TEST_F(Validator, AViolationWithoutAnyHostileBlockIsNotBlamedOnOne) {
  if (kWindows) GTEST_SKIP() << "nothing new under Wine: the native run covers this module";
  const std::string anyway =
      " violation(s) of the host's contract that occur without any hostile block too (not the "
      "blocks' doing): the first, as a control vessel makes it: handle-exited-vessel: "
      "SetThrusterLevel(";
  const std::string blamed = " violation(s) of the host's contract; the first after the block\n";
  struct Case {
    const char* fault;
    bool block_blamed;  // whether a hostile block is also blamed, after the control's kind
  };
  for (const Case& c : {Case{"foreign-handle", false}, Case{"both-kinds", true}}) {
    for (const char* seed : {"1", "2", "3"}) {
      SCOPED_TRACE(std::string(c.fault) + " seed " + seed);
      const Outcome r = Validate("--seed " + std::string(seed) + " --only garbage-state " +
                                 Quote(Faulty(c.fault)));
      ASSERT_TRUE(r.report.is_object()) << r.out;
      EXPECT_EQ(r.status, 1) << r.out;
      ASSERT_EQ(r.report["tests"].size(), 1u);
      const json& t = r.report["tests"][0];
      EXPECT_EQ(t.value("result", ""), "FAILED") << t.dump();
      const std::string reason = t.value("reason", "");
      const std::size_t control = reason.find(anyway);
      const std::size_t block = reason.find(blamed);
      ASSERT_NE(control, std::string::npos) << reason;
      if (c.block_blamed) {
        ASSERT_NE(block, std::string::npos) << reason;
        EXPECT_LT(control, block) << reason;
        ASSERT_FALSE(t["violations"].empty()) << t.dump();
        EXPECT_EQ(
            t["violations"][0].get<std::string>().rfind("number-not-finite: SetAnimation(", 0), 0u)
            << t.dump();
      } else {
        EXPECT_EQ(block, std::string::npos) << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;  // no block's lines shown
      }
    }
  }
}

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
      {"SIGTERM to a fuzz campaign", "fuzz --runs 1000 --base-seed 1 --jobs 2", "TERM", 143,
       "ostrel-host: stopped by SIGTERM: its children are ended and their temporary files "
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
    // The parent runs in the background; once a child's own folder is
    // there, the signal goes to the parent alone.
    const std::string line = "TMPDIR=" + Quote(tmp.string()) + " " +
                             Quote(ostrel_test::ProgramPath()) + " " + c.command + " " +
                             Quote(Faulty("loop-text")) + " >/dev/null 2>" + Quote(err.string()) +
                             " & p=$!; for i in $(seq 100); do ls -d " + Quote(tmp.string()) +
                             "/*/* >/dev/null 2>&1 && break; sleep 0.1; done; kill -" + c.signal +
                             " $p; wait $p; echo $? >" + Quote(status.string());
    ASSERT_EQ(std::system(("sh -c " + Quote(line)).c_str()), 0);
    const int code = std::stoi(ReadFile(status));
    if (c.status >= 0) {
      EXPECT_EQ(code, c.status);
    }
    EXPECT_EQ(ReadFile(err), c.message);
    // No process left whose environment names the folder (the children
    // inherit TMPDIR); one that is left is named by its command line and
    // state.
    bool left = true;
    std::string who;
    for (int attempt = 0; attempt < 50 && left; ++attempt) {
      left = false;
      who.clear();
      for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string environment = ReadFile(e.path() / "environ");
        if (environment.find("TMPDIR=" + tmp.string()) == std::string::npos) continue;
        left = true;
        std::string command = ReadFile(e.path() / "cmdline");
        std::replace(command.begin(), command.end(), '\0', ' ');
        who += "\n  " + e.path().filename().string() + ": " + command + "(" +
               ReadFile(e.path() / "stat") + ")";
      }
      if (left) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(left) << "a child still runs:" << who;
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
  // What it did: sequences run, the module's callbacks and the vessels'
  // timesteps, each sequence several of each.
  // The first line that begins "fuzz: ": the header reads "fuzz MODULE: ...".
  const std::size_t told = clean_text.find("\nfuzz: ");
  ASSERT_NE(told, std::string::npos) << clean_text;
  unsigned long long runs = 0;
  unsigned long long calls = 0;
  unsigned long long frames = 0;
  ASSERT_EQ(
      std::sscanf(clean_text.c_str() + told + 1,
                  "fuzz: %llu run(s), %llu call(s), %llu vessel-frame(s)", &runs, &calls, &frames),
      3)
      << clean_text;
  EXPECT_GT(runs, 0u) << clean_text;
  EXPECT_GT(calls, 10 * runs) << clean_text;
  EXPECT_GT(frames, 10 * runs) << clean_text;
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
      {"exit-frame", "the module called exit() from ovcTimestep of vessel V1 in frame 3"},
      {"thread-call", "the module called SetThrusterLevel from a thread other than the host's"},
      {"quiet-exit", "the module called _exit(0) from ovcTimestep of vessel V1 in frame 3"},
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

// The same faults in a campaign (--runs): each seed the module ends is a
// finding of its own, told with what the worker said or, for a crash, with
// the worker's crash record, and the campaign goes on to its last seed.
TEST_F(Validator, AFuzzCampaignFindsEveryWorkerTheModuleEnds) {
  if (kWindows) GTEST_SKIP() << "nothing new under Wine: the workers are the validator's children";
  struct Case {
    const char* fault;
    const char* finding;  // of each of the two seeds
  };
  const Case cases[] = {
      {"exit-frame",
       "exit: the worker exited with status 1: the module called exit() from "
       "ovcTimestep of vessel V1 in frame 3"},
      {"thread-call",
       "exit: the worker exited with status 1: the module called SetThrusterLevel "
       "from a thread other than the host's, in ovcTimestep of vessel V1 in frame 3"},
      {"quiet-exit",
       "exit: the worker exited with status 1: the module called _exit(0) from ovcTimestep of "
       "vessel V1 in frame 3"},
      {"throw-frame",
       "violation: 1 violation(s) of the host's contract; the first: the module threw an "
       "exception from ovcTimestep of vessel V1 in frame 3: door jammed"},
      {"endless-print",
       "crash: the module crashed the worker: signal 6 (SIGABRT) in ovcTimestep of vessel V1 in "
       "frame 3"},
  };
  const fs::path out = dir_ / "campaign.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const std::string command = Quote(ostrel_test::ProgramPath()) +
                                " fuzz --runs 2 --base-seed 5 " + Quote(Faulty(c.fault)) + " >" +
                                Quote(out.string()) + " 2>&1";
    const int status = ExitStatus(std::system(command.c_str()));
    const std::string text = ReadFile(out);
    EXPECT_EQ(status, 1) << text;
    for (const char* seed : {"5", "6"}) {
      EXPECT_NE(text.find(std::string("fuzz: seed ") + seed + ": " + c.finding), std::string::npos)
          << text;
    }
    EXPECT_NE(text.find("2 seed(s) run ("), std::string::npos) << text;
    EXPECT_NE(text.find("), 2 failing: 5 6"), std::string::npos) << text;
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
  EXPECT_EQ(tests.size(), 16u);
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

// Whether the text holds the form: literal text where '#' stands for a number
// (digits and points), '^' at the start and '$' at the end anchor it, and '|'
// separates forms of which one must match.
bool HasForm(const std::string& text, const std::string& form) {
  const auto digit = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
  // The form from f on matches the text from t on.
  const auto at = [&](std::size_t t, const std::string& f, bool to_end) {
    for (std::size_t i = 0; i < f.size(); ++i) {
      if (f[i] == '#') {
        if (t >= text.size() || !digit(text[t])) return false;
        while (t < text.size() && digit(text[t])) ++t;
      } else if (t >= text.size() || text[t++] != f[i]) {
        return false;
      }
    }
    return !to_end || t == text.size();
  };
  std::size_t from = 0;
  while (from <= form.size()) {
    std::size_t bar = form.find('|', from);
    if (bar == std::string::npos) bar = form.size();
    std::string f = form.substr(from, bar - from);
    const bool anchored = !f.empty() && f.front() == '^';
    const bool to_end = !f.empty() && f.back() == '$';
    if (anchored) f.erase(0, 1);
    if (to_end) f.pop_back();
    for (std::size_t t = 0; t <= (anchored ? 0 : text.size()); ++t) {
      if (at(t, f, to_end)) return true;
    }
    from = bar + 1;
  }
  return false;
}

// A slow frame is told its cost per vessel and frame as soon as the running
// mean is over the budget: FAILED with the slowest vessel's time, long before
// the test's limit (a TIMEOUT here would mean the run did not stop early).
struct BudgetCase {
  const char* option;  // the budget given, or "" for the default
  const char* budget;  // as the reason names it
};

void PrintTo(const BudgetCase& c, std::ostream* os) { *os << "budget " << c.budget; }

class SlowFrame : public Validator, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(SlowFrame, IsStoppedAtTheBudgetAndToldItsTime) {
  if (kWindows) GTEST_SKIP() << "nothing new under Wine: the same test body";
  const BudgetCase& c = GetParam();
  const Outcome r = Validate(std::string("--seed 7 --timeout 100 --only frame-cost ") + c.option +
                             " " + Quote(Faulty("slow-frame")));
  ASSERT_TRUE(r.report.is_object()) << r.out;
  EXPECT_EQ(r.status, 1) << r.out;
  ASSERT_EQ(Result(r.report, "frame-cost"), "FAILED") << r.out;
  const std::string reason = r.report["tests"][0].value("reason", "");
  const std::string budget = std::string(" per frame (budget ") + c.budget + ")$";
  EXPECT_TRUE(HasForm(reason, "^vessel V#: # ms" + budget + "|^vessel V#: # s" + budget)) << reason;
  const std::string notes = r.report["tests"][0]["notes"].dump();
  EXPECT_NE(notes.find("stopped after "), std::string::npos) << notes;
}

INSTANTIATE_TEST_SUITE_P(Budgets, SlowFrame,
                         ::testing::Values(BudgetCase{"", "1 ms"},
                                           BudgetCase{"--frame-budget-ns 5000000", "5 ms"}),
                         [](const ::testing::TestParamInfo<BudgetCase>& info) {
                           return std::string(*info.param.option == '\0' ? "default" : "given");
                         });

// A timeout names what was running: the callback, its vessel, the frame, the
// scenario block being loaded and the mean frame time so far; the limit of
// one callback ends a run that the whole test's limit would not yet.
struct TimeoutCase {
  const char* name;
  const char* fault;
  const char* test;
  const char* options;
  std::vector<const char*> shown;  // forms the reason holds (HasForm)
};

void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << c.fault << " under " << c.test; }

class TimeoutReport : public Validator, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(TimeoutReport, NamesWhatWasRunning) {
  if (kWindows) GTEST_SKIP() << "nothing new under Wine: the watchdog is the same thread";
  const TimeoutCase& c = GetParam();
  const Outcome r = Validate(std::string("--strictness 3 --seed 7 --only ") + c.test + " " +
                             c.options + " " + Quote(Faulty(c.fault)));
  ASSERT_TRUE(r.report.is_object()) << r.out;
  EXPECT_EQ(r.status, 1) << r.out;
  ASSERT_EQ(Result(r.report, c.test), "TIMEOUT") << r.out;
  const std::string reason = r.report["tests"][0].value("reason", "");
  for (const char* shown : c.shown) {
    EXPECT_TRUE(HasForm(reason, shown)) << shown << "\n" << reason;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TimeoutReport,
    ::testing::Values(
        TimeoutCase{
            "slow_frames_over_the_test_limit",
            "slow-frame",
            "contract",
            "--timeout 3",
            {"^no result within 3 s; running: ", "ovcTimestep of V#|ovcConsumeBufferedKey of V#",
             ", frame #",
             "mean frame time so far # ms per vessel|mean frame time so far # s per vessel"}},
        TimeoutCase{
            "a_load_over_the_callback_limit",
            "loop-text",
            "garbage-state",
            "--timeout 100 --callback-timeout 1",
            {"^a callback ran for more than 1 s (the limit of one callback): ",
             "ovcLoadStateEx of G#", "hostile block # of # (# line", "mean frame time so far"}}),
    [](const ::testing::TestParamInfo<TimeoutCase>& info) { return std::string(info.param.name); });

// A definition that is almost always a mistake is a warning: shown in the text
// report, the summary, the JSON and the JUnit report, and the test passes;
// under --warnings-as-errors the test fails on it.
struct WarningCase {
  const char* fault;
  const char* shown;  // the warning as the reports give it
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.fault; }

class DefinitionWarning : public Validator, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(DefinitionWarning, IsReportedAndFailsOnlyUnderWarningsAsErrors) {
  if (kWindows) GTEST_SKIP() << "nothing new under Wine: the same reports";
  const WarningCase& c = GetParam();
  const fs::path junit = dir_ / "report.xml";
  const std::string args =
      "--strictness 2 --seed 7 --only class-definition --junit " + Quote(junit.string()) + " ";
  const Outcome r = Validate(args + Quote(Faulty(c.fault)));
  ASSERT_TRUE(r.report.is_object()) << r.out;
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Result(r.report, "class-definition"), "PASSED") << r.out;
  EXPECT_EQ(r.report["tests"][0]["warnings"], json::array({c.shown})) << r.out;
  EXPECT_EQ(r.report["summary"].value("warnings", 0), 1) << r.out;
  EXPECT_NE(r.out.find(std::string("warning ") + c.shown), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("0 skipped, 1 warning(s) (seed 7)"), std::string::npos) << r.out;
  EXPECT_NE(ReadFile(junit).find(std::string("<system-out>warning ") + c.shown), std::string::npos)
      << ReadFile(junit);

  const Outcome strict = Validate(args + "--warnings-as-errors " + Quote(Faulty(c.fault)));
  ASSERT_TRUE(strict.report.is_object()) << strict.out;
  EXPECT_EQ(strict.status, 1) << strict.out;
  EXPECT_EQ(Result(strict.report, "class-definition"), "FAILED") << strict.out;
  EXPECT_NE(strict.report["tests"][0].value("reason", "").find(c.shown), std::string::npos)
      << strict.out;
  EXPECT_NE(ReadFile(junit).find("failures=\"1\""), std::string::npos) << ReadFile(junit);
}

INSTANTIATE_TEST_SUITE_P(
    Definitions, DefinitionWarning,
    ::testing::Values(WarningCase{"empty-group", "group-empty: group 2 (type 1) has no members"},
                      WarningCase{
                          "duplicate-member",
                          "group-duplicate-member: group 2 lists thruster 1 more than once"},
                      WarningCase{"no-tank", "thruster-no-tank: thruster 3 is fed by no tank"}),
    [](const ::testing::TestParamInfo<WarningCase>& info) {
      std::string name = info.param.fault;
      for (char& c : name) c = c == '-' ? '_' : c;
      return name;
    });

// Runs `ostrel-host ARGS` with its output in a file: the exit status and the output.
std::pair<int, std::string> Host(const fs::path& dir, const std::string& args) {
  const fs::path out = dir / "host.txt";
  const std::string command =
      Quote(ostrel_test::ProgramPath()) + " " + args + " >" + Quote(out.string()) + " 2>&1";
  const int status = ExitStatus(std::system(command.c_str()));
  return {status, ReadFile(out)};
}

json ReadJson(const fs::path& path) { return json::parse(ReadFile(path), nullptr, false); }

// The parts one after another, for a command line.
std::string Cat(std::initializer_list<std::string> parts) {
  std::string s;
  for (const std::string& p : parts) s += p;
  return s;
}

// A validate run in shares, one process each, joined: the same runs with the
// same seeds and results as the whole run, in its order; a share missing, a
// share given twice or a share without the common seed is refused.
TEST_F(Validator, ValidateSharesJoinIntoTheWholeRun) {
  if (kWindows) GTEST_SKIP() << "nothing new under Wine: the shares are plain processes";
  const std::string module = Quote(ModulePath());
  const std::string run = "validate --strictness 1 --seed 9 --repeat 2 ";
  const auto [whole_status, whole_text] =
      Host(dir_, run + "--json " + Quote((dir_ / "whole.json").string()) + " " + module);
  ASSERT_EQ(whole_status, 0) << whole_text;
  std::string shares;
  for (int k = 0; k < 3; ++k) {
    const fs::path share = dir_ / ("share" + std::to_string(k) + ".json");
    const auto [status, text] = Host(dir_, Cat({run, "--shard ", std::to_string(k), "/3 --json ",
                                                Quote(share.string()), " ", module}));
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("share " + std::to_string(k) + " of 3"), std::string::npos) << text;
    EXPECT_LT(ReadJson(share)["tests"].size(), 30u);
    shares += " " + Quote(share.string());
  }
  const fs::path joined = dir_ / "joined.json";
  const auto [status, text] =
      Host(dir_, "validate --join --json " + Quote(joined.string()) + shares);
  ASSERT_EQ(status, 0) << text;
  EXPECT_NE(text.find("32 test run(s): "), std::string::npos) << text;
  const auto runs = [](const json& report) {
    std::vector<std::string> list;
    for (const json& t : report["tests"]) {
      list.push_back(t.value("name", "") + " " + std::to_string(t.value("seed", 0ull)) + " " +
                     t.value("result", ""));
    }
    return list;
  };
  const json whole = ReadJson(dir_ / "whole.json");
  EXPECT_EQ(runs(ReadJson(joined)), runs(whole));
  EXPECT_EQ(runs(whole).size(), 32u);

  struct Refused {
    std::string args;
    int status;
    const char* message;
  };
  const std::string share0 = Quote((dir_ / "share0.json").string());
  const std::string share2 = Quote((dir_ / "share2.json").string());
  for (const Refused& r : {
           Refused{Cat({"validate --join ", share0, " ", share2}), 1, "lack share(s) 1 of 3"},
           Refused{Cat({"validate --join ", share0, " ", share0}), 1, "share 0 given twice"},
           Refused{Cat({run, "--shard 1/3 ", module}), 0, ""},
           Refused{"validate --shard 1/3 " + module, 2, "--shard needs --seed"},
           Refused{"validate --seed 1 --shard 3/3 " + module, 2, "--shard takes K/N"},
       }) {
    const auto [got, said] = Host(dir_, r.args);
    EXPECT_EQ(got, r.status) << r.args << "\n" << said;
    EXPECT_NE(said.find(r.message), std::string::npos) << r.args << "\n" << said;
  }
}

// A 1,000-seed fuzz campaign in 8 shares, plain processes one after another,
// finds the same failing seeds with the same findings as one run of it: every
// failing seed, not the first only, crashes as well as violations.
struct CampaignCase {
  const char* fault;
  const char* kind;       // of every finding
  const char* sanitized;  // under the sanitizers, which end a crashing worker with status 1
};

void PrintTo(const CampaignCase& c, std::ostream* os) { *os << c.fault; }

class FuzzCampaign : public Validator, public ::testing::WithParamInterface<CampaignCase> {};

TEST_P(FuzzCampaign, InEightSharesFindsWhatOneRunFinds) {
  if (kWindows) GTEST_SKIP() << "nothing new under Wine: the workers are the validator's children";
  const CampaignCase& c = GetParam();
  const std::string kind = kSanitized ? c.sanitized : c.kind;
  const std::string module = Quote(Faulty(c.fault));
  const std::string campaign = "fuzz --runs 1000 --base-seed 100 ";
  const fs::path one = dir_ / "one.json";
  const auto [one_status, one_text] =
      Host(dir_, campaign + "--jobs 2 --json " + Quote(one.string()) + " " + module);
  EXPECT_EQ(one_status, 1) << one_text;
  std::string shares;
  for (int k = 0; k < 8; ++k) {
    const fs::path share = dir_ / ("fuzz" + std::to_string(k) + ".json");
    Host(dir_, Cat({campaign, "--shard ", std::to_string(k), "/8 --json ", Quote(share.string()),
                    " ", module}));
    EXPECT_EQ(ReadJson(share).value("seeds_run", 0), 125) << k;
    shares += " " + Quote(share.string());
  }
  const fs::path joined = dir_ / "joined.json";
  const auto [status, text] = Host(dir_, "fuzz --join --json " + Quote(joined.string()) + shares);
  EXPECT_EQ(status, 1) << text;
  const json whole = ReadJson(one);
  const json parts = ReadJson(joined);
  ASSERT_TRUE(whole.is_object() && parts.is_object()) << one_text << text;
  EXPECT_EQ(parts["findings"], whole["findings"]);
  EXPECT_EQ(parts.value("seeds_run", 0), 1000);
  EXPECT_EQ(whole.value("seeds_run", 0), 1000);
  ASSERT_GT(whole["findings"].size(), 1u) << one_text;
  for (const json& f : whole["findings"]) {
    EXPECT_EQ(f.value("kind", ""), kind) << f.dump();
    const auto seed = f.value("seed", 0ull);
    EXPECT_TRUE(seed >= 100 && seed < 1100) << seed;
    EXPECT_NE(one_text.find("fuzz: seed " + std::to_string(seed) + ": " + kind), std::string::npos)
        << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FuzzCampaign,
                         ::testing::Values(CampaignCase{"nan-state", "violation", "violation"},
                                           CampaignCase{"crash-key", "crash", "exit"}),
                         [](const ::testing::TestParamInfo<CampaignCase>& info) {
                           std::string name = info.param.fault;
                           for (char& ch : name) ch = ch == '-' ? '_' : ch;
                           return name;
                         });

// A group count above the vessel's thrusters is refused before the array is
// read, with the checks on and off: no test crashes on a count of 2^20 given
// with an array of two thrusters, and the checked ones say why.
TEST_F(Validator, AGroupCountOverTheThrustersIsRefusedUnread) {
  if (kWindows) GTEST_SKIP() << "nothing new under Wine: the host's code is the same";
  const Outcome r =
      Validate("--strictness 1 --seed 7 --jobs 4 " + Quote(Faulty("group-count-over")));
  ASSERT_TRUE(r.report.is_object()) << r.out;
  for (const json& t : r.report["tests"]) {
    const std::string result = t.value("result", "");
    EXPECT_TRUE(result == "PASSED" || result == "FAILED" || result == "SKIPPED")
        << t.value("name", "") << ": " << t.dump();
  }
  EXPECT_EQ(Result(r.report, "frame-cost"), "PASSED") << r.out;  // unchecked: refused all the same
  EXPECT_NE(r.out.find("group-count-range: CreateThrusterGroup(1048576)"), std::string::npos)
      << r.out;
}

}  // namespace
