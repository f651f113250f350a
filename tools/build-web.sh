#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the web page: the core compiled to WebAssembly with Debian's emscripten (portable
# arithmetic on), and the page's files beside it, as a static site in OUT (build-web/site by
# default): index.html, its scripts and style, ambrevil.js and ambrevil.wasm. Nothing is
# downloaded: emscripten's ports are not used, and its library cache is the one Debian ships.
#   tools/build-web.sh [OUT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-web/site}
build=${AMBREVIL_WEB_BUILD_DIR:-$root/build-web/cmake}
for tool in emcmake emcc node; do
  command -v "$tool" >/dev/null || {
    echo "build-web.sh: '$tool' not found; install Debian's emscripten (tools/install-deps.sh --web)" >&2
    exit 1
  }
done
# Debian's emscripten runs its JavaScript optimizer with node, which finds its parser (acorn)
# only in Debian's own module folder.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DAMBREVIL_PORTABLE_ARITHMETIC=ON -DAMBREVIL_BUILD_UI=OFF -DAMBREVIL_BUILD_TESTS=OFF \
  -DAMBREVIL_BUILD_BENCH=OFF -DAMBREVIL_BUILD_PYTHON=OFF -DAMBREVIL_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
mkdir -p "$out"
site_files=(index.html page.css page.js address.js controls.js dom.js engine.js files.js form.js loop.js
  paint.js plot.js readouts.js recording.js series.js state.js world.js ambrevil.js ambrevil.wasm)
for file in "${site_files[@]}"; do
  cp "$build/src/web/$file" "$out/$file"
done
echo "build-web.sh: the site is in $out ($(du -cb "${site_files[@]/#/$out/}" | tail -1 | cut -f1) bytes)"
