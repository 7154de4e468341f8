// The host's contract as a table: the table against the declarations of
// host/, the rule list and docs/validator.md, so that none drifts from the
// others; then one fault per rule family or check, each caught through the
// program (`ostrel-host validate`, or a flight under `--check`) from one
// build of tests/faulty_module/contract_faults.cpp, which reads the fault
// from OSTREL_CONTRACT_FAULT.
#include "headless/contract.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "build_kind.h"
#include "headless/contract_table.h"
#include "host_declarations.h"
#include "program_test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ostrel_test::Quote;
using ostrel_test::ReadFile;

using ostrel_test::kLinux;
using ostrel_test::kSanitized;
using ostrel_test::kWindows;

// --- the table against what it describes --------------------------------------

using ostrel_test::Declared;

using ostrel_test::Split;

std::vector<headless::ContractEntry> Entries() {
  std::size_t count = 0;
  const headless::ContractEntry* table = headless::ContractTable(&count);
  return {table, table + count};
}

TEST(ContractTable, HasARowForEveryArgumentAndResultOfEveryOperationAndCallback) {
  std::vector<Declared> declared =
      ostrel_test::Operations(ReadFile(ostrel_test::SourceFile("host/vessel_api.h")));
  const std::vector<Declared> callbacks =
      ostrel_test::Callbacks(ReadFile(ostrel_test::SourceFile("host/module_callbacks.h")));
  ASSERT_GE(declared.size(), 40u) << "host/vessel_api.h was not read";
  ASSERT_EQ(callbacks.size(), 7u) << "host/module_callbacks.h was not read";
  declared.insert(declared.end(), callbacks.begin(), callbacks.end());
  // (operation, item) of every row, items split.
  std::set<std::pair<std::string, std::string>> rows;
  for (const headless::ContractEntry& e : Entries()) {
    for (const std::string& item : Split(e.item, ", ")) rows.insert({e.operation, item});
  }
  std::set<std::string> names;
  for (const Declared& d : declared) {
    names.insert(d.name);
    for (const std::string& p : d.params) {
      EXPECT_TRUE(rows.count({d.name, p}) != 0) << d.name << " has no row for its argument " << p;
    }
    if (d.returns) {
      EXPECT_TRUE(rows.count({d.name, "result"}) != 0) << d.name << " has no row for its result";
    }
  }
  // And no row names what host/ does not declare.
  for (const auto& [operation, item] : rows) {
    if (operation == "VESSEL (every member)" || operation == "every callback") continue;
    ASSERT_TRUE(names.count(operation) != 0) << operation << " is not declared in host/";
    if (item == "result" || item == "context") continue;
    bool param = false;
    for (const Declared& d : declared) {
      for (const std::string& p : d.params) param = param || (d.name == operation && p == item);
    }
    EXPECT_TRUE(param) << operation << " has no argument " << item;
  }
}

TEST(ContractTable, EveryRowHasARuleOfTheListAndEveryRuleARow) {
  std::size_t count = 0;
  const headless::ContractRule* list = headless::ContractRules(&count);
  std::set<std::string> ids;
  for (std::size_t i = 0; i < count; ++i) ids.insert(list[i].id);
  std::set<std::string> used;
  for (const headless::ContractEntry& e : Entries()) {
    SCOPED_TRACE(std::string(e.operation) + " " + e.item);
    if (std::string(e.rules) == headless::kNoRule) {
      // No rule only where the module hands nothing over that could be wrong.
      EXPECT_EQ(std::string(e.outside).rfind("none: ", 0), 0u) << e.outside;
      continue;
    }
    for (const std::string& id : Split(e.rules, " ")) {
      EXPECT_TRUE(ids.count(id) != 0) << id << " is no rule of the host's";
      used.insert(id);
    }
  }
  for (const std::string& id : ids) EXPECT_TRUE(used.count(id) != 0) << id << " has no row";
}

TEST(ContractTable, IsTheOneTheValidatorDocumentShows) {
  const std::string doc = ReadFile(ostrel_test::SourceFile("docs/validator.md"));
  const std::string open = "<!-- contract table: printed by ostrel-host validate --contract -->\n";
  const std::string close = "<!-- end of the contract table -->";
  const std::size_t from = doc.find(open);
  const std::size_t to = doc.find(close);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  const std::string shown = doc.substr(from + open.size(), to - from - open.size());
  EXPECT_EQ(shown, headless::ContractTableMarkdown())
      << "rewrite the table with `ostrel-host validate --contract`";
}

// --- the faults, through the program --------------------------------------------

std::string ContractModule() {
  return ostrel_test::FromEnvironment("OSTREL_FAULTY_DIR", OSTREL_FAULTY_DIR) + "/faulty_contract" +
         OSTREL_MODULE_SUFFIX;
}

class ContractFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ostrel_test::NewTempFolder("ostrel-contract-test-");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  struct Outcome {
    int status = -1;
    std::string out;
  };

  // The program with ARGS (in the test's folder); its output, both streams.
  Outcome Program(const std::string& args) {
    const fs::path out = dir_ / "out.txt";
#if defined(_WIN32)
    const std::string prefix = "cd /d " + Quote(dir_.string()) + " && ";
#else
    const std::string prefix = "cd " + Quote(dir_.string()) + " && ";
#endif
    const std::string command = prefix + Quote(ostrel_test::ProgramPath()) + " " + args + " >" +
                                Quote(out.string()) + " 2>&1";
    Outcome r;
    r.status = ostrel_test::ExitStatus(std::system(command.c_str()));
    r.out = ReadFile(out);
    return r;
  }

  // `validate ARGS`, its JSON report read into *report.
  Outcome Validate(const std::string& args, json* report) {
    const fs::path file = dir_ / "report.json";
    Outcome r = Program("validate --json " + Quote(file.string()) + " " + args);
    *report = json::parse(ReadFile(file), nullptr, false);
    return r;
  }

  static std::string Result(const json& report, const std::string& test) {
    if (!report.is_object() || !report.contains("tests")) return "";
    for (const json& t : report["tests"]) {
      if (t.value("name", "") == test) return t.value("result", "");
    }
    return "";
  }

  fs::path dir_;
};

// Without a fault the module keeps the contract: every test passes, with
// no warning.
TEST_F(ContractFaults, TheSoundBuildPassesEveryTest) {
  if (kWindows) GTEST_SKIP() << "nothing new under Wine: the native run covers this module";
  json report;
  const Outcome r =
      Validate("--strictness 3 --seed 7 --jobs 4 " + Quote(ContractModule()), &report);
  ASSERT_TRUE(report.is_object()) << r.out;
  EXPECT_EQ(r.status, 0) << r.out;
  for (const json& t : report["tests"]) {
    const std::string name = t.value("name", "");
    const bool counted = name == "allocation" || name == "heap-growth" || name == "guarded-heap";
    const std::string expected = counted && (kSanitized || kWindows) ? "SKIPPED" : "PASSED";
    EXPECT_EQ(t.value("result", ""), expected) << name << ": " << t.dump();
    EXPECT_TRUE(t.value("warnings", json::array()).empty()) << name << ": " << t.dump();
  }
}

// Where a row runs: everywhere, on POSIX (a page past a buffer), on Linux
// (the wide process state, glibc's trap control, the C.UTF-8 locale).
enum class Where { Everywhere, Posix, Linux };

bool RunsHere(Where w) {
  return w == Where::Everywhere || (w == Where::Posix && !kWindows) ||
         (w == Where::Linux && kLinux);
}

const char* WhyNotHere(Where w) {
  return w == Where::Posix ? "no inaccessible page beside what the host lends on Windows"
                           : "the wide process state is compared on Linux only";
}

struct ValidateFault {
  const char* fault;
  const char* test;    // the validator test that catches it
  const char* reason;  // a text of the report, natively
  Where where;
  bool on_windows;  // also run under Wine (what the Windows build does its own way)
};

void PrintTo(const ValidateFault& c, std::ostream* os) {
  *os << c.fault << " caught by " << c.test;
}

class ValidateFinds : public ContractFaults, public ::testing::WithParamInterface<ValidateFault> {};

TEST_P(ValidateFinds, TheFaultWithTheTestMeantForIt) {
  const ValidateFault& c = GetParam();
  if (!RunsHere(c.where)) GTEST_SKIP() << WhyNotHere(c.where);
  if (kWindows && !c.on_windows) GTEST_SKIP() << "nothing new under Wine: the native run shows it";
  const ostrel_test::ScopedVariable fault("OSTREL_CONTRACT_FAULT", c.fault);
  json report;
  const Outcome r = Validate(std::string("--strictness 3 --seed 7 --timeout 60 --only ") + c.test +
                                 " " + Quote(ContractModule()),
                             &report);
  ASSERT_TRUE(report.is_object()) << r.out;
  EXPECT_EQ(Result(report, c.test), "FAILED") << r.out;
  EXPECT_EQ(r.status, 1) << r.out;
  if (!kWindows) {
    EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ValidateFinds,
    ::testing::Values(
        // Arguments out of their domains.
        ValidateFault{"group-type", "class-definition",
                      "group-type-range: CreateThrusterGroup(15) by V1 in ovcSetClassCaps",
                      Where::Everywhere, false},
        ValidateFault{"group-array-null", "class-definition",
                      "array-null: CreateThrusterGroup(th null, nth 2)", Where::Everywhere, false},
        ValidateFault{"mesh-index", "class-definition",
                      "mesh-index-unknown: SetMeshVisibilityMode(5)", Where::Everywhere, false},
        ValidateFault{"capacity-negative", "class-definition",
                      "number-negative: CreatePropellantResource(maxmass=-100)", Where::Everywhere,
                      false},
        ValidateFault{"texture", "class-definition", "handle-not-issued: AddExhaust(0x",
                      Where::Everywhere, false},
        ValidateFault{"record-null", "class-definition", "record-null: AddAnimationComponent(null)",
                      Where::Everywhere, false},
        ValidateFault{"mesh-name-null", "class-definition", "text-null: oapiLoadMeshGlobal(null)",
                      Where::Everywhere, false},
        ValidateFault{"mesh-name-long", "class-definition",
                      "text-unterminated: oapiLoadMeshGlobal(\"mmmm", Where::Everywhere, false},
        ValidateFault{"attitude-mode", "contract",
                      "attitude-mode-range: SetAttitudeMode(3) by V1 in ovcConsumeBufferedKey",
                      Where::Everywhere, false},
        // What a callback returns.
        ValidateFault{"instance-handle", "lifecycle", "instance-handle: ovcInit(0x",
                      Where::Everywhere, false},
        // Scenario handles and where they are used.
        ValidateFault{"parse-in-frame", "contract",
                      "context-scenario: ParseScenarioLineEx() by V1 in ovcTimestep",
                      Where::Everywhere, false},
        ValidateFault{"write-reader", "state-round-trip",
                      "scenario-handle-direction: oapiWriteScenario_string(0x", Where::Everywhere,
                      false},
        ValidateFault{"default-expired", "contract", "scenario-handle-expired: SaveDefaultState(0x",
                      Where::Everywhere, false},
        // What the host lends: the key-state array, then the lines of a load.
        ValidateFault{"key-state-write", "contract",
                      "lent-read-only-written: ovcConsumeBufferedKey(the key-state array) by V1 "
                      "in ovcConsumeBufferedKey",
                      Where::Everywhere, false},
        ValidateFault{"key-state-write-before", "contract",
                      "lent-write-outside: ovcConsumeBufferedKey(the key-state array) by V1 in "
                      "ovcConsumeBufferedKey at frame 37: written up to 1 byte(s) before its "
                      "start",
                      Where::Everywhere, true},
        ValidateFault{"key-state-write-past", "contract",
                      "lent-read-outside: ovcConsumeBufferedKey(the key-state array) by V1 in "
                      "ovcConsumeBufferedKey at frame 37: byte 1 past its end written",
                      Where::Everywhere, true},
        ValidateFault{"key-state-read-past", "contract",
                      "lent-read-outside: ovcConsumeBufferedKey(the key-state array) by V1 in "
                      "ovcConsumeBufferedKey at frame 37: byte 8 past its end read",
                      Where::Posix, false},
        ValidateFault{"key-state-read-before", "contract",
                      "lent-read-outside: ovcConsumeBufferedKey(the key-state array) by V1 in "
                      "ovcConsumeBufferedKey at frame 1317: byte 3 before its start read",
                      Where::Posix, false},
        ValidateFault{"line-write-past", "state-round-trip",
                      "oapiReadScenario_nextline(the scenario line \"DOOR 0 0 35 139\") by R2 in "
                      "ovcLoadStateEx at frame 35: byte 2 past its end written",
                      Where::Everywhere, true},
        ValidateFault{"line-read-past", "state-round-trip",
                      "lent-read-outside: oapiReadScenario_nextline(the scenario line \"DOOR 0 0 "
                      "35 139\") by R2 in ovcLoadStateEx at frame 35: byte 1 past its end read",
                      Where::Posix, false},
        ValidateFault{"line-read-before", "state-round-trip",
                      "lent-read-outside: oapiReadScenario_nextline(the scenario line \"DOOR 0 0 "
                      "26 88\") by R6 in ovcLoadStateEx at frame 81: byte 1 before its start read",
                      Where::Posix, false},
        // What a callback must leave as it found it.
        ValidateFault{"rounding", "contract",
                      "process-fp-environment: ovcConsumeBufferedKey(from rounding to nearest, no "
                      "exception enabled (x87 control word 0x037f) to rounding upward",
                      Where::Everywhere, true},
        ValidateFault{"fp-trap", "contract", "to rounding to nearest, divide-by-zero enabled",
                      Where::Linux, false},
        ValidateFault{"working-folder", "contract",
                      "process-working-folder: ovcConsumeBufferedKey(from ", Where::Everywhere,
                      true},
        ValidateFault{"locale", "contract",
                      "process-locale: ovcConsumeBufferedKey(the C locale from \"C\" to "
                      "\"C.UTF-8\")",
                      Where::Linux, false},
        ValidateFault{"thread", "contract",
                      "process-threads: ovcConsumeBufferedKey(threads alive from 2 to 3) by V1 "
                      "in ovcConsumeBufferedKey at frame 37",
                      Where::Linux, false},
        ValidateFault{"descriptor", "contract",
                      "process-descriptors: ovcConsumeBufferedKey(descriptor ", Where::Linux,
                      false},
        ValidateFault{"signal", "contract",
                      "process-signals: ovcConsumeBufferedKey(SIGUSR2 from default to handler",
                      Where::Linux, false},
        // What users' flights reach.
        ValidateFault{"save-changes", "state-round-trip",
                      "a save changes the vessel: two vessels flew the same commands, one saved "
                      "after each and one never, and then fly differently: call ",
                      Where::Everywhere, false},
        ValidateFault{"static-load", "state-round-trip",
                      "vessels saved into one scenario, each loaded back into a vessel of its "
                      "own: ",
                      Where::Everywhere, false},
        ValidateFault{"year-clock", "contract",
                      "number-not-finite: SetAnimation(state=-nan) by V1 in ovcTimestep",
                      Where::Everywhere, false},
        ValidateFault{"right-shift", "contract",
                      "number-not-finite: SetAnimation(state=nan) by V1 in ovcConsumeBufferedKey",
                      Where::Everywhere, false}),
    [](const ::testing::TestParamInfo<ValidateFault>& info) {
      std::string name = info.param.fault;
      for (char& c : name) c = c == '-' ? '_' : c;
      return name;
    });

// A flight under --check: the warnings of the rules, the callbacks' process
// state, and the wide state around each command, named by its line.
struct CheckFault {
  const char* fault;
  int status;        // the program's exit status
  const char* told;  // a line it writes on standard error ("" for none at all)
  Where where;
};

void PrintTo(const CheckFault& c, std::ostream* os) { *os << c.fault; }

class CheckFinds : public ContractFaults, public ::testing::WithParamInterface<CheckFault> {};

TEST_P(CheckFinds, TheFaultAfterTheCommandThatMadeIt) {
  const CheckFault& c = GetParam();
  if (!RunsHere(c.where)) GTEST_SKIP() << WhyNotHere(c.where);
  {
    std::ofstream script(dir_ / "t.flight");
    script << "vessel A\nkey K\nframes 2 0.02\nsave t.scn\n";
  }
  const ostrel_test::ScopedVariable fault("OSTREL_CONTRACT_FAULT", c.fault);
  const Outcome r = Program("--check --module " + Quote(ContractModule()) + " t.flight");
  EXPECT_EQ(r.status, c.status) << r.out;
  if (*c.told == '\0') {
    EXPECT_EQ(r.out.find("contract violation"), std::string::npos) << r.out;
  } else {
    EXPECT_NE(r.out.find(c.told), std::string::npos) << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Flights, CheckFinds,
    ::testing::Values(
        CheckFault{"none", 0, "", Where::Everywhere},
        CheckFault{"flight-model", 0,
                   "t.flight:1: contract violation: warning flight-model-changed: VESSEL(2) by A "
                   "in ovcInit",
                   Where::Everywhere},
        CheckFault{"key-result", 0,
                   "t.flight:2: contract violation: warning key-result-range: "
                   "ovcConsumeBufferedKey(2) by A in ovcConsumeBufferedKey",
                   Where::Everywhere},
        CheckFault{"rounding", 1,
                   "t.flight:2: contract violation: process-fp-environment: "
                   "ovcConsumeBufferedKey(from rounding to nearest",
                   Where::Everywhere},
        CheckFault{"key-state-read-past", 1,
                   "t.flight:2: contract violation: lent-read-outside: "
                   "ovcConsumeBufferedKey(the key-state array) by A in ovcConsumeBufferedKey",
                   Where::Posix},
        CheckFault{"descriptor", 1,
                   "t.flight:2: contract violation: process-descriptors: key(descriptor ",
                   Where::Linux},
        CheckFault{"thread", 1,
                   "t.flight:2: contract violation: process-threads: key(threads alive from 1 to "
                   "2)",
                   Where::Linux},
        CheckFault{"signal", 1,
                   "t.flight:2: contract violation: process-signals: key(SIGUSR2 from default to "
                   "handler",
                   Where::Linux}),
    [](const ::testing::TestParamInfo<CheckFault>& info) {
      std::string name = info.param.fault;
      for (char& c : name) c = c == '-' ? '_' : c;
      return name;
    });

}  // namespace
