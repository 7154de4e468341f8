// Memory the checked host lends a module's callback: the key-state array of a
// key event and the lines a load reads. Each buffer is placed so that a step
// past either end is seen:
//   - on one side lie guard bytes of a known pattern, compared after the
//     callback (a write there is seen, a read is not);
//   - on the other side lies a page no access is allowed to (POSIX), whose
//     fault the host takes, notes and lets pass: the page is made accessible,
//     the module reads zeros, and the host records the breach after the
//     callback, naming it.
// Which side the page is on (after the buffer, or before it) is chosen per
// lend by the host's driver, so that one run catches reads past the end and
// another reads before the start. On Windows there are no pages: guard bytes
// lie on both sides.
//
// Private to the host library; the host records what Check finds.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace headless {

enum class LentSide {
  After,   // the inaccessible page follows the buffer; guard bytes precede it
  Before,  // the page precedes it; guard bytes follow it
};

// Whether this build places inaccessible pages (false on Windows).
bool LentPagesPlaced();

// One breach found after a callback: its rule, the operation or callback
// that lent the buffer, what was lent, and what was done to it ("written up
// to 3 byte(s) past its end").
struct LentBreach {
  const char* rule;
  const char* lender;
  std::string lent;
  std::string what;
};

class LentBlock;

class LentMemory {
 public:
  static constexpr std::size_t kKeyStateBytes = 256;
  // Retired lines kept with the marker over them, so that a pointer kept into
  // one reads the marker rather than a later line.
  static constexpr std::size_t kKeptLines = 16;

  LentMemory();
  ~LentMemory();
  LentMemory(const LentMemory&) = delete;
  LentMemory& operator=(const LentMemory&) = delete;

  // Readies the fault handler of the pages; called as checking starts, outside
  // any callback, since the handler is a signal disposition.
  void Prepare();
  // Forgets every line (a new run); the memory is kept for the next.
  void Forget();

  void SetSide(LentSide side) { side_ = side; }
  LentSide Side() const { return side_; }

  // The key-state array of one key event: kKeyStateBytes zero bytes, which
  // the caller fills and then passes on. Check compares it with what was
  // handed over.
  unsigned char* LendKeyState();
  // Marks the array as handed over with its present contents.
  void KeyStateHandedOver();

  // A writable, NUL-terminated copy of `text` for a reader; *slot names it.
  char* LendLine(const std::string& text, int* slot);
  // The line of the slot is no longer valid: overwritten with `marker`
  // repeated (its terminator kept) and kept among the last kKeptLines.
  void RetireLine(int slot, const char* marker);
  // What a retired line said, when `p` points into one; else null.
  const std::string* StaleLine(const char* p) const;

  // Every breach since the last look, at the end of a callback; the guards
  // and pages are made whole again.
  void Check(std::vector<LentBreach>* breaches);

 private:
  struct Line;
  LentSide side_ = LentSide::After;
  std::unique_ptr<LentBlock> key_state_;
  bool key_state_lent_ = false;
  std::array<unsigned char, kKeyStateBytes> key_state_copy_{};
  std::vector<Line> lines_;
  std::vector<LentBreach> pending_;  // found as lines retired, told at the next Check
  unsigned long long serial_ = 0;    // order of retirement
};

}  // namespace headless
