// The arena of the per-vessel records: blocks from the system, handed out in
// order.
#include "headless/record_arena.h"

#include <algorithm>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace headless {

namespace {

constexpr std::size_t kLine = 64;
// A huge page, and the size of the first block; later blocks are larger.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kLargestBlock = std::size_t{32} << 20;

std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

RecordArena& RecordArena::Instance() {
  // Never destroyed: the host's own end (static too) destroys the records in
  // it, whichever of the two the program ends first.
  static RecordArena* const arena = new RecordArena;
  return *arena;
}

void* RecordArena::Take(std::size_t bytes) {
  bytes = RoundUp(bytes, kLine);
  if (left_ < bytes) {
    // Each block twice the last, up to the largest, and always room for the
    // record asked for.
    const std::size_t grown =
        blocks_.empty() ? kHugePage : std::min(blocks_.back().size * 2, kLargestBlock);
    const Block block = NewBlock(std::max(grown, RoundUp(bytes, kHugePage)));
    blocks_.push_back(block);
    next_ = static_cast<char*>(block.base);
    left_ = block.size;
  }
  void* p = next_;
  next_ += bytes;
  left_ -= bytes;
  used_ += bytes;
  return p;
}

void RecordArena::Clear() {
  for (const Block& b : blocks_) FreeBlock(b);
  blocks_.clear();
  next_ = nullptr;
  left_ = 0;
  used_ = 0;
}

#if defined(__linux__)

RecordArena::Block RecordArena::NewBlock(std::size_t bytes) {
  // Mapped a huge page larger, so that the block can start on a huge page's
  // boundary; the parts before and after it are given back at once.
  const std::size_t mapped = bytes + kHugePage;
  void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  // The offset to the boundary is taken from the address; the pointers are
  // then moved by that offset, so no integer is turned back into a pointer.
  auto* const mapping = static_cast<char*>(p);
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const std::size_t lead = RoundUp(at, kHugePage) - at;
  char* const base = mapping + lead;
  if (lead > 0) munmap(mapping, lead);
  const std::size_t trail = mapped - lead - bytes;
  if (trail > 0) munmap(base + bytes, trail);
  // Advice only: where the kernel keeps no huge pages the block is backed by
  // small ones, as any other memory.
  (void)madvise(base, bytes, MADV_HUGEPAGE);
  return Block{base, bytes};
}

void RecordArena::FreeBlock(const Block& block) { munmap(block.base, block.size); }

#else

RecordArena::Block RecordArena::NewBlock(std::size_t bytes) {
  return Block{::operator new (bytes, std::align_val_t{kLine}), bytes};
}

void RecordArena::FreeBlock(const Block& block) {
  ::operator delete (block.base, std::align_val_t{kLine});
}

#endif

}  // namespace headless
