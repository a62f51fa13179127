#!/usr/bin/env bash
# Opens a file in the real editor the way a user does and measures it from outside: the editor
# runs on a virtual X display (Xvfb, openbox), the Open button is clicked, the path typed into
# the file dialog and Return pressed; once the process has used no CPU for a second it is idle,
# everything painted. Prints the seconds from Return to idle and the process's peak resident
# set (VmHWM) in MiB.
#   bench/outside_open.sh EDITOR FILE...   (one editor process per file)
# Needs: xvfb xauth openbox xdotool (Debian).
set -euo pipefail
app=$1
shift
cd "$(dirname "$0")/.."
export APP=$app
. tools/xsession.sh

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Waits until the process has used no CPU for a second; echoes the time it last did.
wait_idle() {
  local pid=$1 last now t_last
  last=$(ticks "$pid")
  t_last=$(date +%s.%N)
  while sleep 0.2; do
    now=$(ticks "$pid")
    if [ "$now" != "$last" ]; then
      last=$now
      t_last=$(date +%s.%N)
    elif awk -v a="$(date +%s.%N)" -v b="$t_last" 'BEGIN { exit !(a - b >= 1.0) }'; then
      echo "$t_last"
      return
    fi
  done
}

for file in "$@"; do
  xsession_start
  sleep 4 # the splash's three seconds
  win=$(main_window 0 0)
  wait_idle "$editor" >/dev/null
  # The Open button C1[1], just under the menu bar.
  xdotool mousemove --window "$win" 48 38 click 1
  dialog=$(xdotool search --sync --onlyvisible --name '打开|Open' | head -n1)
  sleep 0.5
  xdotool key --window "$dialog" ctrl+a
  xdotool type --delay 5 "$file"
  sleep 0.3
  start=$(date +%s.%N)
  xdotool key Return
  idle=$(wait_idle "$editor")
  hwm=$(awk '/VmHWM/ {print $2}' "/proc/$editor/status")
  awk -v f="$(basename "$file")" -v s="$start" -v e="$idle" -v k="$hwm" \
    'BEGIN { printf "%s: open to idle %.2f s, peak RSS %.1f MiB\n", f, e - s, k / 1024 }'
  kill "$editor" "$wm" "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
  trap - EXIT
done
