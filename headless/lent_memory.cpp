// The checked host's lent memory: guard bytes on one side, an inaccessible
// page on the other, and the fault handler that notes a step onto the page.

#include "headless/lent_memory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>

#include "headless/contract.h"
#include "headless/printable.h"

#if !defined(_WIN32)
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#if defined(__linux__) && defined(__x86_64__)
#include <ucontext.h>
#endif
#endif

namespace headless {

namespace {

constexpr std::size_t kGuardBytes = 32;
constexpr const char* kKeyLender = "ovcConsumeBufferedKey";
constexpr const char* kLineLender = "oapiReadScenario_nextline";
constexpr unsigned char kGuardByte = 0xFD;

#if !defined(_WIN32)

// The pages of every block, for the fault handler, which reads them without
// locks: a block's entry is set before its pages can be touched.
struct Area {
  std::atomic<unsigned char*> low{nullptr};   // the page before the data, null when none
  std::atomic<unsigned char*> high{nullptr};  // the page after it
  std::atomic<bool> touched{false};
  std::atomic<const unsigned char*> address{nullptr};
  std::atomic<int> write{-1};  // 1 a write, 0 a read, -1 not known
};
constexpr int kAreas = 64;
Area g_areas[kAreas];
std::atomic<int> g_area_count{0};
std::size_t g_page = 4096;
struct sigaction g_previous {};

int WriteBit(void* context) {
#if defined(__linux__) && defined(__x86_64__)
  // The page-fault error code: bit 1 is set for a write.
  const auto* uc = static_cast<const ucontext_t*>(context);
  return (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0 ? 1 : 0;
#else
  (void)context;
  return -1;
#endif
}

void OnFault(int sig, siginfo_t* info, void* context) {
  const auto* a = static_cast<const unsigned char*>(info->si_addr);
  const std::less<const unsigned char*> before;
  if (info->si_code > 0) {  // a fault, not a signal someone sent
    const int n = g_area_count.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i) {
      Area& r = g_areas[i];
      for (unsigned char* page :
           {r.low.load(std::memory_order_relaxed), r.high.load(std::memory_order_relaxed)}) {
        if (page == nullptr || before(a, page) || !before(a, page + g_page)) continue;
        if (!r.touched.exchange(true)) {
          r.address.store(a, std::memory_order_relaxed);
          r.write.store(WriteBit(context), std::memory_order_relaxed);
        }
        // The access goes on, and reads zeros; the host tells it after the callback.
        mprotect(page, g_page, PROT_READ | PROT_WRITE);
        return;
      }
    }
  }
  // Not a page of the host's: the handler before this one takes it, as the
  // fault repeats when this returns (a sent signal is sent again).
  sigaction(SIGSEGV, &g_previous, nullptr);
  if (info->si_code <= 0) raise(sig);
}

void InstallHandler() {
  struct sigaction now {};
  if (sigaction(SIGSEGV, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) != 0 &&
      now.sa_sigaction == OnFault) {
    return;
  }
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &g_previous);
}

#endif

std::string Bytes(std::size_t n) { return std::to_string(n) + " byte(s)"; }

// A lent line as a violation names it.
std::string LineName(const std::string& text, bool retired) {
  const std::string shown = Printable(text.substr(0, 40)) + (text.size() > 40 ? "..." : "");
  return std::string(retired ? "the retired " : "the ") + "scenario line \"" + shown + "\"";
}

}  // namespace

bool LentPagesPlaced() {
#if defined(_WIN32)
  return false;
#else
  return true;
#endif
}

// One buffer, with its guard bytes and (POSIX) the pages either side of the
// data pages that hold it.
class LentBlock {
 public:
  LentBlock() = default;
  LentBlock(const LentBlock&) = delete;
  LentBlock& operator=(const LentBlock&) = delete;
  ~LentBlock() { Unmap(); }

  unsigned char* Place(std::size_t n, LentSide side) {
    const std::size_t need = n + kGuardBytes;
#if !defined(_WIN32)
    if (need > capacity_) Map(need);
#endif
    if (region_ != nullptr) {
      unsigned char* begin = region_ + PageBytes();
      unsigned char* end = begin + capacity_;
      if (side == LentSide::After) {
        buffer_ = end - n;
        guard_low_ = buffer_ - kGuardBytes;
        guard_high_ = nullptr;
      } else {
        buffer_ = begin;
        guard_low_ = nullptr;
        guard_high_ = buffer_ + n;
      }
    } else {
      // No pages: guard bytes on both sides.
      if (storage_.size() < need + kGuardBytes) storage_.resize(need + kGuardBytes);
      guard_low_ = storage_.data();
      buffer_ = guard_low_ + kGuardBytes;
      guard_high_ = buffer_ + n;
    }
    size_ = n;
    if (guard_low_ != nullptr) std::memset(guard_low_, kGuardByte, kGuardBytes);
    if (guard_high_ != nullptr) std::memset(guard_high_, kGuardByte, kGuardBytes);
    return buffer_;
  }

  unsigned char* data() const { return buffer_; }
  std::size_t size() const { return size_; }
  bool Holds(const void* p) const {
    const auto* b = static_cast<const unsigned char*>(p);
    return buffer_ != nullptr && b >= buffer_ && b < buffer_ + size_;
  }

  // The breaches of the guards and pages since the last look, added to `out`
  // with what was lent left for the caller to name; everything made whole
  // again.
  void Check(std::vector<LentBreach>* out) {
    if (buffer_ == nullptr) return;
    if (guard_low_ != nullptr) {
      std::size_t i = 0;
      while (i < kGuardBytes && guard_low_[i] == kGuardByte) ++i;
      if (i < kGuardBytes) {
        out->push_back({rule::kLentWriteOutside, "", "",
                        "written up to " + Bytes(kGuardBytes - i) + " before its start"});
        std::memset(guard_low_, kGuardByte, kGuardBytes);
      }
    }
    if (guard_high_ != nullptr) {
      std::size_t j = kGuardBytes;
      while (j > 0 && guard_high_[j - 1] == kGuardByte) --j;
      if (j > 0) {
        out->push_back(
            {rule::kLentWriteOutside, "", "", "written up to " + Bytes(j) + " past its end"});
        std::memset(guard_high_, kGuardByte, kGuardBytes);
      }
    }
#if !defined(_WIN32)
    if (area_ < 0) return;
    Area& r = g_areas[area_];
    if (!r.touched.load(std::memory_order_acquire)) return;
    const unsigned char* a = r.address.load(std::memory_order_relaxed);
    const int write = r.write.load(std::memory_order_relaxed);
    const char* how = write == 1 ? " written" : write == 0 ? " read" : " read or written";
    // The fault lies on one of this block's pages, so the distances are within it.
    const auto at = reinterpret_cast<std::uintptr_t>(a);
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer_);
    const std::uintptr_t end = begin + size_;
    std::string what;
    if (at >= end) {
      what = "byte " + std::to_string(at - end + 1) + " past its end" + how;
    } else {
      what = "byte " + std::to_string(begin - at) + " before its start" + how;
    }
    out->push_back({rule::kLentReadOutside, "", "", what});
    // Both pages inaccessible again, and nothing the module wrote there kept.
    for (unsigned char* page : {r.low.load(), r.high.load()}) {
      if (mprotect(page, g_page, PROT_READ | PROT_WRITE) == 0) std::memset(page, 0, g_page);
      mprotect(page, g_page, PROT_NONE);
    }
    r.touched.store(false, std::memory_order_release);
#endif
  }

 private:
#if !defined(_WIN32)
  static std::size_t PageBytes() { return g_page; }

  // Data pages for at least `need` bytes between two inaccessible pages.
  void Map(std::size_t need) {
    Unmap();
    const std::size_t pages = (need + g_page - 1) / g_page;
    const std::size_t bytes = (pages + 2) * g_page;
    void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;  // left without pages: guard bytes on both sides
    auto* region = static_cast<unsigned char*>(p);
    if (mprotect(region + g_page, pages * g_page, PROT_READ | PROT_WRITE) != 0) {
      munmap(p, bytes);
      return;
    }
    if (area_ < 0) {
      const int next = g_area_count.load(std::memory_order_relaxed);
      if (next >= kAreas) {
        munmap(p, bytes);
        return;
      }
      area_ = next;
    }
    region_ = region;
    region_bytes_ = bytes;
    capacity_ = pages * g_page;
    Area& r = g_areas[area_];
    r.touched.store(false);
    r.low.store(region_);
    r.high.store(region_ + g_page + capacity_);
    if (area_ == g_area_count.load()) g_area_count.store(area_ + 1, std::memory_order_release);
  }
#else
  static std::size_t PageBytes() { return 0; }
#endif

  void Unmap() {
#if !defined(_WIN32)
    if (region_ == nullptr) return;
    if (area_ >= 0) {
      g_areas[area_].low.store(nullptr);
      g_areas[area_].high.store(nullptr);
    }
    munmap(region_, region_bytes_);
#endif
    region_ = nullptr;
    region_bytes_ = 0;
    capacity_ = 0;
    buffer_ = nullptr;
    size_ = 0;
  }

  unsigned char* region_ = nullptr;
  std::size_t region_bytes_ = 0;
  std::size_t capacity_ = 0;  // of the data pages
  unsigned char* buffer_ = nullptr;
  std::size_t size_ = 0;
  unsigned char* guard_low_ = nullptr;   // guard bytes before the buffer, null where a page is
  unsigned char* guard_high_ = nullptr;  // guard bytes after it
  int area_ = -1;
  std::vector<unsigned char> storage_;  // without pages
};

struct LentMemory::Line {
  enum class State { Free, Live, Stale };
  std::unique_ptr<LentBlock> block = std::make_unique<LentBlock>();
  State state = State::Free;
  std::string text;  // what the line says (a retired line: said)
  unsigned long long retired = 0;
};

LentMemory::LentMemory() : key_state_(std::make_unique<LentBlock>()) {
#if !defined(_WIN32)
  const long page = sysconf(_SC_PAGESIZE);
  if (page > 0) g_page = static_cast<std::size_t>(page);
#endif
}

LentMemory::~LentMemory() = default;

void LentMemory::Prepare() {
#if !defined(_WIN32)
  InstallHandler();
#endif
}

void LentMemory::Forget() {
  pending_.clear();
  for (Line& l : lines_) {
    l.state = Line::State::Free;
    l.text.clear();
  }
  key_state_lent_ = false;
}

unsigned char* LentMemory::LendKeyState() {
  unsigned char* k = key_state_->Place(kKeyStateBytes, side_);
  std::memset(k, 0, kKeyStateBytes);
  return k;
}

void LentMemory::KeyStateHandedOver() {
  std::memcpy(key_state_copy_.data(), key_state_->data(), kKeyStateBytes);
  key_state_lent_ = true;
}

char* LentMemory::LendLine(const std::string& text, int* slot) {
  std::size_t i = 0;
  while (i < lines_.size() && lines_[i].state != Line::State::Free) ++i;
  if (i == lines_.size()) lines_.emplace_back();
  Line& l = lines_[i];
  l.state = Line::State::Live;
  l.text = text;
  auto* p = reinterpret_cast<char*>(l.block->Place(text.size() + 1, side_));
  std::memcpy(p, text.data(), text.size());
  p[text.size()] = '\0';
  *slot = static_cast<int>(i);
  return p;
}

void LentMemory::RetireLine(int slot, const char* marker) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= lines_.size()) return;
  Line& l = lines_[static_cast<std::size_t>(slot)];
  if (l.state != Line::State::Live) return;
  // Over the whole storage, so that a pointer into the line reads the marker
  // too; the last byte stays the terminator.
  unsigned char* b = l.block->data();
  const std::size_t n = l.block->size() - 1;
  const std::size_t m = std::strlen(marker);
  for (std::size_t k = 0; k < n; ++k) b[k] = static_cast<unsigned char>(marker[k % m]);
  b[n] = '\0';
  // What was done to it while it was valid, told with the callback's other breaches.
  std::size_t from = pending_.size();
  l.block->Check(&pending_);
  for (; from < pending_.size(); ++from) {
    pending_[from].lender = kLineLender;
    pending_[from].lent = LineName(l.text, false);
  }
  l.state = Line::State::Stale;
  l.retired = ++serial_;
  std::size_t stale = 0;
  Line* oldest = nullptr;
  for (Line& o : lines_) {
    if (o.state != Line::State::Stale) continue;
    ++stale;
    if (oldest == nullptr || o.retired < oldest->retired) oldest = &o;
  }
  if (stale > kKeptLines && oldest != nullptr) {
    oldest->state = Line::State::Free;
    oldest->text.clear();
  }
}

const std::string* LentMemory::StaleLine(const char* p) const {
  if (p == nullptr) return nullptr;
  for (const Line& l : lines_) {
    if (l.state == Line::State::Stale && l.block->Holds(p)) return &l.text;
  }
  return nullptr;
}

void LentMemory::Check(std::vector<LentBreach>* breaches) {
  breaches->insert(breaches->end(), pending_.begin(), pending_.end());
  pending_.clear();
  if (key_state_lent_) {
    const unsigned char* k = key_state_->data();
    for (std::size_t i = 0; i < kKeyStateBytes; ++i) {
      if (k[i] == key_state_copy_[i]) continue;
      char what[96];
      std::snprintf(what, sizeof what, "byte 0x%02zX changed from 0x%02X to 0x%02X", i,
                    key_state_copy_[i], k[i]);
      breaches->push_back({rule::kLentReadOnlyWritten, kKeyLender, "the key-state array", what});
      break;
    }
    key_state_lent_ = false;
  }
  std::size_t from = breaches->size();
  key_state_->Check(breaches);
  for (; from < breaches->size(); ++from) {
    (*breaches)[from].lender = kKeyLender;
    (*breaches)[from].lent = "the key-state array";
  }
  for (Line& l : lines_) {
    if (l.state == Line::State::Free) continue;
    l.block->Check(breaches);
    for (; from < breaches->size(); ++from) {
      (*breaches)[from].lender = kLineLender;
      (*breaches)[from].lent = LineName(l.text, l.state == Line::State::Stale);
    }
  }
}

}  // namespace headless
