# The Windows installer, `cpack -G NSIS` in the MinGW build: the installed
# files in Program Files\student-info for every user (the installer asks for
# administrator rights), a Start menu shortcut that edits 1.txt in the
# installing user's Documents\学生信息, one to 使用说明.txt, and an uninstaller
# that never touches that folder: it removes only what was installed.
set(CPACK_PACKAGE_INSTALL_DIRECTORY student-info)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY student-info)  # one key for every version: an upgrade replaces it
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME "学生信息管理系统")
set(CPACK_NSIS_DISPLAY_NAME "学生信息管理系统")
set(CPACK_NSIS_INSTALLED_ICON_NAME student-info.exe)
# The texts above and the names below are Chinese: the installer is built as
# Unicode (the script CPack writes is UTF-8, with a byte order mark). The
# template puts these defines in the script's head, where the attribute may
# still be set; makensis's -X on its command line would need a quoted space,
# which CPack's argument lists do not carry.
set(CPACK_NSIS_DEFINES "  Unicode true")

set(data_folder "学生信息")
set(shortcut "学生信息管理系统.lnk")
# A 64-bit program's entry in Apps & features sits in the registry's 64-bit
# view; the installer itself is a 32-bit program.
set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "SetRegView 64")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "SetRegView 64")
set(CPACK_NSIS_MENU_LINKS "使用说明.txt" "使用说明")
# A shortcut's working folder is the output folder when it is made; the
# Documents folder is the installing user's even where the shortcuts are
# everyone's.
set(CPACK_NSIS_CREATE_ICONS_EXTRA "
  SetShellVarContext current
  StrCpy $0 \\\"$DOCUMENTS\\\\${data_folder}\\\"
  StrCmp $SV_ALLUSERS \\\"AllUsers\\\" 0 +2
    SetShellVarContext all
  CreateDirectory $0
  SetOutPath $0
  CreateShortCut \\\"$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\${shortcut}\\\" \\\"$INSTDIR\\\\student-info.exe\\\" \\\"--edit 1.txt\\\"
  SetOutPath \\\"$INSTDIR\\\"")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "
  Delete \\\"$SMPROGRAMS\\\\$MUI_TEMP\\\\${shortcut}\\\"")
