#!/bin/bash
# Makes every committed fixture of the reader tests again, with Debian's Python and its
# packages (python3-openpyxl, python3-xlwt, python3-dbf, installed by scripts/install-deps.sh).
# Usage: scripts/fixtures.sh [FOLDER]   (default: tests/leer/fixtures itself)
set -euo pipefail
aqui="$(cd "$(dirname "$0")/.." && pwd)"
fuentes="$aqui/tests/leer/fixtures"
if [ $# -ge 1 ]; then
  mkdir -p "$1"
  export HK_FIXTURES_DESTINO="$(cd "$1" && pwd)"
fi
for guion in hacer_libros.py hacer_xls.py hacer_xlsb.py hacer_dbf.py; do
  /usr/bin/python3 "$fuentes/$guion"
done
