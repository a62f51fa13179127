#!/bin/bash
# Runs a Windows program of ours under Wine the way ctest and build steps need
# it: in a Wine prefix of its own, Qt's DLLs on the path, quiet, and with the
# program's exit status.
#
# usage: wine-run.sh [--qt-prefix=DIR] PROGRAM [ARGS...]
#
# KORVANE_WINEPREFIX  the Wine prefix to use, made on first use (default: a
#                     folder in the cache, never the user's ~/.wine)
# LC_ALL              picks the ANSI code page: zh_CN.UTF-8 gives 936,
#                     en_US.UTF-8 gives 1252; no glibc locale needs to exist
#                     for LC_ALL (LANG only works for installed locales)
set -euo pipefail

qt_prefix=${KORVANE_WIN_PREFIX:-}
if [[ ${1:-} == --qt-prefix=* ]]; then
    qt_prefix=${1#--qt-prefix=}
    shift
fi
(($#)) || { echo "usage: $0 [--qt-prefix=DIR] PROGRAM [ARGS...]" >&2; exit 2; }

export WINEPREFIX=${KORVANE_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane/wineprefix}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# Wine Mono and Gecko are not installed; without this Wine offers to fetch them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree=;mshtml=}

if [[ ! -f $WINEPREFIX/system.reg ]]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    # Parallel ctest runs would otherwise all set up the same prefix at once.
    (
        flock 9
        if [[ ! -f $WINEPREFIX/system.reg ]]; then
            wineboot --init >/dev/null 2>&1
            wineserver -w
        fi
    ) 9>"$WINEPREFIX.lock"
fi

if [[ -n $qt_prefix ]]; then
    # Z: is Wine's drive for /.
    qt_bin="Z:${qt_prefix//\//\\}\\bin"
    export WINEPATH="$qt_bin${WINEPATH:+;$WINEPATH}"
fi

# Wine keeps QT_* variables from Windows programs and hands WINEQT_* on
# under the name without the WINE.
for name in $(compgen -e); do
    if [[ $name == QT_* ]]; then
        export "WINE$name=${!name}"
    fi
done

exec wine "$@"
