// Where the module's heap blocks cannot be watched (alloc_none.cpp says why).
#include "validator/module_heap.h"

namespace validator {

void BeginHeapWatch(const void* /*in_module*/, const void* /*in_host*/, const HeapWatch& /*how*/) {}
void ReserveHeapWatch() {}
void EndHeapWatch() {}
std::size_t ModuleLiveBlocks() { return 0; }
std::size_t ModuleLiveBytes() { return 0; }
std::string CheckRedZones() { return ""; }

}  // namespace validator
