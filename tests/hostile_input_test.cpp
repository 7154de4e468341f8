// Hostile input to the host program ostrel-host: one table, a row for each
// way a script, a scenario file or a standard stream can go wrong. Each row
// runs the built program in a fresh folder through the system's command
// interpreter and checks its exit status, its messages and the files it
// leaves. Special files (FIFOs, device nodes) are made inside that folder.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "program_test_support.h"

namespace {

namespace fs = std::filesystem;
using ostrel_test::Quote;
using ostrel_test::ReadFile;

// The folder a row runs in, made afresh and removed afterwards.
class Folder {
 public:
  // A failure to make the folder leaves root_ empty, which is all that ok() looks at. The work
  // folder is made only once root_ is known, so nothing is ever created relative to the current
  // directory here.
  Folder() {
#if defined(_WIN32)
    std::random_device random;
    // create_directory returns false for a name that is already taken, so a clash simply draws
    // another number. After 100 clashes root_ is still empty and the test stops at its ok() check.
    for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
      const fs::path p = fs::temp_directory_path() / ("ostrel-hostile-" + std::to_string(random()));
      if (fs::create_directory(p)) root_ = p;
    }
#else
    // mkdtemp writes the name it chose over the six X's, so it needs a string of its own to
    // change. It picks the name and makes the folder in one step, which keeps tests running side
    // by side apart.
    std::string base = (fs::temp_directory_path() / "ostrel-hostile-XXXXXX").string();
    if (mkdtemp(base.data()) != nullptr) root_ = base;
#endif
    // The program runs one level below root_, because Shell keeps the captured streams in root_
    // itself. Files() then lists only what the setup and the program made, never the captures.
    if (!root_.empty()) fs::create_directories(root_ / "work");
  }
  ~Folder() {
    // The overload with an error code reports a failed removal there instead of throwing
    // filesystem_error. An exception leaving a destructor would end the whole test program.
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  // A copy would remove the folder a second time, or while the first object still uses it, so
  // there is exactly one owner.
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  bool ok() const { return !root_.empty(); }
  fs::path work() const { return root_ / "work"; }
  fs::path root() const { return root_; }

  // Binary mode keeps every byte as given: no newline is widened on Windows, and NUL bytes pass
  // because a std::string carries its length. The stream is a temporary, so the file is flushed
  // and closed before the program can run. An existing file of that name is replaced.
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(work() / name, std::ios::binary) << text;
  }

  // The names in the work folder, sorted.
  std::vector<std::string> Files() const {
    // A directory is iterated in no promised order, so without the sort the comparison with a
    // row's list would depend on the file system. Entries of all kinds count, folders and device
    // nodes too, but folders are not entered.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path root_;
};

// What one run left behind: Shell fills it, the test compares it with the row, and the row's own
// check may look at it further.
struct Result {
  int status = -1;  // exit status; -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs a command line in the work folder; $PROGRAM (POSIX) or the leading
// word PROGRAM (cmd.exe) stands for the program's path.
Result Shell(const Folder& f, const std::string& line) {
  // Both captures lie outside the work folder, so they can't appear in the list of files a row
  // expects.
  const fs::path out = f.root() / "stdout";
  const fs::path err = f.root() / "stderr";
  Result r;
#if defined(_WIN32)
  std::string command = line;
  // Only the first PROGRAM is replaced, so a line that runs the program twice can't be used on
  // Windows. The word must be there: without it find gives npos and replace throws.
  command.replace(command.find("PROGRAM"), 7, Quote(ostrel_test::ProgramPath()));
  // The /d lets cd change the drive as well, as the temporary folder may be on another one than
  // the current directory.
  command = "cd /d " + Quote(f.work().string()) + " && " + command + " >" + Quote(out.string()) +
            " 2>" + Quote(err.string());
  r.status = std::system(command.c_str());
#else
  // The parentheses make the captures cover the whole line, even a pipeline or several commands,
  // and confine an "exit" in it to a subshell whose status is passed on. A redirection written in
  // the line itself is applied later and wins, as in "> full". If cd fails, the && keeps the line
  // from running in the wrong folder.
  const std::string command = "cd " + Quote(f.work().string()) +
                              " && PROGRAM=" + Quote(ostrel_test::ProgramPath()) + " && (" + line +
                              ") >" + Quote(out.string()) + " 2>" + Quote(err.string());
  const int raw = std::system(command.c_str());
  // system() returns a wait status, not an exit code, and WEXITSTATUS means something only after a
  // normal exit. When a signal ends the program, the shell usually reports 128 plus the signal's
  // number, such as 134 for SIGABRT, which matches no row.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  // system() has waited for the command, so the captures can be read now.
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}

#if defined(_WIN32)
const char* const kRun = "PROGRAM";
#else
// The quotes are for the shell: they keep a program path with spaces one word after the variable
// is expanded.
const char* const kRun = "\"$PROGRAM\"";
#endif

// Makes a device node in the work folder that behaves like the system's
// device (major, minor); false when the system does not allow it.
bool MakeDevice(const Folder& f, const char* name, unsigned major, unsigned minor) {
#if defined(_WIN32)
  (void)f, (void)name, (void)major, (void)minor;
  return false;
#else
  // Making a device node normally takes a privilege, so an ordinary user gets false here and the
  // setup turns that into a skip reason.
  return mknod((f.work() / name).c_str(), S_IFCHR | 0600, makedev(major, minor)) == 0;
#endif
}

// One hostile input. `setup` makes the files the row needs (and returns the
// reason when it cannot, to skip the row); `line` runs the program; `files`
// is the work folder afterwards, `check` a look inside its files or at the
// account on standard output.
struct Row {
  // Also the source of the test's name. RowName drops everything but letters and digits, and two
  // rows must still differ after that, because GoogleTest wants unique names.
  const char* name;
  const char* posix_only;  // why the row cannot run on Windows, or null
  // An empty string means the row is ready to run; anything else becomes the skip message.
  std::function<std::string(const Folder&)> setup;
  std::string line;
  int status;
  // Compared exactly, so one extra warning fails the row. It is empty where the line sends
  // standard error elsewhere.
  std::string err;  // the whole of standard error
  // Must be written in the order Files() sorts in, by byte value, and must include the files the
  // setup made.
  std::vector<std::string> files;
  // May be null; the test calls it only when it is set, after the other comparisons.
  std::function<void(const Folder&, const Result&)> check;
};

// The fixed name s.flight is the one the command lines use. The empty result means "ready", so a
// setup can end with "return Script(...)".
std::string Script(const Folder& f, const std::string& text) {
  f.Write("s.flight", text);
  return "";
}

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A read-only file `name` holding "old", beside a module library that is not
// one: a refusal comes before anything is loaded.
std::string ReadOnlyBeside(const Folder& f, const std::string& name) {
  f.Write("mod.so", "not a library");
  f.Write(name, "old");
  // This replaces all permission bits, so nobody keeps write permission. The rows then compare the
  // contents with "old" to show the file was not touched.
  fs::permissions(f.work() / name,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  return "";
}

// The option that runs the faulty module built with `fault` (faulty_module/).
std::string FaultyModule(const std::string& fault) {
  // File names use underscores where a fault's name has hyphens: "exit-frame" becomes
  // "faulty_exit_frame" followed by the platform's module suffix.
  std::string id = fault;
  for (char& c : id) c = c == '-' ? '_' : c;
  return "--module " + Quote(ostrel_test::FromEnvironment("OSTREL_FAULTY_DIR", OSTREL_FAULTY_DIR) +
                             "/faulty_" + id + OSTREL_MODULE_SUFFIX);
}

// A flight that saves before the module misbehaves in its third frame, and
// would save again after.
constexpr const char* kSaveThenFly = "vessel A\nsave before.scn\nframes 5 0.02\nsave after.scn\n";
// The faulty module saves its door's position with every digit it holds.
const char* const kBefore = "BEGIN_VESSEL A\n  DOOR 0 0\nEND_VESSEL\n";

// Only builds the table; each setup and check runs later, inside its own test. By then the local
// strings here are gone, so a row holds copies of them and no lambda may capture one by reference.
std::vector<Row> Rows() {
  const std::string run = kRun;
  const std::string quiet = run + " --quiet s.flight";
  const std::string line_of_1000(1000, 'a');
  // A FIFO fed without end by a writer started first; the writer is ended
  // whatever the program does, so that no process is left behind.
  const std::string endless_fifo = "yes " + line_of_1000 + " > fifo.scn & writer=$!; " + quiet +
                                   "; status=$?; kill $writer 2>/dev/null; exit $status";
  return {
      {"a frame count beyond the most a script runs",
       nullptr,
       [](const Folder& f) { return Script(f, "vessel A\nframes 2147483647 0\n"); },
       quiet,
       1,
       "s.flight:2: frame count '2147483647' is more than 1000000000, the most a script runs\n",
       {"s.flight"},
       nullptr},
      {"a simulation time that stops being finite",
       nullptr,
       [](const Folder& f) { return Script(f, "vessel A\nframes 1 1e308\nframes 2 1e308\n"); },
       quiet,
       1,
       "s.flight:3: the simulation time would no longer be a finite number\n",
       {"s.flight"},
       nullptr},
      {"a missing script gives the system's reason",
       nullptr,
       [](const Folder&) { return ""; },
       run + " nonexistent.flight",
       1,
       "nonexistent.flight: cannot read flight script: No such file or directory\n",
       {},
       nullptr},
      {"a folder as the script",
       nullptr,
       [](const Folder& f) { return fs::create_directory(f.work() / "adir") ? "" : "no folder"; },
       run + " adir",
       1,
       "adir: cannot read flight script: Is a directory\n",
       {"adir"},
       nullptr},
      {"a closed standard input as the script",
       "cmd.exe cannot close a standard stream",
       [](const Folder&) { return ""; },
       run + " - <&-",
       1,
       "<stdin>: cannot read flight script: Bad file descriptor\n",
       {},
       nullptr},
      {"a device as the script",
       "no device nodes",
       [](const Folder& f) { return MakeDevice(f, "zero", 1, 5) ? "" : "mknod not permitted"; },
       run + " zero",
       1,
       "zero: cannot read flight script: a device or socket, not a file\n",
       {"zero"},
       nullptr},
      {"an endless device as standard input stops at the line bound",
       "no device nodes",
       [](const Folder& f) { return MakeDevice(f, "zero", 1, 5) ? "" : "mknod not permitted"; },
       run + " - < zero",
       1,
       "<stdin>:1: line longer than 1 MiB\n",
       {"zero"},
       nullptr},
      {"a folder as the scenario file",
       nullptr,
       [](const Folder& f) {
         // A message about a scenario file is led by the place in the script that asked for it, so
         // the expected text starts with s.flight:1 and names the folder after that.
         fs::create_directory(f.work() / "adir");
         return Script(f, "vessel A from adir\n");
       },
       quiet,
       1,
       "s.flight:1: adir: cannot open the scenario file: Is a directory\n",
       {"adir", "s.flight"},
       nullptr},
      {"a scenario line beyond 1 MiB",
       nullptr,
       [](const Folder& f) {
         // The indent of two spaces and 1048576 x's make a line of 1048578 bytes, two beyond the
         // bound. It is the file's second line, hence long.scn:2. The script's save must not
         // happen, so out.scn is missing from the expected files.
         f.Write("long.scn", "BEGIN_VESSEL A\n  " + std::string(kMiB, 'x') + "\nEND_VESSEL\n");
         return Script(f, "vessel A from long.scn\nsave out.scn\n");
       },
       quiet,
       1,
       "s.flight:1: long.scn:2: line longer than 1 MiB\n",
       {"long.scn", "s.flight"},
       nullptr},
      {"an endless scenario FIFO stops at the file bound",
       "no FIFOs",
       [](const Folder& f) {
#if defined(_WIN32)
         (void)f;
         return std::string("no FIFOs");
#else
         // Opening a FIFO waits until its other end is opened too. The command line therefore
         // starts the writer in the background, and keeps the program's status in a variable
         // before kill can overwrite it.
         if (mkfifo((f.work() / "fifo.scn").c_str(), 0600) != 0) return std::string("no FIFO");
         return Script(f, "vessel A from fifo.scn\n");
#endif
       },
       endless_fifo,
       1,
       // Lines of 1001 bytes: the 256 MiB bound is passed on the line after
       // the last whole one that fits.
       "s.flight:1: fifo.scn:" + std::to_string((256 * kMiB) / 1001 + 1) +
           ": file larger than 256 MiB\n",
       {"fifo.scn", "s.flight"},
       nullptr},
      {"out of memory is an error, not an abort",
       "no memory limit in cmd.exe",
       [](const Folder& f) {
         // Sparse: the reader asks for the whole size at once, beyond the limit.
         std::ofstream(f.work() / "big.scn", std::ios::binary).close();
         // The size lies between two limits: 200 MiB is under the 256 MiB file bound, which would
         // give another message, and above the 150000 KiB (about 146 MiB) of address space that
         // the row's ulimit allows.
         fs::resize_file(f.work() / "big.scn", 200 * kMiB);
         return Script(f, "vessel A from big.scn\nsave out.scn\n");
       },
       "ulimit -v 150000 && " + quiet,
       1,
       "ostrel-host: out of memory\n",
       {"big.scn", "s.flight"},
       nullptr},
      {"a non-finite tank mass in a scenario is a warning and ignored",
       nullptr,
       [](const Folder& f) {
         f.Write("in.scn", "BEGIN_VESSEL A\n  PRPMASS 1 nan\n  PRPMASS 2 inf\nEND_VESSEL\n");
         return Script(f, "vessel A from in.scn\nsave out.scn\n");
       },
       run + " s.flight",
       0,
       "warning: in.scn:2: PRPMASS needs a tank number and a finite mass: \"PRPMASS 1 nan\"\n"
       "warning: in.scn:3: PRPMASS needs a tank number and a finite mass: \"PRPMASS 2 inf\"\n",
       {"in.scn", "out.scn", "s.flight"},
       [](const Folder& f, const Result&) {
         // The values 5000 and 700 come from no input of this row: they are the masses the vessel
         // had anyway. Finding them in the saved file shows that neither nan nor inf reached a
         // tank.
         const std::string saved = ReadFile(f.work() / "out.scn");
         EXPECT_NE(saved.find("  PRPMASS 1 5000\n  PRPMASS 2 700\n"), std::string::npos) << saved;
       }},
      {"control bytes in names and messages are shown escaped",
       nullptr,
       [](const Folder& f) {
         // An OSC title sequence, a C1 control (U+0085) after letters that
         // are not ASCII but print, and a clear-screen sequence.
         return Script(f, "vessel \x1b]0;T\x07\nvessel \xc3\x98st\xc2\x85\nuse \x1b[2J\n");
       },
       run + " s.flight",
       1,
       "s.flight:3: unknown vessel '\\x1b[2J'\n",
       {"s.flight"},
       [](const Folder&, const Result& r) {
         const std::string& account = r.out;
         // rfind with position 0 tries only the very start of the text, so this means "the account
         // begins with".
         EXPECT_EQ(account.rfind("vessel \\x1b]0;T\\x07 created", 0), 0u) << account;
         // The letter encoded as c3 98 passes through unchanged, while the control character c2 85
         // right after "st" is escaped byte by byte. Escaping every byte above 127 would fail
         // here.
         EXPECT_NE(account.find("\nvessel \xc3\x98st\\xc2\\x85 created"), std::string::npos)
             << account;
         // No raw escape byte may appear anywhere in the output, not only in the two names checked
         // above.
         EXPECT_EQ(account.find('\x1b'), std::string::npos) << account;
       }},
      {"a vessel name in a script that is not UTF-8",
       nullptr,
       [](const Folder& f) { return Script(f, "vessel ok\nvessel A\xff\n"); },
       quiet,
       1,
       "s.flight:2: vessel name 'A\\xff' is not valid UTF-8\n",
       {"s.flight"},
       nullptr},
      {"a vessel name of 255 bytes, the longest there is",
       nullptr,
       [](const Folder& f) {
         // 255 bytes is the last length accepted; the next row takes one byte more and is refused.
         // The frame has a step of zero and just shows that the vessel can fly.
         return Script(f, "vessel " + std::string(255, 'n') + "\nframes 1 0\n");
       },
       run + " s.flight",
       0,
       "",
       {"s.flight"},
       [](const Folder&, const Result& r) {
         // The whole name must appear in the account, not cut short.
         EXPECT_EQ(r.out.rfind("vessel " + std::string(255, 'n') + " created", 0), 0u) << r.out;
       }},
      {"a vessel name one byte beyond the longest",
       nullptr,
       [](const Folder& f) {
         // The 256th byte ends a character of two: the bound counts bytes.
         return Script(f, "vessel A\nuse " + std::string(254, 'n') + "\xc3\x98\n");
       },
       quiet,
       1,
       "s.flight:2: vessel name of 256 bytes is longer than 255, the longest a vessel name is\n",
       {"s.flight"},
       nullptr},
      {"one vessel more than a script creates",
       nullptr,
       [](const Folder& f) {
         // The count is of vessels created, not of those still there. If "exit a" gave a place
         // back, vessel b would be number 1000000 and allowed; as it is, b is number 1000001.
         std::string text = "vessel a\nexit a\n";
         for (int i = 1; i < 1'000'000; ++i) text += "vessel a\n";
         return Script(f, text + "vessel b\n");
       },
       quiet,
       1,
       "s.flight:1000002: the script would create more than 1000000 vessels, the most a run "
       "creates\n",
       {"s.flight"},
       nullptr},
      {"a vessel name in a scenario file that is not UTF-8",
       nullptr,
       [](const Folder& f) {
         // The byte c0 never occurs in valid UTF-8: this pair is an overlong form of a character
         // that has a shorter one. A decoder that merely combined the bits would accept it.
         f.Write("bad.scn", "BEGIN_VESSEL \xc0\xaf\nEND_VESSEL\n");
         return Script(f, "vessel A from bad.scn\n");
       },
       quiet,
       1,
       "s.flight:1: bad.scn:1: the vessel name \\xc0\\xaf is not valid UTF-8\n",
       {"bad.scn", "s.flight"},
       nullptr},
      {"validate's report at a read-only file is refused before any test runs",
       nullptr,
       [](const Folder& f) { return ReadOnlyBeside(f, "r.json"); },
       run + " validate --json r.json mod.so",
       1,
       "r.json: cannot replace the file: it is read-only\n",
       {"mod.so", "r.json"},
       [](const Folder& f, const Result&) { EXPECT_EQ(ReadFile(f.work() / "r.json"), "old"); }},
      {"fuzz's trace at a read-only file is refused before the replay",
       nullptr,
       [](const Folder& f) { return ReadOnlyBeside(f, "t.jsonl"); },
       run + " fuzz --seed 1 --trace t.jsonl mod.so",
       1,
       "t.jsonl: cannot replace the file: it is read-only\n",
       {"mod.so", "t.jsonl"},
       [](const Folder& f, const Result&) { EXPECT_EQ(ReadFile(f.work() / "t.jsonl"), "old"); }},
      {"bidirectional and invisible format characters are shown escaped",
       nullptr,
       [](const Folder& f) {
         // A right-to-left override, a first-strong isolate, a zero-width
         // space, an Arabic letter mark, a line separator and a byte-order
         // mark: each would reorder or hide what follows it.
         return Script(f,
                       "vessel A\xe2\x80\xae"
                       "B\nvessel C\xe2\x81\xa8"
                       "D\xe2\x80\x8b"
                       "E\n"
                       "use F\xd8\x9cG\xe2\x80\xa8H\xef\xbb\xbf\n");
       },
       run + " s.flight",
       1,
       "s.flight:3: unknown vessel 'F\\xd8\\x9cG\\xe2\\x80\\xa8H\\xef\\xbb\\xbf'\n",
       {"s.flight"},
       [](const Folder&, const Result& r) {
         // Each of these characters takes three bytes or two, and every byte gets its own escape,
         // so the hidden character stays visible to whoever reads the account.
         EXPECT_EQ(r.out.rfind("vessel A\\xe2\\x80\\xaeB created", 0), 0u) << r.out;
         // Two such characters in one name: the letters between and after them must stay in place.
         EXPECT_NE(r.out.find("\nvessel C\\xe2\\x81\\xa8D\\xe2\\x80\\x8bE created"),
                   std::string::npos)
             << r.out;
       }},
      {"a UTF-8 byte-order mark before a script and a scenario file is skipped",
       nullptr,
       [](const Folder& f) {
         // The literal is split after the mark because a hex escape takes every hex digit that
         // follows: in "\xbfBEGIN" the B and E would become part of the number.
         f.Write("in.scn",
                 "\xef\xbb\xbf"
                 "BEGIN_VESSEL A\n  PRPMASS 1 20\nEND_VESSEL\n");
         return Script(f,
                       "\xef\xbb\xbf"
                       "vessel A from in.scn\nsave out.scn\n");
       },
       quiet,
       0,
       "",
       {"in.scn", "out.scn", "s.flight"},
       [](const Folder& f, const Result&) {
         const std::string saved = ReadFile(f.work() / "out.scn");
         // The saved file starts with BEGIN_VESSEL at its first byte, so the mark is not carried
         // over into what the program writes.
         EXPECT_EQ(saved.rfind("BEGIN_VESSEL A\n", 0), 0u) << saved;
         // The mass of 20 comes from the scenario file, so the block behind the mark was really
         // read and not passed over.
         EXPECT_NE(saved.find("  PRPMASS 1 20\n"), std::string::npos) << saved;
       }},
      {"a UTF-16 script is refused",
       nullptr,
       [](const Folder& f) {
         // The length is given because the text holds NUL bytes, and a string made from the bare
         // literal would end at the first one. The mark's 2 bytes and 9 characters of 2 bytes each
         // make 20. The low byte comes first here.
         f.Write("s.flight", std::string("\xff\xfev\0e\0s\0s\0e\0l\0 \0A\0\n\0", 20));
         return "";
       },
       quiet,
       1,
       "s.flight: cannot read flight script: UTF-16 text; save it as UTF-8\n",
       {"s.flight"},
       nullptr},
      {"a UTF-16 scenario file is refused",
       nullptr,
       [](const Folder& f) {
         // Here the high byte comes first, so the byte right after the mark is already NUL. The
         // mark and 6 characters of 2 bytes each make 14.
         f.Write("in.scn", std::string("\xfe\xff\0B\0E\0G\0I\0N\0\n", 14));
         return Script(f, "vessel A from in.scn\n");
       },
       quiet,
       1,
       "s.flight:1: in.scn: cannot open the scenario file: UTF-16 text; save it as UTF-8\n",
       {"in.scn", "s.flight"},
       nullptr},
      {"a module that calls exit() in a frame",
       nullptr,
       [](const Folder& f) { return Script(f, kSaveThenFly); },
       run + " --quiet " + FaultyModule("exit-frame") + " s.flight",
       1,
       "ostrel-host: the module called exit() from ovcTimestep of vessel A in frame 3\n",
       {"before.scn", "s.flight"},
       [](const Folder& f, const Result&) {
         EXPECT_EQ(ReadFile(f.work() / "before.scn"), kBefore);
       }},
      {"a module that throws out of a frame",
       nullptr,
       [](const Folder& f) { return Script(f, kSaveThenFly); },
       run + " --quiet " + FaultyModule("throw-frame") + " s.flight",
       1,
       "s.flight:3: the module threw an exception from ovcTimestep of vessel A in frame 3: door "
       "jammed\n",
       {"before.scn", "s.flight"},
       [](const Folder& f, const Result&) {
         // The same must hold after an exception. Unlike the exit() row, this message can name the
         // script line whose frames were running.
         EXPECT_EQ(ReadFile(f.work() / "before.scn"), kBefore);
       }},
      {"a module that calls exit() in a frame of a checked run",
       nullptr,
       [](const Folder& f) { return Script(f, kSaveThenFly); },
       run + " --quiet --check " + FaultyModule("exit-frame") + " s.flight",
       1,
       "ostrel-host: the module called exit() from ovcTimestep of vessel A in frame 3\n",
       {"before.scn", "s.flight"},
       nullptr},
      {"a module that calls the host from a thread of its own",
       "under MinGW the host's fast state is one for all threads: such a call is not told",
       [](const Folder& f) { return Script(f, kSaveThenFly); },
       run + " --quiet " + FaultyModule("thread-call") + " s.flight",
       1,
       "ostrel-host: the module called SetThrusterLevel from a thread other than the host's, in "
       "ovcTimestep of vessel A in frame 3\n",
       {"before.scn", "s.flight"},
       [](const Folder& f, const Result&) {
         // The earlier save must also survive when the run is ended over a call from the wrong
         // thread.
         EXPECT_EQ(ReadFile(f.work() / "before.scn"), kBefore);
       }},
      {"a module that calls the host from a thread of its own in a checked run",
       "under MinGW the host's fast state is one for all threads: such a call is not told",
       [](const Folder& f) { return Script(f, kSaveThenFly); },
       run + " --quiet --check " + FaultyModule("thread-call") + " s.flight",
       1,
       "ostrel-host: the module called SetThrusterLevel from a thread other than the host's, in "
       "ovcTimestep of vessel A in frame 3\n",
       {"before.scn", "s.flight"},
       nullptr},
      {"a module that forges a second vessel block in its save",
       nullptr,
       [](const Folder& f) { return Script(f, "vessel A\nsave out.scn\n"); },
       run + " " + FaultyModule("forge-block") + " s.flight",
       0,
       "warning: vessel A: scenario item \"ATK\" not written: its text holds a line break\n"
       "warning: vessel A: scenario item \"END_VESSEL\" not written: its key is a word of the "
       "file's structure\n",
       {"out.scn", "s.flight"},
       [](const Folder& f, const Result&) { EXPECT_EQ(ReadFile(f.work() / "out.scn"), kBefore); }},
      {"a module that forges a vessel block in a checked run",
       nullptr,
       [](const Folder& f) { return Script(f, "vessel A\nsave out.scn\n"); },
       run + " --quiet --check " + FaultyModule("forge-block") + " s.flight",
       1,
       "s.flight:2: contract violation: scenario-text-line-break: oapiWriteScenario_string(1\n"
       "END_VESSEL\nBEGIN_VESSEL EVIL\n  PRPMASS) by A in ovcSaveState at frame 0: scenario item "
       "text holds no line break\n"
       "s.flight:2: contract violation: scenario-item-structure: "
       "oapiWriteScenario_string(END_VESSEL) by A in ovcSaveState at frame 0: scenario item not "
       "written: its key is a word of the file's structure\n",
       {"out.scn", "s.flight"},
       [](const Folder& f, const Result&) { EXPECT_EQ(ReadFile(f.work() / "out.scn"), kBefore); }},
      {"a tank mass the script set out of range saves and loads back",
       "the row runs the program twice, and the command interpreter names it once",
       [](const Folder& f) {
         // A second script for the second run: it loads what the first run saved and saves it
         // again. The && runs it only if the first run succeeded, and both warnings come from the
         // loading.
         f.Write("p.flight", "vessel A from out.scn\nsave again.scn\n");
         return Script(f, "vessel A\nmass 1 -5\nmass 2 1e9\nsave out.scn\n");
       },
       run + " --quiet s.flight && " + run + " p.flight >/dev/null",
       0,
       "warning: out.scn:4: PRPMASS sets tank 1 to a negative mass: \"PRPMASS 1 -5\"\n"
       "warning: out.scn:5: PRPMASS sets tank 2 above its capacity 700: \"PRPMASS 2 1e+09\"\n",
       {"again.scn", "out.scn", "p.flight", "s.flight"},
       [](const Folder& f, const Result&) {
         const std::string saved = ReadFile(f.work() / "out.scn");
         // A negative mass is finite, so it is saved and, unlike nan, kept on loading with a
         // warning only.
         EXPECT_NE(saved.find("  PRPMASS 1 -5\n"), std::string::npos) << saved;
         // Comparing the whole files shows that loading and saving again changes nothing, the
         // out-of-range 1e+09 included.
         EXPECT_EQ(ReadFile(f.work() / "again.scn"), saved);
       }},
      {"a folder as the trace file",
       nullptr,
       [](const Folder& f) {
         fs::create_directory(f.work() / "adir");
         return Script(f, "vessel A\n");
       },
       run + " --quiet --trace adir s.flight",
       1,
       "adir: cannot write trace file: Is a directory\n",
       {"adir", "s.flight"},
       nullptr},
      {"standard output on a full device",
       "no device nodes",
       [](const Folder& f) {
         // The reason is spelt as a std::string because a lambda without a stated return type
         // needs the same type in each return, and Script gives a std::string.
         if (!MakeDevice(f, "full", 1, 7)) return std::string("mknod not permitted");
         return Script(f, "vessel A\nstatus\n");
       },
       run + " s.flight > full",
       1,
       "ostrel-host: cannot write standard output: No space left on device\n",
       {"full", "s.flight"},
       nullptr},
      {"standard output into a reader that stops reading",
       "cmd.exe keeps no exit status of a pipeline's first program",
       [](const Folder& f) {
         // An account far longer than a pipe holds, so that the program
         // writes on after the reader has gone.
         std::string text;
         // An announcement such as "vessel V0 created" is at least 17 bytes, so 20000 of them
         // exceed 340000 bytes, while a Linux pipe holds 65536 by default. The program must meet
         // the closed pipe as a failed write: ended by SIGPIPE, it would leave neither the message
         // nor status 1.
         for (int i = 0; i < 20000; ++i) text += "vessel V" + std::to_string(i) + "\n";
         return Script(f, text);
       },
       "{ " + run + " s.flight; echo $? > status; } | head -1 > /dev/null; exit $(cat status)",
       1,
       "ostrel-host: cannot write standard output: Broken pipe\n",
       {"s.flight", "status"},
       nullptr},
      {"standard error on a full device",
       "no device nodes",
       [](const Folder& f) {
         if (!MakeDevice(f, "full", 1, 7)) return std::string("mknod not permitted");
         // The nan is there to make the program write a warning. In the earlier row the same
         // warning goes with status 0, so status 1 here comes from standard error failing.
         f.Write("in.scn", "BEGIN_VESSEL A\n  PRPMASS 1 nan\nEND_VESSEL\n");
         return Script(f, "vessel A from in.scn\n");
       },
       run + " s.flight 2> full",
       1,
       "",
       {"full", "in.scn", "s.flight"},
       nullptr},
  };
}

// A row is shown by its name in the test's output.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// Needs no shared fixture state: each test makes its own Folder, so the rows can run in any order
// or side by side.
class HostileInput : public ::testing::TestWithParam<Row> {};

TEST_P(HostileInput, IsAnErrorWithItsMessageAndLeavesTheFilesAsExpected) {
  const Row& row = GetParam();
#if defined(_WIN32)
  // Checked before the folder is made, as such a row's setup or command line may not work on
  // Windows at all.
  if (row.posix_only != nullptr) GTEST_SKIP() << row.posix_only;
#endif
#if defined(OSTREL_SANITIZED)
  // AddressSanitizer's operator new never throws: when it gets no memory it
  // reports and aborts, whatever allocator_may_return_null says (that covers
  // malloc and the nothrow forms only), and it reserves more address space
  // than any ulimit -v leaves.
  if (row.line.find("ulimit -v") != std::string::npos) {
    // Rows that set a memory limit are recognised by the text of their command line, so a new one
    // is covered without a further field.
    GTEST_SKIP() << "under AddressSanitizer a failed operator new aborts instead of throwing";
  }
#endif
  Folder f;
  // Must stop the test, not just record a failure: with root_ empty, work() would be the relative
  // path "work" and the setup would write under the current directory.
  ASSERT_TRUE(f.ok());
  const std::string cannot = row.setup(f);
  // GTEST_SKIP returns from the test, and the Folder's destructor still removes whatever the setup
  // had made.
  if (!cannot.empty()) GTEST_SKIP() << cannot;
  const Result r = Shell(f, row.line);
  // From here on a mismatch is recorded and the test goes on, so one run shows the status,
  // messages and files together. The program's own messages are added to explain a wrong status.
  EXPECT_EQ(r.status, row.status) << r.err;
  EXPECT_EQ(r.err, row.err);
  EXPECT_EQ(f.Files(), row.files);
  // A row's nullptr makes an empty std::function, which tests false.
  if (row.check) row.check(f, r);
}

// Each row is a test of its own, named after what it tries.
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  // GoogleTest takes only letters, digits and underscores here, so other characters are dropped
  // and the next letter is raised: "a folder as the script" gives "AFolderAsTheScript", and
  // "validate's report" gives "ValidateSReport".
  std::string name;
  bool upper = true;
  for (const char* c = info.param.name; *c != '\0'; ++c) {
    // The cast matters because isalnum is undefined for a negative value, which a plain char can
    // be.
    if (std::isalnum(static_cast<unsigned char>(*c)) != 0) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileInput, ::testing::ValuesIn(Rows()), RowName);

// --- No output of a run is one of its inputs, or another output -------------
//
// Each row names an output of the whole run (--trace, --timeline, --state,
// validate's --json and --junit, fuzz's --trace) that is a file the run
// reads, a file its script saves, or another output, however it is spelt.
// The program refuses before it opens anything for writing: every file of
// the folder keeps its bytes and no file is made.

struct ClashRow {
  // Unlike Row, this has no list of files and no check: OutputClash makes the same demand of each
  // row, that the folder is the same after the run as before.
  const char* name;
  const char* posix_only;  // why the row cannot run on Windows, or null
  std::function<std::string(const Folder&)> setup;
  std::string line;
  int status;
  std::string err;
};

void PrintTo(const ClashRow& row, std::ostream* os) { *os << row.name; }

// A scenario for vessel A, read by a script.
const char* const kScenario = "BEGIN_VESSEL A\n  STATUS LANDED\nEND_VESSEL\n";

// The scenario is always in.scn, so the script text passed in has to use that name.
std::string ScriptAndScenario(const Folder& f, const std::string& text) {
  f.Write("in.scn", kScenario);
  return Script(f, text);
}

std::vector<ClashRow> ClashRows() {
  const std::string run = kRun;
  // The form the expected refusals of whole-run outputs share. Those rows exit with 2, while the
  // script that saves over itself exits with 1 and names its own line instead.
  const auto usage = [](const std::string& clash) { return "ostrel-host: " + clash + "\n"; };
  const auto plain = [](const Folder& f) { return Script(f, "vessel A\nframes 2 0.1\n"); };
  // Not a library: nothing is loaded before the check.
  const auto library = [](const Folder& f) {
    // Any attempt to load these bytes would fail with a different message, so the exact comparison
    // of standard error also shows that the clash is found first.
    f.Write("mod.so", "the module library's bytes");
    return std::string();
  };
  return {
      {"the trace over the script", nullptr, plain, run + " --trace s.flight s.flight", 2,
       usage("--trace: s.flight is the flight script")},
      {"the timeline over the script", nullptr, plain, run + " --timeline s.flight s.flight", 2,
       usage("--timeline: s.flight is the flight script")},
      {"the state over the script by another spelling", nullptr, plain,
       run + " --state ./s.flight s.flight", 2, usage("--state: ./s.flight is the flight script")},
      {"the trace over a scenario the script reads", nullptr,
       [](const Folder& f) { return ScriptAndScenario(f, "vessel A from in.scn\n"); },
       run + " --trace in.scn s.flight", 2, usage("--trace: in.scn is read by s.flight:1")},
      {"the trace over the module library", nullptr,
       [library](const Folder& f) { return library(f) + Script(f, "vessel A\n"); },
       run + " --module ./mod.so --trace mod.so s.flight", 2,
       usage("--trace: mod.so is the module library")},
      {"the state over a file the script saves", nullptr,
       [](const Folder& f) {
         // The file exists beforehand, so the comparison of contents would notice if either the
         // script's save or the state output had touched it.
         f.Write("out.scn", kScenario);
         return Script(f, "vessel A\nsave out.scn\n");
       },
       run + " --state out.scn s.flight", 2, usage("--state: out.scn is saved by s.flight:2")},
      {"the trace and the timeline one new file", nullptr, plain,
       run + " --trace t --timeline t s.flight", 2, usage("--timeline: t is the --trace file")},
      {"the trace and the state one file", nullptr,
       [plain](const Folder& f) {
         // Here the shared file already exists and is spelt in two ways, t and ./t. The row before
         // covers a file that doesn't exist yet, which can be matched by its path only.
         f.Write("t", "an earlier trace");
         return plain(f);
       },
       run + " --trace t --state ./t s.flight", 2, usage("--state: ./t is the --trace file")},
      {"the trace through a link to the script", "symbolic links need privileges on Windows",
       [plain](const Folder& f) {
         std::error_code ec;
         // A relative target is resolved from the link's own folder, so the link points to the
         // script beside it. It may be made before the script exists.
         fs::create_symlink("s.flight", f.work() / "link", ec);
         return ec ? "cannot make a link: " + ec.message() : plain(f);
       },
       run + " --trace link s.flight", 2, usage("--trace: link is the flight script")},
      {"the trace to a descriptor open on the script", "cmd.exe names no descriptor as a file",
       plain, run + " --trace /dev/fd/3 s.flight 3>>s.flight", 2,
       usage("--trace: /dev/fd/3 is the flight script")},
      {"the trace over the script by a name in other case", nullptr,
       [plain]([[maybe_unused]] const Folder& f) {
#if defined(_WIN32)
         return plain(f);
#else
         // Given as a setup result because posix_only skips a row on Windows, the very system this
         // row is meant for.
         return std::string("names differing in case are different files here");
#endif
       },
       run + " --trace S.FLIGHT s.flight", 2, usage("--trace: S.FLIGHT is the flight script")},
      {"a script that saves over itself", nullptr,
       [](const Folder& f) { return Script(f, "vessel A\nsave ./s.flight\n"); }, run + " s.flight",
       1, "s.flight:2: ./s.flight: cannot save over the flight script\n"},
      {"validate's report over the module under test", nullptr, library,
       run + " validate --json mod.so mod.so", 2, usage("--json: mod.so is the module library")},
      {"validate's two reports one file", nullptr, library,
       run + " validate --json r --junit r mod.so", 2, usage("--junit: r is the --json file")},
      {"fuzz's trace over the module under test", nullptr, library,
       run + " fuzz --seed 1 --trace mod.so mod.so", 2,
       usage("--trace: mod.so is the module library")},
      {"the joined report over a share it joins", nullptr,
       [](const Folder& f) {
         // The reports hold hardly anything, as the refusal is due before any joining; the test
         // then checks that both kept their bytes.
         f.Write("s0.json", "{}");
         f.Write("s1.json", "{}");
         return std::string();
       },
       run + " validate --join --json s0.json s0.json s1.json", 2,
       usage("--json: s0.json is a share's report to join")},
  };
}

// Every file's bytes, by name.
std::vector<std::pair<std::string, std::string>> Contents(const Folder& f) {
  // Reads each entry in full, in the sorted order of Files(), so two results can be compared
  // directly. Setups for this table should therefore leave only ordinary files or links to them,
  // not endless devices.
  std::vector<std::pair<std::string, std::string>> all;
  for (const std::string& name : f.Files()) all.emplace_back(name, ReadFile(f.work() / name));
  return all;
}

class OutputClash : public ::testing::TestWithParam<ClashRow> {};

// Follows the same steps as the HostileInput test, but judges the folder by its contents before
// and after the run instead of by a list in the row.
TEST_P(OutputClash, IsRefusedBeforeAnyFileIsWritten) {
  const ClashRow& row = GetParam();
#if defined(_WIN32)
  if (row.posix_only != nullptr) GTEST_SKIP() << row.posix_only;
#endif
  Folder f;
  ASSERT_TRUE(f.ok());
  const std::string cannot = row.setup(f);
  if (!cannot.empty()) GTEST_SKIP() << cannot;
  // Taken after the setup and before the run, so any difference found later is the program's
  // doing.
  const auto before = Contents(f);
  const Result r = Shell(f, row.line);
  EXPECT_EQ(r.status, row.status) << r.err;
  EXPECT_EQ(r.err, row.err);
  EXPECT_EQ(r.out, "");
  // Names and bytes are compared together, so a new file, a missing one, an emptied one and a
  // changed one all fail.
  EXPECT_EQ(Contents(f), before);
}

// Wraps the name in an otherwise empty Row so that both tables share one naming rule. This works
// because RowName reads nothing but the name.
std::string ClashName(const ::testing::TestParamInfo<ClashRow>& info) {
  return RowName({Row{info.param.name, nullptr, nullptr, "", 0, "", {}, nullptr}, info.index});
}

INSTANTIATE_TEST_SUITE_P(Rows, OutputClash, ::testing::ValuesIn(ClashRows()), ClashName);

}  // namespace
