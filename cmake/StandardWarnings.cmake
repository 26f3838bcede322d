# Warnings and sanitizers as interface targets that every target links.
add_library(dth_warnings INTERFACE)
target_compile_options(dth_warnings INTERFACE -Wall -Wextra -Wpedantic)

add_library(dth_sanitizers INTERFACE)
if(DTH_SANITIZE)
  target_compile_options(dth_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(dth_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
