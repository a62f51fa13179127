# cmake -DBUILD_DIR=... -DROOT=... -DAPP_ID=... -DICON_SIZES=16;32;... -P install_tree.cmake
# Installs into ROOT/usr, as a package would lay it out, and checks that the desktop entry's
# program, icon and AppStream component are found where the desktop looks for them; then
# uninstalls as the README says and checks that what was there before is all that is left.
file(REMOVE_RECURSE ${ROOT})
set(prefix ${ROOT}/usr)
# Another program's menu entry, in a folder that the install shares.
file(WRITE ${prefix}/share/applications/other.desktop "")
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()

set(failures "")

set(desktop ${prefix}/share/applications/${APP_ID}.desktop)
set(metainfo ${prefix}/share/metainfo/${APP_ID}.metainfo.xml)
foreach(f IN ITEMS ${desktop} ${metainfo} ${prefix}/share/doc/korvane/copyright)
  if(NOT EXISTS ${f})
    list(APPEND failures "missing ${f}")
  endif()
endforeach()

if(EXISTS ${desktop})
  file(STRINGS ${desktop} exec_line REGEX "^Exec=")
  file(STRINGS ${desktop} icon_line REGEX "^Icon=")
  string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" exec "${exec_line}")
  string(REGEX REPLACE "^Icon=" "" icon "${icon_line}")
  set(program ${prefix}/bin/${exec})
  if(NOT EXISTS ${program} OR IS_DIRECTORY ${program})
    list(APPEND failures "Exec=${exec}: no ${program}")
  else()
    file(READ ${program} magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
      list(APPEND failures "${program} is not an executable")
    endif()
  endif()

  # Every size the theme is given, at the size its folder promises: a PNG's IHDR chunk holds
  # width and height as big-endian 32-bit numbers at byte 16.
  foreach(size IN LISTS ICON_SIZES)
    set(png ${prefix}/share/icons/hicolor/${size}x${size}/apps/${icon}.png)
    if(NOT EXISTS ${png})
      list(APPEND failures "Icon=${icon}: no ${png}")
      continue()
    endif()
    file(READ ${png} header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 0 16 signature)
    string(SUBSTRING "${header}" 32 8 w)
    string(SUBSTRING "${header}" 40 8 h)
    math(EXPR w "0x${w}")
    math(EXPR h "0x${h}")
    if(NOT signature STREQUAL "89504e470d0a1a0a")
      list(APPEND failures "${png} is not a PNG")
    elseif(NOT (w EQUAL size AND h EQUAL size))
      list(APPEND failures "${png} is ${w}x${h}")
    endif()
  endforeach()
endif()

# validate-tree also checks that the component's launchable names an installed desktop entry.
find_program(APPSTREAMCLI appstreamcli)
if(NOT APPSTREAMCLI)
  list(APPEND failures "appstreamcli is needed (Debian: appstream)")
else()
  execute_process(COMMAND ${APPSTREAMCLI} validate-tree --no-net ${ROOT}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(APPEND failures "appstreamcli validate-tree: ${out}")
  endif()
endif()

# The README's two lines: the files, then the folders the install made, where empty.
execute_process(
  COMMAND sh -c [[xargs -d '\n' rm -f -- < install_manifest.txt &&
                  xargs -d '\n' rmdir --ignore-fail-on-non-empty -- < install_folders.txt]]
  WORKING_DIRECTORY ${BUILD_DIR} RESULT_VARIABLE rc ERROR_VARIABLE err)
file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/*)
list(SORT left)
if(NOT rc EQUAL 0 OR NOT left STREQUAL "usr;usr/share;usr/share/applications;usr/share/applications/other.desktop")
  list(APPEND failures "uninstalling (exit ${rc}) ${err}left: ${left}")
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "installed tree under ${ROOT}:\n  ${text}")
endif()
