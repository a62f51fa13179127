# Debian's hardening flags, as dpkg-buildflags gives them to a package built with
# hardening=+all: fortified libc calls, a stack protector, and a relocation table that is
# resolved at start and then made read-only (relro, bindnow). The compiler makes the
# executable position-independent by itself. A sanitized or fuzzing build goes without:
# the sanitizers bring checks of their own, which fortified calls would bypass.
option(KORVANE_HARDENING "Build with Debian's hardening flags" ON)
if(KORVANE_HARDENING AND NOT KORVANE_SANITIZE AND NOT KORVANE_FUZZ
   AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  # Fortification needs the optimiser; a debug build would only be warned.
  add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
