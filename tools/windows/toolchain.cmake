# CMake toolchain for building KORVANE for 64-bit Windows with Debian's
# MinGW-w64 (posix thread model) and the Qt prefix made by
# build-toolchain.sh.
#
#   cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE=tools/windows/toolchain.cmake \
#         -DKORVANE_WIN_PREFIX=<prefix> ...
#
# The prefix may also come from the environment variable of the same name.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(_korvane_triple x86_64-w64-mingw32)
# The posix variant: std::thread and std::mutex need it, the win32 one lacks them.
set(CMAKE_C_COMPILER ${_korvane_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_korvane_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_korvane_triple}-windres)
set(CMAKE_AR ${_korvane_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_korvane_triple}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_STRIP ${_korvane_triple}-strip CACHE FILEPATH "")

if(NOT KORVANE_WIN_PREFIX AND DEFINED ENV{KORVANE_WIN_PREFIX})
    set(KORVANE_WIN_PREFIX "$ENV{KORVANE_WIN_PREFIX}")
endif()
# try_compile() runs CMake again with this file; it must see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVANE_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_korvane_triple})
if(KORVANE_WIN_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${KORVANE_WIN_PREFIX}")
    list(APPEND CMAKE_PREFIX_PATH "${KORVANE_WIN_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# moc, rcc and uic run on the build machine: Debian's own Qt 6.4.2 provides
# them, and must be the same Qt version as the prefix.
if(NOT QT_HOST_PATH)
    set(QT_HOST_PATH /usr CACHE PATH "Qt for the build machine")
endif()
if(NOT QT_HOST_PATH_CMAKE_DIR)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
endif()

# Link the GCC runtime, libstdc++ and winpthread into every binary so that
# an installation needs no MinGW DLLs beside the program. Qt's own MinGW
# "static runtime" builds do the same with -static; the Windows system
# libraries stay DLL imports because MinGW ships only import archives of them.
foreach(_kind EXE SHARED MODULE)
    set(CMAKE_${_kind}_LINKER_FLAGS_INIT "-static")
endforeach()

# ctest and add_custom_command() run target programs through Wine, with the
# prefix's DLLs on Wine's path.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")
if(KORVANE_WIN_PREFIX)
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR "--qt-prefix=${KORVANE_WIN_PREFIX}")
endif()
