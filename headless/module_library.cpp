// Loading a module library and looking up its callbacks by their plain names.

#include "headless/module_library.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "headless/read_folder.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

#include "headless/crash_record.h"

namespace headless {

namespace {

#if defined(_WIN32)

// Puts the two platforms' loaders behind one set of functions: OpenLibrary, FindSymbol and
// CloseLibrary have the same signatures in both branches, so ModuleLibrary::Open needs no platform
// code. Open loads the file, gives the handle to a new object, fills its callback table and checks
// the required entries; the destructor unloads. ProgramFolder and DefaultModulePath work out a
// path that can then be passed to Open.
std::string LastErrorText() {
  // Read first, since a later system call may overwrite the thread's last error.
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n != 0 && text != nullptr ? std::string(text, n) : std::string();
  // FormatMessageA allocated this buffer itself, so it is released with LocalFree once copied.
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  if (message.empty()) message = "error " + std::to_string(code);
  return message;
}

void* OpenLibrary(const std::string& path, std::string* why) {
  HMODULE h = LoadLibraryA(LibraryName(path).c_str());
  if (h == nullptr) *why = LastErrorText();
  return reinterpret_cast<void*>(h);
}

void* FindSymbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle), name));
}

void CloseLibrary(void* handle) { FreeLibrary(reinterpret_cast<HMODULE>(handle)); }

#else

void* OpenLibrary(const std::string& path, std::string* why) {
  // A bare file name means a file in the current folder, not a search of the
  // system's library path.
  const std::string file = LibraryName(path.find('/') == std::string::npos ? "./" + path : path);
  // Clears an error left by an earlier call, so that the text read below belongs to this dlopen.
  dlerror();
  // RTLD_NOW makes an unresolved function fail here, with a message, rather than in the middle of
  // a callback.
  void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    const char* e = dlerror();
    *why = e != nullptr ? e : "unknown error";
  }
  return h;
}

void* FindSymbol(void* handle, const char* name) { return dlsym(handle, name); }

void CloseLibrary(void* handle) { dlclose(handle); }

#endif

// Looks up one callback; on failure names it in *missing.
template <typename Fn>
bool Bind(void* handle, const char* name, Fn* out, std::string* missing) {
  void* sym = FindSymbol(handle, name);
  if (sym == nullptr) {
    if (missing->empty()) *missing = name;
    return false;
  }
  *out = reinterpret_cast<Fn>(sym);
  return true;
}

}  // namespace

std::unique_ptr<ModuleLibrary> ModuleLibrary::Open(const std::string& path, std::string* error) {
  std::string why;
  void* handle = OpenLibrary(path, &why);
  if (handle == nullptr) {
    if (error != nullptr) *error = path + ": cannot load the module library: " + why;
    return nullptr;
  }
  std::unique_ptr<ModuleLibrary> lib(new ModuleLibrary());
  // Stored before any check, so that the early return below unloads the library through the
  // destructor.
  lib->handle_ = handle;
  lib->path_ = path;
  Callbacks& cb = lib->callbacks_;
  // A module must have ovcInit and ovcExit; any other callback may be absent,
  // as a host allows: its pointer stays null and it is never called.
  std::string absent;
// Expands to one Bind per listed callback; #name makes the looked-up symbol and the field share
// one spelling.
#define HEADLESS_BIND_CALLBACK(name, type) Bind(handle, #name, &cb.name, &absent);
  HOST_MODULE_CALLBACKS(HEADLESS_BIND_CALLBACK)
#undef HEADLESS_BIND_CALLBACK
  const char* missing = cb.ovcInit == nullptr   ? "ovcInit"
                        : cb.ovcExit == nullptr ? "ovcExit"
                                                : nullptr;
  if (missing != nullptr) {
    if (error != nullptr) {
      *error = path + ": the module library has no callback " + missing;
    }
    return nullptr;  // the destructor unloads the library
  }
  NoteCrashModule(reinterpret_cast<const void*>(cb.ovcInit));
  return lib;
}

// Pointers taken from callbacks() dangle after this, so no callback may run or be kept past the
// object's life.
ModuleLibrary::~ModuleLibrary() {
  if (handle_ != nullptr) CloseLibrary(handle_);
}

std::string DefaultModuleFileName() {
#if defined(_WIN32)
  return "Ostrel_1.dll";
#else
  return "Ostrel_1.so";
#endif
}

std::string DefaultModulePath(const std::string& program_folder) {
  std::string beside = program_folder + DefaultModuleFileName();
#if defined(OSTREL_INSTALLED_MODULE_DIR)
  std::error_code ignored;
  // The error_code overload does not throw; a failed lookup counts as absent.
  if (!std::filesystem::exists(beside, ignored)) {
    std::string installed =
        program_folder + OSTREL_INSTALLED_MODULE_DIR + "/" + DefaultModuleFileName();
    if (std::filesystem::exists(installed, ignored)) return installed;
  }
#endif
  return beside;
}

std::string ProgramFolder() {
  std::string path;
#if defined(_WIN32)
  char buf[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
  if (n > 0 && n < MAX_PATH) path.assign(buf, n);
#else
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  // readlink adds no terminator and cuts a long path silently, so a completely filled buffer is
  // taken as truncated and the path stays empty.
  if (n > 0 && static_cast<std::size_t>(n) < sizeof buf) {
    path.assign(buf, static_cast<std::size_t>(n));
  }
#endif
  // Keeps the separator: "/opt/bin/run" gives "/opt/bin/". An empty path has none and gives "".
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace headless
