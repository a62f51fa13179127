#!/usr/bin/env bash
# Runs the editor on a virtual X display, chooses Free Pascal's text IDE in the IDE location
# window, presses the run button and writes what appears: fp in a terminal window on the
# program.
#   docs/screenshots/run-fp.png
# Needs: xvfb xauth openbox xdotool imagemagick xterm fp-ide (Debian). Build first.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/xsession.sh
xsession_start xterm fp
sleep 4.5 # the splash first, then the main window

win=$(main_window 20 20)
xdotool type --delay 40 $'program hello;\rvar name: string;'
xdotool mousemove --window "$win" 200 120 click 1
sleep 0.3
xdotool type --delay 40 $'begin\r  name := \'KORVANE\';\r  writeln(\'Hello, \', name);\rend.'
sleep 0.3
# 设置 → PASCAL IDE所在位置, then "..." and pick fp in the file dialog, then "确定".
xdotool mousemove --window "$win" 60 8 click 1
sleep 0.5
xdotool key Down Return
form4=$(xdotool search --sync --onlyvisible --name '^编译$' | head -n1)
sleep 0.5
xdotool mousemove --window "$form4" 360 42 click 1
sleep 1.5
xdotool type --delay 30 "$(command -v fp)"
xdotool key Return
sleep 1
[ -n "${SHOT_CHOICE:-}" ] && import -window root "$SHOT_CHOICE"
xdotool mousemove --window "$form4" 188 64 click 1
sleep 0.5
grep -q "^by=$(command -v fp)\$" "$scratch/config/qmr.ini" || { echo "fp was not stored" >&2; exit 1; }

# The run button, the fourth of the toolbar row.
xdotool mousemove --window "$win" "${RUN_X:-112}" "${RUN_Y:-40}" click 1
sleep 3
import -window root "$out/run-fp.png"
echo "wrote $out/run-fp.png"
