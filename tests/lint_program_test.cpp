// `ostrel-host lint` through the real program: each deliberately faulty
// build (tests/faulty_module/) caught by its check, with the exit status of
// an error and of a warning, the validator's `definition` test agreeing, and
// the module's own definition without errors or warnings.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "program_test_support.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ostrel_test::ExitStatus;
using ostrel_test::Quote;
using ostrel_test::ReadFile;

std::string ModulePath() {
  return ostrel_test::FromEnvironment("OSTREL_MODULE", OSTREL_MODULE_PATH);
}

std::string Faulty(const std::string& fault) {
  std::string id = fault;
  for (char& c : id) c = c == '-' ? '_' : c;
  return ostrel_test::FromEnvironment("OSTREL_FAULTY_DIR", OSTREL_FAULTY_DIR) + "/faulty_" + id +
         OSTREL_MODULE_SUFFIX;
}

// The exit status of a command line. cmd.exe drops the first and the last
// double quote of a line that begins with one, so there the line begins with
// a command word.
int System(const std::string& command) {
#if defined(_WIN32)
  return ExitStatus(std::system(("cd . && " + command).c_str()));
#else
  return ExitStatus(std::system(command.c_str()));
#endif
}

struct LintRun {
  int status = -1;
  std::string out;
  std::string report_text;  // the JSON report as written
  json report() const { return json::parse(report_text, nullptr, false); }
};

class LintProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ostrel_test::NewTempFolder("ostrel-lint-test-");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs `ostrel-host ARGS --json REPORT MODULE`, its text and the report.
  LintRun Host(const std::string& args, const std::string& module) {
    const fs::path report = dir_ / "report.json";
    const fs::path out = dir_ / "out.txt";
    std::error_code ec;
    fs::remove(report, ec);
    const std::string command = Quote(ostrel_test::ProgramPath()) + " " + args + " --json " +
                                Quote(report.string()) + " " + Quote(module) + " >" +
                                Quote(out.string()) + " 2>&1";
    LintRun r;
    r.status = System(command);
    r.out = ReadFile(out);
    r.report_text = ReadFile(report);
    return r;
  }

  fs::path dir_;
};

// The kinds of finding of a lint report that are warnings or errors, as
// "severity check".
std::set<std::string> Faults(const json& report) {
  std::set<std::string> found;
  for (const json& f : report["findings"]) {
    const std::string severity = f.value("severity", "");
    if (severity == "warning" || severity == "error") {
      found.insert(severity + " " + f.value("check", ""));
    }
  }
  return found;
}

struct LintCase {
  const char* fault;
  const char* severity;  // of the one finding the fault gives
  const char* check;
  const char* validate;  // the `definition` test's result
};

void PrintTo(const LintCase& c, std::ostream* os) { *os << c.fault << " caught by " << c.check; }

class LintFault : public LintProgram, public ::testing::WithParamInterface<LintCase> {};

TEST_P(LintFault, IsCaughtByItsCheckAndNothingElse) {
  const LintCase& c = GetParam();
  const bool error = std::string(c.severity) == "error";
  const LintRun r = Host("lint", Faulty(c.fault));
  const json report = r.report();
  ASSERT_TRUE(report.is_object()) << r.out;
  EXPECT_EQ(Faults(report), std::set<std::string>{std::string(c.severity) + " " + c.check})
      << report.dump(2);
  EXPECT_EQ(r.status, error ? 1 : 0) << r.out;
  EXPECT_EQ(report.value("passed", !error), !error) << r.out;
  EXPECT_NE(r.out.find(std::string("  ") + c.severity + ": " + c.check + ": "), std::string::npos)
      << r.out;

  const LintRun strict = Host("lint --warnings-as-errors", Faulty(c.fault));
  EXPECT_EQ(strict.status, 1) << strict.out;
  EXPECT_FALSE(strict.report().value("passed", true)) << strict.out;

  const LintRun v = Host("validate --only definition --seed 1", Faulty(c.fault));
  const json validated = v.report();
  ASSERT_TRUE(validated.is_object()) << v.out;
  ASSERT_EQ(validated["tests"].size(), 1u) << v.out;
  const json& t = validated["tests"][0];
  EXPECT_EQ(t.value("result", ""), c.validate) << t.dump(2);
  EXPECT_EQ(v.status, error ? 1 : 0) << v.out;
  EXPECT_NE(v.out.find(c.check), std::string::npos) << v.out;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LintFault,
    ::testing::Values(LintCase{"wrong-way", "error", "group-direction", "FAILED"},
                      LintCase{"off-centre", "warning", "group-parasitic", "PASSED"},
                      LintCase{"moments", "error", "inertia", "FAILED"},
                      LintCase{"tipping", "error", "contact-centre-of-mass", "FAILED"},
                      LintCase{"flat-feet", "error", "contact-triangle", "FAILED"},
                      LintCase{"dock-length", "warning", "docking-port", "PASSED"},
                      LintCase{"dock-angle", "warning", "docking-port", "PASSED"},
                      LintCase{"empty-group", "warning", "group-empty", "PASSED"},
                      LintCase{"duplicate-member", "warning", "group-duplicate-member", "PASSED"},
                      LintCase{"no-tank", "warning", "thruster-no-tank", "PASSED"}),
    [](const ::testing::TestParamInfo<LintCase>& info) {
      std::string name = info.param.fault;
      for (char& ch : name) ch = ch == '-' ? '_' : ch;
      return name;
    });

// The sound build and the module itself: no error and no warning, so exit 0
// even under --warnings-as-errors, and every check made.
TEST_F(LintProgram, TheSoundBuildAndTheModuleHaveNoErrorsOrWarnings) {
  for (const std::string& module : {Faulty("none"), ModulePath()}) {
    const LintRun r = Host("lint --warnings-as-errors", module);
    const json report = r.report();
    ASSERT_TRUE(report.is_object()) << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Faults(report).empty()) << report.dump(2);
    EXPECT_EQ(report.value("not_checked", -1), 0) << report.dump(2);
    EXPECT_NE(r.out.find("0 errors, 0 warnings, 0 not checked"), std::string::npos) << r.out;
  }
}

// The hover check under the gravity given: Ostrel's hover engine lifts 2.15
// times its full weight under standard gravity, so under 30 m/s² it cannot
// lift the full craft, a warning of lint and of the validator's `definition`
// test (whose child process is given the gravity). The report names the
// gravity it used.
TEST_F(LintProgram, TheHoverCheckTakesTheGravityGiven) {
  struct Case {
    const char* options;
    double gravity;
    const char* hover;  // the hover check's severity
  };
  for (const Case& c : {Case{"", 9.80665, "information"}, Case{"--gravity 30", 30, "warning"},
                        Case{"--gravity=1.62", 1.62, "information"}}) {
    const std::string options = c.options;
    const LintRun r = Host("lint " + options, ModulePath());
    const json report = r.report();
    ASSERT_TRUE(report.is_object()) << r.out;
    EXPECT_EQ(report.value("gravity", 0.0), c.gravity) << options;
    std::ostringstream head;
    head << "lint of " << ModulePath() << ", gravity " << c.gravity << " m/s²\n";
    EXPECT_EQ(r.out.rfind(head.str(), 0), 0u) << r.out;
    std::string hover;
    for (const json& f : report["findings"]) {
      if (f.value("check", "") == "hover-thrust") hover = f.value("severity", "");
    }
    EXPECT_EQ(hover, c.hover) << options << ": " << report.dump(2);
    const bool warned = std::string(c.hover) == "warning";
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Host("lint --warnings-as-errors " + options, ModulePath()).status, warned ? 1 : 0);

    const LintRun v = Host("validate --only definition --seed 1 " + options, ModulePath());
    const json validated = v.report();
    ASSERT_TRUE(validated.is_object()) << v.out;
    ASSERT_EQ(validated["tests"].size(), 1u) << v.out;
    const json& t = validated["tests"][0];
    EXPECT_EQ(t.value("result", ""), "PASSED") << t.dump(2);
    EXPECT_EQ(t["warnings"].size(), warned ? 1u : 0u) << t.dump(2);
    EXPECT_EQ(v.out.find("cannot lift the craft with full tanks") != std::string::npos, warned)
        << v.out;
  }
}

// What a module leaves unset is not checked, which is no error and no
// warning: each check that needs it says so.
TEST_F(LintProgram, WhatTheModuleLeavesUnsetIsNotCheckedAndNoFault) {
  const LintRun r = Host("lint --warnings-as-errors", Faulty("bare"));
  const json report = r.report();
  ASSERT_TRUE(report.is_object()) << r.out;
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Faults(report).empty()) << report.dump(2);
  std::set<std::string> not_checked;
  for (const json& f : report["findings"]) {
    if (f.value("severity", "") == "not checked") not_checked.insert(f.value("check", ""));
  }
  EXPECT_EQ(not_checked, (std::set<std::string>{"mass", "inertia", "group-parasitic",
                                                "contact-triangle", "docking-port"}));
  EXPECT_EQ(report.value("not_checked", -1), 5) << report.dump(2);
  EXPECT_NE(r.out.find("0 errors, 0 warnings, 5 not checked"), std::string::npos) << r.out;
}

// The module's gear sends other contact sets when it moves: each is checked,
// beside the one of the class definition, and the hover thrust is reported.
TEST_F(LintProgram, TheModulesGearSetsAreCheckedBesideTheClassSet) {
  const LintRun r = Host("lint", ModulePath());
  const json report = r.report();
  ASSERT_TRUE(report.is_object()) << r.out;
  std::vector<std::string> sets;
  bool hover = false;
  for (const json& f : report["findings"]) {
    if (f.value("check", "") == "contact-centre-of-mass") sets.push_back(f.value("subject", ""));
    if (f.value("check", "") == "hover-thrust") hover = true;
  }
  ASSERT_GE(sets.size(), 3u) << report.dump(2);
  EXPECT_EQ(sets[0], "contact set class");
  for (std::size_t i = 1; i < sets.size(); ++i) {
    EXPECT_EQ(sets[i].rfind("contact set after key 0x22", 0), 0u) << sets[i];
  }
  EXPECT_TRUE(hover) << report.dump(2);
}

// The JSON goes to standard output in place of the text with '-'.
TEST_F(LintProgram, JsonToStandardOutputReplacesTheText) {
  const fs::path out = dir_ / "stdout.json";
  const std::string command = Quote(ostrel_test::ProgramPath()) + " lint --json - " +
                              Quote(Faulty("tipping")) + " >" + Quote(out.string());
  EXPECT_EQ(System(command), 1);
  const json report = json::parse(ReadFile(out), nullptr, false);
  ASSERT_TRUE(report.is_object()) << ReadFile(out);
  EXPECT_EQ(report.value("errors", -1), 1) << report.dump(2);
  EXPECT_EQ(Faults(report), std::set<std::string>{"error contact-centre-of-mass"});
}

}  // namespace

namespace {

// Wrong usage is status 2 with the program's message; a module that does not
// load is status 1.
TEST_F(LintProgram, WrongUsageAndAModuleThatDoesNotLoadAreRefused) {
  struct Refused {
    std::string args;
    int status;
    const char* message;
  };
  const std::string none = Quote(Faulty("none"));
  const Refused cases[] = {
      {"lint", 2, "no module library given"},
      {"lint " + none + " " + none, 2, "more than one module library given"},
      {"lint --json", 2, "--json needs a value"},
      {"lint --strict " + none, 2, "unknown option --strict"},
      {"lint --warnings-as-errors --warnings-as-errors " + none, 2,
       "--warnings-as-errors given twice"},
      {"lint " + Quote((dir_ / "missing.so").string()), 1, "cannot load the module library"},
  };
  for (const Refused& c : cases) {
    const fs::path out = dir_ / "refused.txt";
    const std::string command =
        Quote(ostrel_test::ProgramPath()) + " " + c.args + " >" + Quote(out.string()) + " 2>&1";
    EXPECT_EQ(System(command), c.status) << c.args;
    EXPECT_NE(ReadFile(out).find(c.message), std::string::npos) << c.args << ": " << ReadFile(out);
  }
}

}  // namespace
