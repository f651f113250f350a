#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the window for a few hundred steps on a virtual X display, maximized by a window manager
# (openbox), and saves the whole screen, title bar included, as a picture.
# Usage: tools/screenshot.sh [build-dir] [out.png] [steps] [screen size, default 1280x800]
# Needs xvfb-run and openbox (Debian: apt-get install xvfb xauth openbox).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=tools/lib.sh
source "$root/tools/lib.sh"
build="${1:-$root/build}"
out="${2:-$root/docs/window.png}"
steps="${3:-300}"
size="${4:-1280x800}"
program="$build/tools/ambrevil-window-tool"
[[ -x "$program" ]] || { echo "no window tool at $program; build first" >&2; exit 1; }
program="$(cd "$(dirname "$program")" && pwd)/$(basename "$program")"
for tool in xvfb-run openbox; do
  require_command "$tool" "Debian: apt-get install xvfb xauth openbox"
done
mkdir -p "$(dirname "$out")"
out="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"
rm -f "$out"
# openbox starts the window once it manages the screen, and leaves when the window has closed.
startup=$(printf '%q ' sh -c '"$0" --screenshot "$1" --steps "$2" --grab screen; openbox --exit' \
  "$program" "$out" "$steps")
timeout 120 xvfb-run -a -s "-screen 0 ${size}x24" openbox --startup "$startup" >/dev/null 2>&1
[[ -s "$out" ]] || { echo "no picture was saved" >&2; exit 1; }
echo "saved $out after $steps steps at $size"
