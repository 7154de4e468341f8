// Where the host library takes relative names.
#include "headless/read_folder.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#if !defined(_WIN32)
#include <fcntl.h>
#endif

namespace headless {
namespace {

struct Folder {
#if !defined(_WIN32)
  int fd = AT_FDCWD;
#endif
  std::string name;
};

Folder& Given() {
  static Folder folder;
  return folder;
}

bool Relative(const std::string& name) {
  const std::filesystem::path p(name);
  return !name.empty() && !p.has_root_name() && !p.has_root_directory();
}

std::string Joined(const std::string& folder, const std::string& name) {
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

}  // namespace

void ReadNamesIn([[maybe_unused]] int folder, const std::string& folder_name) {
#if !defined(_WIN32)
  Given().fd = folder;
#endif
  Given().name = folder_name;
}

#if !defined(_WIN32)
int ReadFolder() { return Given().fd; }
#endif

std::string ReadName(const std::string& name) {
#if defined(_WIN32)
  const std::string& folder = Given().name;
  if (folder.empty() || !Relative(name)) return name;
  return Joined(folder, name);
#else
  return name;
#endif
}

std::string LibraryName(const std::string& name) {
  const std::string& folder = Given().name;
  if (folder.empty() || !Relative(name)) return name;
    // Where the working folder is still the one given, the name is loaded as
    // it stands, and the system's messages about it name it so.
#if defined(_WIN32)
  std::error_code ec;
  const bool moved = !std::filesystem::equivalent(".", folder, ec) || ec;
#else
  struct stat here {};
  struct stat given {};
  const bool moved = stat(".", &here) != 0 || fstat(Given().fd, &given) != 0 ||
                     here.st_dev != given.st_dev || here.st_ino != given.st_ino;
#endif
  return moved ? Joined(folder, name) : name;
}

}  // namespace headless
