#!/usr/bin/env bash
# Checks the engine's layers: a folder of motor/src includes ("folder/...") only itself and the
# folders below it, as the README draws them. unir and phi stand side by side and use neither
# the other. Prints every include that runs back up and fails if there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A nivel=([base]=0 [leer]=1 [analizar]=2 [unir]=3 [phi]=3 [exportar]=4 [comparar]=5)
malas=0
while IFS=: read -r archivo linea texto; do
  origen=${archivo#motor/src/}
  origen=${origen%%/*}
  destino=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$texto")
  [ "$origen" = "$destino" ] && continue
  if [ -z "${nivel[$origen]+x}" ] || [ -z "${nivel[$destino]+x}" ]; then
    echo "$archivo:$linea: folder not in the drawing: $texto" >&2
    malas=$((malas + 1))
  elif [ "${nivel[$destino]}" -ge "${nivel[$origen]}" ]; then
    echo "$archivo:$linea: $origen may not use $destino: $texto" >&2
    malas=$((malas + 1))
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' motor/src --include='*.h' --include='*.cpp' \
           | grep -v '^motor/src/[^/]*:')
if [ "$malas" -gt 0 ]; then
  echo "$malas include(s) against the engine's layers" >&2
  exit 1
fi
echo "engine layers: every include runs down"
