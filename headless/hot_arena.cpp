// The arena of the vessels' per-frame blocks: chunks, blocks and the scratch.
#include "headless/hot_arena.h"

#include <algorithm>

#include "headless/record_arena.h"

namespace headless {

HotArena& HotArena::Instance() {
  static HotArena arena;
  return arena;
}

double* HotArena::Take(std::size_t doubles) {
  const std::size_t size = (doubles + 7) / 8 * 8;  // whole cache lines
  auto& free = free_[size];
  if (!free.empty()) {
    double* block = free.back();
    free.pop_back();
    return block;
  }
  if (left_ < size) {
    constexpr std::size_t kChunk = 1 << 16;  // doubles
    // From the record arena, on a cache-line boundary.
    const std::size_t n = std::max(kChunk, size);
    next_ = static_cast<double*>(RecordArena::Instance().Take(n * sizeof(double)));
    left_ = n;
  }
  double* block = next_;
  next_ += size;
  left_ -= size;
  return block;
}

void HotArena::GiveBack(double* block, std::size_t doubles) {
  free_[(doubles + 7) / 8 * 8].push_back(block);
}

void HotArena::Clear() {
  next_ = nullptr;
  left_ = 0;
  free_.clear();
  scratch_ = std::vector<double>();
}

}  // namespace headless
