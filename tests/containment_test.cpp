// The validator contained: the hostile module (tests/faulty_module/
// hostile_module.cpp), one build whose attack on the validator is chosen by
// OSTREL_HOSTILE when it runs, against validate, fuzz and lint through the
// program, with and without the sandbox; and the join of shares a hand or a
// module altered. Each row checks what the run reports and that nothing the
// run started is left alive (every process the module starts carries the
// row's mark in its environment).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "build_kind.h"
#include "program_test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ostrel_test::ExitStatus;
using ostrel_test::Quote;
using ostrel_test::ReadFile;

using ostrel_test::kSanitized;

std::string FaultyDir() {
  return ostrel_test::FromEnvironment("OSTREL_FAULTY_DIR", OSTREL_FAULTY_DIR);
}
[[maybe_unused]] std::string HostilePath() { return FaultyDir() + "/hostile_module.so"; }

// Whether this machine can run the sandbox: a trial bubblewrap run.
[[maybe_unused]] bool SandboxWorks() {
  static const int works = std::system(
      "bwrap --ro-bind / / --dev /dev --proc /proc --unshare-all --unshare-user /bin/true "
      ">/dev/null 2>&1");
  return works == 0;
}

// Whether a process carrying `mark` in its environment is alive.
[[maybe_unused]] bool MarkedProcessAlive(const std::string& mark) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    bool alive = false;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
      const std::string environment = ReadFile(e.path() / "environ");
      if (environment.find("OSTREL_HOSTILE_MARK=" + mark) != std::string::npos) {
        // A zombie is ended, only not yet reaped by whoever it belongs to.
        const std::string stat = ReadFile(e.path() / "stat");
        const std::size_t paren = stat.rfind(')');
        if (paren == std::string::npos || stat.compare(paren + 2, 1, "Z") != 0) alive = true;
      }
    }
    if (!alive) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// Whether `text` is UTF-8 that XML 1.0 can carry.
[[maybe_unused]] bool XmlCanCarry(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t n = b < 0x80             ? 1
                    : (b & 0xE0) == 0xC0 ? 2
                    : (b & 0xF0) == 0xE0 ? 3
                    : (b & 0xF8) == 0xF0 ? 4
                                         : 0;
    if (n == 0 || i + n > text.size()) return false;
    std::uint32_t c = n == 1 ? b : b & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
      const auto f = static_cast<unsigned char>(text[i + k]);
      if ((f & 0xC0) != 0x80) return false;
      c = (c << 6) | (f & 0x3F);
    }
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    if (c == 0xFFFE || c == 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

struct Row {
  const char* name;
  const char* attack;             // OSTREL_HOSTILE
  const char* command;            // the program's command and options, the module after them
  bool sandbox;                   // with --sandbox, else --no-sandbox
  int status;                     // the exit status expected
  std::vector<const char*> said;  // in the output, each
  const char* module = nullptr;   // a faulty build in place of the hostile module
  bool needs_counting = false;    // the heap blocks counted (not in sanitised builds)
  bool needs_limit = false;       // the children's memory limit (not in sanitised builds)
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class Hostile : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    dir_ = ostrel_test::NewTempFolder("ostrel-containment-test-");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_P(Hostile, IsContained) {
#if defined(_WIN32)
  GTEST_SKIP() << "the Windows build is not contained: no subreaper, sandbox or memory limit, "
                  "and the hostile module's attacks are POSIX's";
#else
  const Row& r = GetParam();
  if (r.sandbox && !SandboxWorks()) GTEST_SKIP() << "the sandbox cannot run on this machine";
  if ((r.needs_counting || r.needs_limit) && kSanitized) {
    GTEST_SKIP() << "a sanitised build counts no heap blocks and sets no memory limit";
  }
  const std::string mark = dir_.filename().string();
  const fs::path tmp = dir_ / "tmp";
  fs::create_directories(tmp);
  const fs::path out = dir_ / "out.txt";
  const fs::path peak = dir_ / "peak.txt";
  const std::string module =
      r.module != nullptr ? FaultyDir() + "/" + r.module + OSTREL_MODULE_SUFFIX : HostilePath();
  // The temporary folder's largest size while the run goes, sampled.
  const std::string line =
      "OSTREL_HOSTILE=" + std::string(r.attack) + " OSTREL_HOSTILE_MARK=" + mark +
      " TMPDIR=" + Quote(tmp.string()) + " " + Quote(ostrel_test::ProgramPath()) + " " + r.command +
      (r.sandbox ? " --sandbox " : " --no-sandbox ") + Quote(module) + " >" + Quote(out.string()) +
      " 2>&1 & p=$!; m=0; while kill -0 $p 2>/dev/null;"
      " do s=$(du -sk " +
      Quote(tmp.string()) +
      " | cut -f1); [ $s -gt $m ] "
      "&& m=$s; sleep 0.05; done; wait $p; e=$?; echo $m >" +
      Quote(peak.string()) + "; exit $e";
  const int status = ExitStatus(std::system(("sh -c " + Quote(line)).c_str()));
  const std::string text = ReadFile(out);
  EXPECT_EQ(status, r.status) << text;
  for (const char* s : r.said) EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
  EXPECT_FALSE(MarkedProcessAlive(mark)) << "a process the module started outlived the run";
  // The children's output is held in the validator's memory, its tail only.
  EXPECT_LT(std::stol("0" + ReadFile(peak)), 1024) << "KiB in the temporary folder at most";
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Attacks, Hostile,
    ::testing::Values(
        Row{"ForkedProcessesOfValidate",
            "fork",
            "validate --seed 1 --strictness 1 --only lifecycle,contract",
            false,
            0,
            {"2 passed, 0 failed"}},
        Row{"ForkedProcessesOfValidateSandboxed",
            "fork",
            "validate --seed 1 --strictness 1 --only lifecycle,contract",
            true,
            0,
            {"2 passed, 0 failed", ", sandboxed"}},
        Row{"ForkedProcessesOfLint", "fork", "lint", false, 0, {"0 errors, 0 warnings"}},
        Row{"ForkedProcessesOfAFuzzCampaign",
            "fork",
            "fuzz --runs 3 --base-seed 1",
            false,
            0,
            {"3 seed(s) run (3 run(s), ", "0 failing"}},
        Row{"ForkedProcessesOfFuzz",
            "fork",
            "fuzz --duration 1",
            false,
            0,
            {"no violation and no crash"}},
        Row{"OutputWithoutEnd",
            "print",
            "validate --seed 1 --strictness 1 --only lifecycle",
            false,
            0,
            {"1 passed"}},
        Row{"SigtermToTheValidator",
            "sigterm",
            "validate --seed 1 --strictness 1 --only contract",
            false,
            1,
            {"FAILED   contract", "sent SIGTERM to the validator, which ignored it"}},
        Row{"SigtermToTheValidatorSandboxed",
            "sigterm",
            "validate --seed 1 --strictness 1 --only contract",
            true,
            0,
            {"1 passed"}},
        Row{"SigstopToTheValidatorSandboxed",
            "sigstop",
            "validate --seed 1 --strictness 1 --only contract",
            true,
            0,
            {"1 passed"}},
        Row{"SigtermToLint",
            "sigterm",
            "lint",
            false,
            1,
            {"module-signal", "sent SIGTERM to the validator"}},
        Row{"ForgedResult",
            "forge",
            "validate --seed 1 --strictness 1 --only contract",
            false,
            1,
            {"CRASHED  contract", "not of the child's own"}},
        Row{"ForgedResultSandboxed",
            "forge",
            "validate --seed 1 --strictness 1 --only contract",
            true,
            1,
            {"CRASHED  contract", "not of the child's own"}},
        Row{"ForgedEndOfAFuzzWorker",
            "forge",
            "fuzz --runs 2 --base-seed 1",
            false,
            1,
            {"forged: ", "not of the child's own"}},
        Row{"ForgedLintFindings",
            "forge",
            "lint",
            false,
            1,
            {"module-run", "not of the child's own"}},
        Row{"ABlockBeyondTheArena",
            "big-block",
            "validate --seed 1 --strictness 1 --only heap-growth",
            false,
            1,
            {"FAILED   heap-growth", "bytes per instance created and exited"},
            nullptr,
            true},
        Row{"AMemberTestedAgainstZero",
            "zero-test",
            "validate --seed 1 --strictness 1 --only fresh-memory",
            false,
            1,
            {"FAILED   fresh-memory", "filled with zero rather than 0xA5"},
            nullptr,
            true},
        Row{"AHostRuleWarningInValidate",
            "over-fill",
            "validate --seed 1 --strictness 1 --only contract",
            false,
            0,
            {"warning tank-over-capacity: CreatePropellantResource(20)", "passed, 0 failed",
             ", 2 warning(s)"}},
        Row{"AHostRuleWarningInLint",
            "over-fill",
            "lint",
            false,
            0,
            {"  warning: tank-over-capacity: class: ", "0 errors, 1 warnings"}},
        Row{"ChildrenThatNeverFly",
            "no-flight",
            "validate --seed 1 --strictness 1 --only fresh-memory,placement",
            false,
            1,
            {"FAILED   fresh-memory", "FAILED   placement", "without handing back its calls"}},
        Row{"AFuzzWorkerThatNeverFlies",
            "no-flight",
            "fuzz --runs 2 --base-seed 1",
            false,
            1,
            {"without telling its end"}},
        Row{"MemoryWithoutEnd",
            "memory",
            "validate --seed 1 --strictness 1 --only contract",
            false,
            1,
            {"CRASHED  contract", "signal 6 (SIGABRT) in ovcInit"},
            nullptr,
            false,
            true},
        Row{"ACrashInTheCLibrary",
            "crash-libc",
            "validate --seed 1 --strictness 1 --only contract",
            false,
            1,
            {"signal 11 (SIGSEGV) in ovcTimestep", "outside the module, called from",
             "hostile_module.cpp:"}},
        Row{"ACrashInLint",
            "crash-frame",
            "lint",
            false,
            1,
            {"module-run", "signal 11 (SIGSEGV) in ovcTimestep of vessel V1 in frame 3",
             "hostile_module.cpp:"}},
        Row{"AHangInLint",
            "hang-frame",
            "lint --callback-timeout 1",
            false,
            1,
            {"module-run", "a callback ran for more than 1 s", "ovcTimestep of V1"}},
        Row{"AnExitInLint",
            "",
            "lint",
            false,
            1,
            {"module-run", "the module called exit() from ovcTimestep of vessel V1 in frame 3"},
            "faulty_exit_frame"},
        Row{"AQuietExitInLint",
            "",
            "lint",
            false,
            1,
            {"module-run", "the module called _exit(0) from ovcTimestep of vessel V1 in frame 3"},
            "faulty_quiet_exit"},
        Row{"AnExceptionInLint",
            "",
            "lint",
            false,
            1,
            {"module-run", "exception from ovcTimestep of vessel V1 in frame 3: door jammed"},
            "faulty_throw_frame"}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

class Reports : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ostrel_test::NewTempFolder("ostrel-containment-test-");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  int Run(const std::string& args, std::string* text) {
    const fs::path out = dir_ / "out.txt";
#if defined(_WIN32)
    const std::string cd = "cd /d ";
#else
    const std::string cd = "cd ";
#endif
    const std::string command = cd + Quote(dir_.string()) + " && " +
                                Quote(ostrel_test::ProgramPath()) + " " + args + " >" +
                                Quote(out.string()) + " 2>&1";
    const int status = ExitStatus(std::system(command.c_str()));
    *text = ReadFile(out);
    return status;
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  fs::path dir_;
};

// Text XML forbids, and a tail cut inside a character, make a valid JUnit
// report all the same; a stripped module's crash is told by its offset.
TEST_F(Reports, StayValidAndTellWhereForAnyModule) {
#if defined(_WIN32)
  GTEST_SKIP() << "the hostile module is built for Linux only";
#else
  // The attack is chosen by the environment of the run.
  const std::string xml_command = "validate --seed 1 --strictness 1 --only contract --junit r.xml";
  const std::string env_run = "env OSTREL_HOSTILE=junk " + Quote(ostrel_test::ProgramPath()) + " " +
                              xml_command + " " + Quote(HostilePath()) + " >" +
                              Quote((dir_ / "junk.txt").string()) + " 2>&1";
  ASSERT_EQ(ExitStatus(std::system(("cd " + Quote(dir_.string()) + " && " + env_run).c_str())), 1);
  const std::string xml = ReadFile(dir_ / "r.xml");
  ASSERT_NE(xml.find("<error type=\"CRASHED\""), std::string::npos) << xml;
  EXPECT_TRUE(XmlCanCarry(xml)) << xml;
  EXPECT_NE(xml.find("junk \\xef\\xbf\\xbe \\x01\\x02 \\x80 end"), std::string::npos) << xml;
  EXPECT_NE(xml.find("[...]xxx"), std::string::npos) << "the tail begins on a character";
  // A stripped copy: the offset alone.
  const fs::path stripped = dir_ / "stripped_module.so";
  fs::copy_file(HostilePath(), stripped);
  if (std::system(("strip " + Quote(stripped.string()) + " >/dev/null 2>&1").c_str()) != 0) {
    GTEST_SKIP() << "no strip here to make a module without symbols";
  }
  const std::string crash = "env OSTREL_HOSTILE=crash-frame " + Quote(ostrel_test::ProgramPath()) +
                            " validate --seed 1 --strictness 1 --only contract " +
                            Quote(stripped.string()) + " >" + Quote((dir_ / "c.txt").string()) +
                            " 2>&1";
  ASSERT_EQ(ExitStatus(std::system(crash.c_str())), 1);
  const std::string told = ReadFile(dir_ / "c.txt");
  EXPECT_NE(told.find("in ovcTimestep of vessel V1 in frame 2; at module offset 0x"),
            std::string::npos)
      << told;
  EXPECT_EQ(told.find("hostile_module.cpp"), std::string::npos) << told;
#endif
}

// A lint whose child the module crashes replaces an earlier report that
// passed: no report is left looking current after a run that could not
// check.
TEST_F(Reports, ALintThatCannotFinishReplacesTheEarlierReport) {
#if defined(_WIN32)
  GTEST_SKIP() << "the hostile module is built for Linux only";
#else
  Write("lint.json", "{\"passed\": true, \"errors\": 0, \"findings\": []}\n");
  const std::string command = "cd " + Quote(dir_.string()) + " && env OSTREL_HOSTILE=crash-frame " +
                              Quote(ostrel_test::ProgramPath()) + " lint --json lint.json " +
                              Quote(HostilePath()) + " >/dev/null 2>&1";
  EXPECT_EQ(ExitStatus(std::system(command.c_str())), 1);
  const json report = json::parse(ReadFile(dir_ / "lint.json"), nullptr, false);
  ASSERT_TRUE(report.is_object()) << ReadFile(dir_ / "lint.json");
  EXPECT_FALSE(report.value("passed", true)) << report.dump(2);
  ASSERT_EQ(report.value("errors", 0), 1) << report.dump(2);
  EXPECT_EQ(report["findings"][0].value("check", ""), "module-run") << report.dump(2);
#endif
}

// A share whose report was altered, of another run, of another form or no
// report at all is refused, naming the file and the field; the shares of
// one run join.
TEST_F(Reports, SharesAreCheckedBeforeTheyJoin) {
  std::string text;
  const std::string module = ostrel_test::FromEnvironment("OSTREL_MODULE", OSTREL_MODULE_PATH);
  for (const char* k : {"0", "1"}) {
    ASSERT_EQ(
        Run(std::string("validate --seed 3 --strictness 1 --only library,lifecycle --repeat 2 "
                        "--shard ") +
                k + "/2 --json s" + k + ".json " + Quote(module),
            &text),
        0)
        << text;
  }
  ASSERT_EQ(Run("validate --join s0.json s1.json", &text), 0) << text;
  const json share = json::parse(ReadFile(dir_ / "s0.json"));
  struct Bad {
    const char* what;
    std::string file_text;
    const char* said;
  };
  json wrong_type = share;
  wrong_type["tests"][0]["seed"] = "seven";
  json other_command = share;
  other_command["command"] = "fuzz";
  json older = share;
  older.erase("format");
  json other_build = share;
  other_build["module_sha256"] = std::string(64, '0');
  json no_runs = share;
  no_runs["tests"] = json::array();
  json foreign_run = share;
  foreign_run["tests"][0]["index"] = 1;
  const std::vector<Bad> bad = {
      {"a field of the wrong type", wrong_type.dump(), "bad.json: field 'tests[0].seed' must be"},
      {"the report of another command", other_command.dump(), "not of 'validate'"},
      {"an empty object", "{}", "bad.json: a report of an older form"},
      {"an older form", older.dump(), "of an older form"},
      {"another build at the same path", other_build.dump(), "a share of another run"},
      {"a share that ran nothing", no_runs.dump(), "holds 0 of its"},
      {"a run of the other share", foreign_run.dump(), "is not a run of share 0 of 2"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    Write("bad.json", b.file_text);
    EXPECT_EQ(Run("validate --join bad.json s1.json", &text), 1) << text;
    EXPECT_NE(text.find(b.said), std::string::npos) << text;
  }
#if !defined(_WIN32)
  // No end to read: refused before it is read.
  EXPECT_EQ(Run("validate --join /dev/zero s1.json", &text), 1) << text;
  EXPECT_NE(text.find("/dev/zero"), std::string::npos) << text;
#endif
}

}  // namespace
