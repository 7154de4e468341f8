// Where heap blocks cannot be counted: the sanitizers bring their own
// allocator, and on Windows each library has its own runtime's.
#include "validator/alloc_count.h"

namespace validator {

bool AllocCountingAvailable(std::string* why) {
#if defined(_WIN32)
  *why =
      "heap blocks cannot be counted in the Windows build: each library allocates through "
      "its own runtime";
#else
  *why = "heap blocks cannot be counted under the sanitizers, which replace the allocator";
#endif
  return false;
}

void BeginAllocCount(const void* /*in_module*/, const void* /*in_host*/) {}
AllocTally EndAllocCount() { return {}; }

}  // namespace validator
