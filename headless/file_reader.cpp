// Reading a text file whole, within bounds: the checks on what a path names,
// the read in pieces that checks the bounds as it goes, and the version of
// what was opened.

#include "headless/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "headless/read_folder.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#if !defined(O_BINARY)
#define O_BINARY 0
#endif
#if !defined(O_CLOEXEC)
#define O_CLOEXEC 0
#endif
#if !defined(S_ISFIFO)
#define S_ISFIFO(m) false
#endif
#if !defined(S_ISSOCK)
#define S_ISSOCK(m) false
#endif

namespace headless {
namespace {

std::string Reason(int err) { return err != 0 ? std::strerror(err) : "unknown error"; }

// A name the user gave, looked at and opened in the folder the host library
// takes relative names in (read_folder.h).
int StatName(const std::string& path, struct stat* st) {
#if defined(_WIN32)
  return stat(ReadName(path).c_str(), st);
#else
  return fstatat(ReadFolder(), path.c_str(), st, 0);
#endif
}

int OpenName(const std::string& path) {
#if defined(_WIN32)
  return open(ReadName(path).c_str(), O_RDONLY | O_BINARY | O_CLOEXEC);
#else
  return openat(ReadFolder(), path.c_str(), O_RDONLY | O_BINARY | O_CLOEXEC);
#endif
}

bool Failed(std::string* error, const std::string& name, const char* what,
            const std::string& reason) {
  if (error != nullptr) *error = name + ": cannot " + what + ": " + reason;
  return false;
}

// What a path may name: a regular file or a FIFO. A folder is the system's
// EISDIR; a device or a socket is refused without opening it, as opening one
// may have effects of its own and reading one may never end.
bool AcceptableKind(const struct stat& st, const std::string& name, const char* what,
                    std::string* error) {
  if (S_ISDIR(st.st_mode)) return Failed(error, name, what, Reason(EISDIR));
  if (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)) return true;
  return Failed(error, name, what, "a device or socket, not a file");
}

// Text is UTF-8: a UTF-8 byte-order mark at the start (as some editors
// write) is dropped, and text that starts with a UTF-16 one is refused, as
// every second byte of it would be a NUL.
std::optional<std::string> SkipByteOrderMark(std::string text, const std::string& name,
                                             const char* what, std::string* error) {
  const std::string_view start(text.data(), text.size() < 3 ? text.size() : 3);
  if (start.substr(0, 2) == "\xff\xfe" || start.substr(0, 2) == "\xfe\xff") {
    Failed(error, name, what, "UTF-16 text; save it as UTF-8");
    return std::nullopt;
  }
  if (start == "\xef\xbb\xbf") text.erase(0, 3);
  return text;
}

// The bounds passed in `part`, the bytes just read at the end of `text`
// (before them, the text so far): the original walk over each line of the
// part, so that the message names the line. Line numbers are counted only
// here, on the way to an error, or to rule one out.
bool PassesBounds(std::string_view text, std::string_view part, std::size_t line_bytes,
                  const std::string& name, std::string* error) {
  long long line = 1;
  for (const char c : text) line += c == '\n' ? 1 : 0;
  std::size_t size = text.size();
  std::size_t at = 0;
  while (at < part.size()) {
    const std::size_t nl = part.find('\n', at);
    const std::size_t end = nl == std::string_view::npos ? part.size() : nl;
    line_bytes += end - at;
    if (line_bytes > kMaxLineBytes) {
      if (error != nullptr) *error = name + ":" + std::to_string(line) + ": line longer than 1 MiB";
      return false;
    }
    const std::size_t through = nl == std::string_view::npos ? end : end + 1;
    if (size + through - at > kMaxFileBytes) {
      if (error != nullptr)
        *error = name + ":" + std::to_string(line) + ": file larger than 256 MiB";
      return false;
    }
    if (nl == std::string_view::npos) break;
    size += through - at;
    ++line;
    line_bytes = 0;
    at = nl + 1;
  }
  return true;
}

// Reads `fd` to its end, never holding more than the bounds allow. It reads
// a piece at a time into the text itself; a piece is smaller than a line may
// be, so a line within the piece is within its bound, and only a line that
// runs into the piece from before, or the piece that passes the file's
// bound, is looked at line by line.
std::optional<std::string> ReadAll(int fd, std::size_t size_hint, const std::string& name,
                                   const char* what, std::string* error) {
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  static_assert(kPiece < kMaxLineBytes);
  std::string text;
  // One more byte than the file holds, so that its end is seen without
  // growing the text.
  const std::size_t first = size_hint > 0 && size_hint < kMaxFileBytes ? size_hint + 1 : kPiece;
  text.resize(first);
  std::size_t filled = 0;
  std::size_t line_bytes = 0;  // bytes of the current line so far, its "\n" not counted
  for (;;) {
    if (filled == text.size())
      text.resize(text.size() + (text.size() / 2 > kPiece ? text.size() / 2 : kPiece));
    const std::size_t room = text.size() - filled < kPiece ? text.size() - filled : kPiece;
#if defined(_WIN32)
    const int got = _read(fd, text.data() + filled, static_cast<unsigned int>(room));
#else
    const ssize_t got = read(fd, text.data() + filled, room);
#endif
    if (got < 0) {
      if (errno == EINTR) continue;
      Failed(error, name, what, Reason(errno));
      return std::nullopt;
    }
    if (got == 0) break;
    const std::string_view part(text.data() + filled, static_cast<std::size_t>(got));
    const void* first_nl = std::memchr(part.data(), '\n', part.size());
    const std::size_t head =
        first_nl == nullptr ? part.size() : static_cast<const char*>(first_nl) - part.data();
    if (line_bytes + head > kMaxLineBytes || filled + part.size() > kMaxFileBytes) {
      if (!PassesBounds(std::string_view(text.data(), filled), part, line_bytes, name, error))
        return std::nullopt;
    }
    if (first_nl == nullptr) {
      line_bytes += part.size();
    } else {
      line_bytes = part.size() - 1 - part.rfind('\n');
    }
    filled += part.size();
  }
  text.resize(filled);
  return SkipByteOrderMark(std::move(text), name, what, error);
}

// The version of the regular file open on `fd`.
FileVersion VersionOf([[maybe_unused]] int fd, const struct stat& st) {
  FileVersion v;
  v.regular = true;
  v.size = static_cast<std::uint64_t>(st.st_size);
#if defined(_WIN32)
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &info)) {
    v.device = info.dwVolumeSerialNumber;
    v.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    v.modified = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime);
  } else {
    v.modified = static_cast<std::int64_t>(st.st_mtime);
  }
#else
  v.device = static_cast<std::uint64_t>(st.st_dev);
  v.inode = static_cast<std::uint64_t>(st.st_ino);
  v.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
  return v;
}

}  // namespace

std::optional<std::string> ReadBoundedDescriptor(int fd, const std::string& shown, const char* what,
                                                 std::string* error) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    Failed(error, shown, what, Reason(errno));
    return std::nullopt;
  }
  // An open stream is read whatever it is (a pipe, a terminal, a device),
  // within the bounds; a folder cannot be read.
  if (S_ISDIR(st.st_mode)) {
    Failed(error, shown, what, Reason(EISDIR));
    return std::nullopt;
  }
  const std::size_t hint = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
  return ReadAll(fd, hint, shown, what, error);
}

bool CheckReadableFile(const std::string& path, const char* what, std::string* error) {
  if (path.find('\0') != std::string::npos) return Failed(error, path, what, Reason(EINVAL));
  struct stat st {};
  if (StatName(path, &st) != 0) return Failed(error, path, what, Reason(errno));
  if (!AcceptableKind(st, path, what, error)) return false;
  if (S_ISFIFO(st.st_mode)) return true;
  const int fd = OpenName(path);
  if (fd < 0) return Failed(error, path, what, Reason(errno));
  close(fd);
  return true;
}

std::optional<BoundedFile> BoundedFile::Open(const std::string& path, const char* what,
                                             std::string* error) {
  if (path.find('\0') != std::string::npos) {
    Failed(error, path, what, Reason(EINVAL));
    return std::nullopt;
  }
  struct stat st {};
  if (StatName(path, &st) != 0) {
    Failed(error, path, what, Reason(errno));
    return std::nullopt;
  }
  if (!AcceptableKind(st, path, what, error)) return std::nullopt;
  const int fd = OpenName(path);
  if (fd < 0) {
    Failed(error, path, what, Reason(errno));
    return std::nullopt;
  }
  // What was opened is judged again: the path may have changed since.
  if (fstat(fd, &st) != 0) {
    Failed(error, path, what, Reason(errno));
    close(fd);
    return std::nullopt;
  }
  if (!AcceptableKind(st, path, what, error)) {
    close(fd);
    return std::nullopt;
  }
  BoundedFile file(fd, path, what,
                   S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0);
  if (S_ISREG(st.st_mode)) file.version_ = VersionOf(fd, st);
  return file;
}

BoundedFile::BoundedFile(int fd, std::string path, const char* what, std::uint64_t size_hint)
    : fd_(fd), path_(std::move(path)), what_(what), size_hint_(size_hint) {}

BoundedFile::BoundedFile(BoundedFile&& other) noexcept
    : fd_(other.fd_),
      path_(std::move(other.path_)),
      what_(other.what_),
      size_hint_(other.size_hint_),
      version_(other.version_) {
  other.fd_ = -1;
}

BoundedFile::~BoundedFile() {
  if (fd_ >= 0) close(fd_);
}

std::optional<std::string> BoundedFile::Read(std::string* error) {
  if (fd_ < 0) {
    Failed(error, path_, what_, Reason(EBADF));
    return std::nullopt;
  }
  std::optional<std::string> text =
      ReadAll(fd_, static_cast<std::size_t>(size_hint_), path_, what_, error);
  close(fd_);
  fd_ = -1;
  return text;
}

std::optional<FileVersion> VersionOfFile(const std::string& path) {
  struct stat st {};
  if (path.find('\0') != std::string::npos || StatName(path, &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  const int fd = OpenName(path);
  if (fd < 0) return std::nullopt;
  std::optional<FileVersion> version;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) version = VersionOf(fd, st);
  close(fd);
  return version;
}

std::optional<std::string> ReadBoundedFile(const std::string& path, const char* what,
                                           std::string* error) {
  std::optional<BoundedFile> file = BoundedFile::Open(path, what, error);
  if (!file) return std::nullopt;
  return file->Read(error);
}

}  // namespace headless
