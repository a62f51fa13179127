# The editor is built against its own QScintilla, never against Debian's library of the same
# name, which may be installed beside it: every <Qsci/...> header the compiler read (as its
# dependency files list them) comes from the patched source, and the executable loads no
# libqscintilla2. Either mistake would build and run, only without the editor's changes.
#   cmake -DBUILD_DIR=<build folder> -DQSCI_SOURCE_DIR=<patched source> -DEXECUTABLE=<korvane>
#         -DREADELF=<readelf> -P bundled_qscintilla.cmake
file(GLOB_RECURSE depfiles "${BUILD_DIR}/src/*.o.d" "${BUILD_DIR}/tests/*.o.d"
  "${BUILD_DIR}/bench/*.o.d")
set(ours "${QSCI_SOURCE_DIR}/src/Qsci/")
set(bad "")
set(seen 0)
foreach(d IN LISTS depfiles)
  file(STRINGS "${d}" lines REGEX "/Qsci/")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "[^ \t:\\\\]*/Qsci/[^ \t\\\\]*" paths "${line}")
    foreach(path IN LISTS paths)
      get_filename_component(path "${path}" ABSOLUTE)
      string(FIND "${path}" "${ours}" at)
      if(at EQUAL 0)
        math(EXPR seen "${seen} + 1")
      else()
        file(RELATIVE_PATH rel "${BUILD_DIR}" "${d}")
        string(APPEND bad "  ${rel}: ${path}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "QScintilla headers read from outside ${ours}:\n${bad}")
endif()
if(seen EQUAL 0)
  message(FATAL_ERROR "no dependency file under ${BUILD_DIR} names a header of ${ours}")
endif()

execute_process(COMMAND "${READELF}" -d "${EXECUTABLE}" RESULT_VARIABLE rc
  OUTPUT_VARIABLE dynamic ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${READELF} -d ${EXECUTABLE} failed: ${err}")
endif()
if(dynamic MATCHES "\\[(libqscintilla2[^]]*)\\]")
  message(FATAL_ERROR "${EXECUTABLE} loads ${CMAKE_MATCH_1}")
endif()
message(STATUS "${seen} reads of QScintilla headers, all from ${ours}; no libqscintilla2 loaded")
