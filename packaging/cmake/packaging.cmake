# Desktop integration (menu entry, icons, AppStream data) and the Debian package.
# The executable's own install rule lives with its target in src/.
include(GNUInstallDirs)

# One id names the desktop entry, the AppStream component and QApplication::desktopFileName.
set(KORVANE_APP_ID org.example.korvane)
set(KORVANE_ICON_SIZES 16 32 48 64 128 256)
set(_korvane_packaging_dir ${CMAKE_CURRENT_LIST_DIR}/..)

install(FILES ${_korvane_packaging_dir}/${KORVANE_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_korvane_packaging_dir}/${KORVANE_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS KORVANE_ICON_SIZES)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/hicolor/${size}x${size}/apps/korvane.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
# Debian looks for the licence under this name.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR qmr)
set(CPACK_PACKAGE_CONTACT "qmr <korvane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Pascal editor with a Chinese user interface")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "qmr <korvane@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://korvane.example.org/)
# CPack puts the summary first and indents these lines as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "KORVANE PASCAL语言编辑器 edits a Pascal program as two parts, the declaration
part and the main program part, kept in one plain Pascal source file. Its run
button hands the program to a Pascal IDE of the user's choice; a text-mode IDE
such as the Free Pascal IDE is opened in a terminal.")
# The libraries come from the executable's links; the rest is what the program starts or
# draws with: the font of its panes, and a terminal for text-mode IDEs. The same font gives the
# xterm started for such an IDE its Chinese, through fontconfig's fallback for "Monospace".
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-arphic-uming, xterm | x-terminal-emulator")
# Qt's own dialog texts in Chinese; without it they fall back to English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fp-ide")
include(CPack)
