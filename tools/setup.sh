#!/usr/bin/env bash
# Set up a Debian 12 machine, build, and then either start the editor or run every test.
#   bash tools/setup.sh run    install what is missing, build, start the editor
#   bash tools/setup.sh test   install what is missing, build, run the whole test suite
set -euo pipefail
mode=${1:-}
case "$mode" in run|test) ;; *) echo "usage: bash tools/setup.sh run|test" >&2; exit 2 ;; esac

cd "$(dirname "$0")/.."

# What the editor needs to build and run.
run_packages=(build-essential cmake pkg-config qt6-base-dev libgl-dev libxcb1-dev libqscintilla2-qt6-dev
              fonts-arphic-uming qt6-translations-l10n xterm)
# What the tests need on top: the Pascal compiler and IDE the editor hands programs to, the
# validators of the desktop entry and the AppStream data, and clang with its fuzzing runtime
# for the fuzz target (built apart: see README), mkfs.ext2 for a disk without fallocate, an X
# server, a session bus and the accessibility bus for the test that listens as a screen reader
# does, and a window manager for the tests that need a managed window.
test_packages=(fp-compiler fp-ide desktop-file-utils appstream clang libclang-rt-14-dev e2fsprogs
               xvfb xauth dbus-daemon at-spi2-core openbox)

packages=("${run_packages[@]}")
[ "$mode" = test ] && packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
  else
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    echo "then run this command again." >&2
    exit 1
  fi
fi

jobs=$(nproc)
build=build
# The tests build with every warning as an error, so the tree stays clean of them.
werror=OFF
[ "$mode" = test ] && werror=ON
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_WERROR=$werror >/dev/null
cmake --build "$build" -j "$jobs"

if [ "$mode" = run ]; then
  exec "$build/src/korvane"
fi

ctest --test-dir "$build" --output-on-failure -j "$jobs"

# The same suite again under AddressSanitizer and UndefinedBehaviorSanitizer, leaks included.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_SANITIZE=ON \
  -DKORVANE_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"
