// Writing an output file whole: replaced carefully, or streamed.
#include "files/output_text.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "files/file_writer.h"
#include "files/start_folder.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace files {
namespace {

// Writes a whole text in one call, either by plain writes to a stream or by handing it to the
// careful writer with a check of the target. The check comes from one guard shared by the whole
// process, which CheckOutputsAgainst fills and CheckOf consults by path. The guard has to be set
// before the writes it is to cover; a path it does not list is written unchecked.
struct Guard {
  const RunFiles* files = nullptr;
  std::string words;
};

Guard& TheGuard() {
  static Guard guard;
  return guard;
}

// The check of the output named `path`, when the run's files list one.
TargetCheck CheckOf(const std::string& path) {
  const Guard& guard = TheGuard();
  if (guard.files == nullptr) return {};
  const std::optional<std::size_t> index = guard.files->FindOutput(path);
  if (!index) return {};
  // The guard is a static, so the reference stays valid however long the check is kept. Its files
  // and words are read when the check runs, not when it is made.
  return [&guard, i = *index](const FileId& target) -> std::optional<std::string> {
    if (std::optional<std::string> clash = guard.files->CheckAgain(i, target)) {
      return guard.words + *clash;
    }
    return std::nullopt;
  };
}

}  // namespace

void CheckOutputsAgainst(const RunFiles* files, std::string words) {
  TheGuard().files = files;
  TheGuard().words = std::move(words);
}

bool IsStreamTarget(const std::string& path) {
  // Decided by the name alone, so a name under /dev counts as a stream even when nothing is there.
  if (path.rfind("/dev/", 0) == 0) return true;
#if defined(_WIN32)
  struct _stat64 st {};
  if (_stat64(SystemName(path).c_str(), &st) != 0) return false;
  return (st.st_mode & (_S_IFREG | _S_IFDIR)) == 0;
#else
  struct stat st {};
  if (fstatat(StartFolder(), path.c_str(), &st, 0) != 0) return false;
  return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
#endif
}

bool WriteOutputText(const std::string& path, const std::string& text, std::string* error) {
  if (!IsStreamTarget(path)) return WriteFileAtomically(path, text, error, CheckOf(path));
  auto fail = [&](int code) {
    if (error != nullptr)
      *error = path + ": cannot write: " + std::strerror(code != 0 ? code : EIO);
    return false;
  };
#if defined(_WIN32)
  const int fd = _open(SystemName(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0666);
#else
  const int fd = openat(StartFolder(), path.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
#endif
  if (fd < 0) return fail(errno);
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
#if defined(_WIN32)
    const int n = _write(fd, p, static_cast<unsigned int>(left > 0x40000000 ? 0x40000000 : left));
#else
    const ssize_t n = write(fd, p, left);
#endif
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing ends the loop as a failure, since repeating it might never
    // finish.
    if (n <= 0) {
      // Saved first because closing may change errno.
      const int code = errno;
#if defined(_WIN32)
      (void)_close(fd);
#else
      (void)close(fd);
#endif
      return fail(code);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
#if defined(_WIN32)
  if (_close(fd) != 0) return fail(errno);
#else
  // Some systems report a delayed write error only at the close, so success is told after it.
  if (close(fd) != 0) return fail(errno);
#endif
  return true;
}

}  // namespace files
