#!/usr/bin/env bash
# Runs the window on a virtual X display for a few hundred steps and saves it as a picture.
# Usage: tools/screenshot.sh [build-dir] [out.png] [steps]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
out="${2:-$root/docs/window.png}"
steps="${3:-300}"
program="$build/tools/ambrevil-window-tool"
[[ -x "$program" ]] || { echo "no window tool at $program; build first" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" "$program" --screenshot "$out" --steps "$steps" \
  2>/dev/null
[[ -s "$out" ]] || { echo "no picture was saved" >&2; exit 1; }
echo "saved $out after $steps steps"
