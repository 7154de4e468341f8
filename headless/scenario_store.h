// The scenario files of a run, each read and checked once per version.
//
// A flight script may load many vessels from one file (`vessel A from
// big.scn`, `vessel B from big.scn`, ...). The store reads and checks the
// whole file the first time, keeps the blocks the script's lines name (known
// before the run, given by Want), and answers the later lines from what it
// kept while the file is the same version: the same device, inode, size and
// time of its last change (file_reader.h). A save of the run that replaces a
// file makes a new version of it (Replaced). A FIFO has no versions: it is
// read anew for every line, as a stream is.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "headless/file_reader.h"
#include "headless/scenario_file.h"
#include "host/host_api.h"

namespace headless {

class ScenarioStore {
 public:
  // The block of `vessel` in the file at `path` is to be kept when the file
  // is read (`path` as Find is given it).
  HOST_API void Want(const std::string& path, const std::string& vessel);

  // The block of `vessel` in the file at `path` (read as ReadScenarioFile
  // reads it: its errors, its bounds, its messages). Null with *error set
  // when the file cannot be read or is malformed; null with *error empty when
  // it has no block for the vessel. The block stays valid until the next
  // call of Find or Replaced.
  HOST_API const ScenarioBlock* Find(const std::string& path, const std::string& vessel,
                                     std::string* error);

  // A save of the run has replaced the file at `path`: what was kept of any
  // name that leads to it is read again.
  HOST_API void Replaced(const std::string& path);

 private:
  struct Kept {
    FileVersion version;
    ScenarioFile file;  // the blocks wanted, or the one asked for
  };
  // The names wanted of each file, by path (sorted once the file is read).
  std::unordered_map<std::string, std::vector<std::string>> wanted_;
  std::unordered_map<std::string, Kept> kept_;  // by path
  std::unique_ptr<ScenarioFile> stream_;        // the last file read that has no version
};

}  // namespace headless
