# What makes the Windows program look like one: its icon, version information and manifest,
# compiled in by windres; and the two ways it ships, built on demand: the per-user
# installer (target windows-installer, with Debian's nsis) and the portable zip (target
# windows-zip, reproducible from SOURCE_DATE_EPOCH).
set(DTH_ICON ${PROJECT_SOURCE_DIR}/dist/icons/dovrik-tessark-helper.ico)
set(DTH_VERSION_QUAD ${PROJECT_VERSION}.0)
configure_file(windows/dovrik-tessark-helper.manifest dovrik-tessark-helper.manifest @ONLY)
set(DTH_MANIFEST ${CMAKE_BINARY_DIR}/dovrik-tessark-helper.manifest)
configure_file(windows/resources.rc.in resources.rc @ONLY)
target_sources(dovrik-tessark-helper PRIVATE ${CMAKE_BINARY_DIR}/resources.rc)
set_property(SOURCE ${CMAKE_BINARY_DIR}/resources.rc APPEND PROPERTY OBJECT_DEPENDS ${DTH_ICON} ${DTH_MANIFEST})

# The finish page's picture, made from the icon.
set(DTH_FINISH_ICON ${PROJECT_SOURCE_DIR}/dist/icons/hicolor/128x128/apps/dovrik-tessark-helper.png)
set(DTH_FINISH_BITMAP ${CMAKE_BINARY_DIR}/installer-finish.bmp)
add_custom_command(
  OUTPUT ${DTH_FINISH_BITMAP}
  COMMAND python3 ${PROJECT_SOURCE_DIR}/windows/finish_bitmap.py ${DTH_FINISH_ICON} ${DTH_FINISH_BITMAP}
  DEPENDS ${PROJECT_SOURCE_DIR}/windows/finish_bitmap.py ${DTH_FINISH_ICON}
  VERBATIM)

# The installer's other languages: NSIS's own pages and the project's strings from po/.
set(DTH_INSTALLER_LANGUAGES ${CMAKE_BINARY_DIR}/installer-languages.nsh)
file(GLOB DTH_PO_FILES ${PROJECT_SOURCE_DIR}/po/*.po)
add_custom_command(
  OUTPUT ${DTH_INSTALLER_LANGUAGES}
  COMMAND python3 ${PROJECT_SOURCE_DIR}/scripts/po-strings nsis ${DTH_INSTALLER_LANGUAGES}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/po-strings ${PROJECT_SOURCE_DIR}/po/LINGUAS
          ${DTH_PO_FILES} ${PROJECT_SOURCE_DIR}/windows/installer.nsi
          ${PROJECT_SOURCE_DIR}/src/product.h
  VERBATIM)

set(DTH_SETUP ${CMAKE_BINARY_DIR}/dovrik-tessark-helper-${PROJECT_VERSION}-setup.exe)
add_custom_command(
  OUTPUT ${DTH_SETUP}
  COMMAND makensis -V2 -DVERSION=${PROJECT_VERSION} "-DTITLE=${DTH_TITLE}"
          -DEXE=${DTH_PROGRAM_NAME}.exe "-DCHOOSE_NAME=${DTH_CHOOSE_SHORTCUT_NAME}" -DPROGRAM=$<TARGET_FILE:dovrik-tessark-helper>
          -DICON=${DTH_ICON} -DFINISH_BITMAP=${DTH_FINISH_BITMAP} -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
          -DNOTICES=${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt
          -DLANGUAGES=${DTH_INSTALLER_LANGUAGES} -DOUTFILE=${DTH_SETUP}
          ${PROJECT_SOURCE_DIR}/windows/installer.nsi
  DEPENDS dovrik-tessark-helper ${PROJECT_SOURCE_DIR}/windows/installer.nsi ${DTH_ICON}
          ${DTH_FINISH_BITMAP} ${DTH_INSTALLER_LANGUAGES}
          ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt
          ${PROJECT_SOURCE_DIR}/src/product.h
  VERBATIM)
add_custom_target(windows-installer DEPENDS ${DTH_SETUP})

set(DTH_ZIP ${CMAKE_BINARY_DIR}/dovrik-tessark-helper-${PROJECT_VERSION}-windows-x64.zip)
set(DTH_ZIP_FILES $<TARGET_FILE:dovrik-tessark-helper> ${PROJECT_SOURCE_DIR}/LICENSE=LICENSE.txt
    ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt)
add_custom_command(
  OUTPUT ${DTH_ZIP}
  COMMAND python3 ${PROJECT_SOURCE_DIR}/windows/portable_zip.py ${DTH_ZIP} ${DTH_ZIP_FILES}
  DEPENDS dovrik-tessark-helper ${PROJECT_SOURCE_DIR}/windows/portable_zip.py
          ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt
  VERBATIM)
add_custom_target(windows-zip DEPENDS ${DTH_ZIP})
