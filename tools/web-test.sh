#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The web page's tests: builds the site (tools/build-web.sh), installs the locked playwright-core
# from the npm registry, and runs tests/web/*.test.mjs in Debian's headless Chromium, against the
# runner and the Python module of a native build:
#   tools/web-test.sh [BUILD]      (BUILD: a Release build folder, build by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tools/lib.sh
source "$root/tools/lib.sh"
build=$(cd "${1:-$root/build}" && pwd)
"$root/tools/install-deps.sh" --web
# Debian 12's own nodejs (18) is enough: the locked playwright-core needs Node.js 18 or later.
for tool in node npm; do
  require_command "$tool" "Node.js 18 or later: apt-get install nodejs npm"
done
node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 18 ]; then
  echo "web-test.sh: the tests need Node.js 18 or later; '$(command -v node)' is $(node --version)" >&2
  exit 1
fi
[ -x "$build/src/cli/ambrevil-sim" ] || { echo "web-test.sh: no runner in $build" >&2; exit 1; }
"$root/tools/build-web.sh" "$root/build-web/site"
cd "$root/tests/web"
# playwright-core downloads no browser; it drives /usr/bin/chromium.
npm ci --no-audit --no-fund --loglevel=error
# One file at a time (Node 18 has no --test-concurrency), each in TAP, whose counts are added up:
# a stage whose files hold no test fails.
export AMBREVIL_WEB_SITE="$root/build-web/site" AMBREVIL_SIM="$build/src/cli/ambrevil-sim" \
  AMBREVIL_PYTHONPATH="$build/python"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
passed=0
failed=0
for file in *.test.mjs; do
  status=0
  node --test --test-reporter=tap "$file" | tee "$log" || status=$?
  pass=$(sed -n 's/^# pass \([0-9][0-9]*\)$/\1/p' "$log" | tail -n 1)
  fail=$(sed -n 's/^# fail \([0-9][0-9]*\)$/\1/p' "$log" | tail -n 1)
  passed=$((passed + ${pass:-0}))
  failed=$((failed + ${fail:-0}))
  if [ "$status" != 0 ] || [ "${pass:-0}" = 0 ]; then
    echo "web-test.sh: $file failed (exit $status, ${pass:-no} tests passed)" >&2
    failed=$((failed + 1))
  fi
done
echo "web tests: $passed passed, $failed failed"
[ "$failed" = 0 ]
