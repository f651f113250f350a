#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The web page's speed and size beside the native runner (bench/web_bench.mjs): builds the site
# and, if missing, the Release runner, then measures in headless Chromium.
#   bench/web-bench.sh [ROUNDS] [BUILD]      (7 rounds and build/ by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-7}
build=${2:-$root/build}
if [ ! -x "$build/src/cli/ambrevil-sim" ]; then
  cmake -S "$root" --preset release -B "$build" >/dev/null
  cmake --build "$build" -j"$(nproc)" --target ambrevil-sim
fi
"$root/tools/build-web.sh" "$root/build-web/site" >/dev/null
(cd "$root/tests/web" && { [ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund --loglevel=error; })
AMBREVIL_WEB_SITE="$root/build-web/site" AMBREVIL_SIM="$build/src/cli/ambrevil-sim" \
  node "$root/bench/web_bench.mjs" "$rounds"
