// printf into a std::string, for the lines and messages acqhost builds.
#pragma once

#include <string>

// mingw's stdio takes the C99 formats (%zu) that its printf attribute does
// not know.
#if defined(__MINGW32__)
#define ACQHOST_PRINTF gnu_printf
#else
#define ACQHOST_PRINTF printf
#endif

namespace acqhost {

// The text printf would print for format and its arguments, whole.
std::string Format(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(ACQHOST_PRINTF, 1, 2)))
#endif
    ;

}  // namespace acqhost
