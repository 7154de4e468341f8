// The module's exported callbacks: every callback that host/module_callbacks.h
// lists, declared with C linkage and the type given there, and marked for
// export from the library when the module itself is built.
#pragma once

#include "host/module_callbacks.h"

// Only the module's own build exports them; a host that includes this header
// for the declarations declares them plainly.
#if !defined(OSTREL_BUILDING_MODULE)
#define OSTREL_EXPORT
#elif defined(_WIN32)
#define OSTREL_EXPORT __declspec(dllexport)
#else
#define OSTREL_EXPORT __attribute__((visibility("default")))
#endif

// A definition whose parameters differ from the type in the list does not
// compile: two C functions of one name cannot have different types.
#define OSTREL_DECLARE_CALLBACK(name, type) OSTREL_EXPORT type name;
extern "C" {
HOST_MODULE_CALLBACKS(OSTREL_DECLARE_CALLBACK)
}
#undef OSTREL_DECLARE_CALLBACK
