// Writing the whole text of a program's output file at once (a report, a
// replayed trace): a regular file, or a name with no file yet, through the
// careful writer; a stream (a device, a FIFO, /dev/stdout, /dev/fd/N) by
// plain writes.
#pragma once

#include <string>

namespace files {

// Whether `path` names a stream: a name under /dev, or a file that is there
// and is neither a regular file nor a folder.
bool IsStreamTarget(const std::string& path);

// Writes `text` to `path` as above. On failure returns false and sets *error
// to "PATH: what: reason".
bool WriteOutputText(const std::string& path, const std::string& text, std::string* error);

}  // namespace files
