#!/usr/bin/env bash
# Whole tarvonel processes against their floors (bench/floor/): each command
# and its floor run alternately, several rounds, from the build tree, on the
# demo company in a fresh HOME; prints the median CPU time (user + system)
# and peak resident memory of each and their ratios, with the load average.
#   bench/ratios.sh [build folder] [rounds]   (default build/default, 15)
set -euo pipefail
build=$(cd "${1:-build/default}" && pwd)
rounds=${2:-15}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config TARVONEL_PDF_PRINTER_DIR=$work/PDF
export CUPS_SERVER=127.0.0.1:9 QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
bin=$build/bin
# The demo company's database, where the host finds it (the build tree's, or
# the copy made in the fresh HOME).
db=$("$bin/tarvonel" company list | awk -F '\t' '$1 == "01" { print $2 }')
[ -f "$db" ] || { echo "ratios.sh: the demo company's database was not found" >&2; exit 1; }

exec python3 - "$rounds" "$work" <<PY
import os, statistics, subprocess, sys
rounds, work = int(sys.argv[1]), sys.argv[2]
bin, db = "$bin", "$db"
pairs = [
    ("label --customer C0042",
     [f"{bin}/tarvonel", "label", "--customer", "C0042"],
     [f"{bin}/label_floor", db, "C0042", f"{work}/floor.pdf"]),
    ("labels --all-customers",
     [f"{bin}/tarvonel", "labels", "--all-customers", "--output", f"{work}/todos.pdf"],
     [f"{bin}/labels_floor", db, f"{work}/floor-todos.pdf"]),
]

def run(argv):
    """CPU seconds (user + system) and peak resident KiB of one process."""
    result = subprocess.run([f"{bin}/floor_rusage", *argv], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit(f"ratios.sh: {' '.join(argv)} failed with status {result.returncode}")
    user, system, peak = result.stdout.split()[-3:]
    return float(user) + float(system), int(peak)

print("load average before: %.2f %.2f %.2f" % os.getloadavg())
print(f"{rounds} rounds, alternating, after one warm-up round each; medians")
print("| command | CPU | floor CPU | CPU ratio | peak RSS | floor peak RSS | memory ratio |")
print("|---|---:|---:|---:|---:|---:|---:|")
for name, command, floor in pairs:
    run(command), run(floor)
    ours, theirs = [], []
    for _ in range(rounds):
        ours.append(run(command))
        theirs.append(run(floor))
    cpu, fcpu = (statistics.median(c for c, _ in s) for s in (ours, theirs))
    rss, frss = (statistics.median(m for _, m in s) for s in (ours, theirs))
    print(f"| {name} | {cpu * 1e3:.1f} ms | {fcpu * 1e3:.1f} ms | {cpu / fcpu:.2f} | "
          f"{rss / 1024:.1f} MiB | {frss / 1024:.1f} MiB | {rss / frss:.2f} |")
print("load average after: %.2f %.2f %.2f" % os.getloadavg())
PY
