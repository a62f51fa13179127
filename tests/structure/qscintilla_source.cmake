# How third_party/qscintilla/source.cmake gets QScintilla's source, driven through a small
# project that includes it, with a pool folder of its own (file://) in place of Debian's
# server and a cache folder of its own: the download, a wrong file, a cache that cannot be
# written, the patches in order, a configure that changes nothing, a changed, a removed and a
# broken patch.
#   cmake -DSOURCE_CMAKE=<source.cmake> "-DTARBALLS=<orig.tar.gz>|<debian.tar.xz>" -DWORK=<folder>
#         -P qscintilla_source.cmake
string(REPLACE "|" ";" TARBALLS "${TARBALLS}")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/pool" "${WORK}/patches" "${WORK}/project")
foreach(t IN LISTS TARBALLS)
  file(COPY "${t}" DESTINATION "${WORK}/pool")
endforeach()
list(GET TARBALLS 0 orig)
list(GET TARBALLS 1 debian)
get_filename_component(orig_name "${orig}" NAME)
get_filename_component(debian_name "${debian}" NAME)
file(WRITE "${WORK}/project/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.25)
project(qscintilla_source NONE)
set(QSCINTILLA_PATCH_DIR \"${WORK}/patches\")
include(\"${SOURCE_CMAKE}\")
file(WRITE \"\${CMAKE_BINARY_DIR}/tree.txt\" \"\${QSCINTILLA_SOURCE_DIR}\")
")

# Configures the project in build folder NAME with pool POOL and cache CACHE; OUT gets the
# output, RC the exit status.
function(configure name pool cache)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "XDG_CACHE_HOME=${cache}"
      ${CMAKE_COMMAND} -S "${WORK}/project" -B "${WORK}/${name}"
      "-DKORVANE_QSCINTILLA_POOL=file://${pool}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(OUT "${out}" PARENT_SCOPE)
  set(RC "${rc}" PARENT_SCOPE)
endfunction()
function(expect condition_text)
  if(NOT (${ARGN}))
    message(FATAL_ERROR "${condition_text}\n--- configure said:\n${OUT}")
  endif()
endfunction()
function(first_line file out)
  file(STRINGS "${file}" lines LIMIT_COUNT 1)
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()
function(mark_patch text)
  file(WRITE "${WORK}/patches/0001-mark.patch" "--- a/scintilla/src/EditView.cpp
+++ b/scintilla/src/EditView.cpp
@@ -1,2 +1,3 @@
+// ${text}
 // Scintilla source code edit control
 /** @file EditView.cxx
")
endfunction()
function(wait_a_second) # file times are compared in whole seconds
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
endfunction()

# A first configure downloads both files into the cache and applies Debian's series, then ours.
mark_patch("first mark")
configure(build "${WORK}/pool" "${WORK}/cache")
expect("a first configure failed" RC EQUAL 0)
set(cache "${WORK}/cache/korvane/sources")
foreach(t IN LISTS TARBALLS)
  get_filename_component(n "${t}" NAME)
  file(SHA256 "${t}" want)
  expect("${n} is not in the cache" EXISTS "${cache}/${n}")
  file(SHA256 "${cache}/${n}" got)
  expect("${n} in the cache has other bytes" got STREQUAL want)
endforeach()
file(GLOB leftovers "${cache}/.*")
expect("half-written downloads left in the cache: ${leftovers}" "x${leftovers}" STREQUAL "x")
file(READ "${WORK}/build/tree.txt" tree)
string(FIND "${OUT}" "applied 0010-Add-import-QUrl.patch" debian_at)
string(FIND "${OUT}" "applied 0001-mark.patch" ours_at)
expect("Debian's patches, then ours, were not applied in that order"
  debian_at GREATER -1 AND ours_at GREATER debian_at)
first_line("${tree}/scintilla/src/EditView.cpp" line)
expect("our patch is not in the tree" line STREQUAL "// first mark")
file(TIMESTAMP "${tree}/scintilla/src/EditView.cpp" patched_time "%s")
file(TIMESTAMP "${tree}/src/qsciscintilla.cpp" other_time "%s")

# Nothing changed: nothing is downloaded, unpacked or touched.
wait_a_second()
configure(build "${WORK}/pool" "${WORK}/cache")
expect("a second configure failed" RC EQUAL 0)
expect("a configure that changes nothing made the tree again"
  NOT OUT MATCHES "downloading|applied")

# A changed patch makes the tree again; the files it leaves alone keep their times.
mark_patch("second mark")
configure(build "${WORK}/pool" "${WORK}/cache")
expect("a configure after a changed patch failed" RC EQUAL 0)
first_line("${tree}/scintilla/src/EditView.cpp" line)
expect("the changed patch is not in the tree" line STREQUAL "// second mark")
file(TIMESTAMP "${tree}/scintilla/src/EditView.cpp" t "%s")
expect("the file the patch changes kept its time" t GREATER patched_time)
file(TIMESTAMP "${tree}/src/qsciscintilla.cpp" t "%s")
expect("a file no patch touches got a new time" t EQUAL other_time)

# A patch that does not apply stops the configure, names the patch and leaves the tree be.
file(WRITE "${WORK}/patches/0002-broken.patch" "--- a/scintilla/src/Nowhere.cpp
+++ b/scintilla/src/Nowhere.cpp
@@ -1 +1 @@
-a
+b
")
configure(build "${WORK}/pool" "${WORK}/cache")
expect("a patch that does not apply went unnoticed" NOT RC EQUAL 0)
expect("the message does not name the broken patch" OUT MATCHES "0002-broken\\.patch")
first_line("${tree}/scintilla/src/EditView.cpp" line)
expect("a failed patch changed the tree" line STREQUAL "// second mark")
file(REMOVE "${WORK}/patches/0002-broken.patch")

# Both patches removed: the tree is Debian's again.
file(REMOVE "${WORK}/patches/0001-mark.patch")
configure(build "${WORK}/pool" "${WORK}/cache")
expect("a configure without patches failed" RC EQUAL 0)
first_line("${tree}/scintilla/src/EditView.cpp" line)
expect("a removed patch stayed in the tree" line STREQUAL "// Scintilla source code edit control")

# A server that gives other bytes: the configure stops naming the address and the file, and
# nothing of it is kept.
file(MAKE_DIRECTORY "${WORK}/bad-pool")
file(COPY "${orig}" DESTINATION "${WORK}/bad-pool")
file(WRITE "${WORK}/bad-pool/${debian_name}" "not the file")
configure(bad "${WORK}/bad-pool" "${WORK}/bad-cache")
expect("a wrong file was taken" NOT RC EQUAL 0)
string(REPLACE "\n" " " flat "${OUT}")
string(REGEX REPLACE " +" " " flat "${flat}")
string(FIND "${flat}" "file://${WORK}/bad-pool/${debian_name}" named)
expect("the message does not name the address and the file"
  named GREATER -1 AND flat MATCHES "SHA-256")
file(GLOB kept "${WORK}/bad-cache/korvane/sources/*" "${WORK}/bad-cache/korvane/sources/.*")
expect("the wrong download was kept: ${kept}" NOT kept MATCHES "debian\\.tar")

# A cache copy with other bytes is replaced by a checked download.
file(MAKE_DIRECTORY "${WORK}/stale-cache/korvane/sources")
file(WRITE "${WORK}/stale-cache/korvane/sources/${orig_name}" "cut short")
configure(stale "${WORK}/pool" "${WORK}/stale-cache")
expect("a wrong copy in the cache stopped the configure" RC EQUAL 0)
file(SHA256 "${WORK}/stale-cache/korvane/sources/${orig_name}" got)
file(SHA256 "${orig}" want)
expect("the wrong copy in the cache was not replaced" got STREQUAL want)

# A cache that cannot be made (a file in its place): the downloads go to the build folder.
file(WRITE "${WORK}/not-a-folder" "")
configure(local "${WORK}/pool" "${WORK}/not-a-folder")
expect("a cache that cannot be written stopped the configure" RC EQUAL 0)
expect("the downloads are not in the build folder"
  EXISTS "${WORK}/local/downloads/${orig_name}" AND EXISTS "${WORK}/local/downloads/${debian_name}")

file(REMOVE_RECURSE "${WORK}")
message(STATUS "QScintilla's source: downloaded, checked, patched in order, made again only on change")
