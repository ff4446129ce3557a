"""The folder tree of docs/architecture.md is the tree of src/: every folder
that holds sources is drawn, and nothing that is not there."""
import os
import re
import sys

root = sys.argv[1]
text = open(os.path.join(root, "docs", "architecture.md"), encoding="utf-8").read()
block = text.split("## What each folder owns", 1)[1].split("```")[1]
drawn, stack = set(), []
for line in block.splitlines():
    m = re.match(r"^( *)([a-z_]+)/", line)
    if not m:
        continue
    depth = len(m.group(1)) // 2
    del stack[depth:]
    stack.append(m.group(2))
    drawn.add("/".join(stack))

present = set()
src = os.path.join(root, "src")
for folder, _, files in os.walk(src):
    if any(f.endswith((".h", ".cpp")) for f in files):
        present.add(os.path.relpath(folder, root))
        parent = os.path.dirname(os.path.relpath(folder, root))
        while parent:
            present.add(parent)
            parent = os.path.dirname(parent)

missing, extra = sorted(present - drawn), sorted(drawn - present)
for f in missing:
    print("not drawn in docs/architecture.md:", f)
for f in extra:
    print("drawn in docs/architecture.md but not in the sources:", f)
sys.exit(1 if missing or extra else 0)
