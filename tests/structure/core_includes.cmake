# The core stands below the windows: no file in src/core may include a header of src/gui, of
# Qt's GUI modules or of QScintilla. Qt Core's include folder also holds the others' headers,
# so the compiler alone would not notice such an include.
#   cmake -DSOURCE_DIR=<top of the tree> -P core_includes.cmake
file(GLOB files "${SOURCE_DIR}/src/core/*.h" "${SOURCE_DIR}/src/core/*.cpp")
if(NOT files)
  message(FATAL_ERROR "no sources found under ${SOURCE_DIR}/src/core")
endif()
set(bad "")
foreach(f IN LISTS files)
  file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "[\"<](gui/|Qt(Gui|Widgets|PrintSupport|Test)/|Qsci/|Q(Widget|Application|GuiApplication|Dialog|MessageBox|FileDialog|Window|Screen|Pixmap|Image|Painter|Font|Color|Accessible)[>.])")
      file(RELATIVE_PATH rel "${SOURCE_DIR}" "${f}")
      string(APPEND bad "  ${rel}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "the core includes headers of the windows side:\n${bad}")
endif()
list(LENGTH files count)
message(STATUS "src/core: ${count} files, none includes the windows side")
