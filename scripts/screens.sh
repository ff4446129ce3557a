#!/usr/bin/env bash
# Screenshots of the windows of the real host under a virtual display (Xvfb):
# the printer dialog, the demo listing's prompt window, the viewer on page 1
# of the demo listing, the destination window, a message box and the desktop
# window and the template designer (a report and a label sheet), saved as PNG
# files into docs/screens/.
#
#   scripts/screens.sh [BUILD-DIR]     (default build/default; build first)
#
# The windows carry the frames of a real window manager (openbox), as users
# see them. Needs xvfb, openbox, x11-utils and xdotool (scripts/setup.sh
# installs them).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
host=$build/bin/tarvonel
grab=$build/bin/tarvonel_grab
lib=$build/lib
out=$root/docs/screens
for tool in Xvfb openbox xdotool xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "screens.sh: $tool is missing (scripts/setup.sh)" >&2; exit 1; }
done
[[ -x $host && -x $grab ]] || { echo "screens.sh: build tarvonel_host and tarvonel_grab first" >&2; exit 1; }
mkdir -p "$out"

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own, on the first free number from 90.
n=90
while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$n" QT_QPA_PLATFORM=xcb LANG=C.UTF-8
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done

# The frame the window manager put around window $1: its ancestor below the root.
frame() {
  local id=$1 parent root
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  while :; do
    parent=$(xwininfo -children -id "$id" | awk '/Parent window id:/ {print $4}')
    [[ -z $parent || $parent == "$root" ]] && break
    id=$parent
  done
  echo "$id"
}

# The company's settings file in a common folder of our own, so the printer
# the dialog remembers is not written beside the built plug-in.
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_DATA_HOME/tarvonel/obrane" "$XDG_RUNTIME_DIR" "$work/pdf"
chmod 700 "$XDG_RUNTIME_DIR"
cp "$lib/BELMOR.01" "$XDG_DATA_HOME/tarvonel/obrane/"

# The id of the newest window titled exactly $1, waiting up to 15 s.
window() {
  local id=""
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -1 || true)
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "screens.sh: no window \"$1\"" >&2
  return 1
}

# Runs the host in the background, shoots window $1 into $2.png, then stops it.
shoot() {
  local title=$1 name=$2
  shift 2
  "$host" "$@" >/dev/null 2>&1 &
  local pid=$!
  pids+=("$pid")
  local id
  id=$(window "$title")
  sleep "${settle:-0.8}"  # let it paint
  "$grab" "$(frame "$id")" "$out/$name.png"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$out/$name.png"
}

params=(--param 01-01-2024 --param 31-03-2024 --param "C0885|C0887" --param "Primeiro trimestre" --param Falso)
shoot "Seleção de Impressora" printer-dialog label --customer C0885 --pdf-dir "$work/pdf"
shoot "Listagem de Vendas" prompt-window prompt "$lib/Vendas.rpt"
shoot "Listagem de Vendas" viewer report "$lib/Vendas.rpt" "${params[@]}" --to screen
shoot "Escolha destino do Mapa" destination-window report "$lib/Vendas.rpt" "${params[@]}" --to ask
# A message box: the engine cannot write a PDF into a folder that does not exist.
shoot "Tarvonel" message-box report "$lib/Vendas.rpt" "${params[@]}" --to pdf --output "$work/nao-existe/vendas.pdf"
shoot "Tarvonel .* Documentos de venda" desktop desktop
# The template designer: the demo listing, and the A4 label sheet with its other labels greyed;
# longer, for its preview to be laid out with the company's data.
settle=2 shoot "Desenhador de mapas — Vendas.rpt" designer-report design "$lib/Vendas.rpt"
# The sheet's customers from a parameter file beside a copy, as the prompt window would start.
mkdir -p "$work/etiquetas"
cp "$lib/Crpt_EtiqA4.rpt" "$work/etiquetas/"
printf 'C0051|C0360|C0441|C0885|C0887\n' >"$work/etiquetas/Crpt_EtiqA4.txt"
settle=2 shoot "Desenhador de mapas — Crpt_EtiqA4.rpt" designer-labels design "$work/etiquetas/Crpt_EtiqA4.rpt"
