// The arena of the vessels' per-frame blocks (HostVessel's block of doubles,
// vessel_record.h).
//
// A settled block lies in chunks taken in order from the record arena
// (record_arena.h), which the host frees when it resets, each block on whole cache
// lines of its own, so that the blocks of vessels created one after another
// lie one after another; a block given back is kept, by size, for the next
// vessel of that size. While a class is defined its block grows in a vector,
// and the arena keeps the vector given back last, so that laying out the next
// vessel's block asks the allocator for nothing. One arena per process, as one
// host; the host empties it when it resets. Private to the host library.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

namespace headless {

class HotArena {
 public:
  static HotArena& Instance();

  HotArena(const HotArena&) = delete;
  HotArena& operator=(const HotArena&) = delete;

  // A block of at least `doubles` doubles, and back.
  double* Take(std::size_t doubles);
  void GiveBack(double* block, std::size_t doubles);
  // A vector for a growing block, empty, with the room of the one given back
  // last; and back.
  std::vector<double> TakeScratch() {
    std::vector<double> v;
    v.swap(scratch_);
    return v;
  }
  void GiveBackScratch(std::vector<double>&& v) {
    if (v.capacity() <= scratch_.capacity()) return;
    v.clear();
    scratch_.swap(v);
  }
  // Frees every block: none that was taken is used again.
  void Clear();

 private:
  HotArena() = default;

  double* next_ = nullptr;
  std::size_t left_ = 0;
  std::unordered_map<std::size_t, std::vector<double*>> free_;
  std::vector<double> scratch_;
};

}  // namespace headless
