# macOS 11+ on Apple silicon, built by the pinned zig.
set(DTH_ZIG_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/macos-zig.cmake)
