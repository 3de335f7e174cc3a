# Prints a workbook as JSON: for every sheet in order, its name, the widths of columns A and B
# (whole characters, 0 when unset) and every cell as [row, column, value, data type, bold].
import json
import sys

import openpyxl

libro = openpyxl.load_workbook(sys.argv[1])
hojas = []
for hoja in libro.worksheets:
    celdas = []
    for fila in hoja.iter_rows():
        for c in fila:
            if c.value is not None:
                celdas.append([c.row, c.column, c.value, c.data_type, bool(c.font.b)])
    anchos = []
    for letra in "AB":
        d = hoja.column_dimensions.get(letra)
        anchos.append(int(d.width) if d is not None and d.width else 0)
    hojas.append({"nombre": hoja.title, "anchos": anchos, "celdas": celdas})
print(json.dumps(hojas))
