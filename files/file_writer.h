// Writing a whole file so that a reader sees the old content or the new, never
// a part of either, and so that the file keeps its place, links and mode.
#pragma once

#include <string>

namespace files {

// Replaces the file `path` with `text`, as a database commits:
//  - a symbolic link (also one to a folder on the way, and chains of them) is
//    followed, and the file it leads to is replaced, the link kept;
//  - a target that is not a regular file (folder, device, FIFO, socket) or
//    whose mode grants no one write permission is refused and left untouched,
//    as is a name holding a control byte (NUL included; shown escaped);
//  - the text goes to a temporary file ".NAME.ostrel-save-XXXXXX.tmp" beside
//    the resolved target, which is given the target's mode (and owner, where
//    permitted), flushed to the disk and renamed over the target; then the
//    folder is flushed, so that the rename itself survives a crash;
//  - temporary files of that pattern left beside the target by a process that
//    was killed are removed first;
//  - on SIGINT, SIGTERM or SIGHUP during the save the temporary file is removed
//    (InstallSaveSignalHandlers).
// On failure returns false and sets *error to "PATH: what: reason"; the target
// is then as it was and no temporary file is left.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error);

}  // namespace files
