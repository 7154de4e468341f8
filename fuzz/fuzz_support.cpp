/*
 * Turns a broken property into a message and an abort, and chooses which module library is loaded.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "headless/module_library.h"

namespace fuzz_support {

void Fail(const std::string& message) {
  std::fprintf(stderr, "property broken: %s\n", message.c_str());
  // abort need not flush open streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

std::string ModulePath() {
  // A variable set to an empty string counts as unset.
  if (const char* env = std::getenv("OSTREL_MODULE"); env != nullptr && *env != '\0') return env;
  return headless::ProgramFolder() + headless::DefaultModuleFileName();
}

}  // namespace fuzz_support
