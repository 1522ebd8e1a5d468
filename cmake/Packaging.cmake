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
  set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
  set(CPACK_NSIS_MUI_ICON ${harvolin_icon})
  set(CPACK_NSIS_MUI_UNIICON ${harvolin_icon})
  # Add/Remove Programs shows the icon of the program itself.
  set(CPACK_NSIS_INSTALLED_ICON_NAME harvolin.exe)
  # A new version replaces an installed one instead of sitting beside it.
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)

  # The Start-menu entry starts the program in the Documents folder of
  # whoever starts it, so output.xlsx lands there and never in the
  # installation folder, which a user cannot write. CPack's installer puts
  # the entry in the all-users Start menu, where $DOCUMENTS would be the
  # Public Documents and a path resolved now would be the installing
  # administrator's; the shell expands the variable per user at each start
  # (as Windows' own shortcuts do with %HOMEDRIVE%%HOMEPATH%).
  # CreateShortCut takes its working folder from $OUTDIR.
  set(harvolin_shortcut "$SMPROGRAMS\\$STARTMENU_FOLDER\\ハルヴォリン.lnk")
  set(CPACK_NSIS_CREATE_ICONS_EXTRA
"  StrCpy $OUTDIR \"%USERPROFILE%\\Documents\"
  CreateShortCut \"${harvolin_shortcut}\" \"$INSTDIR\\harvolin.exe\" \"\" \"$INSTDIR\\harvolin.exe\" 0
  SetOutPath \"$INSTDIR\"")
  # The uninstaller removes the program's registry key but not the vendor's
  # key above it; this runs after that removal, and removes the vendor's key
  # only when nothing else is in it.
  set(CPACK_NSIS_DELETE_ICONS_EXTRA
"  Delete \"$SMPROGRAMS\\$MUI_TEMP\\ハルヴォリン.lnk\"
  DeleteRegKey /ifempty SHCTX \"Software\\${CPACK_PACKAGE_VENDOR}\"")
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
