#!/bin/bash
# Packs the Windows build for users: the installer korvane-setup-x64.exe (NSIS, Chinese texts)
# and the portable zip korvane-x64-portable.zip, both from one folder of the program with the
# DLLs, Qt plugins and Qt's Chinese translations it needs.
#
# usage: tools/windows/package.sh PREFIX BUILD_DIR DIST_DIR
#   PREFIX     the Qt + QScintilla prefix of tools/windows/build-toolchain.sh
#   BUILD_DIR  the Windows build folder holding src/korvane.exe; the staged folder goes in
#              BUILD_DIR/stage/korvane
#   DIST_DIR   where the installer and the zip are written
# Needs nsis, icoutils, zip and qt6-translations-l10n (tools/setup.sh windows installs them).
set -euo pipefail

(($# == 3)) || { echo "usage: $0 PREFIX BUILD_DIR DIST_DIR" >&2; exit 2; }
prefix=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
mkdir -p "$3"
dist=$(cd "$3" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)

exe=$build/src/korvane.exe
[[ -f $exe ]] || { echo "$0: no $exe: build the editor first" >&2; exit 1; }
version=$(sed -n 's/^project(korvane VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "$0: no version in CMakeLists.txt" >&2; exit 1; }

stage_root=$build/stage
stage=$stage_root/korvane
rm -rf "$stage_root"
mkdir -p "$stage"

KORVANE_WIN_PREFIX=$prefix "$here/collect-dlls.sh" "$exe" "$stage" >/dev/null

# On Windows Qt takes the folder of a Qt6Core.dll that lies beside the program, with no
# import library near it, for its prefix: its translations are looked for in translations\
# there. Debian's are the same Qt version's and the same on every architecture.
qm=/usr/share/qt6/translations/qtbase_zh_CN.qm
[[ -f $qm ]] || { echo "$0: no $qm (Debian: qt6-translations-l10n)" >&2; exit 1; }
mkdir -p "$stage/translations"
cp "$qm" "$stage/translations/"

# The icon of the shortcut and of Add/Remove Programs, from the program's own pictures: the
# small sizes as bitmaps, 256 as PNG, as Windows expects.
icons=$source_dir/assets/icons/hicolor
icotool -c -o "$stage/korvane.ico" \
    "$icons"/{16x16,32x32,48x48,64x64,128x128}/apps/korvane.png \
    --raw="$icons/256x256/apps/korvane.png"

# Notepad and the installer's licence page want CRLF. The page is narrower than the text's
# lines: it gets each paragraph as one line, which it wraps itself.
sed 's/\r*$/\r/' "$source_dir/LICENSE" >"$stage/LICENSE.txt"
licence_page=$stage_root/licence-page.txt
awk 'NF { printf "%s%s", (joined ? " " : ""), $0; joined = 1; next }
     { if (joined) printf "\r\n"; printf "\r\n"; joined = 0 }
     END { if (joined) printf "\r\n" }' "$source_dir/LICENSE" >"$licence_page"

# The uninstaller removes exactly the staged files, then the folders if empty, deepest first.
files_nsh=$stage_root/files.nsh
{
    (cd "$stage" && find . -type f | sort) | while read -r f; do
        f=${f#./}
        printf 'Delete "$INSTDIR\\%s"\n' "${f//\//\\}"
    done
    (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r d; do
        d=${d#./}
        printf 'RMDir "$INSTDIR\\%s"\n' "${d//\//\\}"
    done
} >"$files_nsh"

setup=$dist/korvane-setup-x64.exe
rm -f "$setup"
makensis -V2 -INPUTCHARSET UTF8 \
    -DSTAGE="$stage" -DFILES_NSH="$files_nsh" -DVERSION="$version" \
    -DICON="$stage/korvane.ico" -DLICENSE="$licence_page" -DOUTFILE="$setup" \
    "$here/package/korvane.nsi"

# The portable zip unpacks to one folder, korvane\, that runs where it lies.
zip_file=$dist/korvane-x64-portable.zip
rm -f "$zip_file"
(cd "$stage_root" && zip -q -r -X "$zip_file" korvane)

ls -l "$setup" "$zip_file" | awk '{printf "%s %d bytes\n", $NF, $5}' >&2
