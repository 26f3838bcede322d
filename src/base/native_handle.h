// The one place where the systems differ in a type: what an open file is.
#pragma once

#if defined(_WIN32)
#include <cstdint>
#endif

namespace dth {

#if defined(_WIN32)
using NativeHandle = void*;  // a HANDLE; INVALID_HANDLE_VALUE is ((HANDLE)(LONG_PTR)-1)
inline NativeHandle const kNoHandle = reinterpret_cast<void*>(static_cast<std::intptr_t>(-1));
#else
using NativeHandle = int;  // a file descriptor
inline constexpr NativeHandle kNoHandle = -1;
#endif

}  // namespace dth
