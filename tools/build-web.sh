#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the web page: the core compiled to WebAssembly with Debian's emscripten (portable
# arithmetic on; the preset web of CMakePresets.json), and the page's files beside it, as a
# static site in OUT (build-web/site by default), as the web build installs it: index.html, its
# scripts and style, ambrevil.js and ambrevil.wasm. Nothing is downloaded: emscripten's ports are
# not used, and its library cache is the one Debian ships.
#   tools/build-web.sh [OUT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tools/lib.sh
source "$root/tools/lib.sh"
out=${1:-$root/build-web/site}
build=${AMBREVIL_WEB_BUILD_DIR:-$root/build-web/cmake}
for tool in emcmake emcc node; do
  require_command "$tool" "install Debian's emscripten (tools/install-deps.sh --web)"
done
# Debian's emscripten runs its JavaScript optimizer with node, which finds its parser (acorn)
# only in Debian's own module folder.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# emcmake gives the build the toolchain of the emscripten on the PATH.
emcmake cmake -S "$root" --preset web -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)"
cmake --install "$build" --prefix "$out" >/dev/null
# The files installed, as the build's manifest lists them: a folder given as OUT may hold others.
mapfile -t site_files <"$build/install_manifest.txt"
echo "build-web.sh: the site is in $out ($(du -cb "${site_files[@]}" | tail -1 | cut -f1) bytes)"
