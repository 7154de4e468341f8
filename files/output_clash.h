// Whether a file a program writes for a whole run is also one of its inputs
// or another of its outputs, found before anything is opened for writing.
#pragma once

#include <optional>
#include <string>
#include <vector>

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
};

// Whether the two names lead to one file: after symbolic links, the same
// device and inode where the file exists, otherwise the same absolute path
// (on Windows: the system's own comparison of files, and names compared
// without regard to case). Names of standard streams and of devices ("-",
// "/dev/null", a FIFO) lead to no file: they are never the same as another.
bool SameFile(const std::string& a, const std::string& b);

// The first clash in `files`: an output of the whole run that is the same
// file as an input, a script's save, or an output earlier in the list. The
// message is "OPTION: PATH is WHAT" (`--trace: s.flight is the flight
// script`), or nothing when there is no clash.
std::optional<std::string> FindClash(const std::vector<RunFile>& files);

}  // namespace files
