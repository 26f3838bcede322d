; The per-user installer: the program into %LOCALAPPDATA%\Programs\Dovrik Tessark Helper,
; registered by its own --register, and an entry in Settings > Apps whose uninstaller
; undoes both. No administrator rights at any step.
;
; makensis -DVERSION=0.1.0 "-DTITLE=Dovrik Tessark Helper" -DEXE=dovrik-tessark-helper.exe
;   "-DCHOOSE_NAME=Lumatune beatmaps - choose the game"
;   -DPROGRAM=<the .exe> -DICON=<the .ico> -DFINISH_BITMAP=<the .bmp> -DLICENSE=<LICENSE>
;   -DNOTICES=<THIRD-PARTY-NOTICES.txt> -DLANGUAGES=<scripts/po-strings nsis's file>
;   -DOUTFILE=<setup.exe> installer.nsi
; (the finish page's bitmap is made from the icon by windows/finish_bitmap.py)
; (cmake/Windows.cmake passes the title and the program's name from src/product.h)

!ifndef VERSION | TITLE | EXE | PROGRAM | ICON | FINISH_BITMAP | LICENSE | NOTICES | LANGUAGES | OUTFILE
  !error "define VERSION, TITLE, EXE, PROGRAM, ICON, FINISH_BITMAP, LICENSE, NOTICES, LANGUAGES and OUTFILE"
!endif

; 64-bit like the program it carries.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true
; The files keep no time of the build machine, so one commit gives one installer.
SetDateSave off

!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Dovrik.TessarkHelper"
; The Start-menu entry: the program without arguments shows the chooser of the game that
; links go to. (A file name cannot hold the colon of the Linux menu's name.) Its name is in
; the installer's language; the uninstall key keeps it, so that the entry is found again.
!define CHOOSE_LINK "$(kChooseShortcut).lnk"

Name "${TITLE}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${TITLE}"
; Where an earlier install went, so an update lands on it.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${TITLE} ${VERSION}"
; An uninstall frees next to nothing: no "Space required" line.
SpaceTexts none

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${TITLE}"
VIAddVersionKey /LANG=1033 "CompanyName" "Dovrik"
VIAddVersionKey /LANG=1033 "FileDescription" "${TITLE} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 the Dovrik Tessark Helper authors. MIT License."
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_DIRECTORYPAGE_TEXT_TOP "$(kDirectoryTop)"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${FINISH_BITMAP}"
!define MUI_FINISHPAGE_TEXT "$(kFinishText)"
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
; The project's own strings, in English; scripts/po-strings makes the other languages from
; po/ (LANGUAGES, included below), and NSIS shows the one of the user's Windows language.
LangString kDirectoryTop ${LANG_ENGLISH} "${TITLE} sends the beatmaps you click Install on to the Lumatune mod in Minecraft.$\r$\n$\r$\nSetup will install it in the following folder. To install it in a different folder, click Browse. Click Install to start."
LangString kFinishText ${LANG_ENGLISH} "${TITLE} now opens lumatune:// links and .lumamap files. Click one in your browser or in Explorer to send a beatmap to Lumatune.$\r$\n$\r$\nTo choose the game the beatmaps go to, open $\"${CHOOSE_NAME}$\" in the Start menu."
LangString kRegisterFailed ${LANG_ENGLISH} "${TITLE} is installed, but it could not register itself for lumatune:// links and .lumamap files (exit status $0). Run $\"$INSTDIR\${EXE}$\" --register in a terminal to see why."
LangString kChooseComment ${LANG_ENGLISH} "Choose the Minecraft game that Lumatune links and beatmap files go to"
LangString kForgetSection ${LANG_ENGLISH} "Also forget my chosen game folders"
LangString kChooseShortcut ${LANG_ENGLISH} "${CHOOSE_NAME}"
!include /CHARSET=UTF8 "${LANGUAGES}"

Section "Install"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "/oname=${EXE}" "${PROGRAM}"
  File "/oname=LICENSE.txt" "${LICENSE}"
  File "/oname=THIRD-PARTY-NOTICES.txt" "${NOTICES}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; The program registers itself, so the installer and --register write the same keys
  ; and --unregister gives back what was there before.
  ExecWait '"$INSTDIR\${EXE}" --register' $0
  ${If} $0 != 0
    MessageBox MB_ICONEXCLAMATION|MB_OK "$(kRegisterFailed)" /SD IDOK
  ${EndIf}

  ; The entry of an earlier install, maybe in another language.
  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "ChooseShortcut"
  ${If} $1 != ""
  ${AndIf} $1 != "${CHOOSE_LINK}"
    Delete "$SMPROGRAMS\$1"
  ${EndIf}
  CreateShortCut "$SMPROGRAMS\${CHOOSE_LINK}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0 \
    SW_SHOWNORMAL "" "$(kChooseComment)"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${TITLE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Dovrik"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${EXE}",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "ChooseShortcut" "${CHOOSE_LINK}"
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  IntFmt $1 "0x%08X" $1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "un.${TITLE}" UN_PROGRAM
  SectionIn RO
  SetShellVarContext current
  ; Unregistering first puts back the handlers that were there before the install.
  ${If} ${FileExists} "$INSTDIR\${EXE}"
    ExecWait '"$INSTDIR\${EXE}" --unregister' $0
  ${EndIf}
  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "ChooseShortcut"
  ${If} $1 != ""
    Delete "$SMPROGRAMS\$1"
  ${EndIf}
  Delete "$SMPROGRAMS\${CHOOSE_LINK}"
  ; Named in English by installs that did not keep the name.
  Delete "$SMPROGRAMS\${CHOOSE_NAME}.lnk"
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  ; Made by the install when this user had no other program there.
  RMDir "$LOCALAPPDATA\Programs"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Made by the install when this user had no other program installed for themselves.
  DeleteRegKey /ifnosubkeys /ifnovalues HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall"
SectionEnd

; Off unless ticked (or /SETTINGS given): the remembered game folders survive an uninstall
; and a reinstall.
Section /o "un.$(kForgetSection)" UN_SETTINGS
  SetShellVarContext current
  ; The program's own files only: the settings, the folders that runs could not save yet, and
  ; what an interrupted save left (the lock is a named mutex here, no file). RMDir takes the
  ; folder only once it is empty.
  Delete "$APPDATA\Dovrik\tessark-helper.json"
  Delete "$APPDATA\Dovrik\tessark-helper.pending-*.json"
  Delete "$APPDATA\Dovrik\.dovrik-helper-*.tmp"
  RMDir "$APPDATA\Dovrik"
SectionEnd

; A silent removal has no page to tick Settings on: uninstall.exe /S /SETTINGS.
Function un.onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/SETTINGS" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UN_SETTINGS}
  ${EndIf}
FunctionEnd
