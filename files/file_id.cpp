// Identifying a file by the system's own marks of it.
#include "files/file_id.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "files/start_folder.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace files {
namespace {

// Turns a name, an open descriptor or a folder entry into an identity that SameFile can compare.
// Something that exists is asked for its own numbers, and anything but a regular file becomes a
// stream. On POSIX, a name with no file yet is traced through its links and then identified by its
// folder's numbers plus its last part. If that folder can't be found, or on Windows, the whole
// absolute name stands in, with both numbers 0. These functions look at the file system but create
// nothing there.
FileId Stream() { return {}; }

FileId NewFile(std::uint64_t device, std::uint64_t index, std::string name) {
  FileId id;
  id.kind = FileId::Kind::kNew;
  id.device = device;
  id.index = index;
  id.name = std::move(name);
  return id;
}

#if defined(_WIN32)

// Works on the text alone, so links are not resolved: "C:\A\..\B.txt" becomes "c:/b.txt". Lowering
// goes byte by byte, through unsigned char because tolower is undefined for negative values.
std::string Folded(const std::filesystem::path& p) {
  std::string s = p.lexically_normal().generic_string();
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

FileId OfHandle(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  // An invalid handle is accepted here, so callers can pass on the result of an open unchecked.
  if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Stream();
  }
  FileId id;
  id.kind = FileId::Kind::kFile;
  id.device = info.dwVolumeSerialNumber;
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 5 give 4294967301.
  id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return id;
}

#else

FileId OfStat(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return Stream();
  FileId id;
  id.kind = FileId::Kind::kFile;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.index = static_cast<std::uint64_t>(st.st_ino);
  return id;
}

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result can always be looked up
// as a folder.
std::string FolderPart(const std::string& p) {
  const auto slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : p.substr(0, slash);
}

std::string BasePart(const std::string& p) {
  const auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Follows the links of the last name one at a time, as the careful writer
// does, to the name of the file that a write would make.
std::string FollowLinks(const std::string& name) {
  std::string p = name;
  for (int hops = 0; hops < kMostLinks; ++hops) {
    struct stat st {};
    if (fstatat(StartFolder(), p.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
      break;
    char buf[4096];
    const ssize_t n = readlinkat(StartFolder(), p.c_str(), buf, sizeof buf);
    // readlinkat cuts a long target short without an error and adds no terminator. A full buffer
    // may therefore be a cut target, and the link's own name is kept instead.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) break;
    const std::string to(buf, static_cast<std::size_t>(n));
    if (to[0] == '/') {
      p = to;
    } else {
      // A relative target counts from the folder holding the link: "a/b" pointing to "c" becomes
      // "a/c".
      const auto slash = p.rfind('/');
      p.erase(slash == std::string::npos ? 0 : slash + 1);
      p += to;
    }
  }
  return p;
}

#endif

}  // namespace

bool SameFile(const FileId& a, const FileId& b) {
  // Needed before the comparison below, because two streams have equal default fields and would
  // otherwise match.
  if (a.kind == FileId::Kind::kStream || b.kind == FileId::Kind::kStream) return false;
  return a.kind == b.kind && a.device == b.device && a.index == b.index && a.name == b.name;
}

FileId IdentifyName(const std::string& name) {
  // A name with a null inside would be cut there by c_str() and lead to another file.
  if (name.empty() || name == "-" || name.find('\0') != std::string::npos) return Stream();
#if defined(_WIN32)
  const std::string system = SystemName(name);
  const DWORD attributes = GetFileAttributesA(system.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Access 0 asks only for information, and the backup flag lets a folder be opened too, which
    // OfHandle then reports as a stream.
    HANDLE h =
        CreateFileA(system.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const FileId id = OfHandle(h);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return id;
  }
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(system, ec);
  return NewFile(0, 0, Folded(ec ? std::filesystem::path(system) : absolute));
#else
  struct stat st {};
  // The system follows every link, those under /dev/fd and /proc included.
  if (fstatat(StartFolder(), name.c_str(), &st, 0) == 0) return OfStat(st);
  const std::string p = FollowLinks(name);
  const std::string folder = FolderPart(p);
  // Links in the folder's path are followed, so two routes to one folder give the same numbers.
  if (fstatat(StartFolder(), folder.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) {
    return NewFile(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   BasePart(p));
  }
  // No folder to make it in: told when it is opened; until then the name.
  std::string whole = p[0] == '/' ? p : StartFolderName() + "/" + p;
  return NewFile(0, 0, std::filesystem::path(whole).lexically_normal().string());
#endif
}

FileId IdentifyDescriptor(int fd) {
#if defined(_WIN32)
  return OfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
#else
  struct stat st {};
  if (fstat(fd, &st) != 0) return Stream();
  return OfStat(st);
#endif
}

#if !defined(_WIN32)
FileId IdentifyEntry(int folder, const std::string& base) {
  struct stat st {};
  if (fstatat(folder, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // A link put there since the name was followed is replaced itself by a
    // rename, never the file it leads to: it is the entry that counts.
    if (S_ISLNK(st.st_mode)) {
      FileId id;
      id.kind = FileId::Kind::kFile;
      id.device = static_cast<std::uint64_t>(st.st_dev);
      id.index = static_cast<std::uint64_t>(st.st_ino);
      return id;
    }
    return OfStat(st);
  }
  // The same folder numbers and last part that IdentifyName gives a new file, so the two
  // identities can match.
  if (fstat(folder, &st) != 0) return Stream();
  return NewFile(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                 base);
}
#endif

}  // namespace files
