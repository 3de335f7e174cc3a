#!/usr/bin/env bash
# Runs inside an X display (xvfb-run): starts the program with the given arguments in the
# current folder, waits for its window, lets the page draw, then writes the window list and a
# dump of the screen into OUT_DIR and ends the program.
#   capturar.sh OUT_DIR PROGRAM [ARG...]
set -u
salida=$1; shift
"$@" >"$salida/salida.txt" 2>&1 &
pid=$!
for _ in $(seq 1 120); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Halvenkit Data": ("quillmesh"'; then break; fi
  if ! kill -0 "$pid" 2>/dev/null; then break; fi
  sleep 0.25
done
# The page draws its frame and opens the start files.
sleep "${HK_ESPERA:-6}"
xwininfo -root -tree >"$salida/ventanas.txt" 2>&1
xwd -root -silent >"$salida/pantalla.xwd"
if kill -0 "$pid" 2>/dev/null; then
  kill -TERM "$pid"
  wait "$pid"
  echo "ended by the test" >"$salida/estado.txt"
else
  wait "$pid"
  echo "$?" >"$salida/estado.txt"
fi
