"""Prints every value cell of every sheet of a .xls workbook as xlrd reads it,
one line each: <sheet> <row> <col> <kind> <value>, texts as hex of UTF-8 and
numbers as repr, so the fuzz target compares them exactly."""
import sys

import xlrd

book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
out = []
for s in range(book.nsheets):
    ws = book.sheet_by_index(s)
    out.append("sheet %d %s" % (s, ws.name.encode("utf-8", "surrogatepass").hex()))
    for r in range(ws.nrows):
        for c in range(ws.row_len(r)):
            cell = ws.cell(r, c)
            if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                continue
            if cell.ctype == xlrd.XL_CELL_BOOLEAN:
                kind, value = "bool", str(int(cell.value))
            elif cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                kind, value = "number", repr(float(cell.value))
            elif cell.ctype == xlrd.XL_CELL_TEXT:
                kind, value = "text", cell.value.encode("utf-8", "surrogatepass").hex()
            else:
                kind, value = "other", str(cell.value)
            out.append("%d %d %d %s %s" % (s, r, c, kind, value))
sys.stdout.write("\n".join(out) + "\n")
