// Writing a whole file so that a reader sees the old content or the new, never
// a part of either, and so that the file keeps its place, links and mode.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "files/file_id.h"

namespace files {

// A check made on the file a write is about to open or replace (the file at
// the end of the links, as it is at that moment): a message refuses it, and
// the write then fails with that message, the target untouched; nothing
// lets it go on.
using TargetCheck = std::function<std::optional<std::string>(const FileId& target)>;

// Replaces the file `path` with `text`, as a database commits:
//  - a relative name is taken in the folder the program started in
//    (start_folder.h);
//  - a symbolic link (also one to a folder on the way, and chains of them) is
//    followed, and the file it leads to is replaced, the link kept;
//  - a target that is not a regular file (folder, device, FIFO, socket) or
//    whose mode grants no one write permission is refused and left untouched,
//    as is a name holding a control byte (NUL included; shown escaped);
//  - the text goes to a temporary file ".NAME.ostrel-save-XXXXXX.tmp" beside
//    the resolved target, which is given the target's mode (and owner, where
//    permitted), flushed to the disk and renamed over the target; then the
//    folder is flushed, so that the rename itself survives a crash;
//  - the target's folder is held open from the moment the links are followed
//    (POSIX): the temporary file is made and renamed within that folder, so a
//    link changed meanwhile cannot lead the write elsewhere;
//  - `check`, when given, judges the target once the links are followed and
//    again just before the rename;
//  - temporary files of that pattern left beside the target by a process that
//    was killed are removed first;
//  - on SIGINT, SIGTERM or SIGHUP during the save the temporary file is removed
//    (InstallSaveSignalHandlers).
// On failure returns false and sets *error to "PATH: what: reason"; the target
// is then as it was and no temporary file is left.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error,
                         const TargetCheck& check = {});

// Whether WriteFileAtomically would not refuse `path` (after its links): a
// file that is not there, or a regular file that it may replace. Otherwise
// sets *error to "PATH: what: reason". Lets a program refuse a file written
// at the end of a run before the run.
bool CanReplace(const std::string& path, std::string* error);

// The same replacement for a file written piece by piece, over a whole run:
// Open makes the temporary file (with the refusals, links and mode of
// WriteFileAtomically), Write appends to it, Commit puts it in place. A file
// that is not committed (a failed write, or destroyed first) is removed and
// the target left as it was.
struct SaveTarget;

class ReplacingFile {
 public:
  ReplacingFile();
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // `doing` names the work in the line a signal handler prints ("save",
  // "run"). `check` judges the target at Open and just before the rename in
  // Commit. False with *error set on failure.
  bool Open(const std::string& path, const char* doing, std::string* error, TargetCheck check = {});
  // False once a write has failed; Commit then reports why.
  bool Write(const char* data, std::size_t size);
  // Flushes the file to the disk and renames it over the target. False with
  // *error set ("PATH: what: reason", the first failed write's reason).
  bool Commit(std::string* error);
  // Removes the temporary file; the target stays as it was.
  void Abandon();
  // The system's reason of the first failed write, or 0.
  int error_code() const { return code_; }

 private:
  std::string path_;                    // as given, for messages
  std::unique_ptr<SaveTarget> target_;  // the resolved target, its folder held
  std::string temp_;                    // the temporary file's name in that folder, or ""
  TargetCheck check_;
  std::string failure_;  // the first failed write's message
  int fd_ = -1;
  int slot_ = -1;  // in the signal handlers' record
  int code_ = 0;
};

}  // namespace files
