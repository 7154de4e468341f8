// The careful file writer: replaces a file through a temporary file beside it,
// so that after a failure, a signal or a crash the file holds its old content
// or its new one, whole, and keeps its links, mode and owner.

#include "files/file_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "files/file_id.h"
#include "files/save_signals.h"
#include "files/start_folder.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace files {

namespace {

// The temporary file's name: ".NAME.ostrel-save-XXXXXX.tmp" beside the target
// NAME, so that a file left by a killed program shows what it is and whose it
// is, and the next save to NAME can find it. Long names are cut in the
// temporary's name so that it stays within the system's limit on a name.
constexpr const char* kTempTag = ".ostrel-save-";
constexpr const char* kTempEnd = ".tmp";
constexpr std::size_t kSuffixLength = 6;
constexpr std::size_t kMostOfNameInTemp = 200;
constexpr const char kSuffixDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

std::string TempPrefix(const std::string& base) {
  return "." + base.substr(0, kMostOfNameInTemp) + kTempTag;
}

bool IsSuffixDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

// Whether `name` is exactly a temporary file name of the target whose
// temporary names start with `prefix`.
bool IsTempName(const std::string& name, const std::string& prefix) {
  const std::size_t end = std::strlen(kTempEnd);
  if (name.size() != prefix.size() + kSuffixLength + end) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  for (std::size_t i = 0; i < kSuffixLength; ++i) {
    if (!IsSuffixDigit(name[prefix.size() + i])) return false;
  }
  return name.compare(prefix.size() + kSuffixLength, end, kTempEnd) == 0;
}

std::string RandomSuffix() {
  static std::mt19937 gen{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, 35);
  std::string s(kSuffixLength, '0');
  for (char& c : s) c = kSuffixDigits[pick(gen)];
  return s;
}

bool IsControlByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7f;
}

// The name as it may be shown on a terminal: control bytes as \xNN.
std::string Shown(const std::string& name) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (const char c : name) {
    if (IsControlByte(c)) {
      const auto b = static_cast<unsigned char>(c);
      s += "\\x";
      s += kHex[b >> 4];
      s += kHex[b & 0xf];
    } else {
      s += c;
    }
  }
  return s;
}

// Why a save failed: what could not be done, and the system's error code or,
// when the system has none for it, a reason in words.
struct Failure {
  std::string what;
  int code = 0;
  std::string reason;
};

}  // namespace

// The file that a save replaces, once links are followed.
struct SaveTarget {
#if defined(_WIN32)
  std::string folder;  // with a trailing separator (or "")
  std::string full;    // folder + base, as the system is handed it
#else
  int folder = -1;  // the folder it lies in, held open (the caller closes it)
#endif
  std::string base;  // its name in that folder
  bool exists = false;
#if defined(_WIN32)
  struct _stat64 st {};
#else
  struct stat st {};
#endif
};

namespace {

using Target = SaveTarget;

Failure NotAFile(const char* kind) { return {"cannot replace the file", 0, kind}; }

#if defined(_WIN32)

bool Resolve(const std::string& path, Target* t, Failure* f) {
  // No links to follow here beyond what the system resolves itself.
  const std::string full = SystemName(path);
  const auto slash = full.find_last_of("/\\:");
  t->folder = slash == std::string::npos ? "" : full.substr(0, slash + 1);
  t->base = slash == std::string::npos ? full : full.substr(slash + 1);
  t->full = full;
  if (_stat64(full.c_str(), &t->st) == 0) {
    t->exists = true;
  } else if (errno != ENOENT) {
    *f = {"cannot look at the file", errno, ""};
    return false;
  }
  if (t->exists && (t->st.st_mode & _S_IFDIR) != 0) {
    *f = NotAFile("it is a folder");
    return false;
  }
  if (t->base.empty() || t->base == "." || t->base == "..") {
    *f = NotAFile("it is a folder");
    return false;
  }
  return true;
}

void CloseFolder(Target* /*t*/) {}

bool CheckReplaceable(const Target& t, Failure* f) {
  if (!t.exists) return true;
  if ((t.st.st_mode & _S_IFREG) == 0) {
    *f = NotAFile("it is a device, not a regular file");
    return false;
  }
  if ((t.st.st_mode & _S_IWRITE) == 0) {
    *f = NotAFile("it is read-only");
    return false;
  }
  return true;
}

// What a rename onto the target would replace now: the file its name leads
// to, as the system compares files.
FileId TargetNow(const Target& t) { return IdentifyName(t.full); }

void RemoveLeftovers(const Target& t) {
  const std::string prefix = TempPrefix(t.base);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((t.folder + prefix + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::string> names;
  do {
    const DWORD skip =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT;
    if ((found.dwFileAttributes & skip) == 0 && IsTempName(found.cFileName, prefix)) {
      names.emplace_back(found.cFileName);
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
  // A temporary file still open in a running save cannot be deleted: the save
  // opens it without sharing.
  for (const std::string& name : names) (void)DeleteFileA((t.folder + name).c_str());
}

int CreateTemp(const Target& t, const std::string& name, bool /*exists*/) {
  int fd = -1;
  _sopen_s(&fd, (t.folder + name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYRW,
           _S_IREAD | _S_IWRITE);
  return fd;
}

bool MatchTarget(int /*fd*/, const Target& /*t*/, Failure* /*f*/) {
  // The read-write attribute is the whole of a file's mode that the C runtime
  // shows, and a writable target has it, as the new file has.
  return true;
}

int WriteSome(int fd, const char* p, std::size_t n) {
  return _write(fd, p, static_cast<unsigned int>(n > 0x40000000 ? 0x40000000 : n));
}

bool Flush(int fd) { return _commit(fd) == 0; }

// Windows moves no file that is open, so the temporary file is closed first.
bool CloseBeforeMove(int* fd, int slot) {
  const bool closed = _close(*fd) == 0;
  *fd = -1;
  save_signals::Closed(slot);
  return closed;
}

bool MoveIntoPlace(const std::string& temp, const Target& t) {
  // With write-through the move returns once it is on the disk, folder entry
  // included: Windows offers no flush of a folder, and this is the nearest.
  if (MoveFileExA((t.folder + temp).c_str(), t.full.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;  // reported through errno
  return false;
}

void CloseAfterMove(int /*fd*/) {}

bool FlushFolder(const Target& /*t*/, Failure* /*f*/) { return true; }

int ArmTemp(const Target& t, const std::string& temp, int fd, const std::string& note) {
  return save_signals::Arm(t.folder + temp, fd, note);
}

void Abandon(int fd, const Target& t, const std::string& temp, int slot) {
  if (fd >= 0) (void)_close(fd);
  save_signals::Closed(slot);
  (void)_unlink((t.folder + temp).c_str());
  save_signals::Disarm(slot);
}

#else

std::string FolderOf(const std::string& p) {
  const auto slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

bool ReadLink(int at, const std::string& p, std::string* text, int* code) {
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = readlinkat(at, p.c_str(), buf.data(), buf.size());
    if (n < 0) {
      *code = errno;
      return false;
    }
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      *text = buf;
      return true;
    }
    if (buf.size() >= 65536) {
      *code = ENAMETOOLONG;
      return false;
    }
    buf.resize(buf.size() * 2);
  }
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISFIFO(mode)) return "it is a named pipe (FIFO)";
  if (S_ISCHR(mode)) return "it is a character device";
  if (S_ISBLK(mode)) return "it is a block device";
  if (S_ISSOCK(mode)) return "it is a socket";
  return "it is not a regular file";
}

// Opens a folder to hold: for reading where it may be read (so that it can
// be listed and flushed), else for its names alone.
int OpenFolder(int at, const std::string& name) {
  int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#if defined(O_PATH)
  if (fd < 0 && errno == EACCES) fd = openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
  return fd;
}

void CloseFolder(Target* t) {
  if (t->folder >= 0) (void)close(t->folder);
  t->folder = -1;
}

// Follows the links of the last name one at a time (a link's text is read
// relative to the link's own folder), a relative name taken in the start
// folder, and holds the folder the file at the end lies in: the temporary
// file is made there and renamed there, so that the rename stays within the
// target's own folder and file system, and so that a link changed afterwards
// cannot lead the write elsewhere.
bool Resolve(const std::string& path, Target* t, Failure* f) {
  std::string p = path;
  for (int hops = 0;; ++hops) {
    if (fstatat(StartFolder(), p.c_str(), &t->st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) {
        *f = {"cannot look at the file", errno, ""};
        return false;
      }
      t->exists = false;  // a new file, possibly at the end of a dangling link
      break;
    }
    if (!S_ISLNK(t->st.st_mode)) {
      t->exists = true;
      break;
    }
    std::string to;
    int code = 0;
    if (hops >= kMostLinks) {
      *f = {"cannot follow the link", ELOOP, ""};
      return false;
    }
    if (!ReadLink(StartFolder(), p, &to, &code)) {
      *f = {"cannot follow the link", code, ""};
      return false;
    }
    if (to.empty()) {
      *f = {"cannot follow the link", ENOENT, ""};
      return false;
    }
    if (to[0] == '/') {
      p = to;
    } else {
      p = FolderOf(p);
      p += to;
    }
  }
  if (t->exists && S_ISDIR(t->st.st_mode)) {
    *f = NotAFile(KindOf(t->st.st_mode));
    return false;
  }
  const auto slash = p.rfind('/');
  t->base = slash == std::string::npos ? p : p.substr(slash + 1);
  if (t->base.empty() || t->base == "." || t->base == "..") {
    *f = NotAFile("it is a folder");
    return false;
  }
  const std::string folder =
      slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : p.substr(0, slash));
  t->folder = OpenFolder(StartFolder(), folder);
  if (t->folder < 0) {
    *f = {"cannot create a temporary file beside it", errno, ""};
    return false;
  }
  // From here on the target is the entry of the folder held.
  if (fstatat(t->folder, t->base.c_str(), &t->st, AT_SYMLINK_NOFOLLOW) == 0) {
    t->exists = true;
    if (S_ISLNK(t->st.st_mode) || S_ISDIR(t->st.st_mode)) {
      // Changed under the resolution: a link or a folder put there since.
      CloseFolder(t);
      *f = NotAFile(S_ISDIR(t->st.st_mode) ? KindOf(t->st.st_mode)
                                           : "it changed while it was looked at");
      return false;
    }
  } else {
    t->exists = false;
  }
  return true;
}

// A target is replaced only if it is a regular file that its mode lets
// someone write and that this process may write: running as root, opening it
// would succeed whatever its mode, so the mode bits are read.
bool CheckReplaceable(const Target& t, Failure* f) {
  if (!t.exists) return true;
  if (!S_ISREG(t.st.st_mode)) {
    *f = NotAFile(KindOf(t.st.st_mode));
    return false;
  }
  if ((t.st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    *f = NotAFile("it is read-only");
    return false;
  }
  if (faccessat(t.folder, t.base.c_str(), W_OK, AT_EACCESS) != 0) {
    *f = {"cannot replace the file", errno, ""};
    return false;
  }
  return true;
}

// What a rename onto the target would replace now: the entry of the folder
// held, whatever its name leads to meanwhile.
FileId TargetNow(const Target& t) { return IdentifyEntry(t.folder, t.base); }

// Removes the temporary files of earlier saves to this target that were
// killed before they could remove them: names of the exact pattern, regular
// files owned by this user, and not locked, since a running save holds a lock
// on its temporary file until it has renamed it.
void RemoveLeftovers(const Target& t) {
  const int listing = openat(t.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    (void)close(listing);
    return;
  }
  const std::string prefix = TempPrefix(t.base);
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir)) {
    if (IsTempName(e->d_name, prefix)) names.emplace_back(e->d_name);
  }
  const int at = t.folder;
  for (const std::string& name : names) {
    struct stat st {};
    if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    const int fd =
        openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat open {};
    const bool same = fstat(fd, &open) == 0 && open.st_dev == st.st_dev && open.st_ino == st.st_ino;
    // Still the same file once locked: a save that ended in between has
    // renamed it away, and its name may have been taken anew.
    struct stat again {};
    if (same && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(at, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 && again.st_dev == st.st_dev &&
        again.st_ino == st.st_ino) {
      (void)unlinkat(at, name.c_str(), 0);
    }
    (void)close(fd);
  }
  (void)closedir(dir);
}

// A new file, readable by its owner alone until it has the target's mode; a
// file with no target before gets the mode any new file would.
//
// The lock marks it as in use (see RemoveLeftovers), but another save's
// clean-up may come between the creation and the lock, take the unlocked
// file for a leftover and remove it. So the lock is waited for (a clean-up
// holds it only to remove the file) and, once held, the name must still lead
// to this file; when it does not, the file is given up and -1 returned with
// errno EEXIST, so that the caller tries another name.
int CreateTemp(const Target& t, const std::string& name, bool exists) {
  const int fd =
      openat(t.folder, name.c_str(),
             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, exists ? 0600 : 0666);
  if (fd < 0) return fd;
  int locked = -1;
  do {
    locked = flock(fd, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  struct stat open {};
  struct stat named {};
  const bool ours = locked == 0 && fstat(fd, &open) == 0 && open.st_nlink > 0 &&
                    fstatat(t.folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                    named.st_dev == open.st_dev && named.st_ino == open.st_ino;
  if (ours || locked != 0) return fd;  // a system without locks has no clean-up race
  (void)close(fd);
  errno = EEXIST;
  return -1;
}

// The target's owner and group (where permitted: a user may give a file only
// to a group of their own), then its mode, which a change of owner may clear.
bool MatchTarget(int fd, const Target& t, Failure* f) {
  if (!t.exists) return true;
  if (t.st.st_uid != geteuid() || t.st.st_gid != getegid()) {
    if (fchown(fd, t.st.st_uid, t.st.st_gid) != 0)
      (void)fchown(fd, static_cast<uid_t>(-1), t.st.st_gid);
  }
  if (fchmod(fd, t.st.st_mode & 07777) != 0) {
    *f = {"cannot give the new file the mode of the old", errno, ""};
    return false;
  }
  return true;
}

ssize_t WriteSome(int fd, const char* p, std::size_t n) { return write(fd, p, n); }

bool Flush(int fd) { return fsync(fd) == 0; }

// The temporary file stays open, and locked, until it has its final name.
bool CloseBeforeMove(int* /*fd*/, int /*slot*/) { return true; }

bool MoveIntoPlace(const std::string& temp, const Target& t) {
  return renameat(t.folder, temp.c_str(), t.folder, t.base.c_str()) == 0;
}

void CloseAfterMove(int fd) {
  // The content was flushed before the rename; a failing close has nothing
  // left to lose.
  if (fd >= 0) (void)close(fd);
}

// The rename is an entry of the folder: it is on the disk only once the
// folder is flushed. File systems that cannot flush a folder say so with
// EINVAL; their renames are as safe as they can be.
bool FlushFolder(const Target& t, Failure* f) {
  const int fd = openat(t.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int code = fd < 0 ? errno : 0;
  if (fd >= 0) {
    if (fsync(fd) != 0 && errno != EINVAL && errno != EOPNOTSUPP) code = errno;
    (void)close(fd);
  }
  if (code == 0) return true;
  *f = {"the file is replaced, but its folder cannot be flushed to the disk", code, ""};
  return false;
}

int ArmTemp(const Target& t, const std::string& temp, int fd, const std::string& note) {
  return save_signals::Arm(t.folder, temp, fd, note);
}

void Abandon(int fd, const Target& t, const std::string& temp, int slot) {
  if (fd >= 0) (void)close(fd);
  (void)unlinkat(t.folder, temp.c_str(), 0);
  save_signals::Disarm(slot);
}

#endif

std::string Message(const std::string& path, const Failure& f) {
  return Shown(path) + ": " + f.what + ": " + (f.reason.empty() ? std::strerror(f.code) : f.reason);
}

// An empty name, or one holding a control byte, is refused before the system
// sees it.
bool NameRefused(const std::string& path, Failure* f) {
  if (path.empty()) {
    *f = {"cannot write", ENOENT, ""};
    return true;
  }
  for (const char c : path) {
    if (IsControlByte(c)) {
      *f = {"cannot write", 0, "the file name holds a control byte"};
      return true;
    }
  }
  return false;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error,
                         const TargetCheck& check) {
  ReplacingFile file;
  if (!file.Open(path, "save", error, check)) return false;
  (void)file.Write(text.data(), text.size());  // a failure is told by Commit
  return file.Commit(error);
}

bool CanReplace(const std::string& path, std::string* error) {
  Target t;
  Failure f;
  const bool ok = !NameRefused(path, &f) && Resolve(path, &t, &f) && CheckReplaceable(t, &f);
  CloseFolder(&t);
  if (!ok && error != nullptr) *error = Message(path, f);
  return ok;
}

ReplacingFile::ReplacingFile() = default;

ReplacingFile::~ReplacingFile() { Abandon(); }

bool ReplacingFile::Open(const std::string& path, const char* doing, std::string* error,
                         TargetCheck check) {
  Abandon();
  path_ = path;
  failure_.clear();
  code_ = 0;
  check_ = std::move(check);
  auto fail = [&](const Failure& f) {
    if (error != nullptr) *error = Message(path, f);
    return false;
  };
  Failure f;
  if (NameRefused(path, &f)) return fail(f);
  target_ = std::make_unique<Target>();
  Target& t = *target_;
  if (!Resolve(path, &t, &f) || !CheckReplaceable(t, &f)) {
    CloseFolder(&t);
    target_.reset();
    return fail(f);
  }
  if (check_) {
    if (std::optional<std::string> refused = check_(TargetNow(t))) {
      CloseFolder(&t);
      target_.reset();
      if (error != nullptr) *error = *refused;
      return false;
    }
  }
  RemoveLeftovers(t);

  // The temporary file is known to the signal handlers from the moment it
  // exists.
  const std::string note = Shown(path) + ": " + doing +
                           " stopped by a signal: its temporary file is removed and the "
                           "file is as it was\n";
  const std::string prefix = TempPrefix(t.base);
  int create_error = EEXIST;
  for (int attempt = 0; attempt < 100 && fd_ < 0 && create_error == EEXIST; ++attempt) {
    temp_ = prefix + RandomSuffix() + kTempEnd;
    const save_signals::Deferred hold;
    fd_ = CreateTemp(t, temp_, t.exists);
    if (fd_ < 0) {
      create_error = errno;
    } else if ((slot_ = ArmTemp(t, temp_, fd_, note)) < 0) {
      Abandon();
      return fail({"cannot create a temporary file beside it", ENAMETOOLONG, ""});
    }
  }
  if (fd_ < 0) {
    temp_.clear();
    Abandon();
    return fail({"cannot create a temporary file beside it", create_error, ""});
  }
  if (!MatchTarget(fd_, t, &f)) {
    Abandon();
    return fail(f);
  }
  return true;
}

bool ReplacingFile::Write(const char* data, std::size_t size) {
  if (fd_ < 0 || !failure_.empty()) return false;
  while (size > 0) {
    const auto n = WriteSome(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      code_ = errno;
      failure_ = Message(path_, {"cannot write", code_, ""});
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReplacingFile::Commit(std::string* error) {
  auto fail = [&](const std::string& message) {
    if (error != nullptr) *error = message;
    Abandon();
    return false;
  };
  if (fd_ < 0)
    return fail(failure_.empty() ? Message(path_, {"cannot write", EBADF, ""}) : failure_);
  if (!failure_.empty()) return fail(failure_);
  if (!Flush(fd_)) return fail(Message(path_, {"cannot write", errno, ""}));
  if (!CloseBeforeMove(&fd_, slot_)) return fail(Message(path_, {"cannot write", errno, ""}));
  Target& t = *target_;
  // Checked again just before the rename: what the rename replaces now.
  if (check_) {
    if (std::optional<std::string> refused = check_(TargetNow(t))) return fail(*refused);
  }
  if (!MoveIntoPlace(temp_, t)) return fail(Message(path_, {"cannot replace the file", errno, ""}));
  save_signals::Disarm(slot_);
  slot_ = -1;
  CloseAfterMove(fd_);
  fd_ = -1;
  temp_.clear();
  Failure f;
  const bool flushed = FlushFolder(t, &f);
  CloseFolder(&t);
  target_.reset();
  if (!flushed) {
    if (error != nullptr) *error = Message(path_, f);
    return false;
  }
  return true;
}

void ReplacingFile::Abandon() {
  if (target_ == nullptr) return;
  if (!temp_.empty()) files::Abandon(fd_, *target_, temp_, slot_);
  fd_ = -1;
  slot_ = -1;
  temp_.clear();
  CloseFolder(target_.get());
  target_.reset();
}

}  // namespace files
