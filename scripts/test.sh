#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds Tarvonel and runs
# all tests with ctest. Usage: bash scripts/test.sh [preset]  (default|debug|clang)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"

bash scripts/setup.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
# Widgets and painting run without a display.
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
ctest --preset "$preset" -j2
