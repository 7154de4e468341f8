// The documents against the program they describe: the option table and the
// error table of docs/host-program.md are read from the document and checked
// against the built ostrel-host (its --help, and each documented error
// provoked), and the README's quote of the package list against the list.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program_test_support.h"

namespace {

namespace fs = std::filesystem;
using ostrel_test::Lines;
using ostrel_test::Quote;
using ostrel_test::ReadFile;

std::string HostProgramPath() { return ostrel_test::ProgramPath(); }

fs::path SourceDir() { return ostrel_test::SourceDir(); }

// The text between backticks in a table cell, each span in order.
std::vector<std::string> CodeSpans(const std::string& cell) {
  std::vector<std::string> spans;
  for (std::size_t open = cell.find('`'); open != std::string::npos;) {
    const std::size_t close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    if (close > open + 1) spans.push_back(cell.substr(open + 1, close - open - 1));
    open = cell.find('`', close + 1);
  }
  return spans;
}

// The rows of the Markdown table whose header row is exactly `header`, each
// as its cells (trimmed). Empty when the document has no such table.
std::vector<std::vector<std::string>> Table(const std::string& document,
                                            const std::string& header) {
  std::vector<std::vector<std::string>> rows;
  const std::vector<std::string> lines = Lines(document);
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != header) ++i;
  for (i += 2; i < lines.size() && !lines[i].empty() && lines[i][0] == '|'; ++i) {
    std::vector<std::string> cells;
    std::string cell;
    bool in_code = false;
    for (std::size_t k = 1; k < lines[i].size(); ++k) {
      const char c = lines[i][k];
      if (c == '`') in_code = !in_code;
      if (c == '|' && !in_code) {
        const auto first = cell.find_first_not_of(' ');
        const auto last = cell.find_last_not_of(' ');
        cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
        cell.clear();
      } else {
        cell += c;
      }
    }
    rows.push_back(cells);
  }
  return rows;
}

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

class Documents : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base = (fs::temp_directory_path() / "ostrel-docs-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    root_ = base;
    work_ = root_ / "work";
    fs::create_directories(work_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(work_ / name, std::ios::binary) << text;
  }

  // Runs the program in the work folder with the given (already quoted)
  // arguments.
  // Runs the program in the work folder, after the shell commands `before`.
  Result Run(const std::string& args, const std::string& before = "") {
    const fs::path out = root_ / "stdout";
    const fs::path err = root_ / "stderr";
    const std::string command = "cd " + Quote(work_.string()) + " && " + before + " exec " +
                                Quote(HostProgramPath()) + " " + args + " >" + Quote(out.string()) +
                                " 2>" + Quote(err.string()) + " </dev/null";
    const int raw = std::system(command.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    return r;
  }

  fs::path root_;
  fs::path work_;
};

// --- the option table ------------------------------------------------------------

struct DocumentedOption {
  std::string name;   // "--trace"
  std::string value;  // "FILE", or "" for an option without a value
};

// The options of a document's table "| option | meaning |".
std::vector<DocumentedOption> DocumentedOptions(const char* document = "docs/host-program.md") {
  std::vector<DocumentedOption> options;
  for (const auto& row : Table(ReadFile(SourceDir() / document), "| option | meaning |")) {
    if (row.empty()) continue;
    for (const std::string& span : CodeSpans(row[0])) {
      if (span.empty() || span[0] != '-') continue;  // SCRIPT, the operand
      const auto blank = span.find(' ');
      options.push_back(
          {span.substr(0, blank), blank == std::string::npos ? "" : span.substr(blank + 1)});
    }
  }
  return options;
}

// The options the program's --help lists: the words that start with a dash
// at the start of an indented line, as in "  --trace FILE   ..." or
// "  -h,--help   ...".
std::set<std::string> HelpOptions(const std::string& help) {
  std::set<std::string> names;
  for (const std::string& line : Lines(help)) {
    const auto first = line.find_first_not_of(" \t");
    if (first == 0 || first == std::string::npos || line[first] != '-') continue;
    // The options stand before the first run of two blanks that follows them;
    // words there are separated by blanks or commas.
    const std::string head = line.substr(first, line.find("  ", first) - first);
    std::string word;
    for (std::size_t i = 0; i <= head.size(); ++i) {
      if (i < head.size() && head[i] != ' ' && head[i] != ',') {
        word += head[i];
        continue;
      }
      const auto name_end = word.find_first_of("=[");
      word = word.substr(0, name_end);
      if (word.size() > 1 && word[0] == '-' && word != "--") names.insert(word);
      word.clear();
    }
  }
  return names;
}

// The part of the help text between the heading line `from` (or the start)
// and the heading line `to`: the options of one command.
std::string HelpSection(const std::string& help, const std::string& from, const std::string& to) {
  std::size_t begin = 0;
  if (!from.empty()) {
    begin = help.find("\n" + from + "\n");
    if (begin == std::string::npos) return "";
  }
  const std::size_t end = help.find("\n" + to + "\n", begin);
  return help.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

constexpr const char* kValidateHeading = "ostrel-host validate [options] MODULE";
constexpr const char* kFuzzHeading = "ostrel-host fuzz [options] MODULE";

TEST_F(Documents, ValidatorOptionTableAndHelpNameTheSameOptions) {
  std::set<std::string> in_table;
  for (const auto& o : DocumentedOptions("docs/validator.md")) in_table.insert(o.name);
  ASSERT_FALSE(in_table.empty()) << "docs/validator.md has no table | option | meaning |";
  const Result help = Run("--help");
  ASSERT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(HelpOptions(HelpSection(help.out, kValidateHeading, kFuzzHeading)), in_table)
      << "--help lists the options of validate on the left, docs/validator.md on the right";
}

constexpr const char* kLintHeading = "ostrel-host lint [options] MODULE";
constexpr const char* kScriptCommandsHeading =
    "Script commands (one a line; words separated by blanks; '#' starts a comment):";

TEST_F(Documents, LintOptionTableAndHelpNameTheSameOptions) {
  std::set<std::string> in_table;
  for (const auto& o : DocumentedOptions("docs/lint.md")) in_table.insert(o.name);
  ASSERT_FALSE(in_table.empty()) << "docs/lint.md has no table | option | meaning |";
  const Result help = Run("--help");
  ASSERT_EQ(help.status, 0) << help.err;
  const std::string section = HelpSection(help.out, kLintHeading, kScriptCommandsHeading);
  ASSERT_FALSE(section.empty()) << help.out;
  EXPECT_EQ(HelpOptions(section), in_table)
      << "--help lists the options of lint on the left, docs/lint.md on the right";
}

TEST_F(Documents, OptionTableAndHelpNameTheSameOptionsAndTheProgramAcceptsEach) {
  const std::vector<DocumentedOption> documented = DocumentedOptions();
  ASSERT_FALSE(documented.empty()) << "docs/host-program.md has no table | option | meaning |";

  const Result help = Run("--help");
  ASSERT_EQ(help.status, 0) << help.err;
  // The flight runner's options: the help text up to the validator's.
  const std::set<std::string> listed = HelpOptions(HelpSection(help.out, "", kValidateHeading));
  std::set<std::string> in_table;
  for (const auto& o : documented) in_table.insert(o.name);
  EXPECT_EQ(listed, in_table) << "--help lists the options on the left, the document's option "
                                 "table those on the right; --help printed:\n"
                              << help.out;

  // A value for each kind of operand the table names.
  const std::string module = fs::path(HostProgramPath()).parent_path().string() + "/Ostrel_1.so";
  const std::map<std::string, std::string> values{{"PATH", module}, {"FILE", "t.jsonl"}};
  // An input FILE that must hold what it names: the module's class description.
  const std::map<std::string, std::string> inputs{
      {"--labels", fs::path(HostProgramPath()).parent_path().string() + "/Ostrel_1.class.json"}};
  Write("s.flight", "vessel A\nframes 2 0.02\n");
  for (const auto& o : documented) {
    std::string args = o.name;
    if (const auto input = inputs.find(o.name); input != inputs.end()) {
      args += " " + Quote(input->second);
    } else if (!o.value.empty()) {
      const auto v = values.find(o.value);
      ASSERT_NE(v, values.end()) << "no value to give for " << o.name << " " << o.value;
      args += " " + Quote(v->second);
    }
    const Result r = Run(args + " s.flight");
    EXPECT_EQ(r.status, 0) << args << " s.flight:\n" << r.err;
    EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << args << ": " << r.err;
  }
}

// --- the error table -------------------------------------------------------------

// Scripts that provoke the program's errors, with the files they need. Each
// documented message must be among what these scripts make the program say.
struct Provocation {
  std::string script;
  std::vector<std::pair<std::string, std::string>> files;  // name, contents
  std::string before = {};   // shell commands run in the work folder first
  std::string options = {};  // options of the program besides --quiet
};

const std::vector<Provocation>& Provocations() {
  static const std::vector<Provocation> all{
      {"fly\n", {}},
      {"vessel A\nlevel main\n", {}},
      {"vessel A\nlevel main 1x\n", {}},
      {"vessel A\nattitude 1.5\n", {}},
      {"frames -1 0.02\n", {}},
      {"frames 1 inf\n", {}},
      {"vessel A\nground maybe\n", {}},
      {"vessel A\nlevel side 1\n", {}},
      {"vessel A\nmass 5 1\n", {}},
      {"vessel A\nmass 0 1\n", {}},
      {"vessel A\nkey F13\n", {}},
      {"vessel A\nkey G alt\n", {}},
      {"vessel A\nkey G up lctrl\n", {}},
      {"vessel A\nkey G lctrl lctrl\n", {}},
      {"vessel A\nvessel A\n", {}},
      {"use B\n", {}},
      {"ground on\n", {}},
      {"vessel B from F\n", {{"F", "BEGIN_VESSEL A\nEND_VESSEL\n"}}},
      {"vessel A from none.scn\n", {}},
      {"vessel A\nsave x/out.scn\n", {}},
      {"frames 2147483647 0\n", {}},
      {"frames 600000000 0\nframes 600000000 0\n", {}},
      {"frames 2 1e308\n", {}},
      {"vessel A\xff\n", {}},
      {"vessel " + std::string(256, 'a') + "\n", {}},
      {[] {
         std::string many;
         for (int i = 0; i <= 1'000'000; ++i) many += "vessel a\n";
         return many;
       }(),
       {}},
      {"vessel A\nsave s.flight\n", {}},
      {"vessel A from adir\n", {}, "mkdir adir &&"},
      {"vessel A from big.scn\n",
       {{"big.scn", "BEGIN_VESSEL A\n" + std::string((1 << 20) + 1, 'x') + "\nEND_VESSEL\n"}}},
      {"vessel A\nvessel B\nvessel C\nvessel D\nvessel E\nvessel F\nsave out.scn\n",
       {},
       "ulimit -f 1 &&"},
      {"vessel A\nsave out.scn\n", {{"out.scn", ""}}, "chmod 444 out.scn &&"},
      {"vessel A\naltitude 5\n", {}},
      {"vessel A\nvelocity 0 0 1\n", {}},
      {"gravity 1.62\n", {}},
      {"vessel A\nground on\n", {}, "", "--physics"},
      {"vessel A\n", {}, "", "--labels d.json"},
      {"vessel A\n", {{"d.json", "{\n  tanks\n}\n"}}, "", "--labels d.json"},
      {"vessel A\n", {{"d.json", "{\n  \"colour\": 1\n}\n"}}, "", "--labels d.json"},
      {"vessel A\n",
       {{"d.json",
         "{\n  \"animations\": [\"a\"],\n  \"gear\": {\"animation\": 0, \"at_0\": \"a\", "
         "\"at_1\": \"b\", \"towards_0\": \"c\"}\n}\n"}},
       "",
       "--labels d.json"},
      {"vessel A\n", {{"d.json", "{\n  \"tanks\": 5\n}\n"}}, "", "--labels d.json"},
      {"vessel A\nframes 1 0.02 until touchdown\n", {}},
      {"vessel A\nframes 1 0.02 until\n", {}},
      {"vessel A\nframes 1 0.02 until landed\n", {}},
      {"vessel A\nframes 1 0.02 until speed over 1\n", {}},
      {"frames 1 0.02 until empty 1\n", {}},
      {"vessel A\nlevel hover 1.5\n", {}, "", "--physics"},
      {"vessel A\nframes 1 1e9\n", {}, "", "--physics"},
      {"gravity 1e308\n", {}, "", "--physics"},
      {"vessel A\naltitude -1e308\n", {}, "", "--physics"},
      {"vessel A\nvelocity 1e308 0 0\n", {}, "", "--physics"},
      {"vessel A\nmass 1 -1e6\n", {}, "", "--physics"},
      {"vessel A from F\n",
       {{"F", "BEGIN_VESSEL A\n  ATTITUDE 1e308 1e308 1e308 1e308\nEND_VESSEL\n"}},
       "",
       "--physics"},
  };
  return all;
}

// Messages that the Ostrel module cannot provoke: it creates a group of every
// type 0 to 14, so no vessel of it lacks one.
// Nor does it leave unset what a physics run needs.
// The numbers out of range that only another module's definition reaches
// are provoked by tests/physics_craft_test.cpp, on the test body module.
// (Long messages are split into adjacent literals, not lists missing a comma.)
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
const std::set<std::string> kNeedAnotherModule{
    "vessel A has no group of type 5",
    "vessel A cannot fly with --physics: the module set no empty mass, principal moments of "
    "inertia and touchdown points",
    "vessel A cannot fly with --physics: its empty mass 1e+308 kg is outside its range 0 to 1e+10 "
    "kg",
    "vessel A at frame 3: its tank 1 mass -1000000 kg is outside its range 0 to 1e+10 kg",
    "vessel A at frame 1: its velocity y 134230203.2 m/s is outside its range -100000 to 100000 "
    "m/s",
    "vessel A: its total mass 0 kg is outside its range 0.001 to 1e+10 kg",
    "vessel A cannot fly with --physics: its contact would need sub-steps of 2.929090292e-07 s, "
    "below the floor of 0.0001 s (...)",
    "vessel A cannot start its flight at rest: its centre of mass lies outside the triangle of its "
    "touchdown points (a POSITION item or an altitude starts it in the air)"};
// NOLINTEND(bugprone-suspicious-missing-comma)

// True when one line of text holds the pieces of message around each "(...)"
// in order.
bool Says(const std::string& text, const std::string& message) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (std::size_t at; (at = message.find("(...)", from)) != std::string::npos; from = at + 5) {
    pieces.push_back(message.substr(from, at - from));
  }
  pieces.push_back(message.substr(from));
  for (const std::string& line : Lines(text)) {
    std::size_t pos = 0;
    bool all = true;
    for (const std::string& piece : pieces) {
      pos = line.find(piece, pos);
      if (pos == std::string::npos) {
        all = false;
        break;
      }
      pos += piece.size();
    }
    if (all) return true;
  }
  return false;
}

TEST_F(Documents, EveryMessageOfTheErrorTableIsWhatTheProgramSays) {
  std::vector<std::string> documented;
  for (const auto& row :
       Table(ReadFile(SourceDir() / "docs/host-program.md"), "| fault | message |")) {
    if (row.size() < 2) continue;
    for (const std::string& span : CodeSpans(row[1])) documented.push_back(span);
  }
  ASSERT_FALSE(documented.empty()) << "docs/host-program.md has no table | fault | message |";

  std::string said;
  for (const Provocation& p : Provocations()) {
    fs::remove_all(work_);
    fs::create_directories(work_);
    for (const auto& [name, text] : p.files) Write(name, text);
    Write("s.flight", p.script);
    const Result r = Run(p.options + " --quiet s.flight", p.before);
    EXPECT_EQ(r.status, 1) << "this script should stop with an error:\n"
                           << p.script << "stderr:\n"
                           << r.err;
    said += r.err;
  }
  for (const std::string& message : documented) {
    if (kNeedAnotherModule.count(message) != 0) continue;
    EXPECT_TRUE(Says(said, message))
        << "the document's message '" << message << "' is not among what the program said:\n"
        << said;
  }
}

// --- the README's package list ---------------------------------------------------

TEST(Readme, QuotesThePackageListAsItStands) {
  const std::string readme = ReadFile(SourceDir() / "README.md");
  const std::string marker = "<!-- quoted from scripts/packages.txt -->\n```text\n";
  const auto start = readme.find(marker);
  ASSERT_NE(start, std::string::npos) << "README.md has no quote of scripts/packages.txt";
  const auto body = start + marker.size();
  const auto end = readme.find("```\n", body);
  ASSERT_NE(end, std::string::npos) << "the quote in README.md is not closed";
  EXPECT_EQ(readme.substr(body, end - body), ReadFile(SourceDir() / "scripts/packages.txt"));
}

}  // namespace
