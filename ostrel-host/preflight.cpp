// The checks made on a script's files before it runs: where each file is,
// whether each file read is there, whether each folder written into is.

#include "ostrel-host/preflight.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "files/start_folder.h"
#include "headless/file_reader.h"
#include "ostrel-host/host_names.h"

namespace ostrel_host {
namespace {

namespace fs = std::filesystem;

// One spelling for one file, so that a file read is matched with the same
// file written earlier however the two lines name it.
std::string Normal(const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(path), ec);
  return (ec ? fs::path(path) : absolute).lexically_normal().generic_string();
}

// The folder and the name joined with '/', which every system reads, so that
// a message names the file alike everywhere.
std::string Resolve(const std::string& folder, const std::string& file) {
  const fs::path p(file);
  if (folder.empty() || p.is_absolute() || p.has_root_name() || p.has_root_directory()) {
    return file;
  }
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + file : folder + "/" + file;
}

// Whether the folder that `path` lies in exists; otherwise sets *reason.
bool FolderExists(const std::string& path, std::string* folder, std::string* reason) {
  if (path.find('\0') != std::string::npos) {
    *folder = path;
    *reason = std::strerror(EINVAL);
    return false;
  }
  const fs::path parent = fs::path(path).parent_path();
  *folder = parent.empty() ? std::string(".") : parent.string();
  if (const int code = files::NotAFolder(*folder); code != 0) {
    *reason = std::strerror(code);
    return false;
  }
  return true;
}

}  // namespace

std::string ScriptFolder(const std::string& script_path) {
  return fs::path(script_path).parent_path().string();
}

void ResolveFiles(FlightScript* script, const std::string& read_folder) {
  for (FlightCommand& c : script->commands) {
    if (c.op == FlightOp::VesselFrom) c.path = Resolve(read_folder, c.file);
    if (c.op == FlightOp::Save) c.path = c.file;
  }
}

bool CheckFiles(const FlightScript& script, std::string* error) {
  std::set<std::string> written;  // files saved by the lines so far
  for (const FlightCommand& c : script.commands) {
    const std::string at = script.file_name + ":" + std::to_string(c.line) + ": ";
    if (c.op == FlightOp::VesselFrom) {
      if (written.count(Normal(c.path)) != 0) continue;
      std::string why;
      if (!CheckReadableFile(c.path, "open the scenario file", &why)) {
        *error = at + why;
        return false;
      }
    } else if (c.op == FlightOp::Save) {
      std::string folder;
      std::string reason;
      if (!FolderExists(c.path, &folder, &reason)) {
        *error = at;
        *error += c.file;
        *error += ": cannot save into the folder ";
        *error += folder;
        *error += ": ";
        *error += reason;
        return false;
      }
      written.insert(Normal(c.path));
    }
  }
  return true;
}

}  // namespace ostrel_host
