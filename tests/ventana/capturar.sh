#!/usr/bin/env bash
# Runs inside an X display (xvfb-run): starts the program with the given arguments in the
# current folder, waits for its window and for its page to be drawn and still (at most 60 s),
# then writes the window list and a dump of the screen into OUT_DIR and ends the program.
# HK_ARCHIVOS is how many files the page must list to count as drawn (1 unless told).
#   capturar.sh OUT_DIR PROGRAM [ARG...]
set -u
aqui=$(dirname "$0")
salida=$1; shift
"$@" >"$salida/salida.txt" 2>&1 &
pid=$!
for _ in $(seq 1 240); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Halvenkit Data": ("quillmesh"'; then break; fi
  if ! kill -0 "$pid" 2>/dev/null; then break; fi
  sleep 0.25
done
# The page draws its frame and opens the start files.
node "$aqui/esperar_pantalla.mjs" "$salida/pantalla.xwd" --pid "$pid" --archivos "${HK_ARCHIVOS:-1}"
xwininfo -root -tree >"$salida/ventanas.txt" 2>&1
if kill -0 "$pid" 2>/dev/null; then
  kill -TERM "$pid"
  wait "$pid"
  echo "ended by the test" >"$salida/estado.txt"
else
  wait "$pid"
  echo "$?" >"$salida/estado.txt"
fi
