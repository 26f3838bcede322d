# The Linux downloads' program: one static executable for any x86-64 Linux, built by the
# pinned zig (scripts/deps installs it) against musl and zig's own libc++, libc++abi and
# libunwind, so that no LGPL code is linked in.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER ${CMAKE_CURRENT_LIST_DIR}/zig/x86_64-linux-musl-cc)
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/zig/x86_64-linux-musl-c++)
set(CMAKE_AR ${CMAKE_CURRENT_LIST_DIR}/zig/ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${CMAKE_CURRENT_LIST_DIR}/zig/ranlib CACHE FILEPATH "")
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# Only the headers that scripts/deps links into this folder (the JSON library); nothing else
# of the host.
get_filename_component(DTH_CROSS_ROOT ${CMAKE_CURRENT_LIST_DIR}/../build/toolchain/macos-root ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH ${DTH_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
