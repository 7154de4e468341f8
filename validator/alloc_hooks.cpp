// The program's C allocator: malloc and its relatives forward to the C
// library's own, and while counting each block is charged to the library
// whose code asked for it, found by walking the stack outward from here to
// the first frame in the module or in the host library. While the module's
// heap is watched (module_heap.h), a block charged to the module is placed
// by this file: recorded with its size, filled, moved and given a red zone
// as asked. Only the C level is replaced: C++'s operator new reaches it
// through malloc, and a library preloaded to replace operator new keeps
// working.
//
// The program is linked with its symbols exported, so that the module and
// the host library bind to these definitions when they are loaded.
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <sys/mman.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "headless/host.h"
#include "validator/alloc_count.h"
#include "validator/module_heap.h"

// NOLINTBEGIN(cppcoreguidelines-no-malloc, hicpp-no-malloc, bugprone-reserved-identifier)
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}
// NOLINTEND(cppcoreguidelines-no-malloc, hicpp-no-malloc, bugprone-reserved-identifier)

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

// The addresses a loaded library's segments span, so that a frame is told
// to be in it by two comparisons (dladdr for each frame of each block is
// slow).
struct Span {
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
  bool Holds(const void* p) const {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    return a >= begin && a < end;
  }
};

Span SpanOf(const void* base) {
  struct Search {
    std::uintptr_t base;
    Span span;
  } search{reinterpret_cast<std::uintptr_t>(base), {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        bool found = false;
        Span span{~std::uintptr_t{0}, 0};
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD) continue;
          const std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
          const std::uintptr_t end = begin + ph.p_memsz;
          if (begin <= s->base && s->base < end) found = true;
          if (begin < span.begin) span.begin = begin;
          if (end > span.end) span.end = end;
        }
        if (found) s->span = span;
        return found ? 1 : 0;
      },
      &search);
  return search.span;
}

Span g_module_span;
Span g_host_span;

bool g_watching = false;
validator::HeapWatch g_how;

enum class Owner { None, Module, Host, Other };

// Whose code asked for the block being allocated; None when neither counting
// nor watching.
Owner Note() {
  if ((!g_counting && !g_watching) || g_inside) return Owner::None;
  g_inside = true;
  // Outside the module's callbacks only the host runs: while watching
  // alone, no walk is needed there.
  if (!g_counting && headless::Host::instance().Callback() == nullptr) {
    g_inside = false;
    return Owner::Other;
  }
  std::array<void*, 128> frames{};
  const int depth = backtrace(frames.data(), static_cast<int>(frames.size()));
  Owner owner = Owner::Other;
  for (int i = 0; i < depth && owner == Owner::Other; ++i) {
    const void* frame = frames[static_cast<std::size_t>(i)];
    if (g_module_span.Holds(frame)) owner = Owner::Module;
    if (g_host_span.Holds(frame)) owner = Owner::Host;
  }
  if (g_counting) {
    if (owner == Owner::Module) ++g_tally.module_blocks;
    if (owner == Owner::Host) ++g_tally.host_blocks;
    if (owner == Owner::Other) ++g_tally.other_blocks;
  }
  g_inside = false;
  return owner;
}

// --- the module's blocks -------------------------------------------------
// An open-addressed table of the blocks placed here, by the address the
// module was given. It allocates nothing from the heap, so that it can run
// inside malloc: it starts in static storage and grows into mapped pages.
struct Block {
  unsigned char* user = nullptr;  // nullptr: empty; kGone: freed
  std::size_t size = 0;
  bool zone = false;
  bool in_arena = true;  // false: the C library's block, freed there
};
constexpr std::size_t kFirstSlots = std::size_t{1} << 14;
unsigned char g_gone_mark = 0;
unsigned char* const kGone = &g_gone_mark;  // the key of a freed slot
std::array<Block, kFirstSlots> g_first_blocks;
Block* g_blocks = g_first_blocks.data();
std::size_t g_slots = kFirstSlots;
std::size_t g_used = 0;  // slots not empty (live or freed)
std::size_t g_live = 0;
std::size_t g_live_bytes = 0;
char g_smashed[160] = "";  // the first changed zone not yet reported
constexpr unsigned char kPoison = 0xCB;

std::size_t SlotOf(const void* p) {
  return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(p) >> 4) *
                                  0x9E3779B97F4A7C15ull) &
         (g_slots - 1);
}

Block* Find(const void* p) {
  if (g_live == 0 || p == nullptr) return nullptr;
  for (std::size_t i = SlotOf(p), n = 0; n < g_slots; i = (i + 1) & (g_slots - 1), ++n) {
    if (g_blocks[i].user == nullptr) return nullptr;
    if (g_blocks[i].user == p) return &g_blocks[i];
  }
  return nullptr;
}

void Insert(const Block& b) {
  std::size_t i = SlotOf(b.user);
  while (g_blocks[i].user != nullptr && g_blocks[i].user != kGone) i = (i + 1) & (g_slots - 1);
  if (g_blocks[i].user == nullptr) ++g_used;
  g_blocks[i] = b;
}

// Twice the slots, in pages of their own, the live blocks moved over (the
// freed slots left behind); false when no pages can be had.
bool GrowTable() {
  const std::size_t slots = g_slots * 2;
  void* p = mmap(nullptr, slots * sizeof(Block), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  Block* old = g_blocks;
  const std::size_t old_slots = g_slots;
  g_blocks = new (p) Block[slots];
  g_slots = slots;
  g_used = 0;
  for (std::size_t i = 0; i < old_slots; ++i) {
    if (old[i].user != nullptr && old[i].user != kGone) Insert(old[i]);
  }
  if (old != g_first_blocks.data()) munmap(old, old_slots * sizeof(Block));
  return true;
}

// Whether the block's zone is intact; notes the first change otherwise.
bool ZoneIntact(Block& b) {
  if (!b.zone) return true;
  for (std::size_t i = 0; i < validator::kRedZone; ++i) {
    if (b.user[b.size + i] != kPoison) {
      std::size_t last = i;
      for (std::size_t j = i; j < validator::kRedZone; ++j) {
        if (b.user[b.size + j] != kPoison) last = j;
      }
      if (g_smashed[0] == '\0') {
        std::snprintf(g_smashed, sizeof g_smashed,
                      "a block of %zu bytes written %zu byte(s) past its end (bytes %zu to %zu "
                      "after it changed)",
                      b.size, last + 1, i + 1, last + 1);
      }
      std::memset(b.user + b.size, kPoison, validator::kRedZone);
      return false;
    }
  }
  return true;
}

// The module's blocks are placed in an arena of their own, reserved once
// and handed out from its start by each watch, so that a block's address
// depends only on the module's own requests: the same in every fresh copy
// of the process, whatever the host allocated before. A block the arena
// cannot hold (it is full, or the block is larger) is the C library's, and
// is recorded all the same: every block the module holds is counted.
constexpr std::size_t kArenaBytes = std::size_t{1} << 30;  // address space, not memory
unsigned char* g_arena = nullptr;
std::size_t g_arena_used = 0;

bool ReserveArena() {
  if (g_arena != nullptr) return true;
  void* p = mmap(nullptr, kArenaBytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  g_arena = static_cast<unsigned char*>(p);
  return true;
}

// Room for a block in the arena, or nullptr when it has none.
unsigned char* ArenaRoom(std::size_t size, std::size_t alignment, std::size_t zone) {
  if (g_arena == nullptr) return nullptr;
  const std::size_t offset = (g_how.offset + alignment - 1) / alignment * alignment;
  const std::size_t at = (g_arena_used + alignment - 1) / alignment * alignment + offset;
  if (size > kArenaBytes || at + size + zone + 16 > kArenaBytes) return nullptr;
  g_arena_used = at + size + zone + 16;  // 16: the next block does not touch this one
  return g_arena + at;
}

// A block for the module, placed as watched; nullptr when the table cannot
// grow or the C library has no memory (the block is then refused).
void* PlaceModuleBlock(std::size_t size, std::size_t alignment, bool zeroed) {
  if (g_used >= g_slots / 2 && !GrowTable()) return nullptr;
  alignment = alignment < 16 ? 16 : alignment;
  const std::size_t zone = g_how.red_zone ? validator::kRedZone : 0;
  if (size > static_cast<std::size_t>(-1) - zone - 64) return nullptr;
  unsigned char* user = ArenaRoom(size, alignment, zone);
  const bool in_arena = user != nullptr;
  if (!in_arena) {
    user = static_cast<unsigned char*>(alignment > 16 ? __libc_memalign(alignment, size + zone)
                                                      : __libc_malloc(size + zone));
    if (user == nullptr) return nullptr;
  }
  // The arena's bytes are handed out again by the next watch: filled every
  // time (zero unless a fill is asked), so that a block's bytes depend only
  // on the watch. The C library's are filled only when asked.
  if (zeroed) {
    std::memset(user, 0, size);
  } else if (in_arena || g_how.fill >= 0) {
    std::memset(user, g_how.fill >= 0 ? g_how.fill : 0, size);
  }
  if (zone > 0) std::memset(user + size, kPoison, zone);
  Insert(Block{user, size, zone > 0, in_arena});
  ++g_live;
  g_live_bytes += size;
  return user;
}

// Frees a block placed here; false when `p` is not one.
bool FreeModuleBlock(void* p) {
  Block* b = Find(p);
  if (b == nullptr) return false;
  ZoneIntact(*b);  // the arena's bytes are not handed out again
  --g_live;
  g_live_bytes -= b->size;
  if (!b->in_arena) __libc_free(b->user);
  *b = Block{kGone, 0, false, true};
  if (g_live == 0) {  // start clean: no freed slots to probe past
    for (std::size_t i = 0; i < g_slots; ++i) g_blocks[i] = Block{};
    g_used = 0;
  }
  return true;
}

void* Allocate(std::size_t size, std::size_t alignment, bool zeroed) {
  if (Note() == Owner::Module && g_watching) {
    void* p = PlaceModuleBlock(size, alignment, zeroed);
    if (p == nullptr) errno = ENOMEM;
    return p;
  }
  if (alignment > 16) return __libc_memalign(alignment, size);
  return zeroed ? __libc_calloc(1, size) : __libc_malloc(size);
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
  g_module_span = g_module_base != nullptr ? SpanOf(g_module_base) : Span{};
  g_host_span = g_host_base != nullptr ? SpanOf(g_host_base) : Span{};
  g_tally = AllocTally{};
  g_counting = true;
}

AllocTally EndAllocCount() {
  g_counting = false;
  return g_tally;
}

void BeginHeapWatch(const void* in_module, const void* in_host, const HeapWatch& how) {
  BeginAllocCount(in_module, in_host);  // finds the libraries' bases
  g_counting = false;
  g_how = how;
  g_smashed[0] = '\0';
  g_watching = ReserveArena();
  if (g_live == 0) g_arena_used = 0;
}

void ReserveHeapWatch() { (void)ReserveArena(); }

void EndHeapWatch() { g_watching = false; }

std::size_t ModuleLiveBlocks() { return g_live; }
std::size_t ModuleLiveBytes() { return g_live_bytes; }

std::string CheckRedZones() {
  if (g_live > 0) {
    for (std::size_t i = 0; i < g_slots; ++i) {
      Block& b = g_blocks[i];
      if (b.user != nullptr && b.user != kGone) ZoneIntact(b);
    }
  }
  std::string found = g_smashed;
  g_smashed[0] = '\0';
  return found;
}

}  // namespace validator

// NOLINTBEGIN(cppcoreguidelines-no-malloc, hicpp-no-malloc, bugprone-reserved-identifier)
extern "C" {
void* malloc(std::size_t size) noexcept { return Allocate(size, 0, false); }
void* calloc(std::size_t count, std::size_t size) noexcept {
  if (size != 0 && count > static_cast<std::size_t>(-1) / size) {
    errno = ENOMEM;
    return nullptr;
  }
  return Allocate(count * size, 0, true);
}
void* realloc(void* p, std::size_t size) noexcept {
  if (p == nullptr) return Allocate(size, 0, false);
  Block* b = Find(p);
  if (b == nullptr) {
    (void)Note();
    return __libc_realloc(p, size);
  }
  // A block placed here moves to a new one, placed alike while watching.
  const std::size_t old_size = b->size;
  void* q = Allocate(size, 0, false);
  if (q == nullptr) return nullptr;
  std::memcpy(q, p, old_size < size ? old_size : size);
  FreeModuleBlock(p);
  return q;
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
  return Allocate(size, alignment, false);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  return Allocate(size, alignment, false);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  void* p = Allocate(size, alignment, false);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
void free(void* p) noexcept {
  if (!FreeModuleBlock(p)) __libc_free(p);
}
}
// NOLINTEND(cppcoreguidelines-no-malloc, hicpp-no-malloc, bugprone-reserved-identifier)
