#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Serves the web page's site on this machine only, for a browser to open:
#   tools/serve-web.sh [SITE] [PORT]     (build-web/site and 8000 by default)
# then open http://127.0.0.1:PORT/ (the page loads its WebAssembly module by fetch, which
# browsers do not allow from file:// addresses). Ctrl-C stops it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
site=${1:-$root/build-web/site}
port=${2:-8000}
[ -f "$site/index.html" ] || {
  echo "serve-web.sh: no site in $site; build it with tools/build-web.sh" >&2
  exit 1
}
echo "serve-web.sh: http://127.0.0.1:$port/ (Ctrl-C stops)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"
