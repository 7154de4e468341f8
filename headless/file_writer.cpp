// Writing a file all at once, so that a failed write leaves any earlier file
// intact.

#include "headless/file_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace headless {

namespace {

std::string RandomSuffix() {
  static std::mt19937 gen{std::random_device{}()};
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::uniform_int_distribution<int> pick(0, 35);
  // Six places of 36 signs give 36^6, about 2.2 billion names, so a clash with a leftover file is
  // rare.
  std::string s(6, '0');
  for (char& c : s) c = kDigits[pick(gen)];
  return s;
}

#if defined(_WIN32)
int OpenNew(const std::string& name) {
  int fd = -1;
  // _O_EXCL with _O_CREAT fails on a name that exists, so an existing file is not overwritten;
  // _O_BINARY keeps "\n" from becoming "\r\n".
  _sopen_s(&fd, name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYRW,
           _S_IREAD | _S_IWRITE);
  return fd;
}
int WriteSome(int fd, const char* p, std::size_t n) {
  // _write takes an unsigned int and returns an int, so a call is held to 1 GiB; the caller's loop
  // writes the rest.
  return _write(fd, p, static_cast<unsigned int>(n > 0x40000000 ? 0x40000000 : n));
}
bool SyncAndClose(int fd) {
  const bool synced = _commit(fd) == 0;
  return _close(fd) == 0 && synced;
}
bool MoveIntoPlace(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;  // reported through errno
  return false;
}
#else
int OpenNew(const std::string& name) {
  // Created as an ordinary file would be, under the process's file-mode mask.
  return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
ssize_t WriteSome(int fd, const char* p, std::size_t n) { return write(fd, p, n); }
bool SyncAndClose(int fd) {
  // The close runs even when the sync failed, so the descriptor is released either way.
  const bool synced = fsync(fd) == 0;
  return close(fd) == 0 && synced;
}
bool MoveIntoPlace(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}
#endif

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error) {
  // The code is passed in because the clean-up calls made before this may change errno.
  auto fail = [&](const std::string& what, int code) {
    if (error != nullptr) *error = path + ": " + what + ": " + std::strerror(code);
    return false;
  };

  // A temporary file in the target's folder, so that the final rename stays
  // within one file system.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = path + ".tmp-" + RandomSuffix();
    fd = OpenNew(temp);
    // Only a name already taken is worth another try; a missing folder or a refused permission
    // would fail again.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return fail("cannot create a temporary file beside it", errno);

  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const auto n = WriteSome(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      (void)SyncAndClose(fd);
      (void)std::remove(temp.c_str());
      return fail("cannot write", code);
    }
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The data has to reach the disk before the rename, or a power loss could leave the new name on
  // an incomplete file. Until the rename, path still holds its old content.
  if (!SyncAndClose(fd)) {
    const int code = errno;
    (void)std::remove(temp.c_str());
    return fail("cannot write", code);
  }
  if (!MoveIntoPlace(temp, path)) {
    const int code = errno;
    (void)std::remove(temp.c_str());
    return fail("cannot replace the file", code);
  }
  return true;
}

}  // namespace headless
