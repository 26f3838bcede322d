# macOS 11+ on Intel, built by the pinned zig.
set(DTH_ZIG_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/macos-zig.cmake)
