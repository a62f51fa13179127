#!/usr/bin/env bash
# Runs the editor on a virtual X display with Free Pascal's text IDE chosen, types a program
# that prints Chinese, presses the run button, runs the program in fp (Ctrl+F9), answers its
# question and writes fp's user screen as the program leaves it:
#   docs/screenshots/run-output.png
# Needs: xvfb xauth openbox xdotool imagemagick xterm fp-ide (Debian). Build first.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/xsession.sh
xsession_start xterm fp
sleep 4.5 # the splash first, then the main window

# The choice of IDE goes straight into the scratch settings; choosing it through the window
# is what run-fp.png shows.
printf '[pascal]\nby=%s\n' "$(command -v fp)" >"$scratch/config/qmr.ini"

win=$(main_window 20 20)
LC_ALL=C.UTF-8 xdotool type --delay 40 $'program sum;\rvar a, b: integer;'
xdotool mousemove --window "$win" 200 120 click 1
sleep 0.3
LC_ALL=C.UTF-8 xdotool type --delay 100 $'begin\r  writeln(\'请输入两个整数：\');\r  readln(a, b);\r  writeln(\'两数之和是 \', a + b, \'。\');\rend.'
sleep 0.3

# The run button, the fourth of the toolbar row; then fp in its terminal window.
xdotool mousemove --window "$win" "${RUN_X:-112}" "${RUN_Y:-40}" click 1
term=$(xdotool search --sync --onlyvisible --class xterm | head -n1)
xdotool windowmove "$term" 300 180
xdotool windowactivate --sync "$term" >/dev/null 2>&1 || true
sleep 2
xdotool key ctrl+F9 # compile and run
sleep 4
xdotool type --delay 80 '3 4'
xdotool key Return
sleep 2 # the program has ended; fp shows its user screen until a key is pressed
import -window root "$out/run-output.png"
echo "wrote $out/run-output.png"
