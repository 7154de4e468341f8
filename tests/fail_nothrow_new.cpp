// A library preloaded into a program (LD_PRELOAD) to make nothrow allocations
// fail on demand, for tests of how a program copes when a module cannot get
// memory. It replaces only the nothrow forms of operator new; every other
// allocation, and every nothrow one it does not fail, goes to the definition
// that the program would otherwise use (the C++ runtime's, or a sanitizer's).
//
//   OSTREL_FAIL_NOTHROW_NEW_SIZE   fail nothrow allocations of exactly this many bytes
//   OSTREL_FAIL_NOTHROW_NEW_COUNT  how many of them fail, the first ones (default 1)
//
// Without OSTREL_FAIL_NOTHROW_NEW_SIZE nothing fails. Linux only.
#include <dlfcn.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

using NothrowNew = void* (*)(std::size_t, const std::nothrow_t&) noexcept;

std::size_t EnvNumber(const char* name, std::size_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  return *end == '\0' ? static_cast<std::size_t>(v) : fallback;
}

// True when this allocation is one to fail.
bool FailThis(std::size_t size) {
  static const std::size_t fail_size = EnvNumber("OSTREL_FAIL_NOTHROW_NEW_SIZE", 0);
  static std::size_t left = EnvNumber("OSTREL_FAIL_NOTHROW_NEW_COUNT", 1);
  if (fail_size == 0 || size != fail_size || left == 0) return false;
  --left;
  return true;
}

void* Next(const char* symbol, std::size_t size) noexcept {
  const auto next = reinterpret_cast<NothrowNew>(dlsym(RTLD_NEXT, symbol));
  return next != nullptr ? next(size, std::nothrow) : nullptr;
}

}  // namespace

// NOLINTBEGIN(misc-new-delete-overloads)
void* operator new(std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
  if (FailThis(size)) return nullptr;
  return Next("_ZnwmRKSt9nothrow_t", size);
}

void* operator new[](std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
  if (FailThis(size)) return nullptr;
  return Next("_ZnamRKSt9nothrow_t", size);
}
// NOLINTEND(misc-new-delete-overloads)
