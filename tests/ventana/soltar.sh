#!/usr/bin/env bash
# Runs inside an X display (xvfb-run): starts the program with one start file, takes a dump of
# the screen once its page is drawn, drags FILE... from a drag source onto the window, and
# takes a second dump once the page lists more files. Every wait is for a sign, each with a
# deadline: the windows listed, the page drawn and still, the drag begun, accepted and ended
# (the drag source says so on its output).
#   soltar.sh OUT_DIR PROGRAM SOURCE START_FILE FILE...
set -u
aqui=$(dirname "$0")
salida=$1 programa=$2 fuente=$3 inicio=$4; shift 4
"$programa" "$inicio" >"$salida/salida.txt" 2>&1 &
pid=$!
"$fuente" "$@" >"$salida/fuente.txt" 2>&1 &
pid_fuente=$!
for _ in $(seq 1 240); do
  ventanas=$(xwininfo -root -tree 2>/dev/null)
  if grep -q '"Halvenkit Data": ("quillmesh"' <<<"$ventanas" && grep -q '"fuente"' <<<"$ventanas"; then break; fi
  sleep 0.25
done
node "$aqui/esperar_pantalla.mjs" "$salida/antes.xwd" --pid "$pid"

# Moves the pointer through the points "x,y" given (if any), one at a time and over and over,
# until the drag source has said `linea` (at most 30 s).
mover_hasta() {
  local linea=$1; shift
  local puntos=("$@") i=0
  for _ in $(seq 1 150); do
    if grep -qx "$linea" "$salida/fuente.txt"; then return 0; fi
    if ((${#puntos[@]} > 0)); then
      xdotool mousemove "${puntos[i % ${#puntos[@]}]%,*}" "${puntos[i % ${#puntos[@]}]#*,}"
      i=$((i + 1))
    fi
    sleep 0.2
  done
  echo "the drag source never said $linea" >&2
  return 1
}
xdotool mousemove 1340 50 mousedown 1
mover_hasta empieza 1330,60 1320,70 1310,80
for x in 1300 1200 1000 800 700 650; do xdotool mousemove "$x" 400; done
mover_hasta acepta 600,400 605,400
xdotool mouseup 1
mover_hasta termina
node "$aqui/esperar_pantalla.mjs" "$salida/despues.xwd" --pid "$pid" --archivos 3
kill -TERM "$pid" "$pid_fuente"
wait
