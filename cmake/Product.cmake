# The product's names for the files CMake configures, read from src/product.h so that they
# are written once: each line `inline constexpr ... kName = "value";` becomes DTH_NAME
# (kDesktopFileId: DTH_DESKTOP_FILE_ID, kLumamapProgID: DTH_LUMAMAP_PROG_ID). The version
# is the project's (PROJECT_VERSION); kTitleVersion, built from it, is not read.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/product.h DTH_PRODUCT_LINES
     REGEX "^inline constexpr [^=]* k[A-Za-z]+ = \"[^\"]*\";$")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/product.h)
foreach(line IN LISTS DTH_PRODUCT_LINES)
  string(REGEX REPLACE "^.* k([A-Za-z]+) = \"([^\"]*)\";$" "\\1;\\2" pair "${line}")
  list(GET pair 0 name)
  list(GET pair 1 value)
  string(REGEX REPLACE "([a-z0-9])([A-Z])" "\\1_\\2" name "${name}")
  string(REGEX REPLACE "([A-Z])([A-Z][a-z])" "\\1_\\2" name "${name}")
  string(TOUPPER "${name}" name)
  set(DTH_${name} "${value}")
endforeach()
if(NOT DTH_TITLE OR NOT DTH_SCHEME OR NOT DTH_BUNDLE_ID)
  message(FATAL_ERROR "cmake/Product.cmake: src/product.h has lines it cannot read")
endif()
