// Faults met by a save: one table, a row per fault. Each row prepares the
// files the save meets inside the test's own folder, runs the built ostrel-host
// on a flight script that saves, and checks the program's exit status (or the
// signal that ended it), its messages, and the files left afterwards: their
// content, mode, owner and links, and that no temporary file remains.
//
// On POSIX the program is started directly (fork and exec), so that a row can
// limit its file size, stop it in the middle of a save and send it signals.
// The Windows build runs it through cmd.exe under Wine; rows that need what
// only POSIX has (modes, links, special files, signals) skip there and say why.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "files/file_writer.h"

#if defined(_WIN32)
#include <cstdlib>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "program_test_support.h"

namespace {

namespace fs = std::filesystem;
using ostrel_test::ReadFile;
using Names = std::vector<std::string>;

// A scenario the target holds before the save, and that a script's vessel V1
// can be loaded from.
const std::string kOld =
    "BEGIN_VESSEL V1\n  STATUS LANDED\n  ATTMODE 0\n  GEAR 1 1.0000\nEND_VESSEL\n";

// A script that makes one vessel, saves it to ref.scn (the content every
// good save of this script writes) and then to `target`.
std::string SaveScript(const std::string& target) {
  return "vessel V1\nsave ref.scn\nsave " + target + "\n";
}

// A script that makes `vessels` vessels, saves them once to ref.scn when
// asked, and then to big.scn `saves` times over: long enough to be caught in
// the middle of a save.
std::string BigScript(int vessels, bool ref, int saves) {
  std::string s;
  for (int i = 1; i <= vessels; ++i) s += "vessel V" + std::to_string(i) + "\n";
  if (ref) s += "save ref.scn\n";
  for (int i = 0; i < saves; ++i) s += "save big.scn\n";
  return s;
}

// The beginning of the names of big.scn's temporary files.
constexpr const char* kBigTempPrefix = ".big.scn.ostrel-save-";

// How a row runs the program.
enum class How {
  kRun,            // to its end
  kFileSizeLimit,  // to its end, with a file-size limit of 4 KiB
  kSignalMidSave,  // stopped while a temporary file of big.scn exists, sent `signal`
  kKillLoop,       // killed at many points of a long run of saves
};

struct Outcome {
  int status = -1;  // exit status, or -1
  int signal = 0;   // the signal that ended it, or 0
  std::string out;
  std::string err;
};

class SaveFolder;
struct SaveFault;
void PrintTo(const SaveFault& row, std::ostream* os);

struct SaveFault {
  const char* name;
  // Prepares the work folder; returns why the row cannot run here, or "".
  std::function<std::string(SaveFolder&)> prepare;
  std::string script;
  How how = How::kRun;
  int signal = 0;
  int status = 0;
  std::string err;
  std::function<void(SaveFolder&)> check;
  Names args = {};  // options before the script, besides --quiet
};

void PrintTo(const SaveFault& row, std::ostream* os) { *os << row.name; }

// A fresh folder for each test, the files in it, and the program run there.
class SaveFolder : public ::testing::Test {
 public:
  void SetUp() override {
#if defined(_WIN32)
    std::random_device random;
    for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
      const fs::path p =
          fs::temp_directory_path() / ("ostrel-save-test-" + std::to_string(random()));
      if (fs::create_directory(p)) root_ = p;
    }
    ASSERT_FALSE(root_.empty());
#else
    std::string base = (fs::temp_directory_path() / "ostrel-save-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    root_ = base;
#endif
    work_ = root_ / "work";
    fs::create_directories(work_);
  }
  void TearDown() override {
#if !defined(_WIN32)
    for (const int fd : held_) close(fd);
#endif
    // Files a row made read-only stay removable: their folder is writable.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path Path(const std::string& name) const { return work_ / name; }

  void Write(const std::string& name, const std::string& text) {
    fs::create_directories(Path(name).parent_path());
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  std::string Read(const std::string& name) const { return ReadFile(Path(name)); }

  // The names in a folder of the work folder ("" for the work folder itself),
  // dot files included, sorted.
  Names Entries(const std::string& folder = "") const {
    Names names;
    for (const auto& e : fs::directory_iterator(folder.empty() ? work_ : Path(folder))) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

#if defined(_WIN32)
  // The mode as far as the system keeps one: the owner's write bit.
  void ExpectMode(const std::string& name, unsigned mode) const {
    const auto perms = fs::status(Path(name)).permissions();
    EXPECT_EQ((perms & fs::perms::owner_write) != fs::perms::none, (mode & 0200) != 0) << name;
  }
#else
  void ExpectMode(const std::string& name, unsigned mode) const {
    struct stat st {};
    ASSERT_EQ(lstat(Path(name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(st.st_mode & 07777, mode) << name;
  }
  void ExpectLink(const std::string& name, const std::string& to) const {
    EXPECT_TRUE(fs::is_symlink(Path(name))) << name << " is no longer a link";
    if (fs::is_symlink(Path(name))) {
      EXPECT_EQ(fs::read_symlink(Path(name)).string(), to) << name;
    }
  }
  // Keeps a descriptor open until the test ends.
  void Hold(int fd) { held_.push_back(fd); }
#endif

  // Runs the program on script `name` in the work folder.
  Outcome Run(const std::string& name, How how = How::kRun, const Names& args = {}) {
#if defined(_WIN32)
    (void)how;
    const auto quote = [](const std::string& s) { return "\"" + s + "\""; };
    std::string options;
    for (const std::string& a : args) options += " " + quote(a);
    const std::string command = "cd /d " + quote(work_.string()) + " && " +
                                quote(ostrel_test::ProgramPath()) + " --quiet" + options + " " +
                                name + " >" + quote((root_ / "stdout").string()) + " 2>" +
                                quote((root_ / "stderr").string());
    Outcome o;
    o.status = std::system(command.c_str());
    return Collect(o);
#else
    const pid_t pid = Start(name, how, args);
    return Finish(pid);
#endif
  }

  Outcome Collect(Outcome o) const {
    o.out = ReadFile(root_ / "stdout");
    o.err = ReadFile(root_ / "stderr");
    return o;
  }

#if !defined(_WIN32)
  // Starts the program as its user's shell would: the signals it handles at
  // their default action and none blocked, whatever the test runner left.
  pid_t Start(const std::string& script, How how, const Names& args = {}) {
    const std::string out = (root_ / "stdout").string();
    const std::string err = (root_ / "stderr").string();
    const std::string dir = work_.string();
    const std::string program = ostrel_test::ProgramPath();
    std::vector<const char*> argv = {program.c_str(), "--quiet"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(script.c_str());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) signal(sig, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
      if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(dir.c_str()) != 0) _exit(126);
      if (how == How::kFileSizeLimit) {
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
      }
      execv(program.c_str(), const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    EXPECT_GT(pid, 0);
    return pid;
  }

  static Outcome FromStatus(int raw) {
    Outcome o;
    if (WIFEXITED(raw)) o.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) o.signal = WTERMSIG(raw);
    return o;
  }

  // Waits for the program's end; one that has not ended within a minute (a
  // save that blocks on a FIFO, say) is killed and fails the test.
  Outcome Finish(pid_t pid) {
    int raw = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &raw, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the program did not end";
        kill(pid, SIGKILL);
        waitpid(pid, &raw, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Collect(FromStatus(raw));
  }

  bool BigTempExists() const {
    for (const auto& e : fs::directory_iterator(work_)) {
      if (e.path().filename().string().rfind(kBigTempPrefix, 0) == 0) return true;
    }
    return false;
  }

  // Watches a running program until it is in the middle of a save to big.scn
  // (after `skip` saves seen): stopped, with the temporary file present. False
  // when the program ended first; *ended then holds its outcome.
  bool StopMidSave(pid_t pid, int skip, Outcome* ended) {
    bool seen_last = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      int raw = 0;
      if (waitpid(pid, &raw, WNOHANG) == pid) {
        *ended = Collect(FromStatus(raw));
        return false;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the program did not end";
        kill(pid, SIGKILL);
        *ended = Finish(pid);
        return false;
      }
      const bool seen = BigTempExists();
      if (seen && !seen_last && skip-- <= 0) {
        kill(pid, SIGSTOP);
        if (waitpid(pid, &raw, WUNTRACED) == pid && !WIFSTOPPED(raw)) {
          *ended = Collect(FromStatus(raw));
          return false;
        }
        if (BigTempExists()) return true;
        kill(pid, SIGCONT);
      }
      seen_last = seen;
    }
  }
#endif

  fs::path root_;
  fs::path work_;
#if !defined(_WIN32)
  std::vector<int> held_;
#endif
};

class SaveFaults : public SaveFolder, public ::testing::WithParamInterface<SaveFault> {};

// --- Ways of running a row ---------------------------------------------------

#if !defined(_WIN32)
// A signal while a temporary file exists: the program stops then and there,
// gets the signal and carries on to meet it.
void SignalMidSave(SaveFolder& t, const SaveFault& row) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    const pid_t pid = t.Start("s.flight", How::kRun, row.args);
    Outcome ended;
    if (!t.StopMidSave(pid, attempt % 5, &ended)) continue;  // too quick: again
    kill(pid, row.signal);
    kill(pid, SIGCONT);
    const Outcome o = t.Finish(pid);
    EXPECT_EQ(o.signal, row.signal) << "exit status " << o.status << ", " << o.err;
    EXPECT_EQ(o.err, row.err);
    EXPECT_EQ(o.out, "");
    return;
  }
  FAIL() << "no save was caught in 20 runs";
}

// SIGKILL at many points: at random delays over the whole run, and at random
// moments while a temporary file exists. After each kill the target holds the
// old content or the new, whole; the next whole run leaves no temporary file.
// ASAN_OPTIONS with the leak check off, for the programs started while the
// variable lives.
ostrel_test::ScopedVariable NoLeakCheck() {
  const char* options = std::getenv("ASAN_OPTIONS");
  const std::string kept = options != nullptr ? options : "";
  return {"ASAN_OPTIONS", (kept.empty() ? kept : kept + ":") + "detect_leaks=0"};
}

void KillLoop(SaveFolder& t, const SaveFault& row) {
  // The new content, and the run's length to spread the kills over.
  const auto t0 = std::chrono::steady_clock::now();
  Outcome o = t.Run("s.flight");
  const auto length = std::chrono::steady_clock::now() - t0;
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string fresh = t.Read("big.scn");
  ASSERT_NE(fresh, kOld);
  t.Write("p.flight", "vessel V1 from big.scn\n");
  t.Write("big.scn", kOld);

  // The killed runs are not checked for leaks in a sanitised build: a kill
  // that lands while the sanitizer checks at the program's end leaves its
  // checker's words on standard error ("Unable to get registers from
  // thread"). The other tests check the program's leaks.
  const ostrel_test::ScopedVariable no_leak_check = NoLeakCheck();

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  int left_behind = 0;
  std::set<std::string> loaded;
  for (int kill_no = 0; kill_no < 50; ++kill_no) {
    SCOPED_TRACE("kill " + std::to_string(kill_no));
    const pid_t pid = t.Start("s.flight", How::kRun);
    Outcome ended;
    bool killed = true;
    if (kill_no % 2 == 0) {
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(length).count();
      std::uniform_int_distribution<long long> delay(0, ns);
      std::this_thread::sleep_for(std::chrono::nanoseconds(delay(random)));
    } else {
      std::uniform_int_distribution<int> skip(0, 11);
      killed = t.StopMidSave(pid, skip(random), &ended);
    }
    if (killed) {
      kill(pid, SIGKILL);
      o = t.Finish(pid);
    } else {
      o = ended;
    }
    if (o.signal == 0) {
      EXPECT_EQ(o.status, 0) << o.err;  // ended before the kill
    } else {
      EXPECT_EQ(o.signal, SIGKILL);
    }
    EXPECT_EQ(o.err, "");
    const std::string now = t.Read("big.scn");
    EXPECT_TRUE(now == kOld || now == fresh)
        << "big.scn is neither old nor new: " << now.size() << " bytes";
    if (fs::exists(t.Path("ref.scn"))) {
      EXPECT_EQ(t.Read("ref.scn"), fresh);
    }
    // Whole means loadable too: each content found is loaded once (a kill
    // leaves one of two, and equal texts load alike).
    if (loaded.insert(now).second) {
      const Outcome parsed = t.Run("p.flight");
      EXPECT_EQ(parsed.status, 0) << parsed.err;
      EXPECT_EQ(parsed.err, "");
    }
    if (t.BigTempExists()) ++left_behind;
    if (::testing::Test::HasFailure()) return;
  }
  // Kills in the middle of a save leave their temporary file behind, and the
  // next save removes every one of them.
  EXPECT_GT(left_behind, 0);
  o = t.Run("s.flight");
  EXPECT_EQ(o.status, row.status) << o.err;
  EXPECT_EQ(o.err, row.err);
}
#endif

TEST_P(SaveFaults, LeaveTheTargetWholeAndNoTemporaryFile) {
  const SaveFault& row = GetParam();
  const std::string skip = row.prepare(*this);
  if (!skip.empty()) GTEST_SKIP() << skip;
  Write("s.flight", row.script);
  switch (row.how) {
    case How::kRun:
    case How::kFileSizeLimit: {
      const Outcome o = Run("s.flight", row.how, row.args);
      EXPECT_EQ(o.signal, 0);
      EXPECT_EQ(o.status, row.status) << o.err;
      EXPECT_EQ(o.err, row.err);
      EXPECT_EQ(o.out, "");
      break;
    }
    case How::kSignalMidSave:
#if !defined(_WIN32)
      SignalMidSave(*this, row);
#endif
      break;
    case How::kKillLoop:
#if !defined(_WIN32)
      KillLoop(*this, row);
#endif
      break;
  }
  row.check(*this);
}

// --- The table ---------------------------------------------------------------

// Why a row that needs POSIX cannot run here, or "".
std::string NeedsPosix([[maybe_unused]] const char* what) {
#if defined(_WIN32)
  return std::string("Windows has no ") + what;
#else
  return "";
#endif
}

[[maybe_unused]] bool Root() {
#if defined(_WIN32)
  return false;
#else
  return geteuid() == 0;
#endif
}

// A user and group that are not ours, given to files when running as root.
constexpr unsigned kOther = 4321;

std::vector<SaveFault> Rows() {
  std::vector<SaveFault> rows;

  rows.push_back({
      "Mode600AndOwnerKept",
      [](SaveFolder& t) {
        if (auto why = NeedsPosix("POSIX modes"); !why.empty()) return why;
        t.Write("out.scn", kOld);
#if !defined(_WIN32)
        chmod(t.Path("out.scn").c_str(), 0600);
        if (Root() && chown(t.Path("out.scn").c_str(), kOther, kOther) != 0) {
          return std::string("cannot give a file to another user here");
        }
#endif
        return std::string();
      },
      SaveScript("out.scn"),
      How::kRun,
      0,
      0,
      "",
      [](SaveFolder& t) {
        EXPECT_EQ(t.Read("out.scn"), t.Read("ref.scn"));
        EXPECT_NE(t.Read("out.scn"), kOld);
        t.ExpectMode("out.scn", 0600);
#if !defined(_WIN32)
        struct stat st {};
        ASSERT_EQ(stat(t.Path("out.scn").c_str(), &st), 0);
        if (Root()) {
          EXPECT_EQ(st.st_uid, kOther);
          EXPECT_EQ(st.st_gid, kOther);
        }
#endif
        EXPECT_EQ(t.Entries(), (Names{"out.scn", "ref.scn", "s.flight"}));
      },
  });

  rows.push_back({
      "ReadOnlyTargetRefusedAndUntouched",
      [](SaveFolder& t) {
        t.Write("out.scn", kOld);
        fs::permissions(t.Path("out.scn"),
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        return std::string();
      },
      SaveScript("out.scn"),
      How::kRun,
      0,
      1,
      "s.flight:3: out.scn: cannot replace the file: it is read-only\n",
      [](SaveFolder& t) {
        EXPECT_EQ(t.Read("out.scn"), kOld);
        t.ExpectMode("out.scn", 0444);
        EXPECT_EQ(t.Entries(), (Names{"out.scn", "ref.scn", "s.flight"}));
      },
  });

  rows.push_back({
      "SymbolicLinkFollowedAndKept",
      [](SaveFolder& t) {
        if (auto why = NeedsPosix("symbolic links under Wine"); !why.empty()) return why;
        t.Write("real.scn", kOld);
        fs::permissions(t.Path("real.scn"), fs::perms(0640));
        fs::create_symlink("real.scn", t.Path("link.scn"));
        return std::string();
      },
      SaveScript("link.scn"),
      How::kRun,
      0,
      0,
      "",
      [](SaveFolder& t) {
#if !defined(_WIN32)
        t.ExpectLink("link.scn", "real.scn");
        t.ExpectMode("real.scn", 0640);
#endif
        EXPECT_EQ(t.Read("real.scn"), t.Read("ref.scn"));
        EXPECT_EQ(t.Entries(), (Names{"link.scn", "real.scn", "ref.scn", "s.flight"}));
      },
  });

  rows.push_back({
      "ChainOfLinksFollowedToTheEnd",
      [](SaveFolder& t) {
        if (auto why = NeedsPosix("symbolic links under Wine"); !why.empty()) return why;
        // first.scn -> second.scn -> (absolute) deep/last.scn
        t.Write("deep/last.scn", kOld);
        fs::create_symlink(t.Path("deep/last.scn"), t.Path("second.scn"));
        fs::create_symlink("second.scn", t.Path("first.scn"));
        return std::string();
      },
      SaveScript("first.scn"),
      How::kRun,
      0,
      0,
      "",
      [](SaveFolder& t) {
#if !defined(_WIN32)
        t.ExpectLink("first.scn", "second.scn");
        t.ExpectLink("second.scn", t.Path("deep/last.scn").string());
#endif
        EXPECT_EQ(t.Read("deep/last.scn"), t.Read("ref.scn"));
        EXPECT_EQ(t.Entries("deep"), (Names{"last.scn"}));
        EXPECT_EQ(t.Entries(), (Names{"deep", "first.scn", "ref.scn", "s.flight", "second.scn"}));
      },
  });

  rows.push_back({
      "LinkedFolderFollowed",
      [](SaveFolder& t) {
        if (auto why = NeedsPosix("symbolic links under Wine"); !why.empty()) return why;
        t.Write("real/out.scn", kOld);
        fs::permissions(t.Path("real/out.scn"), fs::perms(0600));
        fs::create_directory_symlink("real", t.Path("linked"));
        return std::string();
      },
      SaveScript("linked/out.scn"),
      How::kRun,
      0,
      0,
      "",
      [](SaveFolder& t) {
#if !defined(_WIN32)
        t.ExpectLink("linked", "real");
        t.ExpectMode("real/out.scn", 0600);
#endif
        EXPECT_EQ(t.Read("real/out.scn"), t.Read("ref.scn"));
        EXPECT_EQ(t.Entries("real"), (Names{"out.scn"}));
        EXPECT_EQ(t.Entries(), (Names{"linked", "real", "ref.scn", "s.flight"}));
      },
  });

  rows.push_back({
      "DanglingLinkGetsItsFileMade",
      [](SaveFolder& t) {
        if (auto why = NeedsPosix("symbolic links under Wine"); !why.empty()) return why;
        fs::create_symlink("made.scn", t.Path("new.scn"));
        return std::string();
      },
      SaveScript("new.scn"),
      How::kRun,
      0,
      0,
      "",
      [](SaveFolder& t) {
#if !defined(_WIN32)
        t.ExpectLink("new.scn", "made.scn");
#endif
        EXPECT_EQ(t.Read("made.scn"), t.Read("ref.scn"));
        EXPECT_EQ(t.Entries(), (Names{"made.scn", "new.scn", "ref.scn", "s.flight"}));
      },
  });

  rows.push_back({
      "LoopOfLinksRefused",
      [](SaveFolder& t) {
        if (auto why = NeedsPosix("symbolic links under Wine"); !why.empty()) return why;
        fs::create_symlink("two.scn", t.Path("one.scn"));
        fs::create_symlink("one.scn", t.Path("two.scn"));
        return std::string();
      },
      SaveScript("one.scn"),
      How::kRun,
      0,
      1,
      "s.flight:3: one.scn: cannot follow the link: Too many levels of symbolic links\n",
      [](SaveFolder& t) {
#if !defined(_WIN32)
        t.ExpectLink("one.scn", "two.scn");
        t.ExpectLink("two.scn", "one.scn");
#endif
        EXPECT_EQ(t.Entries(), (Names{"one.scn", "ref.scn", "s.flight", "two.scn"}));
      },
  });

  rows.push_back({
      "DeviceNodeRefused",
      []([[maybe_unused]] SaveFolder& t) {
        if (auto why = NeedsPosix("device nodes"); !why.empty()) return why;
#if !defined(_WIN32)
        if (!Root()) return std::string("making a device node needs root");
        // The null device's numbers, made inside the test's folder.
        if (mknod(t.Path("null.dev").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
          return std::string("cannot make a device node here: ") + std::strerror(errno);
        }
#endif
        return std::string();
      },
      SaveScript("null.dev"),
      How::kRun,
      0,
      1,
      "s.flight:3: null.dev: cannot replace the file: it is a character device\n",
      [](SaveFolder& t) {
#if !defined(_WIN32)
        struct stat st {};
        ASSERT_EQ(lstat(t.Path("null.dev").c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(st.st_rdev, makedev(1, 3));
#endif
        EXPECT_EQ(t.Entries(), (Names{"null.dev", "ref.scn", "s.flight"}));
      },
  });

  rows.push_back({
      "FifoRefusedWithoutOpeningIt",
      []([[maybe_unused]] SaveFolder& t) {
        if (auto why = NeedsPosix("named pipes in folders"); !why.empty()) return why;
#if !defined(_WIN32)
        if (mkfifo(t.Path("pipe.scn").c_str(), 0644) != 0) {
          return std::string("cannot make a FIFO here: ") + std::strerror(errno);
        }
#endif
        return std::string();
      },
      SaveScript("pipe.scn"),
      How::kRun,
      0,
      1,
      "s.flight:3: pipe.scn: cannot replace the file: it is a named pipe (FIFO)\n",
      [](SaveFolder& t) {
        EXPECT_EQ(fs::symlink_status(t.Path("pipe.scn")).type(), fs::file_type::fifo);
        EXPECT_EQ(t.Entries(), (Names{"pipe.scn", "ref.scn", "s.flight"}));
      },
  });

  rows.push_back({
      "FolderRefused",
      [](SaveFolder& t) {
        t.Write("taken.scn/inside", kOld);
        return std::string();
      },
      SaveScript("taken.scn"),
      How::kRun,
      0,
      1,
      "s.flight:3: taken.scn: cannot replace the file: it is a folder\n",
      [](SaveFolder& t) {
        EXPECT_EQ(t.Read("taken.scn/inside"), kOld);
        EXPECT_EQ(t.Entries("taken.scn"), (Names{"inside"}));
        EXPECT_EQ(t.Entries(), (Names{"ref.scn", "s.flight", "taken.scn"}));
      },
  });

  rows.push_back({
      "ControlByteInTheNameRefusedAndShownEscaped",
      [](SaveFolder&) { return std::string(); },
      SaveScript("\x1b[2J\x7f.scn"),
      How::kRun,
      0,
      1,
      "s.flight:3: \\x1b[2J\\x7f.scn: cannot write: the file name holds a control byte\n",
      [](SaveFolder& t) {
        EXPECT_EQ(t.Entries(), (Names{"ref.scn", "s.flight"}));
      },
  });

  for (const auto& [name, sig] : {std::pair<const char*, int>{"SigtermMidSave", 15},
                                  {"SigintMidSave", 2},
                                  {"SighupMidSave", 1}}) {
    rows.push_back({
        name,
        [](SaveFolder& t) {
          if (auto why = NeedsPosix("way to stop a program mid-save"); !why.empty()) return why;
          t.Write("big.scn", kOld);
          return std::string();
        },
        BigScript(300, true, 50),
        How::kSignalMidSave,
        sig,
        0,
        "big.scn: save stopped by a signal: its temporary file is removed and the file is as it "
        "was\n",
        [](SaveFolder& t) {
          const std::string now = t.Read("big.scn");
          EXPECT_TRUE(now == kOld || now == t.Read("ref.scn")) << now.size() << " bytes";
          EXPECT_EQ(t.Entries(), (Names{"big.scn", "ref.scn", "s.flight"}));
        },
    });
  }

  rows.push_back({
      "FileSizeLimitIsAnErrorAndLeavesNoTemporary",
      [](SaveFolder& t) {
        if (auto why = NeedsPosix("file-size limit"); !why.empty()) return why;
        t.Write("big.scn", kOld);
        return std::string();
      },
      BigScript(100, false, 1),
      How::kFileSizeLimit,
      0,
      1,
      "s.flight:101: big.scn: cannot write: File too large\n",
      [](SaveFolder& t) {
        EXPECT_EQ(t.Read("big.scn"), kOld);
        EXPECT_EQ(t.Entries(), (Names{"big.scn", "s.flight"}));
      },
  });

  rows.push_back({
      "KilledSavesLeaveTheTargetWholeAndTheNextSaveRemovesTheirTemporaries",
      [](SaveFolder& t) {
        if (auto why = NeedsPosix("SIGKILL"); !why.empty()) return why;
        t.Write("big.scn", kOld);
        return std::string();
      },
      BigScript(100, true, 12),
      How::kKillLoop,
      0,
      0,
      "",
      [](SaveFolder& t) {
        EXPECT_EQ(t.Read("big.scn"), t.Read("ref.scn"));
        EXPECT_EQ(t.Entries(), (Names{"big.scn", "p.flight", "ref.scn", "s.flight"}));
      },
  });

  rows.push_back({
      "LeftoverTemporaryRemovedByTheNextSave",
      [](SaveFolder& t) {
        t.Write("out.scn", kOld);
        // Two leftovers of out.scn, and names that only look like one.
        for (const char* name :
             {".out.scn.ostrel-save-k1ll3d.tmp", ".out.scn.ostrel-save-0000zz.tmp",
              ".out.scn.ostrel-save-k1ll3.tmp", ".out.scn.ostrel-save-k1ll3d.tmp~",
              ".out.scn.ostrel-save-k1ll3d.tmpx", "out.scn.ostrel-save-k1ll3d.tmp",
              ".other.scn.ostrel-save-k1ll3d.tmp", ".out.scn.ostrel-save-k1ll3d"}) {
          t.Write(name, "partial");
        }
        // Of the pattern, but a folder.
        fs::create_directory(t.Path(".out.scn.ostrel-save-dir000.tmp"));
#if !defined(_WIN32)
        // Upper case (a name the file systems of Windows take as the first one).
        t.Write(".out.scn.ostrel-save-K1LL3D.tmp", "partial");
        // Of the pattern, but not a regular file, not ours, or in use.
        if (mkfifo(t.Path(".out.scn.ostrel-save-fifo00.tmp").c_str(), 0600) != 0) {
          return std::string("cannot make a FIFO here");
        }
        t.Write("victim.txt", "keep");
        fs::create_symlink("victim.txt", t.Path(".out.scn.ostrel-save-link00.tmp"));
        t.Write(".out.scn.ostrel-save-other0.tmp", "someone else's");
        if (Root() &&
            chown(t.Path(".out.scn.ostrel-save-other0.tmp").c_str(), kOther, kOther) != 0) {
          return std::string("cannot give a file to another user here");
        }
        t.Write(".out.scn.ostrel-save-live00.tmp", "a save in progress");
        const int fd = open(t.Path(".out.scn.ostrel-save-live00.tmp").c_str(), O_RDONLY);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) return std::string("cannot lock a file here");
        t.Hold(fd);
#endif
        return std::string();
      },
      SaveScript("out.scn"),
      How::kRun,
      0,
      0,
      "",
      [](SaveFolder& t) {
        EXPECT_EQ(t.Read("out.scn"), t.Read("ref.scn"));
        Names kept = {".other.scn.ostrel-save-k1ll3d.tmp",
                      ".out.scn.ostrel-save-dir000.tmp",
                      ".out.scn.ostrel-save-k1ll3.tmp",
                      ".out.scn.ostrel-save-k1ll3d",
                      ".out.scn.ostrel-save-k1ll3d.tmp~",
                      ".out.scn.ostrel-save-k1ll3d.tmpx",
                      "out.scn",
                      "out.scn.ostrel-save-k1ll3d.tmp",
                      "ref.scn",
                      "s.flight"};
#if !defined(_WIN32)
        for (const char* name :
             {".out.scn.ostrel-save-K1LL3D.tmp", ".out.scn.ostrel-save-fifo00.tmp",
              ".out.scn.ostrel-save-link00.tmp", ".out.scn.ostrel-save-live00.tmp", "victim.txt"}) {
          kept.emplace_back(name);
        }
        // Removed when it is ours: run as root, it is given to another user.
        if (Root()) kept.emplace_back(".out.scn.ostrel-save-other0.tmp");
        EXPECT_EQ(t.Read("victim.txt"), "keep");
#endif
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(t.Entries(), kept);
      },
  });

  // --- The trace and the timeline: written as the run goes, put in place at
  // its end, with the refusals of a save.

  for (const auto& [name, option, file] :
       {std::tuple<const char*, const char*, const char*>{"ReadOnlyTraceRefusedBeforeTheRun",
                                                          "--trace", "t.jsonl"},
        {"ReadOnlyTimelineRefusedBeforeTheRun", "--timeline", "t.csv"},
        {"ReadOnlyStateRefusedBeforeTheRun", "--state", "t.json"}}) {
    const std::string target = file;
    rows.push_back({
        name,
        [target](SaveFolder& t) {
          t.Write(target, kOld);
          fs::permissions(t.Path(target),
                          fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
          return std::string();
        },
        SaveScript("out.scn"),
        How::kRun,
        0,
        1,
        target + ": cannot replace the file: it is read-only\n",
        [target](SaveFolder& t) {
          // Refused before the run: not even the script's first save is made.
          EXPECT_EQ(t.Read(target), kOld);
          t.ExpectMode(target, 0444);
          EXPECT_EQ(t.Entries(), (Names{"s.flight", target}));
        },
        {option, target},
    });
  }

  rows.push_back({
      "TraceAndTimelineOfAFailedRunPutInPlaceWithTheirMode",
      [](SaveFolder& t) {
        for (const char* name : {"t.jsonl", "t.csv"}) {
          t.Write(name, kOld);
          fs::permissions(t.Path(name), fs::perms(0640));
        }
        return std::string();
      },
      "vessel V1\nframes 2 0.1\nuse V2\n",
      How::kRun,
      0,
      1,
      "s.flight:3: unknown vessel 'V2'\n",
      [](SaveFolder& t) {
        const std::string trace = t.Read("t.jsonl");
        EXPECT_NE(trace.find("\"ovcTimestep\""), std::string::npos) << trace.substr(0, 200);
        EXPECT_EQ(trace.back(), '\n');
        EXPECT_EQ(ostrel_test::Lines(t.Read("t.csv")).size(), 3u);  // the header and two frames
        t.ExpectMode("t.jsonl", 0640);
        t.ExpectMode("t.csv", 0640);
        EXPECT_EQ(t.Entries(), (Names{"s.flight", "t.csv", "t.jsonl"}));
      },
      {"--trace", "t.jsonl", "--timeline", "t.csv"},
  });

  rows.push_back({
      "TraceThroughALinkReplacesItsFileAndKeepsTheLink",
      [](SaveFolder& t) {
        if (auto why = NeedsPosix("symbolic links under Wine"); !why.empty()) return why;
        t.Write("deep/real.jsonl", kOld);
        fs::create_symlink("deep/real.jsonl", t.Path("t.jsonl"));
        return std::string();
      },
      "vessel V1\n",
      How::kRun,
      0,
      0,
      "",
      [](SaveFolder& t) {
#if !defined(_WIN32)
        t.ExpectLink("t.jsonl", "deep/real.jsonl");
#endif
        EXPECT_EQ(t.Read("deep/real.jsonl").rfind("{", 0), 0u);
        EXPECT_EQ(t.Entries("deep"), (Names{"real.jsonl"}));
        EXPECT_EQ(t.Entries(), (Names{"deep", "s.flight", "t.jsonl"}));
      },
      {"--trace", "t.jsonl"},
  });

  rows.push_back({
      "DevicesAreWrittenAsStreams",
      [](SaveFolder&) {
        if (auto why = NeedsPosix("/dev/null"); !why.empty()) return why;
        return std::string();
      },
      "vessel V1\nframes 2 0.1\n",
      How::kRun,
      0,
      0,
      "",
      [](SaveFolder& t) {
#if !defined(_WIN32)
        struct stat st {};
        ASSERT_EQ(stat("/dev/null", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
#endif
        EXPECT_EQ(t.Entries(), (Names{"s.flight"}));
      },
      {"--trace", "/dev/null", "--timeline", "/dev/null"},
  });

  rows.push_back({
      "SigtermMidRunRemovesTheTemporaryFilesOfTheTraceAndTheTimeline",
      [](SaveFolder& t) {
        if (auto why = NeedsPosix("way to stop a program mid-save"); !why.empty()) return why;
        t.Write("big.scn", kOld);
        t.Write("t.jsonl", kOld);
        return std::string();
      },
      BigScript(300, false, 50),
      How::kSignalMidSave,
      SIGTERM,
      0,
      "t.jsonl: run stopped by a signal: its temporary file is removed and the file is as it "
      "was\n"
      "t.csv: run stopped by a signal: its temporary file is removed and the file is as it was\n"
      "big.scn: save stopped by a signal: its temporary file is removed and the file is as it "
      "was\n",
      [](SaveFolder& t) {
        EXPECT_EQ(t.Read("t.jsonl"), kOld);
        EXPECT_EQ(t.Entries(), (Names{"big.scn", "s.flight", "t.jsonl"}));
      },
      {"--trace", "t.jsonl", "--timeline", "t.csv"},
  });

  for (const auto& [name, option, file, what] :
       {std::tuple<const char*, const char*, const char*, const char*>{
            "TraceBeyondTheFileSizeLimitSaysWhyAndKeepsTheOldFile", "--trace", "t.jsonl",
            "trace file"},
        {"TimelineBeyondTheFileSizeLimitSaysWhyAndKeepsTheOldFile", "--timeline", "t.csv",
         "the timeline"}}) {
    const std::string target = file;
    rows.push_back({
        name,
        [target](SaveFolder& t) {
          if (auto why = NeedsPosix("file-size limit"); !why.empty()) return why;
          t.Write(target, kOld);
          return std::string();
        },
        "vessel V1\nvessel V2\nframes 50 0.1\n",
        How::kFileSizeLimit,
        0,
        1,
        target + ": cannot write " + what + ": File too large\n",
        [target](SaveFolder& t) {
          EXPECT_EQ(t.Read(target), kOld);
          EXPECT_EQ(t.Entries(), (Names{"s.flight", target}));
        },
        {option, target},
    });
  }

  return rows;
}

INSTANTIATE_TEST_SUITE_P(Save, SaveFaults, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<SaveFault>& info) {
                           return std::string(info.param.name);
                         });

// Runs saving one target at the same time: each save's temporary file is its
// own, and one run's clean-up of leftovers never takes another run's save in
// progress for one, so every save of every run succeeds and the last rename
// wins, leaving the content every run writes and no temporary file.
TEST_F(SaveFolder, ConcurrentSavesOfOneTargetAllSucceed) {
#if defined(_WIN32)
  GTEST_SKIP() << "starts several programs at once through fork";
#else
  constexpr int kRuns = 4;
  // The content every save writes.
  Write("s.flight", BigScript(1, true, 0));
  const Outcome ref = Run("s.flight");
  ASSERT_EQ(ref.status, 0) << ref.err;
  std::vector<pid_t> pids;
  for (int i = 0; i < kRuns; ++i) {
    // Each run its own standard streams, and the one folder to save into.
    const std::string script = "s" + std::to_string(i) + ".flight";
    Write(script, BigScript(1, false, 300));
    pids.push_back(Start(script, How::kRun));
  }
  for (int i = 0; i < kRuns; ++i) {
    int raw = 0;
    ASSERT_EQ(waitpid(pids[static_cast<std::size_t>(i)], &raw, 0),
              pids[static_cast<std::size_t>(i)]);
    const Outcome o = FromStatus(raw);
    EXPECT_EQ(o.signal, 0) << "run " << i;
    EXPECT_EQ(o.status, 0) << "run " << i;
  }
  // The runs' messages, one after another in the one file.
  EXPECT_EQ(Collect(Outcome{}).err, "");
  EXPECT_EQ(Read("big.scn"), Read("ref.scn"));
  Names expected = {"big.scn", "ref.scn", "s.flight"};
  for (int i = 0; i < kRuns; ++i) expected.push_back("s" + std::to_string(i) + ".flight");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(), expected);
#endif
}

// A NUL byte cannot reach a save through a flight script's words, but the
// library takes any string: the writer refuses it rather than write the file
// the name's first part names.
TEST_F(SaveFolder, NulByteInTheNameRefusedByTheLibrary) {
  const std::string name = Path("a").string() + std::string(1, '\0') + "b.scn";
  std::string error;
  EXPECT_FALSE(files::WriteFileAtomically(name, kOld, &error));
  EXPECT_EQ(error,
            Path("a").string() + "\\x00b.scn: cannot write: the file name holds a control byte");
  EXPECT_EQ(Entries(), Names{});
}

}  // namespace
