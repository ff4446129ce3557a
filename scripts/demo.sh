#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds Tarvonel and prints
# the label of a demo customer of the embedded demo company "01" on the
# built-in PDF printer. The last line printed is the path of the PDF.
# Usage: bash scripts/demo.sh [customer code]   (default C0042)
set -euo pipefail
cd "$(dirname "$0")/.."
customer="${1:-C0042}"

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target tarvonel_host
# Painting needs no display.
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
./build/default/bin/tarvonel label --customer "$customer" --printer "Tarvonel PDF" </dev/null
