#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The layer check passes on the sources and catches what it is for: an include upwards (between
# the app layer's rooms too), one front end reaching into another, the byte plumbing knowing of
# worlds, a cycle, and a folder that holds no source to check.
#   tests/layers_test.sh CHECKER SRC
set -euo pipefail
checker=$1
src=$2
"$checker" "$src"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
refused() { # name, expected line, folder
    local out
    if out=$("$checker" "$3"); then
        echo "FAIL $1: passed"
        failures=$((failures + 1))
    elif ! grep -qF -- "$2" <<<"$out"; then
        echo "FAIL $1: expected '$2', got: $out"
        failures=$((failures + 1))
    fi
}
expect_fault() { # name, expected line, files as path=text...
    local name=$1 want=$2
    shift 2
    rm -rf "$work/src" && mkdir -p "$work/src"
    for file in "$@"; do
        mkdir -p "$(dirname "$work/src/${file%%=*}")"
        printf '%s\n' "${file#*=}" >"$work/src/${file%%=*}"
    done
    refused "$name" "$want" "$work/src"
}
expect_fault upward "world/grid.h: includes app/settings.h, a level above it" \
    'world/grid.h=#include "app/settings.h"' 'app/settings.h=// nothing'
expect_fault "io above state" "app/io/gzip_stream.h: includes app/state/state_file.h, a level above it" \
    'app/io/gzip_stream.h=#include "app/state/state_file.h"' 'app/state/state_file.h=// nothing'
expect_fault "io above app" "app/io/base64.cpp: includes app/settings.h, a level above it" \
    'app/io/base64.cpp=#include "app/settings.h"' 'app/settings.h=// nothing'
expect_fault "state above app" "app/state/state_read.cpp: includes app/settings.h, a level above it" \
    'app/state/state_read.cpp=#include "app/settings.h"' 'app/settings.h=// nothing'
expect_fault "io knows worlds" \
    "app/io/json_pull.h: includes simulation/world.h, which app/io/ may not know" \
    'app/io/json_pull.h=#include "simulation/world.h"' 'simulation/world.h=// nothing'
expect_fault "front end" "python/module.cpp: includes cli/options.h, another front end" \
    'python/module.cpp=#include "cli/options.h"' 'cli/options.h=// nothing'
expect_fault cycle "include cycle: app/a.h -> app/b.h -> app/a.h" \
    'app/a.h=#include "app/b.h"' 'app/b.h=#include "app/a.h"'
expect_fault "no level" "the folder gui/ has no level" 'gui/window.cpp=// nothing'
# A check that reads no file checks nothing: a wrong folder must not pass.
expect_fault "no sources" "no .h or .cpp file to check" 'notes.txt=// not a source'
refused "no folder" "no such folder" "$work/missing"
[ "$failures" -eq 0 ] || exit 1
echo "layer check: catches every fault"
