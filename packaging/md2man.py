#!/usr/bin/env python3
"""Turns one of Tarvonel's Markdown guides into a manual page (man(7)), so
the page is built from the guide and never drifts from it.
Usage: md2man.py GUIDE.md OUTPUT NAME SECTION VERSION "one-line summary"

Handles what the guides use: headings, paragraphs, "- " lists, fenced code,
tables (each row becomes a tagged paragraph), `code`, **bold** and links."""
import re
import sys


def escape(text):
    text = text.replace("\\", "\\e")
    return text.replace("-", "\\-")


def inline(text):
    """Markdown inline marks to roff fonts."""
    out = []
    for i, part in enumerate(re.split(r"(`[^`]*`)", text)):
        if i % 2:
            out.append("\\fB" + escape(part[1:-1]) + "\\fR")
            continue
        part = re.sub(r"\[([^\]]+)\]\([^)]+\)", r"\1", part)
        part = escape(part)
        part = re.sub(r"\*\*([^*]+)\*\*", r"\\fB\1\\fR", part)
        part = re.sub(r"(?<![\w*])\*([^*]+)\*(?![\w*])", r"\\fI\1\\fR", part)
        out.append(part)
    return "".join(out)


def line_safe(text):
    """A roff text line may not start with a control character."""
    return "\\&" + text if text[:1] in (".", "'") else text


def cells(row):
    row = row.strip().strip("|")
    return [c.strip().replace("\\|", "|") for c in re.split(r"(?<!\\)\|", row)]


def convert(lines, name, section, version, summary):
    out = ['.TH %s %s "" "Tarvonel %s" "Tarvonel"' % (name.upper(), section, version),
           ".SH NAME", "%s \\- %s" % (name, escape(summary))]
    paragraph = []
    i = 0

    def flush():
        if paragraph:
            out.append(line_safe(inline(" ".join(paragraph))))
            paragraph.clear()

    while i < len(lines):
        line = lines[i].rstrip("\n")
        stripped = line.strip()
        if stripped.startswith("```"):
            flush()
            out += [".PP", ".RS 2", ".nf"]
            i += 1
            while i < len(lines) and not lines[i].strip().startswith("```"):
                out.append(line_safe(escape(lines[i].rstrip("\n"))))
                i += 1
            out += [".fi", ".RE"]
        elif stripped.startswith("#"):
            flush()
            level = len(stripped) - len(stripped.lstrip("#"))
            title = stripped[level:].strip()
            if level == 1:
                out += [".SH DESCRIPTION"]  # the guide's own title
            elif level == 2:
                out += [".SH " + inline(title.upper())]
            else:
                out += [".SS " + inline(title)]
            out.append(".PP")
        elif stripped.startswith("|"):
            flush()
            rows = []
            while i < len(lines) and lines[i].strip().startswith("|"):
                rows.append(cells(lines[i]))
                i += 1
            i -= 1
            body = [r for r in rows[1:] if not all(set(c) <= set("-: ") for c in r)]
            for r in body:
                out += [".TP", line_safe(inline(r[0])), line_safe(inline(" \u2014 ".join(r[1:])))]
            out.append(".PP")
        elif stripped.startswith("- "):
            flush()
            item = [stripped[2:]]
            while i + 1 < len(lines) and lines[i + 1].startswith("  ") and lines[i + 1].strip():
                i += 1
                item.append(lines[i].strip())
            out += [".IP \\(bu 2", line_safe(inline(" ".join(item)))]
        elif not stripped:
            flush()
            out.append(".PP")
        else:
            paragraph.append(stripped)
        i += 1
    flush()
    # One paragraph break between blocks, none right after a heading.
    tidy = []
    for l in out:
        if l == ".PP" and tidy and (tidy[-1] == ".PP" or tidy[-1].startswith((".SH", ".SS"))):
            continue
        tidy.append(l)
    return "\n".join(tidy) + "\n"


def main():
    source, target, name, section, version, summary = sys.argv[1:7]
    with open(source, encoding="utf-8") as f:
        lines = f.readlines()
    page = convert(lines, name, section, version, summary)
    page += ('.SH SEE ALSO\n\\fBtarvonel\\fR(1)\n')
    with open(target, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
