#!/bin/bash
# Builds the editor and its tests for Windows and runs the tests under Wine twice: with the
# ANSI code page 936 (Simplified Chinese) and with 1252 (Western), each in a Wine prefix of
# its own, made on the first run and reused after.
#
# usage: tools/windows/test.sh PREFIX BUILD_DIR [CTEST_ARGS...]
#   PREFIX     the Qt + QScintilla prefix of tools/windows/build-toolchain.sh
#   BUILD_DIR  the build folder (made when missing); the Wine prefixes go in it too
#              (wine-936, wine-1252, and each with "-desktop" for the test on the real
#              windows platform, which runs on an X server of its own: xvfb-run)
# Environment: KORVANE_JOBS (default: nproc). Prints the time of each step; the exit status
# is nonzero when the build or a test run fails.
set -euo pipefail

(($# >= 2)) || { echo "usage: $0 PREFIX BUILD_DIR [CTEST_ARGS...]" >&2; exit 2; }
prefix=$(cd "$1" && pwd)
build=$2
shift 2
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
jobs=${KORVANE_JOBS:-$(nproc)}

log() { printf '[%s] %s\n' "$(date +%H:%M:%S)" "$*" >&2; }
timed() {
    local what=$1 start=$SECONDS status=0
    shift
    log "$what"
    "$@" || status=$?
    log "$what: $((SECONDS - start)) s$( ((status)) && echo ", failed")"
    return $status
}

generator=()
command -v ninja >/dev/null && [[ ! -f $build/CMakeCache.txt ]] && generator=(-G Ninja)
timed "configure" cmake -S "$source_dir" -B "$build" "${generator[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/tools/windows/toolchain.cmake" \
    -DKORVANE_WIN_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DKORVANE_WERROR=ON >/dev/null
# Ninja's line per step would flood the log: only what is not a step shows (warnings, errors).
quiet_build() {
    cmake --build "$build" -j"$jobs" | { grep -Ev '^\[[0-9]+/[0-9]+\] ' || true; }
    return "${PIPESTATUS[0]}"
}
timed "build (editor and tests)" quiet_build
build=$(cd "$build" && pwd)

# Wine picks the ANSI code page from the name in LC_ALL; it writes file names on the Linux
# side in that locale's character set, which needs the locale installed (else Chinese names
# cannot be made).
for locale in zh_CN en_US; do
    if ! locale -a 2>/dev/null | grep -qx "$locale.utf8"; then
        if ((EUID == 0)); then
            log "making the locale $locale.UTF-8"
            localedef -i $locale -f UTF-8 $locale.UTF-8
        else
            echo "the locale $locale.UTF-8 is missing: as root, run localedef -i $locale -f UTF-8 $locale.UTF-8" >&2
            exit 1
        fi
    fi
done
status=0
for run in 936:zh_CN.UTF-8 1252:en_US.UTF-8; do
    page=${run%%:*}
    locale=${run#*:}
    export KORVANE_WINEPREFIX=$build/wine-$page
    if ! LC_ALL=$locale LANG=$locale timed "tests under Wine, code page $page" \
        ctest --test-dir "$build" -j"$jobs" --output-on-failure "$@"; then
        status=1
    fi
    # The prefix's server ends with the run, so the next run starts from a quiet system.
    for wineprefix in "$KORVANE_WINEPREFIX" "$KORVANE_WINEPREFIX-desktop"; do
        WINEPREFIX=$wineprefix wineserver -k 2>/dev/null || true
    done
done
exit $status
