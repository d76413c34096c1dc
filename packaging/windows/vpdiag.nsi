; The Windows installer of vpdiag: per user (default) or for all users,
; a Start-menu entry and an uninstaller. It never touches a port.ini: that
; file lives in the user's working folder, not in the program's.
;
;   makensis -DVERSION=1.0.0 -DSTAGE=<folder with the files> -DOUTFILE=<setup.exe>
;            [-DARCH=amd64|x86] vpdiag.nsi
;
; ARCH: amd64 (the default) for the 64-bit programs, installed into the
; 64-bit Program Files; x86 for the 32-bit ones, a 32-bit installer that
; installs into the 32-bit Program Files ("Program Files (x86)" on a 64-bit
; Windows, where its registry entries go to the 32-bit view too).
;
; Silent: setup.exe /S [/AllUsers | /CurrentUser]; uninstall.exe /S.
!ifndef ARCH
  !define ARCH amd64
!endif
Unicode true
Target ${ARCH}-unicode
SetCompressor /SOLID lzma

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef STAGE
  !error "STAGE is not defined"
!endif
!ifndef OUTFILE
  !define OUTFILE "vpdiag-${VERSION}-setup.exe"
!endif

!define PRODUCT "vpdiag"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\vpdiag"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "vpdiag"
!if ${ARCH} == amd64
  !define MULTIUSER_INSTALLMODE_64_BIT
!endif
!include MultiUser.nsh
!include MUI2.nsh

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; No RequestExecutionLevel here: MultiUser.nsh asks for the level that
; MULTIUSER_EXECUTIONLEVEL names (the highest the user has). A "user" level
; after it would keep an administrator unelevated, so that "all users" could
; never be chosen, and the all-users uninstaller could not remove the files.
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "LegalCopyright" "GPL-3.0-or-later"

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"

Function .onInit
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "vpdiag" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}\vpdiag.exe"
  !if /FileExists "${STAGE}\vpdiag-cli.exe"
    File "${STAGE}\vpdiag-cli.exe"
  !endif
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\THIRD-PARTY.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcut starts the program in its own folder. With no port.ini
  ; there (the installer never puts one), the program keeps the user's
  ; choice in %APPDATA%\vpdiag\port.ini: not in Documents, which OneDrive
  ; may synchronise and which all users share for an all-users install.
  CreateShortCut "$SMPROGRAMS\vpdiag.lnk" "$INSTDIR\vpdiag.exe" "" "$INSTDIR\vpdiag.exe" 0

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "Zelvan software"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vpdiag.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; Only what was installed: a port.ini or anything else of the user's in
  ; the folder stays, and so does the folder then.
  Delete "$INSTDIR\vpdiag.exe"
  Delete "$INSTDIR\vpdiag-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\vpdiag.lnk"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
