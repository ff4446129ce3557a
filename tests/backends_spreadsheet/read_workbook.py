"""Dumps the first sheet of a workbook as lines of text, one reader per format:
openpyxl for .xlsx, xlrd for .xls, so the tests compare what real readers see.

    sheet <name>
    <A1> <kind> <value> fmt=<number format> bold=<0|1> align=<general|left|center|right>
    width <column letter> <width in characters, padding included>
    selected <A1>          (xlsx only; xlrd does not read the selection)

With --exact, numbers are Python's repr of the double and texts the hex of
their UTF-8, so every bit and character is compared.
"""
import re
import sys

EXACT = "--exact" in sys.argv


def letter(col):
    s = ""
    col += 1
    while col:
        col, rem = divmod(col - 1, 26)
        s = chr(65 + rem) + s
    return s


def number(v):
    return repr(float(v)) if EXACT else "%.10g" % v


def show(text):
    if EXACT:
        return text.encode("utf-8", "surrogatepass").hex()
    return text.replace("\\", "\\\\").replace("\n", "\\n")


def xstring(text):
    """A cell text as the format defines it: _xHHHH_ is the character HHHH
    (openpyxl leaves inline texts as written)."""
    return re.sub("_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


# The built-in date formats under the names the writers use.
BUILTIN_NAMES = {"mm-dd-yy": "m/d/yyyy", "m/d/yy": "m/d/yyyy",
                 "m/d/yy h:mm": "m/d/yyyy h:mm", "general": "General"}


def fmt_name(f):
    return BUILTIN_NAMES.get(f.lower() if f.lower() == "general" else f, f)


def dump_xlsx(path):
    import openpyxl
    book = openpyxl.load_workbook(path)
    ws = book.worksheets[0]
    out = ["sheet " + ws.title]
    for row in ws.iter_rows():
        for cell in row:
            v = cell.value
            if v is None:
                if not cell.has_style:
                    continue
                kind, text = "blank", ""
            elif isinstance(v, bool):
                kind, text = "bool", "TRUE" if v else "FALSE"
            elif isinstance(v, (int, float)):
                kind, text = "number", number(v)
            elif isinstance(v, str):
                kind, text = "text", show(xstring(v))
            else:  # a date read through its format
                from openpyxl.utils.datetime import to_excel
                kind, text = "number", number(to_excel(v))
            out.append("%s %s %s fmt=%s bold=%d align=%s" % (
                cell.coordinate, kind, text, fmt_name(cell.number_format),
                1 if cell.font.b else 0, cell.alignment.horizontal or "general"))
    for key, dim in sorted(ws.column_dimensions.items()):
        if dim.customWidth:
            out.append("width %s %.2f" % (key, dim.width))
    out.append("selected " + ws.sheet_view.selection[0].activeCell)
    return out


def dump_xls(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    ws = book.sheet_by_index(0)
    out = ["sheet " + ws.name]
    aligns = {0: "general", 1: "left", 2: "center", 3: "right"}
    for r in range(ws.nrows):
        for c in range(ws.row_len(r)):
            cell = ws.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY:
                continue
            xf = book.xf_list[cell.xf_index]
            if cell.ctype == xlrd.XL_CELL_BLANK:
                kind, text = "blank", ""
            elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                kind, text = "bool", "TRUE" if cell.value else "FALSE"
            elif cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                kind, text = "number", number(cell.value)
            elif cell.ctype == xlrd.XL_CELL_TEXT:
                kind, text = "text", show(cell.value)
            else:
                kind, text = "other", str(cell.value)
            out.append("%s%d %s %s fmt=%s bold=%d align=%s" % (
                letter(c), r + 1, kind, text, fmt_name(book.format_map[xf.format_key].format_str),
                1 if book.font_list[xf.font_index].bold else 0, aligns.get(xf.alignment.hor_align, "other")))
    for c, info in sorted(ws.colinfo_map.items()):
        if info.width != 0:
            out.append("width %s %.2f" % (letter(c), info.width / 256.0))
    return out


def main():
    path = [a for a in sys.argv[1:] if a != "--exact"][0]
    with open(path, "rb") as f:
        magic = f.read(4)
    lines = dump_xls(path) if magic == b"\xd0\xcf\x11\xe0" else dump_xlsx(path)
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
