// What kind of build a test runs in, for the tests whose expectations differ
// with it: sanitised builds count no heap blocks and set no memory limit, the
// Windows build runs under Wine, and some process state is Linux's own.
#pragma once

namespace ostrel_test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

#if defined(_WIN32)
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

#if defined(__linux__)
inline constexpr bool kLinux = true;
#else
inline constexpr bool kLinux = false;
#endif

}  // namespace ostrel_test
