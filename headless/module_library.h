// Loading a vessel module library and finding its seven callbacks by name.
#pragma once

#include <memory>
#include <string>

#include "host/host_api.h"
#include "host/module_callbacks.h"

namespace headless {

// The module's callbacks, one pointer for each in host/module_callbacks.h.
struct Callbacks {
#define HEADLESS_CALLBACK_POINTER(name, type) type* name = nullptr;
  HOST_MODULE_CALLBACKS(HEADLESS_CALLBACK_POINTER)
#undef HEADLESS_CALLBACK_POINTER
};

// A loaded module library. The library stays loaded for the object's life.
class HOST_API ModuleLibrary {
 public:
  // Loads the library at path (dlopen here, LoadLibrary on Windows) and finds
  // the seven callbacks by their undecorated names. ovcInit and ovcExit are
  // required; any other callback may be missing and is then null. On failure
  // returns null and sets *error to a message naming the file, or the missing
  // required callback.
  static std::unique_ptr<ModuleLibrary> Open(const std::string& path, std::string* error);

  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;
  ~ModuleLibrary();

  const Callbacks& callbacks() const { return callbacks_; }
  const std::string& path() const { return path_; }

 private:
  ModuleLibrary() = default;
  void* handle_ = nullptr;
  std::string path_;
  Callbacks callbacks_;
};

// File name of the module library as built beside the host's programs.
HOST_API std::string DefaultModuleFileName();  // "Ostrel_1.so" or "Ostrel_1.dll"

// The folder of the running program with a trailing separator, or "" when it
// cannot be found. Programs look for the module library from there.
HOST_API std::string ProgramFolder();

// The module library that a program in program_folder (with its trailing
// separator) loads when it is given none: DefaultModuleFileName() in that
// folder, as the build leaves it; else, when that file does not exist, in the
// module folder of an installation, which lies at the same place relative to
// the program wherever the installation is moved ("../lib/ostrel/" on Linux;
// on Windows the module is installed beside the program). When neither exists,
// the path beside the program, for the error message to name.
HOST_API std::string DefaultModulePath(const std::string& program_folder);

}  // namespace headless
