#!/bin/sh
# Runs one test program as in the session of someone who uses a screen reader: its own X
# server, a session bus with the accessibility bus on it, and Qt's accessibility bridge on.
# Offscreen, Qt reports no assistive technology and sends no accessibility events at all.
exec dbus-run-session -- sh -c '
  /usr/libexec/at-spi-bus-launcher &
  launcher=$!
  QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  status=$?
  kill $launcher
  exit $status
' sh "$@"
