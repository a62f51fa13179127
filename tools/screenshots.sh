#!/usr/bin/env bash
# Runs the editor on a virtual X display and writes the README's screenshots:
#   docs/screenshots/splash.png   the start-up picture
#   docs/screenshots/main.png     the main window with a small program typed in
# Needs: xvfb xauth openbox xdotool imagemagick (Debian). Build first (bash tools/setup.sh test).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/xsession.sh
xsession_start
sleep 1.5
import -window root "$out/splash-screen.png"
# Crop to the splash, which is centred on the screen.
convert "$out/splash-screen.png" -crop 410x309+307+195 +repage "$out/splash.png"
rm -f "$out/splash-screen.png"

sleep 3
win=$(main_window 40 40)
# The lower pane has the focus: the declaration part first, then the main part above it.
xdotool type --delay 40 $'program hello;\rvar name: string;\r'
xdotool type --delay 200 '{ 说明部分 }'
sleep 0.3
xdotool mousemove --window "$win" 200 120 click 1
sleep 0.5
xdotool type --delay 40 $'begin\r  name := \'KORVANE\';\r  writeln(\''
xdotool type --delay 200 '你好'
xdotool type --delay 40 $', \', name);\rend.'
sleep 0.5
import -window "$win" -frame "$out/main.png" 2>/dev/null || import -window root -crop 600x500+30+20 "$out/main.png"
echo "wrote $out/splash.png $out/main.png"

# The About window, opened from its menu the way a user would.
xdotool mousemove --window "$win" 100 10 click 1
sleep 0.5
xdotool key Down Return
sleep 1
import -window root -crop 700x500+30+15 +repage "$out/about.png"
echo "wrote $out/about.png"
