; The Windows installer: Zoetrel.exe, SetDefault.exe and gifinfo.exe under Program Files\Zoetrel,
; a Start menu entry, "Open with" for the kinds of picture it opens (.gif, .webp, .png, .avif; the
; default program stays the hidden command's business), and an uninstaller that takes away exactly what this added.
; makensis -DVERSION=<x.y.z.w> -DSTAGE=<folder with the three programs> -DOUTFILE=<setup.exe>
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define APP "Zoetrel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zoetrel"
!define CLASSES "Software\Classes"

Name "${APP}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Zoetrel"
Icon "${STAGE}/zoetrel.ico"
UninstallIcon "${STAGE}/zoetrel.ico"
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${APP}"
VIAddVersionKey "FileDescription" "${APP} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "2026 The Zoetrel developers"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; "Open with" for one extension: the program is listed for it, nothing else of it is touched.
!macro OpenWith EXT
    WriteRegStr HKLM "${CLASSES}\${EXT}\OpenWithList\Zoetrel.exe" "" ""
    WriteRegStr HKLM "${CLASSES}\Applications\Zoetrel.exe\SupportedTypes" "${EXT}" ""
!macroend
!macro NoLongerOpenWith EXT
    DeleteRegKey HKLM "${CLASSES}\${EXT}\OpenWithList\Zoetrel.exe"
    DeleteRegKey /ifempty HKLM "${CLASSES}\${EXT}\OpenWithList"
    DeleteRegKey /ifempty HKLM "${CLASSES}\${EXT}"
!macroend

Section "Zoetrel"
    SetShellVarContext all
    SetRegView 64
    SetOutPath "$INSTDIR"
    File "${STAGE}/Zoetrel.exe"
    File "${STAGE}/SetDefault.exe"
    File "${STAGE}/gifinfo.exe"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Zoetrel.lnk" "$INSTDIR\Zoetrel.exe"

    WriteRegStr HKLM "${CLASSES}\Applications\Zoetrel.exe" "FriendlyAppName" "${APP}"
    WriteRegStr HKLM "${CLASSES}\Applications\Zoetrel.exe\DefaultIcon" "" '"$INSTDIR\Zoetrel.exe",0'
    WriteRegStr HKLM "${CLASSES}\Applications\Zoetrel.exe\shell\open\command" "" '"$INSTDIR\Zoetrel.exe" "%1"'
    !insertmacro OpenWith ".gif"
    !insertmacro OpenWith ".webp"
    !insertmacro OpenWith ".png"
    !insertmacro OpenWith ".avif"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\Zoetrel.exe",0'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    SetRegView 64
    Delete "$SMPROGRAMS\Zoetrel.lnk"
    Delete "$INSTDIR\Zoetrel.exe"
    Delete "$INSTDIR\SetDefault.exe"
    Delete "$INSTDIR\gifinfo.exe"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"

    DeleteRegKey HKLM "${CLASSES}\Applications\Zoetrel.exe"
    !insertmacro NoLongerOpenWith ".gif"
    !insertmacro NoLongerOpenWith ".webp"
    !insertmacro NoLongerOpenWith ".png"
    !insertmacro NoLongerOpenWith ".avif"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
