// Holding the folder the program started in.
#include "files/start_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#endif

namespace files {
namespace {

struct Held {
  bool done = false;
#if !defined(_WIN32)
  int fd = AT_FDCWD;
#endif
  std::string name;
};

Held& TheFolder() {
  static Held held;
  return held;
}

}  // namespace

void HoldStartFolder() {
  Held& held = TheFolder();
  if (held.done) return;
  held.done = true;
#if defined(_WIN32)
  char buf[MAX_PATH * 4];
  const DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
  if (n > 0 && n < sizeof buf) held.name.assign(buf, n);
#else
  // Read access where the folder grants it (so that it can be listed and
  // flushed); a folder that may only be searched is held all the same.
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#if defined(O_PATH)
  if (fd < 0) fd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
  if (fd >= 0 && fd <= 2) {
    // A standard stream was closed and its number came free: the folder
    // must not take its place, where reading standard input would read it.
    const int above = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    (void)close(fd);
    fd = above;
  }
  if (fd >= 0) held.fd = fd;
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  if (!ec) held.name = here.string();
#endif
}

#if !defined(_WIN32)
int StartFolder() { return TheFolder().fd; }
#endif

const std::string& StartFolderName() { return TheFolder().name; }

std::string SystemName(const std::string& name) {
#if defined(_WIN32)
  const std::string& folder = TheFolder().name;
  if (folder.empty() || name.empty()) return name;
  const std::filesystem::path p(name);
  if (p.has_root_name() || p.has_root_directory()) return name;
  const char last = folder.back();
  return last == '\\' || last == '/' ? folder + name : folder + "\\" + name;
#else
  return name;
#endif
}

int NotAFolder(const std::string& name) {
#if defined(_WIN32)
  struct _stat64 st {};
  if (_stat64(SystemName(name).c_str(), &st) != 0) return errno;
  return (st.st_mode & _S_IFDIR) != 0 ? 0 : ENOTDIR;
#else
  struct stat st {};
  if (fstatat(StartFolder(), name.c_str(), &st, 0) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
#endif
}

}  // namespace files
