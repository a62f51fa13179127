#!/bin/sh
# Runs one test program as in the session of someone who uses a screen reader: its own X
# server, a session bus with the accessibility bus on it, and Qt's accessibility bridge on.
# Offscreen, Qt reports no assistive technology and sends no accessibility events at all.
# The accessibility bus puts its socket in the runtime folder under a name of its own, the
# same for every session started without a display; a folder per run keeps tests that run at
# once apart.
runtime=$(mktemp -d) || exit 1
XDG_RUNTIME_DIR=$runtime dbus-run-session -- sh -c '
  /usr/libexec/at-spi-bus-launcher &
  launcher=$!
  QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  status=$?
  kill $launcher
  exit $status
' sh "$@"
status=$?
rm -rf "$runtime"
exit $status
