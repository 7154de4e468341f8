// Every file where its name led when the program started: one table, a row
// for each way an output could land on another file of the run after the
// checks at its start. A link swapped while the run waits on a FIFO, a
// standard stream redirected onto an input, a module that moves the working
// folder. Each row runs the built ostrel-host in a fresh folder through the
// system's command interpreter and compares every file's bytes before and
// after: the files the row names as made may change, no other.
//
// A second table shows that a scenario file read once is read again when it
// is a new version, made by the run's own save or by another program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "program_test_support.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;
using ostrel_test::Quote;
using ostrel_test::ReadFile;

// The folder a row runs in: `work` and what the row makes inside it, and
// the captured standard streams beside it.
class Folder {
 public:
  Folder() : root_(ostrel_test::NewTempFolder("ostrel-named-")) {
    if (!root_.empty()) fs::create_directories(root_ / "work");
  }
  ~Folder() {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  bool ok() const { return !root_.empty(); }
  fs::path root() const { return root_; }
  fs::path work() const { return root_ / "work"; }

  void Write(const std::string& name, const std::string& text) const {
    const fs::path p = work() / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }

  // Every regular file under `work` by its path there, with its bytes; links
  // and FIFOs are the row's own doing and left out.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(work())) {
      if (!fs::is_regular_file(e.symlink_status())) continue;
      all[fs::relative(e.path(), work()).generic_string()] = ReadFile(e.path());
    }
    return all;
  }

 private:
  fs::path root_;
};

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// The streams a row's line redirects itself, which the runner then leaves
// alone: cmd.exe takes the last redirection of a stream, the POSIX shell
// the innermost.
enum Streams { kNone = 0, kOut = 1, kErr = 2 };

// Runs `line` in the folder `in` of the work folder; PROGRAM stands for the
// program's path.
Result Shell(const Folder& f, const std::string& in, std::string line, int own = kNone) {
  const fs::path out = f.root() / "stdout";
  const fs::path err = f.root() / "stderr";
  for (std::size_t at; (at = line.find("PROGRAM")) != std::string::npos;) {
    line.replace(at, 7, Quote(ostrel_test::ProgramPath()));
  }
  const std::string folder = (f.work() / in).string();
  Result r;
#if defined(_WIN32)
  std::string command = "cd /d " + Quote(folder) + " && " + line;
  if ((own & kOut) == 0) command += " >" + Quote(out.string());
  if ((own & kErr) == 0) command += " 2>" + Quote(err.string());
  r.status = ostrel_test::ExitStatus(std::system(command.c_str()));
#else
  (void)own;
  const std::string command = "cd " + Quote(folder) + " && (" + line + ") >" + Quote(out.string()) +
                              " 2>" + Quote(err.string());
  r.status = ostrel_test::ExitStatus(std::system(command.c_str()));
#endif
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}

// The faulty module that calls chdir() in every ovcInit (faulty_module/).
std::string ChangeFolderModule() {
  return ostrel_test::FromEnvironment("OSTREL_FAULTY_DIR", OSTREL_FAULTY_DIR) +
         "/faulty_change_folder" + OSTREL_MODULE_SUFFIX;
}

// The module's folder to change to, set for the program alone.
std::string ToFolder(const std::string& folder, const std::string& line) {
#if defined(_WIN32)
  return "set \"OSTREL_FAULT_FOLDER=" + folder + "\" && " + line;
#else
  return "OSTREL_FAULT_FOLDER=" + Quote(folder) + " " + line;
#endif
}

const char* const kScenario = "BEGIN_VESSEL A\n  STATUS LANDED\nEND_VESSEL\n";

// A script that waits on fifo.scn for its vessel, then flies and saves
// out.scn; the scenario it will be fed is in.scn.
std::string Waiting(const Folder& f) {
  f.Write("s.flight", "vessel A from fifo.scn\nframes 2 0.1\nsave out.scn\n");
  f.Write("in.scn", kScenario);
#if defined(_WIN32)
  return "needs a FIFO";
#else
  if (mkfifo((f.work() / "fifo.scn").c_str(), 0600) != 0) return "cannot make a FIFO";
  return "";
#endif
}

// `link` made a link to `to`; the reason when it cannot be.
std::string Link(const Folder& f, const std::string& to, const std::string& link) {
  std::error_code ec;
  fs::create_symlink(to, f.work() / link, ec);
  return ec ? "cannot make a link: " + ec.message() : "";
}

// `program` run while a writer waits to feed fifo.scn: once the program has
// opened the FIFO (its checks at the start are over), the writer runs
// `swap`, then writes in.scn into the FIFO. The writer is ended whatever the
// program does, so that none is left waiting.
std::string SwapMidRun(const std::string& swap, const std::string& program) {
  return "(exec 3>fifo.scn; " + swap + "; cat in.scn >&3) & writer=$!; " + program +
         "; status=$?; kill $writer 2>/dev/null; wait; exit $status";
}

struct Row {
  const char* name;
  const char* posix_only;                           // why the row cannot run under Wine, or null
  std::function<std::string(const Folder&)> setup;  // "" or the reason to skip
  std::string in;                                   // the folder run in, within the work folder
  std::string line;
  int own;  // the standard streams the line redirects itself
  int status;
  std::string err;                // the whole of standard error
  std::string out;                // a line standard output must hold ("" none)
  std::vector<std::string> made;  // the files the run makes or replaces
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// Why the rows that swap a link on a FIFO's cue skip under Wine.
const char* const kSwapOnly =
    "the swap is cued by a FIFO and made on a symbolic link, which Wine's programs do not have";

std::vector<Row> Rows() {
  const std::string account = "ostrel-host: ";
  const auto plain = [](const Folder& f) {
    f.Write("s.flight", "vessel A from in.scn\nframes 2 0.1\n");
    f.Write("in.scn", kScenario);
    return std::string();
  };
  const auto elsewhere = [](const Folder& f) {
    f.Write("a/s.flight", "vessel A\nframes 2 0.1\nsave s.flight\n");
    fs::create_directories(f.work() / "b");
    return std::string();
  };
  return {
      // --- a link swapped while the run waits on a FIFO ------------------------------
      {"the state file's link swapped to the script",
       kSwapOnly,
       [](const Folder& f) {
         f.Write("ok.json", "{}\n");
         f.Write("t.jsonl", "an earlier trace\n");
         const std::string why = Waiting(f);
         return why.empty() ? Link(f, "ok.json", "st.json") : why;
       },
       "",
       SwapMidRun("ln -sfn s.flight st.json",
                  "PROGRAM --quiet --trace t.jsonl --state st.json s.flight"),
       kNone,
       1,
       account + "--state: st.json is the flight script\n",
       "",
       // The save and the trace of the run are made as for any run that
       // stops at an error; the state file alone is refused.
       {"out.scn", "t.jsonl"}},
      {"a save's link swapped to the script",
       kSwapOnly,
       [](const Folder& f) {
         f.Write("ok.scn", "old\n");
         const std::string why = Waiting(f);
         return why.empty() ? Link(f, "ok.scn", "out.scn") : why;
       },
       "",
       SwapMidRun("ln -sfn s.flight out.scn", "PROGRAM --quiet s.flight"),
       kNone,
       1,
       "s.flight:3: out.scn: cannot save over the flight script\n",
       "",
       {}},
      {"a save's link swapped to the trace",
       kSwapOnly,
       [](const Folder& f) {
         f.Write("ok.scn", "old\n");
         f.Write("t.jsonl", "an earlier trace\n");
         const std::string why = Waiting(f);
         return why.empty() ? Link(f, "ok.scn", "out.scn") : why;
       },
       "",
       SwapMidRun("ln -sfn t.jsonl out.scn", "PROGRAM --quiet --trace t.jsonl s.flight"),
       kNone,
       1,
       account + "--trace: t.jsonl is saved by s.flight:3\n",
       "",
       {"t.jsonl"}},
      {"the trace's link swapped to the script after it was opened",
       kSwapOnly,
       [](const Folder& f) {
         f.Write("ok.jsonl", "an earlier trace\n");
         const std::string why = Waiting(f);
         return why.empty() ? Link(f, "ok.jsonl", "t.jsonl") : why;
       },
       "",
       SwapMidRun("ln -sfn s.flight t.jsonl", "PROGRAM --quiet --trace t.jsonl s.flight"),
       kNone,
       0,
       "",
       "",
       // Written where its name led when it was opened, in the folder held.
       {"ok.jsonl", "out.scn"}},
      // --- standard output (and error) onto a file of the run ----------------------------
      {"the account appended to the script",
       nullptr,
       plain,
       "",
       "PROGRAM s.flight >> s.flight",
       kOut,
       2,
       account + "standard output is s.flight, the flight script\n",
       "",
       {}},
      {"the account written into the script in place",
       "cmd.exe has no read-write redirection",
       plain,
       "",
       "PROGRAM s.flight 1<>s.flight",
       kOut,
       2,
       account + "standard output is s.flight, the flight script\n",
       "",
       {}},
      {"the trace appended to a scenario the script reads",
       nullptr,
       plain,
       "",
       "PROGRAM --trace - s.flight >> in.scn",
       kOut,
       2,
       account + "standard output is in.scn, read by s.flight:1\n",
       "",
       {}},
      {"the trace written into a scenario in place",
       "cmd.exe has no read-write redirection",
       plain,
       "",
       "PROGRAM --trace - s.flight 1<>in.scn",
       kOut,
       2,
       account + "standard output is in.scn, read by s.flight:1\n",
       "",
       {}},
      {"the errors appended to the script, told on standard output",
       nullptr,
       plain,
       "",
       "PROGRAM s.flight 2>> s.flight",
       kErr,
       2,
       "",
       account + "standard error is s.flight, the flight script",
       {}},
      {"a quiet run writes nothing to standard output, which may then be the script",
       nullptr,
       plain,
       "",
       "PROGRAM --quiet s.flight >> s.flight",
       kOut,
       0,
       "",
       "",
       {}},
      {"lint's report appended to the module library",
       nullptr,
       [](const Folder& f) {
         f.Write("mod.so", "the module library's bytes");
         return std::string();
       },
       "",
       "PROGRAM lint mod.so >> mod.so",
       kOut,
       2,
       account + "standard output is mod.so, the module library\n",
       "",
       {}},
      // --- a module that changes the working folder in ovcInit ---------------------------
      {"a flight's save and state file where the program started",
       nullptr,
       elsewhere,
       "b",
       ToFolder("../a", "PROGRAM --quiet --module " + Quote(ChangeFolderModule()) +
                            " --state st.json --timeline t.csv ../a/s.flight"),
       kNone,
       0,
       "",
       "",
       {"b/s.flight", "b/st.json", "b/t.csv"}},
      // The checked host of lint and validate puts the working folder back
      // after the callback and reports the change (process-working-folder):
      // the report is still written where the program started.
      {"lint's report where the program started",
       nullptr,
       elsewhere,
       "b",
       ToFolder("../a", "PROGRAM lint --json r.json " + Quote(ChangeFolderModule())),
       kNone,
       1,
       "",
       "process-working-folder",
       {"b/r.json"}},
      {"validate's report, and the module it reloads, where the program started",
       nullptr,
       [elsewhere](const Folder& f) {
         elsewhere(f);
         std::error_code ec;
         fs::copy_file(ChangeFolderModule(),
                       f.work() / "b" / (std::string("m") + OSTREL_MODULE_SUFFIX), ec);
         return ec ? "cannot copy the module: " + ec.message() : std::string();
       },
       "b",
       ToFolder("../a",
                std::string("PROGRAM validate --in-process --only lifecycle --json v.json m") +
                    OSTREL_MODULE_SUFFIX),
       kNone,
       1,
       "",
       "1 test run(s): 0 passed, 1 failed",
       {"b/v.json"}},
  };
}

class FilesWhereNamed : public ::testing::TestWithParam<Row> {};

TEST_P(FilesWhereNamed, NoFileButThoseMadeChanges) {
  const Row& row = GetParam();
#if defined(_WIN32)
  if (row.posix_only != nullptr) GTEST_SKIP() << row.posix_only;
#endif
  Folder f;
  ASSERT_TRUE(f.ok());
  const std::string cannot = row.setup(f);
  if (!cannot.empty()) GTEST_SKIP() << cannot;
  const std::map<std::string, std::string> before = f.Files();
  const Result r = Shell(f, row.in, row.line, row.own);
  EXPECT_EQ(r.status, row.status) << r.err;
  EXPECT_EQ(r.err, row.err);
  if (!row.out.empty()) {
    EXPECT_NE(r.out.find(row.out), std::string::npos) << r.out;
  }
  const std::map<std::string, std::string> after = f.Files();
  for (const auto& [name, bytes] : before) {
    const bool made = std::count(row.made.begin(), row.made.end(), name) != 0;
    ASSERT_EQ(after.count(name), 1u) << name << " is gone";
    if (made) {
      EXPECT_NE(after.at(name), bytes) << name << " should have been replaced";
    } else {
      EXPECT_EQ(after.at(name), bytes) << name << " has changed";
    }
  }
  for (const auto& [name, bytes] : after) {
    const bool made = std::count(row.made.begin(), row.made.end(), name) != 0;
    EXPECT_TRUE(before.count(name) != 0 || made) << name << " was made";
  }
  for (const std::string& name : row.made)
    EXPECT_EQ(after.count(name), 1u) << name << " was not made";
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  std::string name;
  bool up = true;
  for (const char c : std::string(info.param.name)) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
      up = true;
      continue;
    }
    name += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    up = false;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, FilesWhereNamed, ::testing::ValuesIn(Rows()), RowName);

// --- a scenario file read once per version ---------------------------------------
//
// Vessel A is loaded from in.scn, the file becomes a new version, and A is
// loaded again: the account tells the block of the new version (its line
// count), not the block kept from the first read.

struct VersionRow {
  const char* name;
  const char* posix_only;
  std::string script;
  std::function<std::string(const Folder&)> setup;
  std::string line;
  std::string first;   // the account's line of the first load
  std::string second;  // of the second
};

void PrintTo(const VersionRow& row, std::ostream* os) { *os << row.name; }

const char* const kTwoLines = "BEGIN_VESSEL A\n  STATUS LANDED\n  ATTMODE 1\nEND_VESSEL\n";

std::vector<VersionRow> VersionRows() {
  return {
      {"a save of the run makes a new version", nullptr,
       "vessel A from in.scn\nsave in.scn\nexit A\nvessel A from in.scn\n",
       [](const Folder& f) {
         f.Write("in.scn", kTwoLines);
         return std::string();
       },
       "PROGRAM s.flight", "vessel A loaded from in.scn (block at line 1, 2 lines)",
       // What the module saves of a craft, read back.
       "vessel A loaded from in.scn (block at line 1, 7 lines)"},
      {"a file another program changes is a new version", "needs a FIFO",
       "vessel A from in.scn\nexit A\nvessel B from fifo.scn\nvessel A from in.scn\n",
       [](const Folder& f) {
         f.Write("in.scn", kTwoLines);
         f.Write("b.scn", "BEGIN_VESSEL B\nEND_VESSEL\n");
#if defined(_WIN32)
         return std::string("needs a FIFO");
#else
         if (mkfifo((f.work() / "fifo.scn").c_str(), 0600) != 0) return std::string("no FIFO");
         return std::string();
#endif
       },
       // Once the program waits on the FIFO, in.scn gets a block of one line.
       "(exec 3>fifo.scn; printf 'BEGIN_VESSEL A\\n  STATUS LANDED\\nEND_VESSEL\\n' > in.scn; "
       "cat b.scn >&3) & writer=$!; PROGRAM s.flight; status=$?; kill $writer 2>/dev/null; wait; "
       "exit $status",
       "vessel A loaded from in.scn (block at line 1, 2 lines)",
       "vessel A loaded from in.scn (block at line 1, 1 lines)"},
  };
}

class ScenarioVersions : public ::testing::TestWithParam<VersionRow> {};

TEST_P(ScenarioVersions, AreEachReadAnew) {
  const VersionRow& row = GetParam();
#if defined(_WIN32)
  if (row.posix_only != nullptr) GTEST_SKIP() << row.posix_only;
#endif
  Folder f;
  ASSERT_TRUE(f.ok());
  f.Write("s.flight", row.script);
  const std::string cannot = row.setup(f);
  if (!cannot.empty()) GTEST_SKIP() << cannot;
  const Result r = Shell(f, "", row.line);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> loads;
  for (const std::string& l : ostrel_test::Lines(r.out)) {
    if (l.rfind("vessel A loaded from", 0) == 0) loads.push_back(l.substr(0, l.find(')') + 1));
  }
  EXPECT_EQ(loads, (std::vector<std::string>{row.first, row.second})) << r.out;
}

std::string VersionName(const ::testing::TestParamInfo<VersionRow>& info) {
  return RowName({Row{info.param.name, nullptr, nullptr, "", "", 0, 0, "", "", {}}, info.index});
}

INSTANTIATE_TEST_SUITE_P(Rows, ScenarioVersions, ::testing::ValuesIn(VersionRows()), VersionName);

}  // namespace
