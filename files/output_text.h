// Writing the whole text of a program's output file at once (a report, a
// replayed trace): a regular file, or a name with no file yet, through the
// careful writer; a stream (a device, a FIFO, /dev/stdout, /dev/fd/N) by
// plain writes.
#pragma once

#include <string>

#include "files/output_clash.h"

namespace files {

// Whether `path` names a stream: a name under /dev, or a file that is there
// and is neither a regular file nor a folder.
bool IsStreamTarget(const std::string& path);

// Writes `text` to `path` as above. On failure returns false and sets *error
// to "PATH: what: reason", or to the refusal of the check below.
bool WriteOutputText(const std::string& path, const std::string& text, std::string* error);

// The run's files that WriteOutputText checks an output of the whole run
// against again, just before it replaces the output's file (RunFiles::
// CheckAgain); a refusal is said as `words` and the clash ("ostrel-host:
// --json: r.json is the module library"). Set once by a program whose
// reports are written by code that knows nothing of the run's files; null
// (the default) checks nothing. `files` must outlive the writes.
void CheckOutputsAgainst(const RunFiles* files, std::string words);

}  // namespace files
