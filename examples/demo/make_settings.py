#!/usr/bin/env python3
"""Writes the demo company's settings file (Windows-1252, CR LF, owner-only).
Usage: make_settings.py <BELMOR.01> <database file>"""
import os
import sys

path, database = sys.argv[1], os.path.abspath(sys.argv[2])
text = ("[Ligação]\r\nServidor=%s\r\nEmpresa=EMPRESA01\r\nUser=tarvonel\r\nPassword=\r\n"
        % database)
tmp = path + ".tmp"
fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
with os.fdopen(fd, "wb") as f:
    f.write(text.encode("cp1252"))
os.replace(tmp, path)
