// Reading a text file whole, within bounds: the checks on what a path names,
// and the chunked read that counts lines as it goes.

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

// Reads `fd` to its end, never holding more than the bounds allow.
std::optional<std::string> ReadAll(int fd, std::size_t size_hint, const std::string& name,
                                   const char* what, std::string* error) {
  std::string text;
  if (size_hint > 0) text.reserve(size_hint < kMaxFileBytes ? size_hint : kMaxFileBytes + 1);
  char chunk[1 << 16];
  long long line = 1;
  std::size_t line_bytes = 0;  // bytes of the current line so far, its "\n" not counted
  for (;;) {
#if defined(_WIN32)
    const int got = _read(fd, chunk, sizeof chunk);
#else
    const ssize_t got = read(fd, chunk, sizeof chunk);
#endif
    if (got < 0) {
      if (errno == EINTR) continue;
      Failed(error, name, what, Reason(errno));
      return std::nullopt;
    }
    if (got == 0) break;
    const std::string_view part(chunk, static_cast<std::size_t>(got));
    // Walk the chunk's lines, so that a bound passed names its line; the
    // chunk is kept whole once it is known to be within both bounds.
    std::size_t at = 0;
    while (at < part.size()) {
      const std::size_t nl = part.find('\n', at);
      const std::size_t end = nl == std::string_view::npos ? part.size() : nl;
      line_bytes += end - at;
      if (line_bytes > kMaxLineBytes) {
        if (error != nullptr)
          *error = name + ":" + std::to_string(line) + ": line longer than 1 MiB";
        return std::nullopt;
      }
      const std::size_t through = nl == std::string_view::npos ? end : end + 1;
      if (text.size() + through > kMaxFileBytes) {
        if (error != nullptr) {
          *error = name + ":" + std::to_string(line) + ": file larger than 256 MiB";
        }
        return std::nullopt;
      }
      if (nl == std::string_view::npos) break;
      ++line;
      line_bytes = 0;
      at = nl + 1;
    }
    text.append(part);
  }
  return SkipByteOrderMark(std::move(text), name, what, error);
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

std::optional<std::string> ReadBoundedFile(const std::string& path, const char* what,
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
  std::optional<std::string> text;
  if (fstat(fd, &st) != 0) {
    Failed(error, path, what, Reason(errno));
  } else if (AcceptableKind(st, path, what, error)) {
    const std::size_t hint = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
    text = ReadAll(fd, hint, path, what, error);
  }
  close(fd);
  return text;
}

}  // namespace headless
