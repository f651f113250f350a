#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The web page's tests: builds the site (tools/build-web.sh), installs the locked playwright-core
# from the npm registry, and runs tests/web/*.test.mjs in Debian's headless Chromium, against the
# runner and the Python module of a native build:
#   tools/web-test.sh [BUILD]      (BUILD: a Release build folder, build by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
"$root/tools/install-deps.sh" --web
for tool in node npm; do
  command -v "$tool" >/dev/null || { echo "web-test.sh: '$tool' not found (Node.js 20 or later)" >&2; exit 1; }
done
[ -x "$build/src/cli/ambrevil-sim" ] || { echo "web-test.sh: no runner in $build" >&2; exit 1; }
"$root/tools/build-web.sh" "$root/build-web/site"
cd "$root/tests/web"
# playwright-core downloads no browser; it drives /usr/bin/chromium.
npm ci --no-audit --no-fund --loglevel=error
AMBREVIL_WEB_SITE="$root/build-web/site" AMBREVIL_SIM="$build/src/cli/ambrevil-sim" \
  AMBREVIL_PYTHONPATH="$build/python" node --test --test-concurrency=1
