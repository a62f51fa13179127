#!/usr/bin/env bash
# The open dialog as the running editor shows it (文件 → 打开, native dialogs left on), in a
# locale and at a density of the screen:
#   bash tools/screenshot-file-dialog.sh LOCALE DPI OUT.png
# e.g. bash tools/screenshot-file-dialog.sh zh_TW.UTF-8 144 docs/screenshots/open-zh_TW-144.png
# The folder it opens holds a Pascal file, a text file and a folder. The locale need not be
# installed: Qt reads its name. Needs: xvfb xauth openbox xdotool imagemagick x11-xserver-utils
# (Debian). Build first.
set -euo pipefail
cd "$(dirname "$0")/.."
locale=${1:?locale}
dpi=${2:?dpi}
out=${3:?output file}
app=$(realpath "${APP:-build/src/korvane}")

scratch=$(mktemp -d)
display=:$((80 + RANDOM % 19))
# A screen as large in inches at every density.
Xvfb "$display" -screen 0 "$((1280 * dpi / 96))x$((800 * dpi / 96))x24" -dpi "$dpi" \
  -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
wm=
editor=
trap 'kill $editor $wm $xvfb 2>/dev/null || true; rm -rf "$scratch"' EXIT
export DISPLAY=$display
sleep 1
echo "Xft.dpi: $dpi" | xrdb -nocpp -merge
openbox >/dev/null 2>&1 &
wm=$!
sleep 1

folder="$scratch/程序"
mkdir -p "$folder/子目录" "$scratch/config" "$scratch/runtime"
chmod 700 "$scratch/runtime"
head -c 126 /dev/zero | tr '\0' x >"$folder/你好.pas"
head -c 3000 /dev/zero | tr '\0' y >"$folder/说明.txt"
touch -d '2026-12-22 14:03' "$folder/你好.pas" "$folder/说明.txt" "$folder/子目录"
# The dialog opens in the folder the editor was started in.
(cd "$folder" && HOME=$scratch XDG_CONFIG_HOME=$scratch/config XDG_RUNTIME_DIR=$scratch/runtime \
  XDG_STATE_HOME=$scratch/state LC_ALL=$locale LANG=$locale LANGUAGE= exec "$app" \
  >/dev/null 2>&1) &
editor=$!

# The main window, once the splash (three seconds) has handed over to it.
sleep 4
win=$(xdotool search --sync --onlyvisible --name 'KORVANE PASCAL' 2>/dev/null | tail -n1)
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
sleep 0.5
# 文件 → 打开 from the keyboard: Alt reaches the menu bar, Down opens 文件, Return its first entry.
xdotool key alt
sleep 0.3
xdotool key Down
sleep 0.3
xdotool key Return
sleep 2
dialog=$(xdotool getactivewindow)
import -window "$dialog" -frame "$scratch/dialog.png" 2>/dev/null ||
  import -window root "$scratch/dialog.png"
mkdir -p "$(dirname "$out")"
# A palette of its own keeps the file small.
convert "$scratch/dialog.png" -strip -colors 96 "PNG8:$out"
echo "wrote $out ($(identify -format '%wx%h' "$out"))"
