// Linkage of the host's operations.
//
// The host exports its vessel operations and services from its own library; a
// vessel module links against that library (on Windows through its import
// library). HOST_API marks every host declaration that crosses that boundary.
#pragma once

#if defined(_WIN32)
#if defined(HOST_BUILDING_LIBRARY)
#define HOST_API __declspec(dllexport)
#else
#define HOST_API __declspec(dllimport)
#endif
#else
#define HOST_API __attribute__((visibility("default")))
#endif
