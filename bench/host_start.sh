#!/usr/bin/env bash
# The host as a whole process: `tarvonel --help` and a whole `tarvonel label`
# on the demo company to the built-in PDF printer, timed with hyperfine.
#   bench/host_start.sh [build folder]   (default build/default)
# Runs under nice; the figures go in docs/performance.md.
set -euo pipefail
build=${1:-build/default}
tarvonel=$(cd "$build/bin" && pwd)/tarvonel
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config TARVONEL_PDF_PRINTER_DIR=$work/PDF
export CUPS_SERVER=127.0.0.1:9 QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
nice -n 19 hyperfine --warmup 3 --runs 30 --style basic --export-markdown "$work/host.md" \
  "$tarvonel --help" \
  "$tarvonel label --customer C0042" \
  "$tarvonel params $(dirname "$0")/../examples/demo/Vendas.rpt" </dev/null
cat "$work/host.md"
