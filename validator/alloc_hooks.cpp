// The program's C allocator: malloc and its relatives forward to the C
// library's own, and while counting each block is charged to the library
// whose code asked for it, found by walking the stack outward from here to
// the first frame in the module or in the host library. Only the C level is
// replaced: C++'s operator new reaches it through malloc, and a library
// preloaded to replace operator new keeps working.
//
// The program is linked with its symbols exported, so that the module and
// the host library bind to these definitions when they are loaded.
#include <dlfcn.h>
#include <execinfo.h>

#include <array>
#include <cerrno>
#include <cstddef>

#include "validator/alloc_count.h"

namespace {

bool g_counting = false;
bool g_inside = false;  // the walk itself must not be counted
const void* g_module_base = nullptr;
const void* g_host_base = nullptr;
validator::AllocTally g_tally;

const void* BaseOf(const void* address) {
  Dl_info info{};
  return dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

void Note() {
  if (!g_counting || g_inside) return;
  g_inside = true;
  std::array<void*, 128> frames{};
  const int depth = backtrace(frames.data(), static_cast<int>(frames.size()));
  bool found = false;
  for (int i = 0; i < depth && !found; ++i) {
    const void* base = BaseOf(frames[static_cast<std::size_t>(i)]);
    if (base == nullptr) continue;
    if (base == g_module_base) {
      ++g_tally.module_blocks;
      found = true;
    } else if (base == g_host_base) {
      ++g_tally.host_blocks;
      found = true;
    }
  }
  if (!found) ++g_tally.other_blocks;
  g_inside = false;
}

}  // namespace

namespace validator {

bool AllocCountingAvailable(std::string* /*why*/) { return true; }

void BeginAllocCount(const void* in_module, const void* in_host) {
  if (g_module_base == nullptr) {
    // The first walk of the stack loads the unwinder, which allocates.
    std::array<void*, 4> frames{};
    (void)backtrace(frames.data(), static_cast<int>(frames.size()));
  }
  g_module_base = BaseOf(in_module);
  g_host_base = BaseOf(in_host);
  g_tally = AllocTally{};
  g_counting = true;
}

AllocTally EndAllocCount() {
  g_counting = false;
  return g_tally;
}

}  // namespace validator

// NOLINTBEGIN(cppcoreguidelines-no-malloc, hicpp-no-malloc, bugprone-reserved-identifier)
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) noexcept {
  Note();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  Note();
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) noexcept {
  Note();
  return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
  Note();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  Note();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  Note();
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
void free(void* p) noexcept { __libc_free(p); }
}
// NOLINTEND(cppcoreguidelines-no-malloc, hicpp-no-malloc, bugprone-reserved-identifier)
