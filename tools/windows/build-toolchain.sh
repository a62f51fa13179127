#!/bin/bash
# Builds the 64-bit Windows Qt 6 + QScintilla prefix that KORVANE's Windows
# build links against, from Debian's MinGW-w64 compilers and Debian's own
# qt6-base and qscintilla2 source packages.
#
# Run as root on Debian 12. Progress goes to stderr; the prefix is the only
# thing printed on stdout, so:   prefix=$(bash tools/windows/build-toolchain.sh)
#
# The prefix is keyed on the source versions, the compiler version and the
# build files in this folder; a run that finds its key already built only
# prints the path.
#
# Environment: KORVANE_JOBS (default: nproc), XDG_CACHE_HOME.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
jobs=${KORVANE_JOBS:-$(nproc)}
root="${XDG_CACHE_HOME:-$HOME/.cache}/korvane"
host_qt_cmake=/usr/lib/x86_64-linux-gnu/cmake

log() { printf '[%s] %s\n' "$(date +%H:%M:%S)" "$*" >&2; }
die() { log "error: $*"; exit 1; }

# Runs a step with its output in a log file; on failure shows the end of it.
run_logged() {
    local logfile=$1; shift
    if ! "$@" >>"$logfile" 2>&1; then
        tail -n 40 "$logfile" >&2
        die "failed: $* (whole log: $logfile)"
    fi
}

# Ninja prints one line per edge; turn them into a line per 5 percent.
ninja_progress() {
    local what=$1
    awk -v what="$what" '
        match($0, /^\[[0-9]+\/[0-9]+\]/) {
            split(substr($0, 2, RLENGTH - 2), nm, "/")
            pct = int(100 * nm[1] / nm[2])
            if (pct >= next_pct) {
                cmd = "date +%H:%M:%S"; cmd | getline now; close(cmd)
                printf "[%s] %s: %d%% (%d/%d)\n", now, what, pct, nm[1], nm[2] > "/dev/stderr"
                fflush("/dev/stderr")
                next_pct = pct - pct % 5 + 5
            }
        }
        { print }'
}

build_with_progress() {
    local what=$1 dir=$2 logfile=$3
    if ! NINJA_STATUS='[%f/%t] ' ninja -C "$dir" -j "$jobs" 2>&1 \
            | ninja_progress "$what" >>"$logfile"; then
        grep -B2 -A12 -m3 -E 'error:|FAILED:' "$logfile" >&2 || tail -n 40 "$logfile" >&2
        die "$what failed (whole log: $logfile)"
    fi
}

[[ $(id -u) -eq 0 ]] || die "run as root: packages are installed with apt-get"

# --- packages -------------------------------------------------------------
packages=(
    g++-mingw-w64-x86-64-posix mingw-w64-tools
    qt6-base-dev qt6-base-dev-tools
    cmake ninja-build pkg-config dpkg-dev xz-utils zstd perl
    wine wine64 nsis
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${db:Status-Status}\n' "$p" 2>/dev/null | grep -qx installed \
        || missing+=("$p")
done
if ((${#missing[@]})); then
    log "installing ${missing[*]}"
    apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >&2
fi

# --- source index ---------------------------------------------------------
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
have_src_index() {
    apt-get indextargets --format '$(IDENTIFIER) $(CODENAME) $(COMPONENT)' \
        | grep -qx "Sources $codename main"
}
if ! have_src_index; then
    # The same mirrors, suites and keys as the binary sources, as deb-src.
    src_list=/etc/apt/sources.list.d/korvane-src.sources
    if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
        sed -e 's/^Types:.*/Types: deb-src/' -e '/^#/d' \
            /etc/apt/sources.list.d/debian.sources >"$src_list"
    elif [[ -f /etc/apt/sources.list ]]; then
        src_list=/etc/apt/sources.list.d/korvane-src.list
        sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >"$src_list"
    else
        die "no Debian source list found to derive deb-src entries from"
    fi
    log "added $src_list; apt-get update"
    apt-get update -qq >&2
fi
if ! apt-cache showsrc qscintilla2 2>/dev/null | grep -q '^Version:'; then
    log "apt-get update (no source index yet)"
    apt-get update -qq >&2
fi

# --- cache key --------------------------------------------------------------
# The Windows Qt must be the very version of the host Qt whose moc, rcc and uic
# the builds use, so the source version comes from the installed host package.
qt_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
qsci_version=
while read -r v; do
    if [[ -z $qsci_version ]] || dpkg --compare-versions "$v" gt "$qsci_version"; then
        qsci_version=$v
    fi
done < <(apt-cache showsrc --only-source qscintilla2 | sed -n 's/^Version: //p')
[[ -n $qsci_version ]] || die "no qscintilla2 source package found"
gcc_version="$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix) $(x86_64-w64-mingw32-g++-posix -dumpfullversion)"

key=$({
    printf 'qt6-base %s\nqscintilla2 %s\ngcc %s\n' "$qt_version" "$qsci_version" "$gcc_version"
    cd "$here" && sha256sum build-toolchain.sh toolchain.cmake qscintilla/*
} | sha256sum | cut -c1-12)
prefix="$root/win64-$key"
stamp="$prefix/korvane-toolchain.txt"

finish() {
    printf '%s\n' "$prefix" >"$root/win64-prefix.txt"
    printf '%s\n' "$prefix"
}

if [[ -f $stamp ]]; then
    finish
    exit 0
fi

mkdir -p "$root/sources"
exec 9>"$root/.lock"
if ! flock -n 9; then
    log "waiting for another build in $root"
    flock 9
fi
if [[ -f $stamp ]]; then
    finish
    exit 0
fi
# Folders of builds that were killed; the lock says none is running.
rm -rf "$root"/.build-*

log "building prefix $prefix"
log "  qt6-base $qt_version, qscintilla2 $qsci_version, mingw g++ $gcc_version, $jobs jobs"
work=$(mktemp -d "$root/.build-$key.XXXXXX")
# A failed build keeps its folder for a look at the logs; the next run clears it.
trap 'if (($? == 0)); then rm -rf "$work"; fi' EXIT
logs="$work/logs"
mkdir -p "$logs"
# Qt's configure checks run test programs through the toolchain's Wine
# emulator; their Wine prefix goes with the build folder.
export KORVANE_WINEPREFIX="$work/wine"
stage="$work/stage"
staged="$stage$prefix"
times=()
step_start() { step_t0=$SECONDS; log "$1"; }
step_end() { times+=("$1 $((SECONDS - step_t0)) s"); log "$1 done in $((SECONDS - step_t0)) s"; }

# --- sources ----------------------------------------------------------------
step_start "downloading sources"
(
    cd "$root/sources"
    for wanted in "qt6-base=$qt_version" "qscintilla2=$qsci_version"; do
        version=${wanted#*=}
        dsc="${wanted%%=*}_${version#*:}.dsc"   # file names carry no epoch
        [[ -f $dsc ]] || run_logged "$logs/download.log" apt-get source --download-only "$wanted"
    done
)
step_end download

step_start "unpacking sources with Debian's patches"
qt_dsc=$(ls "$root/sources"/qt6-base_"${qt_version#*:}".dsc)
qsci_dsc=$(ls "$root/sources"/qscintilla2_"${qsci_version#*:}".dsc)
run_logged "$logs/unpack.log" dpkg-source -x "$qt_dsc" "$work/qt6-base"
run_logged "$logs/unpack.log" dpkg-source -x "$qsci_dsc" "$work/qscintilla2"
step_end unpack

# --- Qt ---------------------------------------------------------------------
qt_options=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    # moc, rcc, uic and syncqt come from the host Qt of the same version.
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_qt_cmake"
    # Only the modules the editor, QScintilla and the tests use.
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_dbus=OFF
    -DFEATURE_printsupport=ON -DFEATURE_testlib=ON
    # Switching the opengl feature off alone leaves dynamicgl on, and the
    # windows platform plugin then fails to compile.
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF
    # Debian's +dfsg source drops the wintab headers tablet input needs.
    -DFEATURE_tabletevent=OFF
    # Direct2D stays: without it the windows plugin and PrintSupport fail to link.
    -DFEATURE_direct2d=ON
    -DFEATURE_gif=OFF -DFEATURE_ico=ON -DFEATURE_jpeg=ON
    -DFEATURE_style_windowsvista=ON
    # No MinGW builds of these exist in Debian: use the copies in Qt's source.
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
    -DFEATURE_system_libb2=OFF
    # Nothing for Windows here; the host's .pc files would only mislead.
    -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_pkg_config=OFF
)

step_start "configuring Qt"
run_logged "$logs/qt-configure.log" cmake -G Ninja \
    -S "$work/qt6-base" -B "$work/build-qt" \
    -DCMAKE_TOOLCHAIN_FILE="$here/toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    "${qt_options[@]}"
step_end "Qt configure"

step_start "building Qt"
build_with_progress "Qt" "$work/build-qt" "$logs/qt-build.log"
step_end "Qt build"

step_start "installing Qt"
DESTDIR="$stage" run_logged "$logs/qt-install.log" cmake --install "$work/build-qt" --strip
step_end "Qt install"

# --- QScintilla -------------------------------------------------------------
step_start "building QScintilla"
run_logged "$logs/qsci-configure.log" cmake -G Ninja \
    -S "$here/qscintilla" -B "$work/build-qsci" \
    -DCMAKE_TOOLCHAIN_FILE="$here/toolchain.cmake" \
    -DKORVANE_WIN_PREFIX="$staged" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQSCINTILLA_SOURCE_DIR="$work/qscintilla2"
build_with_progress "QScintilla" "$work/build-qsci" "$logs/qsci-build.log"
DESTDIR="$stage" run_logged "$logs/qsci-install.log" cmake --install "$work/build-qsci" --strip
step_end QScintilla

# --- into place -------------------------------------------------------------
{
    echo "KORVANE Windows x86-64 toolchain prefix, key $key"
    echo "qt6-base $qt_version"
    echo "qscintilla2 $qsci_version"
    echo "mingw g++ $gcc_version"
    echo "built $(date -u +%Y-%m-%dT%H:%M:%SZ) with $jobs jobs on $(nproc) cores"
    printf 'time %s\n' "${times[@]}"
    echo "size $(du -sh "$staged" | cut -f1)"
} >"$staged/korvane-toolchain.txt"
mkdir -p "$staged/share/korvane-logs"
cp "$logs"/*.log "$staged/share/korvane-logs/"
mv "$staged" "$prefix"
log "prefix complete: $prefix"
finish
