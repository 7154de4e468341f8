// Telling whether two names lead to one file, and finding the first output of
// a run that is another of its files.
#include "files/output_clash.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <system_error>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace files {
namespace {

namespace fs = std::filesystem;

// Links followed before the name counts as a loop, as the system counts them.
constexpr int kMostLinks = 40;

// A file as a run sees it: where it leads and, where it exists, its identity.
struct Identity {
  bool stream = false;  // a standard stream or a device: no file to clash with
  bool exists = false;
  fs::path resolved;  // absolute, links followed as far as they lead
#if !defined(_WIN32)
  dev_t dev = 0;
  ino_t ino = 0;
#endif
};

// Follows the links of the last name one at a time, as the careful writer
// does (a dangling link leads to the file it would make), then resolves the
// folders on the way.
fs::path Follow(const std::string& name) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(name), ec);
  if (ec) p = fs::path(name);
  for (int hops = 0; hops < kMostLinks; ++hops) {
    if (!fs::is_symlink(fs::symlink_status(p, ec))) break;
    const fs::path to = fs::read_symlink(p, ec);
    if (ec || to.empty()) break;
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  const fs::path canonical = fs::weakly_canonical(p, ec);
  return (ec ? p : canonical).lexically_normal();
}

Identity Identify(const std::string& name) {
  Identity id;
  if (name.empty() || name == "-") {
    id.stream = true;
    return id;
  }
  id.resolved = Follow(name);
#if defined(_WIN32)
  std::error_code ec;
  const fs::file_status st = fs::status(id.resolved, ec);
  id.exists = !ec && fs::exists(st);
  if (id.exists && !fs::is_regular_file(st)) id.stream = true;
#else
  struct stat st {};
  if (stat(name.c_str(), &st) == 0) {
    id.exists = true;
    // A device or a FIFO is a stream, written as such; a folder is refused
    // when it is opened. A name under /dev/fd that leads to a regular file
    // is that file and is compared as one.
    if (!S_ISREG(st.st_mode)) id.stream = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
  }
#endif
  return id;
}

#if defined(_WIN32)
std::string Folded(const fs::path& p) {
  std::string s = p.generic_string();
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
#endif

bool Same(const Identity& a, const Identity& b) {
  if (a.stream || b.stream) return false;
  if (a.exists != b.exists) return false;
#if defined(_WIN32)
  if (a.exists) {
    std::error_code ec;
    if (fs::equivalent(a.resolved, b.resolved, ec) && !ec) return true;
  }
  return Folded(a.resolved) == Folded(b.resolved);
#else
  if (a.exists) return a.dev == b.dev && a.ino == b.ino;
  return a.resolved == b.resolved;
#endif
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) { return Same(Identify(a), Identify(b)); }

std::optional<std::string> FindClash(const std::vector<RunFile>& files) {
  std::vector<Identity> ids;
  ids.reserve(files.size());
  for (const RunFile& f : files) ids.push_back(Identify(f.path));
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].option.empty()) continue;
    for (std::size_t j = 0; j < files.size(); ++j) {
      if (j == i || (!files[j].option.empty() && j > i)) continue;
      if (Same(ids[i], ids[j]))
        return files[i].option + ": " + files[i].path + " is " + files[j].what;
    }
  }
  return std::nullopt;
}

}  // namespace files
