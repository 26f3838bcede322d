# Run by `cmake --install` (and so by CPack): writes the system-wide desktop entry for the
# program's installed path, which is known only now (--prefix may change it).
set(exe "${DTH_BINDIR}/dovrik-tessark-helper")
if(NOT IS_ABSOLUTE "${exe}")
  set(exe "${CMAKE_INSTALL_PREFIX}/${exe}")
endif()
# The desktop entry's own escapes: a backslash is written twice in any value.
string(REPLACE "\\" "\\\\" DTH_TRYEXEC "${exe}")
if(exe MATCHES "^[A-Za-z0-9/._+,:@=-]+$")
  set(DTH_EXEC "${exe}")
else()
  # Quoted as an Exec argument: a backslash before \ " ` $, then the key's own escapes;
  # a per cent sign is doubled.
  string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" quoted "${exe}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  set(DTH_EXEC "\"${quoted}\"")
endif()
# The hidden handler and the menu's entry that chooses the game.
foreach(name dovrik-tessark-helper dovrik-tessark-helper-choose)
  set(entry "${DTH_STAGING_DIR}/${name}.desktop")
  # The template with its translations, merged by cmake/Catalogues.cmake.
  configure_file("${DTH_STAGING_DIR}/${name}.desktop.in" "${entry}" @ONLY)
  file(INSTALL "${entry}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${DTH_DATADIR}/applications"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
