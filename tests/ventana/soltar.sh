#!/usr/bin/env bash
# Runs inside an X display (xvfb-run): starts the program with one start file, takes a dump of
# the screen, drags FILE... from a drag source onto the window, and takes a second dump.
#   soltar.sh OUT_DIR PROGRAM SOURCE START_FILE FILE...
set -u
salida=$1 programa=$2 fuente=$3 inicio=$4; shift 4
"$programa" "$inicio" >"$salida/salida.txt" 2>&1 &
pid=$!
"$fuente" "$@" &
pid_fuente=$!
for _ in $(seq 1 120); do
  ventanas=$(xwininfo -root -tree 2>/dev/null)
  if grep -q '"Halvenkit Data": ("quillmesh"' <<<"$ventanas" && grep -q '"fuente"' <<<"$ventanas"; then break; fi
  sleep 0.25
done
sleep "${HK_ESPERA:-6}"
xwd -root -silent >"$salida/antes.xwd"
xdotool mousemove 1340 50 mousedown 1
sleep 0.3
for x in 1300 1200 1000 800 700 650 600; do xdotool mousemove "$x" 400; sleep 0.2; done
sleep 0.5
xdotool mouseup 1
sleep 3
xwd -root -silent >"$salida/despues.xwd"
kill -TERM "$pid" "$pid_fuente"
wait
