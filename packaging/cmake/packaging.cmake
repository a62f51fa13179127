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
# Debian looks for the licence under this name. QScintilla built into the program brings its
# own notices; linked from Debian's package, that package carries them.
set(_korvane_copyright ${PROJECT_SOURCE_DIR}/LICENSE)
set(_korvane_lintian_overrides ${_korvane_packaging_dir}/lintian-overrides)
if(NOT WIN32 AND NOT KORVANE_SYSTEM_QSCINTILLA)
  set(_korvane_copyright ${PROJECT_BINARY_DIR}/packaging/copyright)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE _korvane_text)
  file(READ ${_korvane_packaging_dir}/copyright-qscintilla _korvane_embedded)
  file(WRITE ${_korvane_copyright}.new "${_korvane_text}${_korvane_embedded}")
  file(COPY_FILE ${_korvane_copyright}.new ${_korvane_copyright} ONLY_IF_DIFFERENT)
  file(REMOVE ${_korvane_copyright}.new)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/LICENSE ${_korvane_packaging_dir}/copyright-qscintilla)
elseif(NOT WIN32)
  set(_korvane_lintian_overrides ${_korvane_packaging_dir}/lintian-overrides-system-qscintilla)
endif()
install(FILES ${_korvane_copyright} DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
set(_korvane_folders ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_DATADIR}/applications
  ${CMAKE_INSTALL_DATADIR}/metainfo ${CMAKE_INSTALL_DOCDIR})
foreach(size IN LISTS KORVANE_ICON_SIZES)
  list(APPEND _korvane_folders ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The manual pages, English and Chinese, and the changelog of a native Debian package, each
# compressed as Debian keeps them: gzip -9 without a name or time stamp, so that the same
# source gives the same bytes.
if(UNIX)
  find_program(KORVANE_GZIP gzip REQUIRED)
  set(_korvane_gz_dir ${PROJECT_BINARY_DIR}/packaging)
  set(_korvane_gz "")
  foreach(pair "man/korvane.1|man1.korvane.1.gz" "man/zh_CN/korvane.1|zh_CN.korvane.1.gz"
               "changelog|changelog.gz")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    add_custom_command(OUTPUT ${_korvane_gz_dir}/${to}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_korvane_gz_dir}
      COMMAND ${KORVANE_GZIP} -9 -n -c ${_korvane_packaging_dir}/${from} > ${_korvane_gz_dir}/${to}
      DEPENDS ${_korvane_packaging_dir}/${from} VERBATIM)
    list(APPEND _korvane_gz ${_korvane_gz_dir}/${to})
  endforeach()
  add_custom_target(korvane_compressed_docs ALL DEPENDS ${_korvane_gz})
  install(FILES ${_korvane_gz_dir}/man1.korvane.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 RENAME korvane.1.gz)
  install(FILES ${_korvane_gz_dir}/zh_CN.korvane.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_CN/man1 RENAME korvane.1.gz)
  install(FILES ${_korvane_gz_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  list(APPEND _korvane_folders ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_MANDIR}/zh_CN/man1)
endif()
korvane_finish_install_folders(${_korvane_folders})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR qmr)
set(CPACK_PACKAGE_CONTACT "qmr <korvane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Pascal editor with a Chinese user interface")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Staged through DESTDIR, so that install_folders.cmake records nothing for the package.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${CPACK_PACKAGING_INSTALL_PREFIX})
# CPack's strip keeps the compilers' .comment notes: the staged files are stripped again as
# Debian's tools strip them, and lintian's overrides are added.
set(CPACK_KORVANE_STRIP ${CMAKE_STRIP})
set(CPACK_KORVANE_LINTIAN_OVERRIDES ${_korvane_lintian_overrides})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/stage_package.cmake)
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
# The libraries come from the executable's links (QScintilla is inside it); the rest is what the program starts or
# draws with: the font of its panes, and a terminal for text-mode IDEs. The same font gives the
# xterm started for such an IDE its Chinese, through fontconfig's fallback for "Monospace".
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-arphic-uming, xterm | x-terminal-emulator")
# Qt's own dialog texts in Chinese; without it they fall back to English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fp-ide")
include(CPack)
