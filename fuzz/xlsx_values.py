"""Prints every value cell of every sheet of a .xlsx workbook as openpyxl
reads it, one line each: <sheet> <row> <col> <kind> <value>, texts as hex of
UTF-8 (their _xHHHH_ escapes decoded, as the format defines them) and numbers
as repr, so the fuzz target compares them exactly. Numbers under a date
format stay numbers."""
import re
import sys

import openpyxl
import openpyxl.worksheet._reader as reader

reader.from_excel = lambda value, *args, **kwargs: value

book = openpyxl.load_workbook(sys.argv[1])
out = []
for s, ws in enumerate(book.worksheets):
    out.append("sheet %d %s" % (s, ws.title.encode("utf-8", "surrogatepass").hex()))
    for row in ws.iter_rows():
        for cell in row:
            v = cell.value
            if v is None:
                continue
            if isinstance(v, bool):
                kind, value = "bool", str(int(v))
            elif isinstance(v, (int, float)):
                kind, value = "number", repr(float(v))
            elif isinstance(v, str):
                text = re.sub("_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), v)
                kind, value = "text", text.encode("utf-8", "surrogatepass").hex()
            else:
                kind, value = "other", str(v)
            out.append("%d %d %d %s %s" % (s, cell.row - 1, cell.column - 1, kind, value))
sys.stdout.write("\n".join(out) + "\n")
