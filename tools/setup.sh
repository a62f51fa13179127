#!/usr/bin/env bash
# Set up a Debian 12 machine, build, and then start the editor, run every test or install the
# Debian package.
#   bash tools/setup.sh run      install what is missing, build the editor, start it
#   bash tools/setup.sh test     install what is missing, build, run the whole test suite
#   bash tools/setup.sh package  install what is missing, build the Debian package, install it
#                                with fp-ide
#   bash tools/setup.sh windows  as root: install what is missing, build Qt for Windows (once,
#                                cached), the editor and its tests for Windows, run the tests
#                                under Wine, make the installer and the portable zip in
#                                build-win/dist/ and check the installer under Wine
set -euo pipefail
mode=${1:-}
case "$mode" in run|test|package|windows) ;; *) echo "usage: bash tools/setup.sh run|test|package|windows" >&2; exit 2 ;; esac

cd "$(dirname "$0")/.."

# What the editor needs to build and run. QScintilla is built from Debian's source, which CMake
# downloads over HTTPS (ca-certificates to check the server) and unpacks itself; patch applies
# Debian's patches and the editor's to it.
run_packages=(build-essential cmake pkg-config qt6-base-dev libgl-dev libxcb1-dev patch
              ca-certificates fonts-arphic-uming qt6-translations-l10n xterm)
# What the tests need on top: the Pascal compiler and IDE the editor hands programs to, the
# validators of the desktop entry and the AppStream data, and clang with its fuzzing runtime
# for the fuzz target (built apart: see README), mkfs.ext2 for a disk without fallocate, an X
# server, a session bus and the accessibility bus for the test that listens as a screen reader
# does, a window manager for the tests that need a managed window, libSM for the test that
# ends a session as a session manager does, and the locale sources for the test that makes a
# locale of another code page. Also what packs the Debian package and judges it (as
# package_packages below, and lintian). mkfs.btrfs for a copy-on-write disk.
test_packages=(fp-compiler fp-ide desktop-file-utils appstream clang libclang-rt-14-dev e2fsprogs
               btrfs-progs
               xvfb xauth dbus-daemon at-spi2-core openbox libsm-dev libice-dev locales dpkg-dev
               file lintian)

# What CPack's Debian package generator runs on top: dpkg-shlibdeps for the library
# dependencies, and file to find the executables it strips and reads.
package_packages=(dpkg-dev file)

# The Windows build on top of what tools/windows/build-toolchain.sh installs itself (MinGW,
# the host Qt, Wine, NSIS): the locales the tests' code pages come from, the Chinese font the
# program shows under Wine, Qt's Chinese translations to ship, the icon and zip makers, and
# the X server, window finder and screen shot of the installer's check; and, as for Linux, what
# QScintilla's source needs (it is compiled into the Windows program too).
windows_packages=(locales fonts-arphic-uming qt6-translations-l10n icoutils zip xvfb xauth xdotool
                  imagemagick patch ca-certificates)

packages=("${run_packages[@]}")
[ "$mode" = test ] && packages+=("${test_packages[@]}")
[ "$mode" = package ] && packages+=("${package_packages[@]}")
[ "$mode" = windows ] && packages=("${windows_packages[@]}")

# Runs an apt-get line as root. Any other user is shown the line to run as root (a minimal
# Debian may have no sudo, and root no password) and the function fails.
as_root() { # what to say first, the command line
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive sh -c "$2"
    return
  fi
  echo "$1 as root (su asks for the root password):" >&2
  echo "  su -c '$2'" >&2
  echo "or, where sudo is set up instead of a root password:" >&2
  echo "  sudo sh -c '$2'" >&2
  echo "(where root has no password and there is no sudo, run it in a root shell)" >&2
  return 1
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root "Missing Debian packages. Install them" \
    "apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" ||
    { echo "then run this command again." >&2; exit 1; }
fi

jobs=$(nproc)

if [ "$mode" = package ]; then
  cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=OFF >/dev/null
  cmake --build build-deb -j "$jobs" --target package
  deb=$(ls -t build-deb/korvane_*.deb | head -n1) # the one just built, if older versions lie beside it
  # With Free Pascal's text IDE, which the run button can then start.
  as_root "Built $deb. Install it with its dependencies and fp-ide" \
    "apt-get install -y $(printf %q "$PWD/$deb") fp-ide" || true
  exit 0
fi

if [ "$mode" = windows ]; then
  step() { printf '== [%s] setup.sh windows: %s\n' "$(date +%H:%M:%S)" "$*" >&2; }
  start=$SECONDS
  step "the Qt + QScintilla toolchain (cached; its first build takes long)"
  prefix=$(bash tools/windows/build-toolchain.sh | tail -n1)
  step "the editor and its tests for Windows, the tests under Wine"
  bash tools/windows/test.sh "$prefix" build-win
  step "the installer and the portable zip"
  bash tools/windows/package.sh "$prefix" build-win build-win/dist
  step "the installer under Wine"
  bash tools/windows/install-check.sh build-win/dist/korvane-setup-x64.exe build-win/install-check
  step "done in $((SECONDS - start)) s: build-win/dist/korvane-setup-x64.exe, build-win/dist/korvane-x64-portable.zip"
  exit 0
fi

build=build
# The tests build with every warning as an error, so the tree stays clean of them.
werror=OFF
[ "$mode" = test ] && werror=ON
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_WERROR=$werror >/dev/null

if [ "$mode" = run ]; then
  # The editor alone; the tests in the same folder are built by the test command.
  cmake --build "$build" -j "$jobs" --target korvane
  exec "$build/src/korvane"
fi

cmake --build "$build" -j "$jobs"

ctest --test-dir "$build" --output-on-failure -j "$jobs"

# The same suite again under AddressSanitizer and UndefinedBehaviorSanitizer, leaks included.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_SANITIZE=ON \
  -DKORVANE_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"
