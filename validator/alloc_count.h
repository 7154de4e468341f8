// Counting the heap blocks a module asks for while one of its callbacks runs.
//
// The counting point is the program's own C allocator (alloc_hooks.cpp),
// which the module and the host library bind to when they are loaded. It is
// built where it can count (a native build without sanitizers); elsewhere
// (alloc_none.cpp) counting is not available and says why.
#pragma once

#include <string>

namespace validator {

struct AllocTally {
  long module_blocks = 0;  // asked for by the module, directly or through the runtime
  long host_blocks = 0;    // asked for by the host library
  long other_blocks = 0;   // asked for with neither on the stack
};

// Whether blocks can be counted here; otherwise sets *why.
bool AllocCountingAvailable(std::string* why);

// Starts counting; a block is charged to the first library on its stack of
// the two given by an address in each.
void BeginAllocCount(const void* in_module, const void* in_host);
AllocTally EndAllocCount();

}  // namespace validator
