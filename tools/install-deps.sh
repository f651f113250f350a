#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages Ambrevil builds and tests with, if any is missing. With
# --python, only those that building the Python module with pip (`pip install
# --no-build-isolation .` in a virtual environment) and running its examples need; with --web,
# only those that the web page builds and tests with (tools/web-test.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tools/lib.sh
source "$root/tools/lib.sh"
python_packages=(
  cmake make g++ pkg-config libpng-dev zlib1g-dev
  python3-dev python3-numpy pybind11-dev python3-matplotlib
  python3-venv python3-pip python3-setuptools python3-wheel
  python3-pandas python3-distributed jupyter-nbconvert python3-ipykernel mypy
)
web_packages=(emscripten chromium ffmpeg)
if [ "${1:-}" = --python ]; then
  packages=("${python_packages[@]}")
elif [ "${1:-}" = --web ]; then
  packages=("${web_packages[@]}")
else
  packages=(
    "${python_packages[@]}"
    libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
    qt6-base-dev libgl-dev
    fonts-wine
    xvfb xauth
    libtsan2
    clang libclang-rt-14-dev
    dpkg-dev help2man desktop-file-utils appstream lintian
    time
    gnuplot-nox parallel ffmpeg
  )
fi
# Node.js and npm for the web tests: Debian's own where the machine has none (a Node.js from
# elsewhere, with its own npm, is used as it is).
if [ "${1:-}" != --python ]; then
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi
need_packages "${packages[@]}"
