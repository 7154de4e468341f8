// Reading a text file whole, within bounds.
//
// A relative name is taken in the folder the host library takes names in
// (read_folder.h).
//
// Flight scripts and scenario files are read with this. A file is at most
// kMaxFileBytes and a line at most kMaxLineBytes: reading stops as soon as
// either is passed, so an endless source (a device, a pipe that never ends)
// costs no more than the bound. A regular file, a FIFO, or an already open
// stream such as standard input are read; a folder or a device named by its
// path is refused before it is opened. Every failure of the system is told
// with its reason (strerror). Text is UTF-8: a byte-order mark at its start
// is skipped, and UTF-16 text is refused ("cannot WHAT: UTF-16 text; save it
// as UTF-8").
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "host/host_api.h"

namespace headless {

inline constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;  // 256 MiB
inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;    // 1 MiB

// Reads the file at `path`. On failure returns nothing and sets *error to
// "PATH: cannot WHAT: reason" (for example WHAT = "read flight script"), or to
// "PATH:LINE: ..." when a bound is passed on that line.
HOST_API std::optional<std::string> ReadBoundedFile(const std::string& path, const char* what,
                                                    std::string* error);

// The same for an open file descriptor (0 for standard input), named `shown`
// in messages. A closed descriptor is an error, not an empty text.
HOST_API std::optional<std::string> ReadBoundedDescriptor(int fd, const std::string& shown,
                                                          const char* what, std::string* error);

// One version of a file: a regular file's device, inode (on Windows its
// volume and file index), size and time of its last change. Two reads of a
// file that show the same version read the same text; a stream (a FIFO) has
// no version, and every read of it is a new one.
struct FileVersion {
  bool regular = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // in the system's finest unit
  bool operator==(const FileVersion&) const = default;
};

// The version of the regular file at `path`, found without reading it (and
// without opening anything but a regular file); nothing for anything else.
HOST_API std::optional<FileVersion> VersionOfFile(const std::string& path);

// A file opened for ReadBoundedFile's read, judged as it judges a file: what
// it is can be looked at before it is read (a reader that has read this
// version already need not read it again).
class BoundedFile {
 public:
  // Opens `path`; on failure nothing, with *error set as ReadBoundedFile sets it.
  HOST_API static std::optional<BoundedFile> Open(const std::string& path, const char* what,
                                                  std::string* error);
  HOST_API BoundedFile(BoundedFile&& other) noexcept;
  BoundedFile& operator=(BoundedFile&&) = delete;
  BoundedFile(const BoundedFile&) = delete;
  BoundedFile& operator=(const BoundedFile&) = delete;
  HOST_API ~BoundedFile();

  const FileVersion& version() const { return version_; }
  // Reads the file whole, once, within the bounds, as ReadBoundedFile does.
  HOST_API std::optional<std::string> Read(std::string* error);

 private:
  BoundedFile(int fd, std::string path, const char* what, std::uint64_t size_hint);
  int fd_ = -1;
  std::string path_;
  const char* what_ = nullptr;
  std::uint64_t size_hint_ = 0;
  FileVersion version_;
};

// Whether ReadBoundedFile would accept the file, found without reading it
// (a FIFO is not opened, as opening one waits for a writer). On failure
// returns false and sets *error as ReadBoundedFile would.
HOST_API bool CheckReadableFile(const std::string& path, const char* what, std::string* error);

}  // namespace headless
