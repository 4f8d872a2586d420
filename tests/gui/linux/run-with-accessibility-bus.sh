#!/bin/sh
# Runs a command on a virtual X display of its own, with a session bus and an accessibility
# bus of its own, so that Qt's accessibility bridge is on as it is beside a screen reader.
# Usage: run-with-accessibility-bus.sh AT-SPI-BUS-LAUNCHER COMMAND [ARG...]
launcher=$1
shift
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
exec dbus-run-session -- sh -c '"$0" & exec xvfb-run -a -s "-screen 0 1280x800x24" "$@"' \
  "$launcher" "$@"
