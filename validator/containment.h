// How the validator's commands contain the children they start: the
// sandbox (sandbox.h), the children's memory limit, and the parent as the
// reaper of every process below it (descendants.h). Chosen once per run.
#pragma once

#include <cstddef>
#include <string>

namespace validator {

// The default limit of a child's address space, in MiB: room for the heap
// watch's reserved arena (1 GiB of address space), the module and the
// host, while a module that allocates without end fails there rather than
// taking the machine's memory. Off (0) in sanitised builds, whose shadow
// memory needs far more address space than it uses.
#if defined(OSTREL_SANITIZED)
inline constexpr long long kDefaultChildMemoryMiB = 0;
#else
inline constexpr long long kDefaultChildMemoryMiB = 4096;
#endif

struct ContainmentOptions {
  bool sandbox = false;                                 // --sandbox: the sandbox or an error
  bool no_sandbox = false;                              // --no-sandbox
  long long child_memory_mib = kDefaultChildMemoryMiB;  // 0: no limit
};

struct Containment {
  bool sandbox = false;
  std::size_t memory_bytes = 0;
  std::string note;  // for the header line: why a default run is not sandboxed
};

// Makes this process the subreaper of its descendants, not dumpable, and
// chooses the sandbox; false (with *error) when what was asked cannot be
// had.
bool Contain(const ContainmentOptions& options, Containment* out, std::string* error);

// What the header line of a run says of its containment: ", sandboxed" or
// ", not sandboxed: WHY", and the memory limit.
std::string ContainmentText(const Containment& c);

// A private folder for the children's own folders, named after `prefix`,
// in the system's temporary folder; "" (with *error) when none can be made.
std::string MakeWorkFolder(const std::string& prefix, std::string* error);

}  // namespace validator
