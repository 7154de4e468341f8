// The memory of the records the host keeps per vessel: its slots, their cold
// records and the per-frame blocks (host.h, hot_arena.h).
//
// A fleet's records are many and small, made one after another and kept
// until the host resets; taken one by one from the allocator, each would
// touch pages of its own, and on a large fleet the kernel's page faults are a
// good part of what creating a vessel costs. The arena hands out memory in
// order from large blocks instead; on Linux each block is asked to be backed
// by huge pages (2 MiB), which take one fault where small pages take 512.
// Nothing is given back one record at a time: the records' owners reuse what
// they took (a slot, a block of a size), and the arena frees every block at
// once when the host resets. One arena per process, as one host. Private to
// the host library.
#pragma once

#include <cstddef>
#include <vector>

#include "host/host_api.h"

namespace headless {

class HOST_API RecordArena {
 public:
  static RecordArena& Instance();

  RecordArena(const RecordArena&) = delete;
  RecordArena& operator=(const RecordArena&) = delete;
  ~RecordArena() = delete;

  // `bytes` of memory aligned to 64 bytes (a cache line), uninitialised.
  void* Take(std::size_t bytes);
  // Frees every block: nothing taken before is valid afterwards.
  void Clear();
  // The bytes handed out since the last Clear (for the benchmarks' count of
  // what a vessel takes).
  std::size_t Used() const { return used_; }

 private:
  RecordArena() = default;

  struct Block {
    void* base = nullptr;
    std::size_t size = 0;
  };
  static Block NewBlock(std::size_t bytes);
  static void FreeBlock(const Block& block);

  std::vector<Block> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t used_ = 0;
};

}  // namespace headless
