# Run by CPack on the staged files before it packs them. The executables lose their symbols,
# debugging sections and the compilers' .comment and .note notes, as dh_strip leaves them;
# lintian's overrides for the package go in (a from-source install has no use for them).
set(_root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
file(MAKE_DIRECTORY "${_root}/share/lintian/overrides")
file(GLOB _executables LIST_DIRECTORIES false "${_root}/bin/*")
if(NOT _executables)
  message(FATAL_ERROR "no executable under ${_root}/bin")
endif()
foreach(f IN LISTS _executables)
  execute_process(COMMAND ${CPACK_KORVANE_STRIP} --remove-section=.comment --remove-section=.note
                          --strip-unneeded "${f}"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "strip failed on ${f}")
  endif()
endforeach()
# Copied, not installed: file(INSTALL) would put DESTDIR, still set, in front once more.
file(COPY_FILE "${CPACK_KORVANE_LINTIAN_OVERRIDES}" "${_root}/share/lintian/overrides/korvane")
file(CHMOD "${_root}/share/lintian/overrides/korvane"
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
