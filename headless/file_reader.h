// Reading a text file whole, within bounds.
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

// Whether ReadBoundedFile would accept the file, found without reading it
// (a FIFO is not opened, as opening one waits for a writer). On failure
// returns false and sets *error as ReadBoundedFile would.
HOST_API bool CheckReadableFile(const std::string& path, const char* what, std::string* error);

}  // namespace headless
