#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Photographs the web page in headless Chromium: the pinned world --randomize-seed 1 after 300
# steps, stopped, with its hash.
#   tools/web-screenshot.sh [OUT.png] [QUERY]      (docs/web.png by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/docs/web.png}")
"$root/tools/build-web.sh" "$root/build-web/site" >/dev/null
cd "$root/tests/web"
[ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund --loglevel=error
AMBREVIL_WEB_SITE="$root/build-web/site" node screenshot.mjs "$out" "${2:-?randomize-seed=1&steps=300}"
