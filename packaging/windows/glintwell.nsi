; The Glintwell installer for 64-bit Windows. cmake/WindowsInstaller.cmake runs makensis on
; this script with these defines:
;   VERSION        the product version, four numbers (2.0.0.0)
;   SHORT_VERSION  the version in the installer's file name (2.0.0)
;   OUTFILE        where the installer goes
;   CLI_EXE        glintwell-cli.exe to install
;   GUI_EXE        glintwell.exe to install, with its Start-menu shortcut (optional)
;   ICON           Glintwell's icon (.ico), shown by the installer and the uninstaller
;   SIDE_PICTURE   the welcome and finish pages' side picture (164 x 314 BMP, made from the
;                  icon by make-side-picture.py)
;
; It installs for all users into Program Files\Glintwell, puts a shortcut to the window in
; the Start menu, offers the window under "Open with" for the picture types it takes (.jpg,
; .jpeg, .jpe, .jfif, .png) without becoming their default program, enters the program in
; the list of installed programs and writes an
; uninstaller that takes all of it away again. "/S" installs (and, given to the
; uninstaller, uninstalls) without asking anything; "/D=FOLDER", last on the command line,
; picks another folder. The user's own things (the settings under HKEY_CURRENT_USER, the
; activity log in the Documents folder, the backups and recordings in the local application
; data folder) are left alone, and the uninstaller's last page says so. While Glintwell
; runs, neither touches a file (see RUNNING_MARK).

;
; Against DLL planting (the installer runs elevated from wherever it was downloaded to, the
; uninstaller from a copy in the temporary folder): NSIS 3's stub, which "Unicode true" and
; the amd64-unicode target select, restricts its DLL search to System32
; (SetDefaultDllDirectories) and loads the system DLLs it uses from there before anything
; else; the uninstaller's copy runs from a folder of its own made for each run. The
; programs it installs are stripped copies (cmake/WindowsInstaller.cmake).

Unicode true
Target amd64-unicode
ManifestDPIAware true
ManifestSupportedOS all
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!macro RequireDefine NAME
  !ifndef ${NAME}
    !error "makensis needs -D${NAME}=..."
  !endif
!macroend
!insertmacro RequireDefine VERSION
!insertmacro RequireDefine SHORT_VERSION
!insertmacro RequireDefine OUTFILE
!insertmacro RequireDefine CLI_EXE
!insertmacro RequireDefine ICON
!insertmacro RequireDefine SIDE_PICTURE

!define PRODUCT "Glintwell"
!define PUBLISHER "Quorvale L.L.C."
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER "Uninstall.exe"
; "Open with": the window's own application key with the types it supports, and a file type
; of its own named in each extension's list of other programs (never the extension's
; default).
!define APP_KEY "Software\Classes\Applications\glintwell.exe"
!define PROGID "Glintwell.Picture"
!define PROGID_KEY "Software\Classes\${PROGID}"

!macro OfferForType EXT
  WriteRegStr HKLM "Software\Classes\${EXT}\OpenWithProgids" "${PROGID}" ""
  WriteRegStr HKLM "${APP_KEY}\SupportedTypes" "${EXT}" ""
!macroend
!macro WithdrawFromType EXT
  DeleteRegValue HKLM "Software\Classes\${EXT}\OpenWithProgids" "${PROGID}"
  ; The list itself only when nothing else is in it.
  DeleteRegKey /ifempty HKLM "Software\Classes\${EXT}\OpenWithProgids"
!macroend

; A running Glintwell holds a named mutex of this name for as long as it runs (the window's
; main.cpp, RunningMark.h); its files cannot be replaced or removed meanwhile. Setup and the
; uninstaller look for it before they touch any file and ask the user to close the program;
; run silently, they end with this status instead, everything left as it was.
!define RUNNING_MARK "Glintwell.Running"
!define RUNNING_STATUS 3

!include "MUI2.nsh"
!include "FileFunc.nsh"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; A second installation goes where the first one is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${SHORT_VERSION}"

; The programs' own version records carry no copyright line; neither does the installer's.
!pragma warning disable 9100
VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "OriginalFilename" "${PRODUCT}Setup-${SHORT_VERSION}.exe"

; The uninstaller is written from the installer's own program, so it carries the same
; version record; both show Glintwell's icon on their pages and as their file's icon.
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDE_PICTURE}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${SIDE_PICTURE}"

!define MUI_WELCOMEPAGE_TITLE "Welcome to ${PRODUCT} ${SHORT_VERSION}"
!define MUI_WELCOMEPAGE_TEXT "${PRODUCT} puts a picture of your choice on your stenotype writer \
  as the screen it shows when it is switched on.$\r$\n$\r$\nThis will install ${PRODUCT} \
  ${SHORT_VERSION} for everyone who uses this computer.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME

!ifdef GUI_EXE
  ; Setup runs elevated; the program is started as the user who ran setup instead, so
  ; that its setting and log go to that user's profile: the already running desktop
  ; (explorer.exe, not elevated) is asked to open it.
  !define MUI_FINISHPAGE_RUN
  !define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
  !define MUI_FINISHPAGE_RUN_FUNCTION StartAsSetupUser
!endif
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; What is the user's stays, and the last page says what and where.
!define MUI_FINISHPAGE_TITLE "${PRODUCT} has been removed"
!define MUI_FINISHPAGE_TEXT "${PRODUCT} has been removed from this computer. Kept for each \
  user who used it:$\r$\n$\r$\n\
  - the backups of the writer's pictures and the recordings of its jobs, in \
  %LOCALAPPDATA%\Glintwell (Backups and recordings);$\r$\n\
  - the activity log, QVUpdate.log in the Documents folder;$\r$\n\
  - the settings (the last picture and the layout), in the registry under \
  HKEY_CURRENT_USER\Software\${PUBLISHER}.$\r$\n$\r$\n\
  A backup lets you put back a picture your writer showed before; delete them yourself \
  when you no longer need them."
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "English"

; Returns when no Glintwell runs. While one does: asks to close it, with Retry and Cancel;
; Cancel ends setup (status 1) with nothing touched. Run silently there is nobody to ask:
; it ends at once with RUNNING_STATUS.
!macro WaitForProgramToEnd UN WHAT
Function ${UN}WaitForProgramToEnd
  look:
    ; SYNCHRONIZE (0x00100000) is all it takes to find the mark.
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MARK}") p .r0'
    IntPtrCmp $0 0 ended
    System::Call 'kernel32::CloseHandle(p r0)'
    IfSilent 0 ask
      SetErrorLevel ${RUNNING_STATUS}
      Quit
  ask:
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} is running. Close its window, \
      then choose Retry to ${WHAT}.$\r$\n$\r$\nCancel leaves everything as it is." IDRETRY look
    SetErrorLevel 1
    Quit
  ended:
FunctionEnd
!macroend
!insertmacro WaitForProgramToEnd "" "install ${PRODUCT}"
!insertmacro WaitForProgramToEnd "un." "remove ${PRODUCT}"

Function .onInit
  Call WaitForProgramToEnd
  ; Installed for all users: the Start-menu shortcut goes to everybody's menu.
  SetShellVarContext all
FunctionEnd

Function un.onInit
  Call un.WaitForProgramToEnd
  SetShellVarContext all
FunctionEnd

!ifdef GUI_EXE
Function StartAsSetupUser
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\glintwell.exe"'
FunctionEnd
!endif

Section "Glintwell" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "/oname=glintwell-cli.exe" "${CLI_EXE}"
!ifdef GUI_EXE
  File "/oname=glintwell.exe" "${GUI_EXE}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\glintwell.exe" "" \
    "$INSTDIR\glintwell.exe" 0 SW_SHOWNORMAL "" \
    "Put a picture on your writer as its power-on screen"

  ; "Open with": the picture's path is the window's only argument; it fills the field.
  WriteRegStr HKLM "${APP_KEY}" "FriendlyAppName" "${PRODUCT}"
  WriteRegStr HKLM "${APP_KEY}\shell\open\command" "" '"$INSTDIR\glintwell.exe" "%1"'
  WriteRegStr HKLM "${PROGID_KEY}" "" "Picture for the writer's power-on screen"
  WriteRegStr HKLM "${PROGID_KEY}\DefaultIcon" "" '"$INSTDIR\glintwell.exe",0'
  WriteRegStr HKLM "${PROGID_KEY}\shell\open" "FriendlyAppName" "${PRODUCT}"
  WriteRegStr HKLM "${PROGID_KEY}\shell\open\command" "" '"$INSTDIR\glintwell.exe" "%1"'
  !insertmacro OfferForType ".jpg"
  !insertmacro OfferForType ".jpeg"
  !insertmacro OfferForType ".jpe"
  !insertmacro OfferForType ".jfif"
  !insertmacro OfferForType ".png"
  ; SHCNE_ASSOCCHANGED: Explorer reads the associations again.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!endif
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
!ifdef GUI_EXE
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\glintwell.exe",0'
!else
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${UNINSTALLER}",0'
!endif
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\glintwell.exe"
  Delete "$INSTDIR\glintwell-cli.exe"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only when empty: whatever else someone put there stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  !insertmacro WithdrawFromType ".jpg"
  !insertmacro WithdrawFromType ".jpeg"
  !insertmacro WithdrawFromType ".jpe"
  !insertmacro WithdrawFromType ".jfif"
  !insertmacro WithdrawFromType ".png"
  DeleteRegKey HKLM "${PROGID_KEY}"
  DeleteRegKey HKLM "${APP_KEY}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
