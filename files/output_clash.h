// Whether a file a program writes for a whole run is also one of its inputs
// or another of its outputs: found before anything is opened for writing,
// and found again whenever an output is opened or replaced, so that a link
// changed during the run cannot turn an output onto an input.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/file_id.h"

namespace files {

// A file a run reads or writes, and what it is to the run.
struct RunFile {
  std::string path;  // as the user named it
  // What the file is, said after "is" in a message: "the flight script",
  // "the --trace file", "read by s.flight:2", "saved by s.flight:4".
  std::string what;
  // The option that names it when it is an output of the whole run
  // ("--trace"), compared with every file of the list; "" for an input, or a
  // file written by a line of a script, compared with those outputs only.
  std::string option;
  // A standard stream that the run writes to (1, 2; -1: none): the file open
  // on that descriptor, when it is a regular file, compared as an output of
  // the whole run. `what` names the stream ("standard output").
  int descriptor = -1;
  // Written by a line of a script (a save): the file it writes is what an
  // output is compared with, not where its name leads meanwhile.
  bool saved = false;
};

// Whether the two names lead to one file (file_id.h): after symbolic links,
// the same device and inode where the file exists, otherwise the same folder
// and name (on Windows: the same volume and file index, and names compared
// without regard to case). Names of standard streams and of devices ("-",
// "/dev/null", a FIFO) lead to no file: they are never the same as another.
bool SameFile(const std::string& a, const std::string& b);

// The files of a run, identified as they are when it is made (the start of
// the run), for the check before anything runs and the checks made again
// as each output is opened or replaced.
class RunFiles {
 public:
  RunFiles() = default;
  explicit RunFiles(std::vector<RunFile> files);

  const std::vector<RunFile>& files() const { return files_; }

  // The first clash: an output of the whole run that is the same file as an
  // input, a script's save, or an output earlier in the list. The message is
  // "OPTION: PATH is WHAT" (`--trace: s.flight is the flight script`), or
  // for a standard stream "STREAM is PATH, WHAT" (`standard output is
  // in.scn, read by s.flight:2`); nothing when there is no clash.
  std::optional<std::string> FirstClash() const;

  // The index of the file that `what` describes ("the --state file",
  // "saved by s.flight:4").
  std::optional<std::size_t> Find(const std::string& what) const;
  // The index of the output of the whole run named `path` (an option's file).
  std::optional<std::size_t> FindOutput(const std::string& path) const;

  // The check made again when file `index` is opened or replaced, `target`
  // being what it would open or replace now: a clash with an input as it was
  // at the start or as it is now, or with another output's file (the file it
  // led to at the start, or the one it has written since), told in the words
  // of the start (FirstClash); nothing when there is none.
  std::optional<std::string> CheckAgain(std::size_t index, const FileId& target) const;

  // Output `index` has written its file: the file its name leads to now is
  // the one the other outputs are compared with from now on.
  void Wrote(std::size_t index);

  // Whether `target` is the input `index`, as it was at the start or is now.
  bool Is(std::size_t index, const FileId& target) const;

 private:
  FileId Now(std::size_t index) const;
  // Whether files i and j are compared, and the message of their clash.
  bool Compared(std::size_t i, std::size_t j) const;
  std::string Message(std::size_t i, std::size_t j) const;

  std::vector<RunFile> files_;
  std::vector<FileId> start_;
  std::vector<FileId> held_;          // an output's file: the start's, or the one it wrote
  std::vector<std::size_t> outputs_;  // the outputs of the whole run
  std::unordered_map<std::string, std::size_t> index_;  // by `what`
};

}  // namespace files
