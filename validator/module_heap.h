// Watching the heap blocks a module holds: each block charged to the module
// (found on the stack as for counting, alloc_count.h) is recorded with its
// size until it is freed. While watching, a module block can be given a red
// zone of poisoned bytes after its end, its fresh bytes filled with a
// pattern, and its address moved by an offset, for the tests of heap
// growth, overruns and what a module's behaviour depends on.
//
// Available where blocks can be counted (AllocCountingAvailable); elsewhere
// every call does nothing.
#pragma once

#include <cstddef>
#include <string>

namespace validator {

struct HeapWatch {
  bool red_zone = false;   // kRedZone poisoned bytes after every block, checked
  int fill = -1;           // 0..255: fresh bytes of a block (not calloc's) take this value
  std::size_t offset = 0;  // extra bytes before every block (rounded to its alignment)
};

inline constexpr std::size_t kRedZone = 32;

// Reserves the address space the watched blocks are placed in (the first
// watch does it otherwise): done before a process is copied, every copy
// places the module's blocks at the same addresses.
void ReserveHeapWatch();

// Starts recording the blocks charged to the module; `in_module` and
// `in_host` are addresses in each library.
void BeginHeapWatch(const void* in_module, const void* in_host, const HeapWatch& how);
// Stops recording new blocks; the blocks recorded stay known until freed.
void EndHeapWatch();

// The recorded blocks not yet freed, and their bytes.
std::size_t ModuleLiveBlocks();
std::size_t ModuleLiveBytes();

// The first red zone found changed since the last call (a live block's, or
// one checked when its block was freed), described ("a block of 40 bytes
// written 8 bytes past its end"); "" when every zone is intact. A zone found
// changed is poisoned again.
std::string CheckRedZones();

}  // namespace validator
