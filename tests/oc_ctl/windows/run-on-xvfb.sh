#!/bin/bash
# Runs the given command on a virtual X display of its own (Xvfb picks a free display number and
# tells it through a file descriptor), then stops the server.
set -u
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
for _ in $(seq 300); do
  [ -s "$work/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if ! [ -s "$work/display" ]; then
  echo "Xvfb did not start:"; cat "$work/xvfb.log"
  kill "$server" 2>/dev/null; rm -rf "$work"; exit 1
fi
DISPLAY=":$(head -n1 "$work/display")" QT_QPA_PLATFORM=xcb "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$work"
exit $status
