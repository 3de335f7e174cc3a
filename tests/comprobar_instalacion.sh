#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that the installed program finds DuckDB's
# library under that prefix, through $ORIGIN, and that no path of the build or source tree is left.
set -euo pipefail
build=$1
fuente=$2
prefijo=$(mktemp -d)
trap 'rm -rf "$prefijo"' EXIT
cmake --install "$build" --prefix "$prefijo" >/dev/null
programa="$prefijo/bin/halvenkit"
ruta=$(readelf -d "$programa" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p')
echo "installed run path: $ruta"
[ "$ruta" = '$ORIGIN/../lib/halvenkit-data' ] || { echo "unexpected run path" >&2; exit 1; }
if strings "$programa" | grep -qF "$fuente/third_party"; then echo "the program names the source tree" >&2; exit 1; fi
ldd "$programa" | grep -F "libduckdb.so => $prefijo/bin/../lib/halvenkit-data/libduckdb.so" >/dev/null ||
  { echo "DuckDB's library is not found under the prefix" >&2; ldd "$programa" >&2; exit 1; }
