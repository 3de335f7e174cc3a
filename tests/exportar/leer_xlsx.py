# Prints a workbook as JSON: sheet names, and for the first sheet every cell as
# [row, column, value, data type, bold].
import json
import sys

import openpyxl

libro = openpyxl.load_workbook(sys.argv[1])
hoja = libro.worksheets[0]
celdas = []
for fila in hoja.iter_rows():
    for c in fila:
        if c.value is not None:
            celdas.append([c.row, c.column, c.value, c.data_type, bool(c.font.b)])
print(json.dumps({"hojas": libro.sheetnames, "celdas": celdas}))
