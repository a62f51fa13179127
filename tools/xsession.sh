# Shared by the screenshot scripts (sourced, not run): a virtual X display with a window
# manager, and the editor started there with a scratch home so the user's settings are never
# touched. Sets: app, out, scratch, editor.
# Needs: xvfb xauth openbox xdotool imagemagick (Debian). Build first.

xsession_start() { # extra commands the caller needs, e.g. xterm fp
  app=${APP:-build/src/korvane}
  out=docs/screenshots
  for t in Xvfb openbox xdotool import "$@"; do
    command -v "$t" >/dev/null || {
      echo "missing $t: apt-get install -y xvfb xauth openbox xdotool imagemagick xterm fp-ide" >&2
      exit 1
    }
  done
  [ -x "$app" ] || { echo "no editor at $app: build it first" >&2; exit 1; }
  mkdir -p "$out"

  local display=:$((80 + RANDOM % 19))
  Xvfb "$display" -screen 0 1024x700x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  wm=
  editor=
  scratch=$(mktemp -d)
  trap 'kill $xvfb $wm $editor 2>/dev/null || true; rm -rf "$scratch"' EXIT
  export DISPLAY=$display
  sleep 1
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 1

  mkdir -p "$scratch/config" "$scratch/runtime"
  chmod 700 "$scratch/runtime"
  # Started in the scratch home: a text IDE writes its own files into the folder it inherits.
  app=$(realpath "$app")
  (cd "$scratch" && HOME=$scratch XDG_CONFIG_HOME=$scratch/config XDG_RUNTIME_DIR=$scratch/runtime \
    XDG_STATE_HOME=$scratch/state exec "$app" >/dev/null 2>&1) &
  editor=$!
}

# The main window, once the splash has handed over to it, moved to x y and active.
main_window() {
  local win
  win=$(xdotool search --sync --onlyvisible --name 'KORVANE PASCAL' | head -n1)
  xdotool windowmove "$win" "$1" "$2"
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
  sleep 0.5
  echo "$win"
}
