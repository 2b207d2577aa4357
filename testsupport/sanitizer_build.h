#pragma once

namespace playqrt::testing {

// Whether this test (and so the program it runs, built alike) runs under
// ASan or TSan, whose runtimes reserve terabytes of address space and take
// far more memory than the program itself.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool SanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool SanitizerBuild = true;
#else
inline constexpr bool SanitizerBuild = false;
#endif
#else
inline constexpr bool SanitizerBuild = false;
#endif

}  // namespace playqrt::testing
