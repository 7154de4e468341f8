#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "headless/module_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>

#include <climits>
#endif

namespace fuzz_support {

void Fail(const std::string& message) {
  std::fprintf(stderr, "property broken: %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

std::string ModulePath() {
  if (const char* env = std::getenv("OSTREL_MODULE"); env != nullptr && *env != '\0') return env;
  std::string self;
#if defined(_WIN32)
  char buf[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
  if (n > 0 && n < MAX_PATH) self.assign(buf, n);
#else
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof buf) {
    self.assign(buf, static_cast<std::size_t>(n));
  }
#endif
  const std::size_t slash = self.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : self.substr(0, slash + 1);
  return folder + headless::DefaultModuleFileName();
}

}  // namespace fuzz_support
