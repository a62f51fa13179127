#!/bin/bash
# Copies a Windows program and every DLL it needs from the Qt prefix or the
# MinGW runtime into one folder, with the Qt plugins it loads at run time,
# so that the folder runs on a Windows machine (or under Wine) as it is.
#
# usage: collect-dlls.sh EXE DESTDIR
#
# The Qt prefix comes from KORVANE_WIN_PREFIX, else from the file the last
# build-toolchain.sh run wrote. DLLs found in none of the folders are taken
# to be Windows' own.
set -euo pipefail

(($# == 2)) || { echo "usage: $0 EXE DESTDIR" >&2; exit 2; }
exe=$1 dest=$2
[[ -f $exe ]] || { echo "$0: no such file: $exe" >&2; exit 1; }

prefix=${KORVANE_WIN_PREFIX:-}
if [[ -z $prefix ]]; then
    prefix_file="${XDG_CACHE_HOME:-$HOME/.cache}/korvane/win64-prefix.txt"
    [[ -f $prefix_file ]] && prefix=$(<"$prefix_file")
fi
[[ -d $prefix/bin ]] || { echo "$0: no Qt prefix; set KORVANE_WIN_PREFIX" >&2; exit 1; }

gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
search=("$prefix/bin" "$gcc_dir" /usr/x86_64-w64-mingw32/lib)

# Import names are case-insensitive on Windows; the files on disk are not.
declare -A found
for dir in "${search[@]}"; do
    for f in "$dir"/*.dll; do
        [[ -e $f ]] || continue
        name=${f##*/}
        [[ -v found[${name,,}] ]] || found[${name,,}]=$f
    done
done

plugins=(
    platforms/qwindows.dll platforms/qoffscreen.dll platforms/qminimal.dll
    imageformats/qjpeg.dll imageformats/qico.dll
    styles/qwindowsvistastyle.dll
)

mkdir -p "$dest"
declare -A seen
queue=()
add() { # add FILE TARGET_SUBDIR
    local file=$1 sub=$2
    mkdir -p "$dest/$sub"
    if [[ ! $(realpath "$file") -ef "$dest/$sub/${file##*/}" ]]; then
        cp -f "$file" "$dest/$sub/"
        printf '%s\n' "$sub/${file##*/}"
    fi
    queue+=("$file")
}

add "$exe" .
for p in "${plugins[@]}"; do
    [[ -f $prefix/plugins/$p ]] || { echo "$0: missing plugin $p in $prefix" >&2; exit 1; }
    add "$prefix/plugins/$p" "${p%/*}"
done

while ((${#queue[@]})); do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r dll; do
        key=${dll,,}
        [[ -v seen[$key] ]] && continue
        seen[$key]=1
        if [[ -v found[$key] ]]; then
            add "${found[$key]}" .
        fi
    done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r')
done
