# Cross builds for macOS 11 and later with the pinned zig (scripts/deps installs it), which
# carries the macOS libc headers, libSystem stubs and libc++. Included by the toolchain file
# of each architecture after it sets DTH_ZIG_ARCH (x86_64 or aarch64).
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_VERSION 20.0)
set(CMAKE_SYSTEM_PROCESSOR ${DTH_ZIG_ARCH})
set(CMAKE_C_COMPILER ${CMAKE_CURRENT_LIST_DIR}/zig/${DTH_ZIG_ARCH}-macos-cc)
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/zig/${DTH_ZIG_ARCH}-macos-c++)
set(CMAKE_AR ${CMAKE_CURRENT_LIST_DIR}/zig/ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${CMAKE_CURRENT_LIST_DIR}/zig/ranlib CACHE FILEPATH "")
# The target triple carries the architecture and the minimum system version; no SDK is used.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "")
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "")
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "")
# Only the headers that scripts/deps links into this folder; nothing else of the host.
get_filename_component(DTH_MACOS_ROOT ${CMAKE_CURRENT_LIST_DIR}/../build/toolchain/macos-root ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH ${DTH_MACOS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
