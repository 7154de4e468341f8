// Threads a module starts inside a callback. The host's library comes before
// the C library in the program's search order, so a module's thread creation
// (std::thread included) passes here on its way to the system's.

#if !defined(_WIN32)

#include <dlfcn.h>
#include <pthread.h>

#include "headless/handles.h"
#include "headless/host.h"

namespace {

using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

CreateFn RealCreate() {
  static const auto real = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
  return real;
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the system's name, replaced
extern "C" HOST_API int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                                       void* (*start)(void*), void* arg) {
  headless::Host* host = headless::handles::g_host;
  // Only the host's own thread runs callbacks; a thread started from one is
  // the module's.
  if (host != nullptr && host->Callback() != nullptr && headless::handles::OnHostThread()) {
    host->ThreadStarted();
  }
  const CreateFn real = RealCreate();
  return real != nullptr ? real(thread, attr, start, arg) : 11;  // EAGAIN
}

#endif
