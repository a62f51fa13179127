# Which folders an install made, so that uninstalling can remove them again once they are
# empty (README: 从源代码 / From source). Included before the first install rule: the first
# rule notes which of the install's folders are missing, the last one (KORVANE_INSTALL_FOLDERS_END,
# run from packaging.cmake) writes those that now exist to install_folders.txt beside
# install_manifest.txt, deepest first. A staged install (DESTDIR, as for the Debian package)
# records nothing: the package manager keeps track of those.
set(KORVANE_INSTALL_FOLDERS_LIST ${PROJECT_BINARY_DIR}/install_folders.cmake)
set(KORVANE_INSTALL_FOLDERS_FILE ${PROJECT_BINARY_DIR}/install_folders.txt)
install(CODE "
  set(_korvane_new_folders \"\")
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    include(\"${KORVANE_INSTALL_FOLDERS_LIST}\")
    foreach(_d IN LISTS KORVANE_INSTALLED_FOLDERS)
      while(NOT _d STREQUAL \".\" AND NOT _d STREQUAL \"\")
        if(NOT IS_DIRECTORY \"\${CMAKE_INSTALL_PREFIX}/\${_d}\")
          list(APPEND _korvane_new_folders \"\${CMAKE_INSTALL_PREFIX}/\${_d}\")
        endif()
        get_filename_component(_d \"\${_d}\" DIRECTORY)
      endwhile()
    endforeach()
    # The prefix itself, such as a first ~/.local.
    if(NOT IS_DIRECTORY \"\${CMAKE_INSTALL_PREFIX}\")
      list(APPEND _korvane_new_folders \"\${CMAKE_INSTALL_PREFIX}\")
    endif()
    list(REMOVE_DUPLICATES _korvane_new_folders)
  endif()")

# The folders (relative to the prefix) that the install rules put files in: call once all
# rules are made, with their destinations.
function(korvane_finish_install_folders)
  list(REMOVE_DUPLICATES ARGN)
  file(WRITE ${KORVANE_INSTALL_FOLDERS_LIST} "set(KORVANE_INSTALLED_FOLDERS \"${ARGN}\")\n")
  install(CODE "
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
      set(_made \"\")
      if(EXISTS \"${KORVANE_INSTALL_FOLDERS_FILE}\")
        file(STRINGS \"${KORVANE_INSTALL_FOLDERS_FILE}\" _made)
      endif()
      list(APPEND _made \${_korvane_new_folders})
      set(_kept \"\")
      foreach(_d IN LISTS _made)
        if(IS_DIRECTORY \"\${_d}\")
          string(LENGTH \"\${_d}\" _n)
          math(EXPR _n \"100000 + \${_n}\")
          list(APPEND _kept \"\${_n}|\${_d}\")
        endif()
      endforeach()
      list(REMOVE_DUPLICATES _kept)
      list(SORT _kept ORDER DESCENDING)
      list(TRANSFORM _kept REPLACE \"^[0-9]+[|]\" \"\")
      list(JOIN _kept \"\\n\" _text)
      if(_kept)
        string(APPEND _text \"\\n\")
      endif()
      file(WRITE \"${KORVANE_INSTALL_FOLDERS_FILE}\" \"\${_text}\")
    endif()")
endfunction()
