#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Quick start: install what is missing, build, and open the window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
cmake -S "$root" --preset release >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target ambrevil ambrevil-sim
exec "$root/build/src/ui/ambrevil"
