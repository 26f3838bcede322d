# The player's languages, from po/ (after cmake/Product.cmake, whose names it fills in):
# - each catalogue of po/LINGUAS, and the pseudo-language po/qps.po, checked and compiled by
#   msgfmt and compiled into the program (generated/catalogues.cc), so it stays one file with
#   nothing to find at run time;
# - the shared-mime-info package and the two desktop entries, their texts merged in every
#   language by msgfmt --xml and --desktop: the files installed, and (the generated header
#   dist_texts.h) what --register writes.
# A catalogue msgfmt rejects stops the configure; a changed catalogue configures again.
find_program(DTH_MSGFMT msgfmt REQUIRED)
file(STRINGS ${PROJECT_SOURCE_DIR}/po/LINGUAS DTH_LINGUAS_LINES REGEX "^[^#]")
string(REGEX REPLACE "[ \t]+" ";" DTH_LANGUAGES "${DTH_LINGUAS_LINES}")
list(REMOVE_ITEM DTH_LANGUAGES "")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/LINGUAS
             ${PROJECT_SOURCE_DIR}/dist/dovrik-tessark-helper.xml.in
             ${PROJECT_SOURCE_DIR}/dist/dovrik-tessark-helper.desktop.in
             ${PROJECT_SOURCE_DIR}/dist/dovrik-tessark-helper-choose.desktop.in)

function(dth_msgfmt what)
  execute_process(COMMAND ${DTH_MSGFMT} ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "msgfmt could not make ${what}:\n${errors}")
  endif()
endfunction()

file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/po ${PROJECT_BINARY_DIR}/dist)
set(DTH_CATALOGUE_ARRAYS "")
set(DTH_CATALOGUE_ENTRIES "")
foreach(lang IN LISTS DTH_LANGUAGES ITEMS qps)
  set(po ${PROJECT_SOURCE_DIR}/po/${lang}.po)
  set(mo ${PROJECT_BINARY_DIR}/po/${lang}.mo)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${po})
  dth_msgfmt(${mo} --check -o ${mo} ${po})
  file(READ ${mo} bytes HEX)
  string(REGEX REPLACE "(..)" "0x\\1," bytes "${bytes}")
  string(MAKE_C_IDENTIFIER "${lang}" id)
  string(APPEND DTH_CATALOGUE_ARRAYS "const unsigned char k_${id}[] = {${bytes}};\n")
  string(APPEND DTH_CATALOGUE_ENTRIES "    {\"${lang}\", k_${id}},\n")
endforeach()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/catalogues.cc @ONLY CONTENT
"// Made by cmake/Catalogues.cmake from po/.
#include \"words.h\"

namespace dth {

namespace {

@DTH_CATALOGUE_ARRAYS@
const BuiltInCatalogue kBuiltIn[] = {
@DTH_CATALOGUE_ENTRIES@};

}  // namespace

std::span<const BuiltInCatalogue> builtInCatalogues() { return kBuiltIn; }

}  // namespace dth
")

# The shared-mime-info package, written once with the names above as placeholders.
configure_file(${PROJECT_SOURCE_DIR}/dist/dovrik-tessark-helper.xml.in
               ${PROJECT_BINARY_DIR}/po/dovrik-tessark-helper.xml @ONLY)
dth_msgfmt(dovrik-tessark-helper.xml --xml
           --template=${PROJECT_BINARY_DIR}/po/dovrik-tessark-helper.xml
           -d ${PROJECT_SOURCE_DIR}/po -o ${PROJECT_BINARY_DIR}/dovrik-tessark-helper.xml)
file(READ ${PROJECT_BINARY_DIR}/dovrik-tessark-helper.xml DTH_MIME_PACKAGE_TEXT)
# The desktop entries keep @DTH_TRYEXEC@ and @DTH_EXEC@, filled in where the program's
# path is known (the install, install.sh, --register).
foreach(name dovrik-tessark-helper dovrik-tessark-helper-choose)
  dth_msgfmt(${name}.desktop.in --desktop
             --template=${PROJECT_SOURCE_DIR}/dist/${name}.desktop.in
             -d ${PROJECT_SOURCE_DIR}/po -o ${PROJECT_BINARY_DIR}/dist/${name}.desktop.in)
endforeach()
file(READ ${PROJECT_BINARY_DIR}/dist/dovrik-tessark-helper.desktop.in DTH_DESKTOP_ENTRY_TEXT)
file(READ ${PROJECT_BINARY_DIR}/dist/dovrik-tessark-helper-choose.desktop.in
     DTH_CHOOSE_DESKTOP_ENTRY_TEXT)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/dist_texts.h @ONLY CONTENT
"// Made by cmake/Catalogues.cmake from dist/ and po/.
#pragma once

namespace dth {

// The shared-mime-info package declaring the package's MIME type, as installed.
inline constexpr const char* kMimePackageText = R\"xml(@DTH_MIME_PACKAGE_TEXT@)xml\";

// The desktop entries as installed, with @DTH_TRYEXEC@ and @DTH_EXEC@ to fill in.
inline constexpr const char* kDesktopEntryTemplate = R\"entry(@DTH_DESKTOP_ENTRY_TEXT@)entry\";
inline constexpr const char* kChooseDesktopEntryTemplate =
    R\"entry(@DTH_CHOOSE_DESKTOP_ENTRY_TEXT@)entry\";

}  // namespace dth
")
