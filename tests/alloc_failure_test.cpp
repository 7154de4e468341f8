// ovcInit when the memory for the instance cannot be had.
//
// On Linux this program replaces the global allocation functions (forwarding
// to malloc and free) so that it can make the next nothrow allocation fail.
// The module allocates its instance with nothrow new; its reference to that
// function binds to this program's definition when the host loads it. The
// program is kept apart from the other tests so that the replacement reaches
// nothing else.
//
// On Windows the module carries its own C++ runtime, which a program cannot
// replace: there the module's allocations end in the C runtime's malloc,
// which the module reaches through its import table, and the test points that
// entry at a malloc that fails when asked to.

#include <cstdlib>
#include <new>

#include "tests/fixture.h"
#if defined(_WIN32)
#include "tests/import_patch.h"
#endif

namespace {

bool fail_next_nothrow = false;
int failed_allocations = 0;

#if defined(_WIN32)

using MallocFn = void* (*)(std::size_t);
MallocFn module_malloc = nullptr;  // the C runtime's, as the module had it bound

void* FailingModuleMalloc(std::size_t size) {
  if (fail_next_nothrow) {
    fail_next_nothrow = false;
    ++failed_allocations;
    return nullptr;
  }
  return module_malloc(size);
}

}  // namespace

#else

void* Allocate(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

void* AllocateNothrow(std::size_t size) noexcept {
  if (fail_next_nothrow) {
    fail_next_nothrow = false;
    ++failed_allocations;
    return nullptr;
  }
  return Allocate(size);
}

}  // namespace

// NOLINTBEGIN(misc-new-delete-overloads, cppcoreguidelines-no-malloc, hicpp-no-malloc)
void* operator new(std::size_t size) {
  void* p = Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) {
  void* p = Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
  return AllocateNothrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
  return AllocateNothrow(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t /*size*/) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t /*size*/) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t& /*unused*/) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t& /*unused*/) noexcept { std::free(p); }
// NOLINTEND(misc-new-delete-overloads, cppcoreguidelines-no-malloc, hicpp-no-malloc)

#endif  // _WIN32

namespace ostrel_test {
namespace {

using AllocationFailure = HostTest;

TEST_F(AllocationFailure, InitReturnsNullAndCallsNoHostOperation) {
#if defined(_WIN32)
  const ImportPatch patch(LoadedLibrary(headless::DefaultModuleFileName().c_str()), "msvcrt.dll",
                          "malloc", reinterpret_cast<void*>(&FailingModuleMalloc));
  ASSERT_TRUE(patch.ok()) << patch.error();
  module_malloc = reinterpret_cast<MallocFn>(patch.original());
#endif
  host().ClearLog();
  failed_allocations = 0;
  fail_next_nothrow = true;
  VESSEL* instance = session().Init("A");
  fail_next_nothrow = false;
  EXPECT_EQ(failed_allocations, 1) << "ovcInit did not allocate through nothrow new";
  EXPECT_EQ(instance, nullptr);
  EXPECT_TRUE(Ops().empty()) << Shown(Ops()).front();
  EXPECT_FALSE(session().Has("A"));

  // The module is intact: the next vessel is made as usual.
  ASSERT_NE(session().Init("B"), nullptr);
  EXPECT_EQ(Named(Ops("B"), "CreateAnimation").size(), 8U);
  EXPECT_EQ(Named(Ops("B"), "AddAnimationComponent").size(), 14U);
}

}  // namespace
}  // namespace ostrel_test
