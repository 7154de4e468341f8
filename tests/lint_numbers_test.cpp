// Every number of a class definition against its meaning: the number table
// (lint/number_table.h) against the declarations of host/, the check list
// and docs/lint.md, so that none drifts from the others, and every physics
// range it names applied; then one fault per check and severity, each caught
// through the program (`ostrel-host lint`, and `validate`'s definition test)
// from one build of tests/faulty_module/lint_faults.cpp, which reads the
// fault from OSTREL_LINT_FAULT; and the craft that must lint clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "build_kind.h"
#include "headless/contract.h"
#include "host_declarations.h"
#include "lint/check_list.h"
#include "lint/lint.h"
#include "lint/number_table.h"
#include "program_test_support.h"
#include "validator/lint_command.h"

namespace {

namespace fs = std::filesystem;
using lint::Severity;
using nlohmann::json;
using ostrel_test::Declared;
using ostrel_test::Quote;
using ostrel_test::ReadFile;
using physics::Quantity;

using ostrel_test::kWindows;

using ostrel_test::Split;

// --- the table against what it describes --------------------------------------

// The operations of host/vessel_api.h that give no number of the class, and
// why: the contract's table covers them.
const std::map<std::string, std::string>& NotOfTheClass() {
  static const std::map<std::string, std::string> ops = {
      {"VESSEL", "the host's handle and flight-model setting"},
      {"GetHandle", "reads a value of the host's"},
      {"GetPropellantMass", "reads a value of the host's"},
      {"GetThrusterGroupLevel", "reads a value of the host's"},
      {"GroundContact", "reads a value of the host's"},
      {"GetAttitudeMode", "reads a value of the host's"},
      {"SetPropellantMass", "the craft's state in flight"},
      {"SetThrusterLevel", "the craft's state in flight"},
      {"SetAnimation", "the craft's state in flight"},
      {"SetAttitudeMode", "the craft's state in flight"},
      {"ParseScenarioLineEx", "a scenario service"},
      {"SaveDefaultState", "a scenario service"},
      {"oapiGetSimStep", "a frame service"},
      {"oapiReadScenario_nextline", "a scenario service"},
      {"oapiWriteScenario_string", "a scenario service"},
  };
  return ops;
}

// The fields of class NAME in a header's text: the statements of its body,
// outside its members' bodies, that declare no function.
std::vector<std::string> FieldsOf(const std::string& header, const std::string& name) {
  const std::string text = ostrel_test::Plain(header);
  std::size_t at = text.find("class " + name + " ");
  if (at == std::string::npos) return {};
  at = text.find('{', at);
  std::vector<std::string> fields;
  std::string statement;
  int depth = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '{') {
      ++depth;
      statement.clear();
    } else if (c == '}') {
      if (--depth == 0) break;
      statement.clear();
    } else if (depth == 1 && c == ';') {
      if (statement.find('(') == std::string::npos) {
        const std::string field = ostrel_test::LastWord(statement);
        if (!field.empty()) fields.push_back(field);
      }
      statement.clear();
    } else if (depth == 1) {
      statement += c;
    }
  }
  return fields;
}

// (operation, item) of every row, items split.
std::set<std::pair<std::string, std::string>> Rows() {
  std::set<std::pair<std::string, std::string>> rows;
  for (const lint::NumberRow& r : lint::NumberTable()) {
    for (const std::string& item : Split(r.item, ", ")) rows.insert({r.operation, item});
  }
  return rows;
}

TEST(LintNumberTable, HasARowForEveryArgumentOfEverySetterAndEveryRecordField) {
  const std::vector<Declared> declared =
      ostrel_test::Operations(ReadFile(ostrel_test::SourceFile("host/vessel_api.h")));
  ASSERT_GE(declared.size(), 40u) << "host/vessel_api.h was not read";
  const auto rows = Rows();
  std::map<std::string, std::vector<std::string>> known;  // operation or record -> its items
  for (const Declared& d : declared) {
    known[d.name] = d.params;
    const bool excluded = NotOfTheClass().count(d.name) != 0;
    bool in_table = false;
    for (const auto& row : rows) in_table = in_table || row.first == d.name;
    EXPECT_NE(excluded, in_table) << d.name
                                  << (excluded ? " is both excluded and in the table"
                                               : " has no row and is not excluded");
    if (!in_table) continue;
    for (const std::string& p : d.params) {
      EXPECT_TRUE(rows.count({d.name, p}) != 0) << d.name << " has no row for its argument " << p;
    }
  }
  const std::string types = ReadFile(ostrel_test::SourceFile("host/host_types.h"));
  const std::string records = ReadFile(ostrel_test::SourceFile("host/transform_records.h"));
  known["MGROUP_TRANSFORM"] = FieldsOf(types, "MGROUP_TRANSFORM");
  known["Rotation"] = FieldsOf(records, "Rotation");
  known["Translation"] = FieldsOf(records, "Translation");
  EXPECT_EQ(known["MGROUP_TRANSFORM"], (std::vector<std::string>{"mesh", "grp", "ngrp"}));
  EXPECT_EQ(known["Rotation"], (std::vector<std::string>{"ref", "axis", "angle"}));
  EXPECT_EQ(known["Translation"], std::vector<std::string>{"shift"});
  for (const char* record : {"MGROUP_TRANSFORM", "Rotation", "Translation"}) {
    for (const std::string& field : known[record]) {
      EXPECT_TRUE(rows.count({record, field}) != 0) << record << " has no row for " << field;
    }
  }
  // And no row names what host/ does not declare.
  for (const auto& [operation, item] : rows) {
    ASSERT_TRUE(known.count(operation) != 0) << operation << " is not declared in host/";
    const std::vector<std::string>& items = known[operation];
    EXPECT_TRUE(std::find(items.begin(), items.end(), item) != items.end())
        << operation << " has no argument or field " << item;
  }
}

bool Gives(const lint::Check& c, Severity s) {
  return std::find(c.severities.begin(), c.severities.end(), s) != c.severities.end();
}

// A warning of the host's contract, which lint names by its rule's id.
bool ContractWarning(const std::string& id) {
  std::size_t count = 0;
  const headless::ContractRule* rules = headless::ContractRules(&count);
  for (std::size_t i = 0; i < count; ++i) {
    if (id == rules[i].id) return rules[i].severity == headless::Severity::Warning;
  }
  return false;
}

// Whether lint's report may name the check with the severity.
bool Named(const std::string& id, Severity s) {
  for (const lint::Check& c : validator::LintChecks()) {
    if (c.id == id) return Gives(c, s);
  }
  return s == Severity::warning && ContractWarning(id);
}

// The checks of the run, not of a number: the containment tests show them.
const std::set<std::string> kRunChecks = {"module-run", "module-signal"};

TEST(LintNumberTable, NamesChecksOfTheListAndEveryCheckHasANumber) {
  std::set<std::string> used;
  for (const lint::NumberRow& r : lint::NumberTable()) {
    SCOPED_TRACE(r.operation + " " + r.item);
    for (const lint::CheckOf& c : r.checks) {
      EXPECT_TRUE(Named(c.id, c.severity))
          << c.id << " gives no " << lint::SeverityName(c.severity);
      used.insert(c.id);
    }
    if (r.checks.empty()) {
      EXPECT_TRUE(r.ranges.empty()) << "a range no check applies";
    }
  }
  std::set<std::string> ids;
  for (const lint::Check& c : validator::LintChecks()) {
    EXPECT_TRUE(ids.insert(c.id).second) << c.id << " listed twice";
    if (kRunChecks.count(c.id) == 0) {
      EXPECT_TRUE(used.count(c.id) != 0) << c.id << " checks no number";
    }
  }
}

// A sound craft: the numbers of tests/faulty_module/lint_faults.cpp that the
// ranges concern, one of each.
lint::Definition Sound() {
  lint::Definition d;
  d.size = 4;
  d.empty_mass = 1000;
  d.pmi = lint::Vec3{2, 2, 1};
  d.friction = lint::Friction{0.5, 0.5};
  d.tank_capacity = {200};
  d.tank_initial_mass = {200};
  d.tank_efficiency = {1};
  d.thrusters = {{{0, -0.5, 0}, {0, 1, 0}, 20000, 3000, 0}};
  d.thruster_reference = {{2600, 101400}};
  d.groups = {{2, {0}}};
  d.exhausts = {{0, 1, 0.2, {0, -0.8, 0}, {0, -1, 0}}};
  d.contact_sets = {{"class", {{{0, -1, 2}, {-1.5, -1, -1}, {1.5, -1, -1}}}, d.friction}};
  return d;
}

// How a number of the table is set in the sound craft, by "operation item".
using Mutation = std::function<void(lint::Definition&, Quantity, double)>;
const std::map<std::string, Mutation>& Mutations() {
  static const std::map<std::string, Mutation> m = {
      {"SetEmptyMass emass",
       [](lint::Definition& d, Quantity q, double v) {
         // The total mass past its range with an empty mass inside its own.
         const double most = physics::RangeOf(Quantity::EmptyMass).high;
         d.empty_mass = q == Quantity::TotalMass && v > most ? most : v;
       }},
      {"SetSurfaceFrictionCoeff mu_lng, mu_lat",
       [](lint::Definition& d, Quantity, double v) {
         d.friction = lint::Friction{0.5, v};
       }},
      {"SetPMI pmi",
       [](lint::Definition& d, Quantity, double v) {
         d.pmi = lint::Vec3{v, v, v};
       }},
      {"SetTouchdownPoints pt1, pt2, pt3",
       [](lint::Definition& d, Quantity, double v) { d.contact_sets[0].points[0].z = v; }},
      {"CreatePropellantResource maxmass",
       [](lint::Definition& d, Quantity, double v) { d.tank_capacity[0] = v; }},
      {"CreatePropellantResource mass",
       [](lint::Definition& d, Quantity, double v) { d.tank_initial_mass[0] = v; }},
      {"CreateThruster pos",
       [](lint::Definition& d, Quantity, double v) { d.thrusters[0].pos.x = v; }},
      {"CreateThruster dir",
       [](lint::Definition& d, Quantity, double v) {
         d.thrusters[0].dir = {0, v, 0};
       }},
      {"CreateThruster maxth0",
       [](lint::Definition& d, Quantity, double v) { d.thrusters[0].max_thrust = v; }},
      {"CreateThruster isp0",
       [](lint::Definition& d, Quantity, double v) { d.thrusters[0].isp = v; }},
      {"AddExhaust dir",
       [](lint::Definition& d, Quantity, double v) {
         d.exhausts[0].direction = {0, -v, 0};
       }},
  };
  return m;
}

// Each physics range a row names is applied by one of the row's checks: a
// number just outside it, below and above, is a warning or an error of one.
TEST(LintNumberTable, EveryPhysicsRangeItNamesIsApplied) {
  ASSERT_EQ(lint::Worst(lint::Lint(Sound())), Severity::information);
  for (const lint::NumberRow& r : lint::NumberTable()) {
    if (r.ranges.empty()) continue;
    const std::string key = r.operation + " " + r.item;
    const auto mutation = Mutations().find(key);
    ASSERT_NE(mutation, Mutations().end()) << "no way to set " << key << " in the test";
    for (const Quantity q : r.ranges) {
      const physics::Range& range = physics::RangeOf(q);
      for (const double v : {range.low - 1, 2 * range.high + 1}) {
        lint::Definition d = Sound();
        mutation->second(d, q, v);
        bool caught = false;
        for (const lint::Finding& f : lint::Lint(d)) {
          if (f.severity < Severity::warning) continue;
          for (const lint::CheckOf& c : r.checks) {
            caught = caught || (c.id == f.check && c.severity == f.severity);
          }
        }
        EXPECT_TRUE(caught) << key << " at " << v << ", outside " << range.name;
      }
    }
  }
}

// The part of docs/lint.md between the two markers.
std::string Shown(const std::string& open, const std::string& close) {
  const std::string doc = ReadFile(ostrel_test::SourceFile("docs/lint.md"));
  const std::size_t from = doc.find(open);
  const std::size_t to = doc.find(close);
  if (from == std::string::npos || to == std::string::npos || to < from) return "";
  return doc.substr(from + open.size(), to - from - open.size());
}

TEST(LintNumberTable, AndTheCheckListAreTheOnesTheLintDocumentShows) {
  EXPECT_EQ(Shown("<!-- check table: lint's check list -->\n", "<!-- end of the check table -->"),
            lint::CheckTableMarkdown(validator::LintChecks()))
      << "write the table below into docs/lint.md";
  EXPECT_EQ(
      Shown("<!-- number table: lint's number table -->\n", "<!-- end of the number table -->"),
      lint::NumberTableMarkdown())
      << "write the table below into docs/lint.md";
}

// --- the faults, through the program --------------------------------------------

std::string Faulty(const std::string& name) {
  return ostrel_test::FromEnvironment("OSTREL_FAULTY_DIR", OSTREL_FAULTY_DIR) + "/" + name +
         OSTREL_MODULE_SUFFIX;
}

// The exit status of a command line. cmd.exe drops the first and the last
// double quote of a line that begins with one, so there the line begins with
// a command word.
int System(const std::string& command) {
#if defined(_WIN32)
  return ostrel_test::ExitStatus(std::system(("cd . && " + command).c_str()));
#else
  return ostrel_test::ExitStatus(std::system(command.c_str()));
#endif
}

struct HostRun {
  int status = -1;
  std::string out;
  std::string report_text;  // the JSON report as written
  json report() const { return json::parse(report_text, nullptr, false); }
};

class LintFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ostrel_test::NewTempFolder("ostrel-lint-numbers-test-");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // `ostrel-host COMMAND --json REPORT OPTIONS MODULE`.
  HostRun Host(const std::string& command, const std::string& options, const std::string& module) {
    const fs::path report = dir_ / "report.json";
    const fs::path out = dir_ / "out.txt";
    std::error_code ec;
    fs::remove(report, ec);
    HostRun r;
    r.status = System(Quote(ostrel_test::ProgramPath()) + " " + command + " --json " +
                      Quote(report.string()) + " " + options + " " + Quote(module) + " >" +
                      Quote(out.string()) + " 2>&1");
    r.out = ReadFile(out);
    r.report_text = ReadFile(report);
    return r;
  }

  fs::path dir_;
};

// The warnings and errors of a lint report, as "severity check", one for
// each finding; every finding named in the check list with its severity.
std::multiset<std::string> Faults(const json& report) {
  std::multiset<std::string> found;
  for (const json& f : report["findings"]) {
    const std::string severity = f.value("severity", "");
    const std::string check = f.value("check", "");
    if (severity == "warning" || severity == "error") {
      std::string shown = severity;
      shown += " ";
      shown += check;
      found.insert(shown);
    }
    for (const Severity s : {Severity::information, Severity::warning, Severity::error}) {
      if (severity == lint::SeverityName(s)) {
        EXPECT_TRUE(Named(check, s)) << check << " " << severity << " is not in the check list";
      }
    }
  }
  return found;
}

// The module that must lint clean: no error, no warning, every check made.
TEST_F(LintFaults, TheSoundBuildHasNoErrorsOrWarnings) {
  const HostRun r = Host("lint --warnings-as-errors", "", Faulty("faulty_lint"));
  const json r_report = r.report();
  ASSERT_TRUE(r_report.is_object()) << r.out;
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Faults(r_report).empty()) << r_report.dump(2);
  EXPECT_EQ(r_report.value("not_checked", -1), 0) << r.out;
}

// Ostrel's own odd numbers are information: its beacons, lights whose
// exhaust speed is faster than light, in no group; the reference exhaust
// speed of 0 at 101400 Pa of every thruster; the tank that feeds nothing;
// the flares of the retro and hover engines and of half the beacons, which
// do not point against their thrusters' forces.
TEST_F(LintFaults, OstrelsOddNumbersAreInformation) {
  const HostRun r = Host("lint --warnings-as-errors", "",
                         ostrel_test::FromEnvironment("OSTREL_MODULE", OSTREL_MODULE_PATH));
  const json r_report = r.report();
  ASSERT_TRUE(r_report.is_object()) << r.out;
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Faults(r_report).empty()) << r_report.dump(2);
  std::set<std::string> odd;
  for (const json& f : r_report["findings"]) {
    const std::string check = f.value("check", "");
    if (check != "contact-centre-of-mass" && check != "hover-thrust") {
      odd.insert(check + ": " + f.value("subject", ""));
    }
  }
  EXPECT_EQ(odd,
            (std::set<std::string>{"tank: tank 4", "thruster: thrusters 1-10",
                                   "thruster-reference: thrusters 1-35",
                                   "exhaust: flares 1, 3, 5, 7, 12-14", "exhaust: flares 15-17"}))
      << r.out;
  EXPECT_NE(r.out.find("thrusters 1-10: its exhaust speed of 4e+09 m/s is faster than light"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("thrusters 1-35: its exhaust speed at the reference pressure of 101400 Pa "
                       "is 0"),
            std::string::npos)
      << r.out;
}

// The test lander, under the Moon's gravity it is built for: no error and
// no warning (its pitch groups are pairs of jets, a turn without a push).
TEST_F(LintFaults, TheLanderUnderTheMoonsGravityHasNoErrorsOrWarnings) {
  const HostRun r =
      Host("lint", "--gravity 1.62",
           ostrel_test::FromEnvironment("OSTREL_LANDER_MODULE", OSTREL_LANDER_MODULE));
  const json r_report = r.report();
  ASSERT_TRUE(r_report.is_object()) << r.out;
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Faults(r_report), std::multiset<std::string>{}) << r.out;
}

struct LintFault {
  const char* fault;                  // OSTREL_LINT_FAULT
  std::vector<std::string> expected;  // every warning and error, "severity check", each time
};

void PrintTo(const LintFault& c, std::ostream* os) { *os << c.fault; }

// One row per check and severity (and a few more where a number's own way
// matters), each the one number broken of a sound craft.
const std::vector<LintFault>& FaultRows() {
  static const std::vector<LintFault> rows = {
      // class parameters
      {"size-zero", {"error size"}},
      {"drag-negative", {"error drag"}},
      {"wing-negative", {"error wing"}},
      {"cross-section-negative", {"error cross-sections"}},
      {"cross-section-zero", {"warning cross-sections"}},
      {"wheelbrake-negative", {"error wheelbrake"}},
      {"trim-scale", {"warning trim-scale"}},
      {"friction", {"error friction"}},
      {"camera-far", {"warning position-far"}},
      // mass and inertia
      {"mass-zero", {"error mass"}},
      // a figure that is not a number crosses from lint's child to its report
      {"mass-nan", {"error mass", "error host-contract"}},
      {"moments", {"error inertia"}},
      {"moments-wide", {"warning inertia", "warning inertia", "warning inertia"}},
      // contact
      {"touchdown-range", {"error contact-range", "warning position-far"}},
      // one set, however many frames see the same points that are not numbers
      {"touchdown-nan", {"error contact-range", "error host-contract"}},
      {"flat-feet", {"error contact-triangle"}},
      {"tipping", {"error contact-centre-of-mass"}},
      {"feet-above", {"warning contact-below"}},
      {"contact-step", {"error contact-step"}},
      {"gear-tipping", {"error contact-centre-of-mass"}},
      {"gear-friction", {"error friction"}},
      // tanks: a negative capacity also breaks the contract, and the tank
      // that fills to it starts with that mass, outside the range and above
      // the capacity
      {"tank-negative",
       {"error tank", "error tank", "error host-contract", "warning tank-over-capacity"}},
      {"tank-zero", {"warning tank"}},
      {"efficiency", {"warning tank"}},
      {"tank-over", {"warning tank-over-capacity"}},
      // thrusters and groups
      {"thruster-direction", {"error thruster"}},
      {"isp-zero", {"warning thruster"}},
      {"reference-above", {"warning thruster-reference"}},
      {"wrong-way", {"error group-direction"}},
      {"off-centre", {"warning group-parasitic"}},
      {"hover-weak", {"warning hover-thrust"}},
      {"group-type", {"error group-direction", "error host-contract"}},
      {"empty-group", {"warning group-empty"}},
      {"duplicate-member", {"warning group-duplicate-member"}},
      {"no-tank", {"warning thruster-no-tank"}},
      // flares and docking port
      {"flare-length", {"warning exhaust"}},
      {"flare-direction", {"warning exhaust"}},
      {"dock-inward", {"warning docking-port"}},
      // animations
      {"initial-state", {"warning animation-state"}},
      {"span-empty", {"error animation-state"}},
      {"span-backwards", {"warning animation-state"}},
      {"record-mesh", {"error animation-mesh"}},
      {"axis-zero", {"error animation-motion"}},
      {"angle-zero", {"warning animation-motion"}},
  };
  return rows;
}

TEST(LintFaultTable, HasARowForEveryCheckAndSeverity) {
  std::set<std::string> rows;
  for (const LintFault& f : FaultRows()) rows.insert(f.expected.begin(), f.expected.end());
  for (const lint::Check& c : validator::LintChecks()) {
    if (kRunChecks.count(c.id) != 0) continue;
    for (const Severity s : c.severities) {
      if (s < Severity::warning) continue;
      const std::string shown = std::string(lint::SeverityName(s)) + " " + c.id;
      EXPECT_TRUE(rows.count(shown) != 0) << "no fault shows " << shown;
    }
  }
}

class LintFinds : public LintFaults, public ::testing::WithParamInterface<LintFault> {};

TEST_P(LintFinds, TheFaultWithItsCheckAndNothingElse) {
  const LintFault& c = GetParam();
  const ostrel_test::ScopedVariable fault("OSTREL_LINT_FAULT", c.fault);
  const std::multiset<std::string> expected(c.expected.begin(), c.expected.end());
  bool error = false;
  for (const std::string& e : expected) error = error || e.rfind("error ", 0) == 0;

  const HostRun r = Host("lint", "", Faulty("faulty_lint"));
  const json r_report = r.report();
  ASSERT_TRUE(r_report.is_object()) << r.out;
  EXPECT_EQ(Faults(r_report), expected) << r.out;
  EXPECT_EQ(r.status, error ? 1 : 0) << r.out;
  EXPECT_EQ(r_report.value("passed", error), !error) << r.out;

  if (kWindows) return;  // the native run shows validate's agreement
  const HostRun v = Host("validate", "--only definition --seed 1", Faulty("faulty_lint"));
  const json v_report = v.report();
  ASSERT_TRUE(v_report.is_object()) << v.out;
  ASSERT_EQ(v_report["tests"].size(), 1u) << v.out;
  EXPECT_EQ(v_report["tests"][0].value("result", ""), error ? "FAILED" : "PASSED") << v.out;
  EXPECT_EQ(v.status, error ? 1 : 0) << v.out;
  for (const std::string& e : expected) {
    const std::string check = e.substr(e.find(' ') + 1);
    EXPECT_NE(v.out.find(check + ": "), std::string::npos) << check << " in " << v.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Numbers, LintFinds, ::testing::ValuesIn(FaultRows()),
                         [](const ::testing::TestParamInfo<LintFault>& info) {
                           std::string name = info.param.fault;
                           for (char& ch : name) ch = ch == '-' ? '_' : ch;
                           return name;
                         });

}  // namespace
