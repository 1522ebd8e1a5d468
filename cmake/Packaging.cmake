# The program's packages, made by CPack from the install() rules:
#   Windows: a 64-bit NSIS installer and a portable .zip
#   Linux:   a .deb
# `cmake --workflow --preset windows|linux` makes them in its last step;
# `cpack --preset windows|linux` makes them from a build folder.

set(CPACK_PACKAGE_NAME harvolin)
set(CPACK_PACKAGE_VENDOR Harvolin)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Lottery simulator: buys the same tickets draw after draw and writes output.xlsx")
set(CPACK_PACKAGE_DESCRIPTION
    "Harvolin (ハルヴォリン) simulates buying the same number of lottery tickets \
draw after draw and writes the prizes won, the profit of each draw and the \
running profit to output.xlsx in the folder it is started in.")
set(CPACK_PACKAGE_CONTACT "Harvolin developers <harvolin@example.org>")
set(CPACK_PACKAGE_CHECKSUM SHA256)
# Symbol tables are of no use to a user: the Windows program shrinks to less
# than half.
set(CPACK_STRIP_FILES ON)
# Values reach the generators exactly as written here (NSIS code holds
# backslashes).
set(CPACK_VERBATIM_VARIABLES ON)

if(WIN32)
  set(CPACK_GENERATOR NSIS ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(harvolin_icon ${PROJECT_SOURCE_DIR}/src/win32_window/harvolin.ico)
  # Who makes the program, as harvolin.exe's version resource names them
  # (src/win32_window/harvolin.rc): Add/Remove Programs' Publisher and the
  # installer's version resource.
  set(harvolin_company "The ハルヴォリン contributors")
  set(harvolin_copyright "Copyright (c) 2026 ${harvolin_company}")

  # CPack's installer script is the copy in cmake/, whose questions before
  # installing (an installed copy to remove first, its failure) are asked in
  # Japanese under a Japanese locale and in English elsewhere.
  set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake)

  # The folder under Program Files is ASCII: paths typed into a console or
  # handed to programs of another code page stay intact. Every name the user
  # sees (Start menu, Add/Remove Programs, the installer's pages) is Japanese.
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Harvolin)
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Harvolin)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(CPACK_NSIS_PACKAGE_NAME "ハルヴォリン")
  set(CPACK_NSIS_DISPLAY_NAME "ハルヴォリン")
  # A 64-bit Unicode installer: the Japanese names survive whatever the
  # system's code page, and it runs where only 64-bit Windows programs do.
  set(CPACK_NSIS_DEFINES "Target amd64-unicode")
  # The installer's version resource (Properties, Details), which the
  # uninstaller it writes carries too.
  string(APPEND CPACK_NSIS_DEFINES "
  VIProductVersion ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0
  VIFileVersion ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0
  VIAddVersionKey /LANG=1033 ProductName \"ハルヴォリン\"
  VIAddVersionKey /LANG=1033 ProductVersion \"${PROJECT_VERSION}\"
  VIAddVersionKey /LANG=1033 FileVersion \"${PROJECT_VERSION}\"
  VIAddVersionKey /LANG=1033 CompanyName \"${harvolin_company}\"
  VIAddVersionKey /LANG=1033 LegalCopyright \"${harvolin_copyright}\"
  VIAddVersionKey /LANG=1033 FileDescription \"ハルヴォリンのセットアップ\"")
  set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
  # The licence page shows the program's licence (cmake/License.cmake).
  set(CPACK_RESOURCE_FILE_LICENSE ${HARVOLIN_LICENSE_TXT})
  set(CPACK_NSIS_MUI_ICON ${harvolin_icon})
  set(CPACK_NSIS_MUI_UNIICON ${harvolin_icon})
  # Add/Remove Programs shows the icon of the program itself.
  set(CPACK_NSIS_INSTALLED_ICON_NAME harvolin.exe)
  # A new version replaces an installed one instead of sitting beside it.
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)

  # The Start-menu entry starts the program with the flag that makes it
  # change into the Documents folder of whoever starts it, as Explorer shows
  # it (src/win32_window/start_folder.h), so output.xlsx lands there and
  # never in the installation folder, which a user cannot write. No path
  # written here could be that folder: CPack's installer puts the entry in
  # the all-users Start menu, and Documents may be moved (to OneDrive,
  # another drive) away from %USERPROFILE%\Documents. The entry's own
  # working folder, where the program stays should the system name no
  # Documents folder, is the user's profile, expanded by the shell per user
  # at each start. CreateShortCut takes its working folder from $OUTDIR.
  set(harvolin_entry_folder "$SMPROGRAMS\\$STARTMENU_FOLDER")
  set(harvolin_shortcut "ハルヴォリン.lnk")
  # The entry's description, which the Start menu shows as its tip.
  set(harvolin_entry_description
      "同じ枚数の宝くじを毎回買い続けたときの損益を計算し、ドキュメントの output.xlsx に書き出します")
  # CPack's template adds the uninstaller's entry "Uninstall.lnk" after this
  # one; CPACK_NSIS_EXTRA_INSTALL_COMMANDS renames it to this Japanese name.
  set(harvolin_uninstall_shortcut "ハルヴォリンのアンインストール.lnk")
  set(CPACK_NSIS_CREATE_ICONS_EXTRA
"  StrCpy $OUTDIR \"%USERPROFILE%\"
  CreateShortCut \"${harvolin_entry_folder}\\${harvolin_shortcut}\" \"$INSTDIR\\harvolin.exe\" \"--documents\" \"$INSTDIR\\harvolin.exe\" 0 SW_SHOWNORMAL \"\" \"${harvolin_entry_description}\"
  SetOutPath \"$INSTDIR\"")
  # The uninstaller removes the program's registry key but not the vendor's
  # key above it; this runs after that removal, and removes the vendor's key
  # only when nothing else is in it.
  set(CPACK_NSIS_DELETE_ICONS_EXTRA
"  Delete \"$SMPROGRAMS\\$MUI_TEMP\\${harvolin_shortcut}\"
  Delete \"$SMPROGRAMS\\$MUI_TEMP\\${harvolin_uninstall_shortcut}\"
  DeleteRegKey /ifempty SHCTX \"Software\\${CPACK_PACKAGE_VENDOR}\"")

  # The installer's last page offers to start the program through its
  # Start-menu entry (so in Documents), and as the signed-in user rather than
  # with the installer's administrator rights, which its output.xlsx would
  # otherwise be made with: Explorer, started by the installer, hands the
  # entry to the user's own shell, which opens it. Without the entry (its
  # making turned down on the Start-menu page) the program is started
  # directly, with those rights. FileFunc.nsh brings GetSize, for
  # EstimatedSize below.
  set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
  set(CPACK_NSIS_MUI_FINISHPAGE_RUN harvolin.exe)
  string(APPEND CPACK_NSIS_DEFINES "
  !define MUI_FINISHPAGE_RUN_FUNCTION harvolin_start_as_user
  Function harvolin_start_as_user
    IfFileExists \"${harvolin_entry_folder}\\${harvolin_shortcut}\" 0 without_entry
    Exec '\"$WINDIR\\explorer.exe\" \"${harvolin_entry_folder}\\${harvolin_shortcut}\"'
    Return
  without_entry:
    Exec '\"$INSTDIR\\harvolin.exe\" --documents'
  FunctionEnd
  !include \"FileFunc.nsh\"")

  # Add/Remove Programs reads NoModify, NoRepair and EstimatedSize (in KiB)
  # as numbers, REG_DWORD, where CPack writes the first two as strings. Its
  # Publisher is the program's company, where CPack writes the vendor, which
  # stays ASCII as it names the installer's registry key.
  # There is no web page of the program for URLInfoAbout.
  set(harvolin_uninstall_key
      "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}")
  set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS
"  WriteRegDWORD SHCTX \"${harvolin_uninstall_key}\" \"NoModify\" 1
  WriteRegDWORD SHCTX \"${harvolin_uninstall_key}\" \"NoRepair\" 1
  \${GetSize} \"$INSTDIR\" \"/S=0K\" $0 $1 $2
  IntFmt $0 \"0x%08X\" $0
  WriteRegDWORD SHCTX \"${harvolin_uninstall_key}\" \"EstimatedSize\" \"$0\"
  WriteRegStr SHCTX \"${harvolin_uninstall_key}\" \"Publisher\" \"${harvolin_company}\"
  Delete \"${harvolin_entry_folder}\\${harvolin_uninstall_shortcut}\"
  Rename \"${harvolin_entry_folder}\\Uninstall.lnk\" \"${harvolin_entry_folder}\\${harvolin_uninstall_shortcut}\"")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_PACKAGE_NAME harvolin)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION math)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
  # The libraries the program links, found by dpkg-shlibdeps, and the font
  # the window's Japanese texts are drawn with.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-noto-cjk)
endif()

include(CPack)
