# QScintilla's source as Debian ships it: the upstream tarball and Debian's packaging,
# downloaded once, checked by their SHA-256, unpacked into the build folder with Debian's
# patches and then ours (patches/*.patch, in name order) applied.
#
# Sets QSCINTILLA_SOURCE_DIR to the patched tree and QSCINTILLA_TARBALLS to the two files. It is made again only when the tarballs or a
# patch change (a stamp holds their hashes), and then files whose bytes are unchanged keep
# their times, so that a changed patch rebuilds only what it touches.

set(KORVANE_QSCINTILLA_POOL "https://deb.debian.org/debian/pool/main/q/qscintilla2" CACHE STRING
  "Where QScintilla's Debian source files are downloaded from (a Debian mirror's pool folder)")
set(_qsci_pool "${KORVANE_QSCINTILLA_POOL}")
if(NOT DEFINED QSCINTILLA_PATCH_DIR)
  set(QSCINTILLA_PATCH_DIR "${CMAKE_CURRENT_LIST_DIR}/patches")
endif()
set(_qsci_files
  "qscintilla2_2.13.3+dfsg.orig.tar.gz|ac0ad6e9fe452b56d8b6fd887a685edde4494b76ce40535a13073bcd45befdf1|3093771"
  "qscintilla2_2.13.3+dfsg-3.debian.tar.xz|6d5ff194a4db9fa739e5ab9444ed3ffb52b32d8cb775693c7e37ab4c3bc96009|30696")
set(_qsci_top "qscintilla2-2.13.3+dfsg")

# The user's cache, shared with the Windows toolchain's script, which keeps the same files
# there. A relative XDG_CACHE_HOME is ignored, as the base-directory rules say.
set(_qsci_cache "")
if(IS_ABSOLUTE "$ENV{XDG_CACHE_HOME}")
  set(_qsci_cache "$ENV{XDG_CACHE_HOME}/korvane/sources")
elseif(IS_ABSOLUTE "$ENV{HOME}")
  set(_qsci_cache "$ENV{HOME}/.cache/korvane/sources")
endif()
set(_qsci_local "${CMAKE_CURRENT_BINARY_DIR}/downloads")

# A file's place once it is there with the right bytes, or "". A copy with other bytes is
# never written into: a checked download is renamed over it.
function(_qsci_have name sha256 out)
  set(${out} "" PARENT_SCOPE)
  foreach(dir IN ITEMS "${_qsci_cache}" "${_qsci_local}")
    if(dir AND EXISTS "${dir}/${name}" AND NOT IS_DIRECTORY "${dir}/${name}")
      file(SHA256 "${dir}/${name}" got)
      if(got STREQUAL sha256)
        set(${out} "${dir}/${name}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
endfunction()

# Whether a folder can be made and written to; a probe of this process's own name.
function(_qsci_writable dir out)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT dir)
    return()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL 0)
    return()
  endif()
  string(RANDOM LENGTH 12 tag)
  set(probe "${dir}/.probe-${tag}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E touch "${probe}"
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  file(REMOVE "${probe}")
  if(rc EQUAL 0)
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# Downloads one file into dir under a name of its own, checks it and renames it into place, so
# that two builds configuring at once never see each other's half-written file. An HTTPS pool
# that cannot be reached over HTTPS (no CA certificates, a proxy whose certificate the system
# does not know) is tried over plain HTTP, as apt reaches the same server: the SHA-256 above,
# not the connection, vouches for the bytes.
function(_qsci_download name sha256 size dir out)
  set(urls "${_qsci_pool}/${name}")
  if(_qsci_pool MATCHES "^https://(.*)$")
    list(APPEND urls "http://${CMAKE_MATCH_1}/${name}")
  endif()
  string(RANDOM LENGTH 12 tag)
  set(part "${dir}/.${name}.${tag}.part")
  set(failures "")
  foreach(url IN LISTS urls)
    message(STATUS "QScintilla: downloading ${url}")
    file(DOWNLOAD "${url}" "${part}" STATUS status INACTIVITY_TIMEOUT 60 TLS_VERIFY ON)
    list(GET status 0 code)
    list(GET status 1 reason)
    if(code EQUAL 0)
      break()
    endif()
    file(REMOVE "${part}")
    message(STATUS "QScintilla: ${url} failed: ${reason} (${code})")
    string(APPEND failures "\n  ${url}: ${reason} (${code})")
  endforeach()
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "QScintilla: the download of ${name} failed:${failures}\nPut the file "
      "in ${_qsci_cache} by hand, or configure with -DKORVANE_SYSTEM_QSCINTILLA=ON to use "
      "Debian's libqscintilla2-qt6-dev instead.")
  endif()
  file(SIZE "${part}" got_size)
  file(SHA256 "${part}" got)
  if(NOT got STREQUAL sha256)
    file(REMOVE "${part}")
    message(FATAL_ERROR "QScintilla: ${name} downloaded from ${url} is not the expected file: "
      "SHA-256 ${got}, ${got_size} bytes; expected ${sha256}, ${size} bytes. Nothing was kept.")
  endif()
  file(RENAME "${part}" "${dir}/${name}")
  set(${out} "${dir}/${name}" PARENT_SCOPE)
endfunction()

set(_qsci_tarballs "")
set(_qsci_stamp_text "")
foreach(entry IN LISTS _qsci_files)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 sha256)
  list(GET entry 2 size)
  _qsci_have("${name}" "${sha256}" path)
  if(NOT path)
    _qsci_writable("${_qsci_cache}" cache_ok)
    if(cache_ok)
      _qsci_download("${name}" "${sha256}" "${size}" "${_qsci_cache}" path)
    else()
      file(MAKE_DIRECTORY "${_qsci_local}")
      _qsci_download("${name}" "${sha256}" "${size}" "${_qsci_local}" path)
    endif()
  endif()
  list(APPEND _qsci_tarballs "${path}")
  string(APPEND _qsci_stamp_text "${sha256}  ${name}\n")
endforeach()

# Our patches, in name order. CONFIGURE_DEPENDS: a patch added or removed configures again.
file(GLOB _qsci_patches CONFIGURE_DEPENDS "${QSCINTILLA_PATCH_DIR}/*.patch")
list(SORT _qsci_patches)
foreach(p IN LISTS _qsci_patches)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${p}")
  file(SHA256 "${p}" h)
  get_filename_component(n "${p}" NAME)
  string(APPEND _qsci_stamp_text "${h}  patches/${n}\n")
endforeach()
# This file says how the tree is made: a change to it makes the tree again too.
file(SHA256 "${CMAKE_CURRENT_LIST_FILE}" h)
string(APPEND _qsci_stamp_text "${h}  source.cmake\n")

set(QSCINTILLA_TARBALLS "${_qsci_tarballs}")
set(QSCINTILLA_SOURCE_DIR "${CMAKE_CURRENT_BINARY_DIR}/${_qsci_top}")
set(_qsci_stamp "${CMAKE_CURRENT_BINARY_DIR}/source-stamp.txt")
set(_qsci_old_stamp "")
if(EXISTS "${_qsci_stamp}" AND IS_DIRECTORY "${QSCINTILLA_SOURCE_DIR}")
  file(READ "${_qsci_stamp}" _qsci_old_stamp)
endif()

if(NOT _qsci_old_stamp STREQUAL _qsci_stamp_text)
  find_program(KORVANE_PATCH patch)
  if(NOT KORVANE_PATCH)
    message(FATAL_ERROR "QScintilla: the program patch is needed (Debian: patch)")
  endif()
  # Gone until the tree is complete again, so that a configure cut short makes it anew.
  file(REMOVE "${_qsci_stamp}")
  set(work "${CMAKE_CURRENT_BINARY_DIR}/source-new")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  list(GET _qsci_tarballs 0 orig)
  list(GET _qsci_tarballs 1 debian)
  file(ARCHIVE_EXTRACT INPUT "${orig}" DESTINATION "${work}")
  file(ARCHIVE_EXTRACT INPUT "${debian}" DESTINATION "${work}/${_qsci_top}")
  set(tree "${work}/${_qsci_top}")
  if(NOT EXISTS "${tree}/src/qscintilla.pro" OR NOT EXISTS "${tree}/debian/patches/series")
    message(FATAL_ERROR "QScintilla: ${orig} and ${debian} did not unpack to a source tree")
  endif()

  # Debian's series: one patch a line, # starts a comment; a line may carry patch options
  # after the name, none of which this series uses.
  file(STRINGS "${tree}/debian/patches/series" series)
  set(all_patches "")
  foreach(line IN LISTS series)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      list(APPEND all_patches "${tree}/debian/patches/${line}")
    endif()
  endforeach()
  list(APPEND all_patches ${_qsci_patches})
  foreach(p IN LISTS all_patches)
    execute_process(COMMAND "${KORVANE_PATCH}" -p1 --batch --forward --no-backup-if-mismatch
        -i "${p}"
      WORKING_DIRECTORY "${tree}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "QScintilla: the patch ${p} does not apply to ${_qsci_top}; the "
        "patches before it were applied in order (Debian's series, then patches/*.patch):\n${out}")
    endif()
    get_filename_component(n "${p}" NAME)
    message(STATUS "QScintilla: applied ${n}")
  endforeach()

  # Into place: a file whose bytes did not change keeps its time.
  file(GLOB_RECURSE new_files RELATIVE "${tree}" "${tree}/*")
  file(GLOB_RECURSE old_files RELATIVE "${QSCINTILLA_SOURCE_DIR}" "${QSCINTILLA_SOURCE_DIR}/*")
  foreach(f IN LISTS old_files)
    if(NOT f IN_LIST new_files)
      file(REMOVE "${QSCINTILLA_SOURCE_DIR}/${f}")
    endif()
  endforeach()
  foreach(f IN LISTS new_files)
    get_filename_component(d "${QSCINTILLA_SOURCE_DIR}/${f}" DIRECTORY)
    file(MAKE_DIRECTORY "${d}")
    file(COPY_FILE "${tree}/${f}" "${QSCINTILLA_SOURCE_DIR}/${f}" ONLY_IF_DIFFERENT)
  endforeach()
  file(REMOVE_RECURSE "${work}")
  file(WRITE "${_qsci_stamp}" "${_qsci_stamp_text}")
endif()
