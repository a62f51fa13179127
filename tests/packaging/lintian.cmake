# cmake -DBUILD_DIR=... -DOUT=... -P lintian.cmake
# Packs the build as the package command does and has lintian judge the package with every
# tag it knows shown (info, pedantic and experimental included): any tag fails. The package's
# own overrides (packaging/lintian-overrides) apply.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DESTDIR
    cpack --config ${BUILD_DIR}/CPackConfig.cmake -B ${OUT}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB deb ${OUT}/korvane_*.deb)
if(NOT rc EQUAL 0 OR NOT deb)
  message(FATAL_ERROR "cpack made no package:\n${out}")
endif()

find_program(LINTIAN lintian)
if(NOT LINTIAN)
  message(FATAL_ERROR "lintian is needed (Debian: lintian)")
endif()
# Tags go to standard output; as root lintian also warns on standard error that it would
# rather not run so, which is no fault of the package.
execute_process(COMMAND ${LINTIAN} --no-cfg --display-info --display-experimental --pedantic ${deb}
  RESULT_VARIABLE rc OUTPUT_VARIABLE tags ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT tags STREQUAL "")
  message(FATAL_ERROR "lintian on ${deb} (exit ${rc}):\n${tags}${err}")
endif()
message(STATUS "lintian: no tags for ${deb}")
