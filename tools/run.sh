#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Quick start: install what is missing, build, and open the window. Where no display is there to
# open it on (neither DISPLAY nor WAYLAND_DISPLAY set, and no QT_QPA_PLATFORM chosen: a server, a
# container, ssh without -X), only the headless runner is built, and the script says how to use
# it and exits 1 rather than let the window abort.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
cmake -S "$root" --preset release >/dev/null
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  cmake --build "$root/build" -j"$(nproc)" --target ambrevil-sim
  sim=$root/build/src/cli/ambrevil-sim
  cat >&2 <<MESSAGE
run.sh: no display here (DISPLAY and WAYLAND_DISPLAY are not set), so the window cannot open.
The headless runner ambrevil-sim is built, and runs the same worlds:
  $sim --randomize-seed 1 --png world.png
  $sim --help
With a display (a desktop, ssh -X), run this script again for the window.
MESSAGE
  exit 1
fi
cmake --build "$root/build" -j"$(nproc)" --target ambrevil ambrevil-sim
exec "$root/build/src/ui/ambrevil"
