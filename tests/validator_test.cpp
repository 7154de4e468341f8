// The validator at work: `ostrel-host validate` on the module and on the
// deliberately faulty modules (tests/faulty_module/), each caught by the test
// meant for it, as its JSON report and exit status show.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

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

std::string Quote(const std::string& s) {
#if defined(_WIN32)
  return "\"" + s + "\"";
#else
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
#endif
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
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
#if defined(_WIN32)
    // cmd.exe takes a line that begins with a quote apart; a command before it keeps it whole.
    const std::string prefix = "cd /d " + Quote(dir_.string()) + " && ";
#else
    const std::string prefix;
#endif
    const std::string command = prefix + Quote(OSTREL_HOST_PROGRAM) + " validate --json " +
                                Quote(report.string()) + " " + args + " >" + Quote(out.string()) +
                                " 2>&1";
    Outcome r;
    const int raw = std::system(command.c_str());
#if defined(_WIN32)
    r.status = raw;
#else
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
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
  return std::string(OSTREL_FAULTY_DIR) + "/faulty_" + id + OSTREL_MODULE_SUFFIX;
}

// The real module at the strictness CI uses: every test passes, but for the
// allocation count where this build cannot count.
TEST_F(Validator, TheModulePassesEveryTestAtStrictness10) {
  const Outcome r =
      Validate("--strictness 10 --seed 20261222 --jobs 4 " + Quote(OSTREL_MODULE_PATH));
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
  const char* reason;     // a text the report gives, or ""
};

// Test names show the fault, not the bytes of the case.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.fault << " caught by " << c.test; }

class FaultIsCaught : public Validator, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultIsCaught, ByTheTestMeantForIt) {
  const FaultCase& c = GetParam();
  const std::string expected = kWindows ? c.windows : kSanitized ? c.sanitized : c.expected;
  if (expected.empty()) GTEST_SKIP() << "nothing new in this build: the native run shows it";
  const Outcome r = Validate(std::string("--strictness 3 --seed 7 --timeout 8 --only ") + c.test +
                             " " + Quote(Faulty(c.fault)));
  ASSERT_TRUE(r.report.is_object()) << r.out;
  const std::string result = Result(r.report, c.test);
  EXPECT_NE(("|" + expected + "|").find("|" + result + "|"), std::string::npos)
      << c.test << " gave " << result << ", expected " << expected << "\n"
      << r.out;
  const bool bad = result == "FAILED" || result == "CRASHED" || result == "TIMEOUT";
  EXPECT_EQ(r.status, bad ? 1 : 0) << r.out;
  if (*c.reason != '\0' && result == c.expected) {
    EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultIsCaught,
    ::testing::Values(FaultCase{"frame-alloc", "allocation", "FAILED", "SKIPPED", "SKIPPED",
                                "asked for by the module; the first in ovcTimestep"},
                      FaultCase{"stack-record", "contract", "FAILED", "FAILED|CRASHED", "FAILED",
                                "record-on-stack"},
                      FaultCase{"foreign-handle", "independence", "FAILED", "FAILED|CRASHED", "",
                                "handle-other-vessel"},
                      FaultCase{"exit-call", "lifecycle", "FAILED", "FAILED", "", "context-exit"},
                      FaultCase{"nan-state", "contract", "FAILED", "FAILED", "",
                                "number-not-finite"},
                      FaultCase{"bad-save", "state-round-trip", "FAILED", "FAILED", "",
                                "loaded into a fresh instance and saved again"},
                      FaultCase{"shared-static", "independence", "FAILED", "FAILED", "",
                                "behaves differently beside other vessels"},
                      FaultCase{"crash-text", "garbage-state", "CRASHED", "CRASHED", "CRASHED",
                                "the child ended by"},
                      FaultCase{"loop-text", "garbage-state", "TIMEOUT", "TIMEOUT", "TIMEOUT",
                                "no result within"},
                      FaultCase{"no-save", "state-round-trip", "SKIPPED", "SKIPPED", "",
                                "the module has no ovcSaveState"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) {
      std::string name = info.param.fault;
      for (char& c : name) c = c == '-' ? '_' : c;
      return name;
    });

// The reports: JUnit XML that names every test, and --list.
TEST_F(Validator, JunitReportAndListNameEveryTest) {
  if (kWindows) GTEST_SKIP() << "nothing new under Wine: the reports are written alike";
  const fs::path junit = dir_ / "report.xml";
  const Outcome r = Validate("--strictness 1 --seed 3 --only library,lifecycle,bad-name " +
                             Quote(OSTREL_MODULE_PATH));
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("no validator test named 'bad-name'"), std::string::npos) << r.out;
  const Outcome ok = Validate("--strictness 1 --seed 3 --only library,lifecycle --junit " +
                              Quote(junit.string()) + " " + Quote(OSTREL_MODULE_PATH));
  EXPECT_EQ(ok.status, 0) << ok.out;
  const std::string xml = ReadFile(junit);
  EXPECT_NE(xml.find("<testsuite name=\"ostrel-host validate\" tests=\"2\" failures=\"0\""),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<testcase classname=\"validate\" name=\"lifecycle\""), std::string::npos);
  EXPECT_EQ(Result(ok.report, "library"), "PASSED");
}

}  // namespace
