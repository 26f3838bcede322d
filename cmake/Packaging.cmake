# What `cmake --install` puts where, and the Debian package CPack makes of it.
include(GNUInstallDirs)

install(TARGETS dovrik-tessark-helper RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(APPLE OR WIN32)
  return()
endif()

# The desktop side: an entry that opens lumatune:// links and .lumamap files with the
# installed program for every user who has chosen no other handler, the MIME type of the
# packages, the manual page and the shell completion.
set(DTH_STAGING_DIR ${PROJECT_BINARY_DIR}/dist)
install(CODE "
  set(DTH_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(DTH_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  set(DTH_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(DTH_STAGING_DIR \"${DTH_STAGING_DIR}\")")
install(SCRIPT cmake/InstallDesktopEntry.cmake)
install(FILES ${PROJECT_BINARY_DIR}/dovrik-tessark-helper.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES dist/dovrik-tessark-helper.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME ${DTH_PROGRAM_NAME})

# Debian wants the manual page and the changelog (of a native package: changelog.gz)
# compressed, without a time stamp.
find_program(DTH_GZIP gzip)
set(DTH_MANPAGE ${PROJECT_SOURCE_DIR}/dist/dovrik-tessark-helper.1)
if(DTH_GZIP)
  foreach(pair "dovrik-tessark-helper.1" "changelog")
    set(gz ${DTH_STAGING_DIR}/${pair}.gz)
    add_custom_command(OUTPUT ${gz}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${DTH_STAGING_DIR}
      COMMAND ${DTH_GZIP} -9nc ${PROJECT_SOURCE_DIR}/dist/${pair} > ${gz}
      DEPENDS ${PROJECT_SOURCE_DIR}/dist/${pair} VERBATIM)
  endforeach()
  add_custom_target(dth_dist_files ALL
    DEPENDS ${DTH_STAGING_DIR}/dovrik-tessark-helper.1.gz ${DTH_STAGING_DIR}/changelog.gz)
  install(FILES ${DTH_STAGING_DIR}/dovrik-tessark-helper.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${DTH_STAGING_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES ${DTH_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES dist/copyright THIRD-PARTY-NOTICES.txt DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The icon for the desktop entry and the package type, in the sizes of the hicolor theme.
install(DIRECTORY dist/icons/hicolor/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES dist/icons/dovrik-tessark-helper.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The .deb (scripts/deb) and the RPM (scripts/release). The desktop, MIME and icon caches
# are refreshed by the file triggers that desktop-file-utils, shared-mime-info and the icon
# theme declare on the folders installed into, on Debian as on Fedora and openSUSE, so the
# packages carry no scripts.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${DTH_PROGRAM_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Dovrik Tessark Helper maintainers <maintainers@dovrik-tessark-helper.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hands beatmaps to the Lumatune mod of Minecraft")
set(CPACK_PACKAGE_DESCRIPTION
    "Opens lumatune:// links, set page links and downloaded .lumamap packages\n\
and writes exactly one file into the inbox of a Minecraft game folder that\n\
has the Lumatune mod. It never downloads anything and never opens a network\n\
connection.")
# The desktop entry names the installed path, so the package is installed as it is built:
# scripts/deb configures with CMAKE_INSTALL_PREFIX=/usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Choices are shown by zenity or kdialog, notifications sent by gdbus; outside a desktop it
# knows, xdg-open tells a .lumamap from a zip archive only with File::MimeInfo.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zenity | kdialog, libglib2.0-bin, libfile-mimeinfo-perl")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Amusements/Games")
set(CPACK_RPM_PACKAGE_RELEASE 1)
# One static program: it needs no library, and the dependency scan would only name libc.
set(CPACK_RPM_PACKAGE_AUTOREQPROV OFF)
set(CPACK_RPM_PACKAGE_RELOCATABLE OFF)
set(CPACK_PACKAGE_VENDOR "Dovrik Tessark Helper maintainers")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# Folders that the system's own packages own.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/applications /usr/share/bash-completion /usr/share/bash-completion/completions
    /usr/share/icons /usr/share/icons/hicolor /usr/share/man /usr/share/man/man1 /usr/share/mime
    /usr/share/mime/packages)
foreach(size 16x16 24x24 32x32 48x48 64x64 128x128 256x256 512x512 scalable)
  list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
       /usr/share/icons/hicolor/${size} /usr/share/icons/hicolor/${size}/apps)
endforeach()
# The same bytes from the same commit: file times clamped to SOURCE_DATE_EPOCH, which is also
# the build time, and no host name.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _buildhost reproducible
%define clamp_mtime_to_source_date_epoch 1
%define use_source_date_epoch_as_buildtime 1
%define _build_id_links none")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/CPackTimes.cmake)
include(CPack)
