#!/usr/bin/env bash
# Measures our editor and every installed peer (Geany, FeatherPad, Mousepad) from outside, in
# rotating rounds, and prints a markdown table of medians: see bench/README.md.
#   bench/outside_peers.sh EDITOR [--quick] [--rounds N] [--inputs DIR] [--only NAMES]
#                          [--screenshots DIR] [--bench KORVANE_BENCH] [--items 1,4] [--sizes 20,64]
# Needs: xvfb xauth openbox xdotool imagemagick dbus python3-xlib (Debian); the peers from
# Debian too (apt-get install geany featherpad mousepad), each skipped when missing.
set -euo pipefail
here=$(dirname "$0")
missing=()
for t in Xvfb openbox xdotool import dbus-daemon; do
  command -v "$t" >/dev/null || missing+=("$t")
done
/usr/bin/python3 -c 'import Xlib.ext.damage' 2>/dev/null || missing+=(python3-xlib)
if [ ${#missing[@]} -gt 0 ]; then
  echo "missing ${missing[*]}: apt-get install -y xvfb xauth openbox xdotool imagemagick dbus python3-xlib" >&2
  exit 1
fi
exec /usr/bin/python3 "$here/outside_peers.py" "$@"
