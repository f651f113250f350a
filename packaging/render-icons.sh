#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the program's icon from its SVG into the PNG sizes desktops look for. The PNGs are
# committed, so the build does not need the renderer; run this again after changing the SVG.
# Needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
svg="$here/org.example.ambrevil.svg"
for size in 16 32 48 64 128 256; do
  mkdir -p "$here/icons/${size}x${size}"
  rsvg-convert --width "$size" --height "$size" "$svg" \
    --output "$here/icons/${size}x${size}/org.example.ambrevil.png"
done
echo "rendered $(find "$here/icons" -name '*.png' | wc -l) PNGs from $svg"
