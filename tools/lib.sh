# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# What the scripts of tools/, fuzz/ and bench/ share; sourced, never run:
#   root=$(cd "$(dirname "$0")/.." && pwd)
#   # shellcheck source=tools/lib.sh
#   source "$root/tools/lib.sh"
# as_root CMD...           runs CMD as root: directly when root already, else through sudo
# apt_get ARGS...          apt-get as root, without questions, waiting for another apt or dpkg
# installed PACKAGE        whether the Debian package is installed
# need_packages PKG...     installs those of the Debian packages that are missing
# require_command CMD [HOW]  fails, naming CMD and how to get it, unless CMD is on the PATH
# Messages start with the name of the script that sourced this file.

as_root() {
  if [ "$(id -u)" = 0 ]; then
    "$@"
  else
    sudo "$@"
  fi
}

# Several builds may share a machine: a lock held by another apt or dpkg is waited for (up to ten
# minutes) instead of failing at once.
apt_get() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -qq "$@"
}

# A package of several architectures (libpng-dev and libpng-dev:arm64) has a status for each.
installed() {
  local status
  status=$(dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null) || return 1
  grep -qx 'install ok installed' <<<"$status"
}

need_packages() {
  local package missing=()
  for package in "$@"; do
    installed "$package" || missing+=("$package")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "${0##*/}: installing ${missing[*]}"
  apt_get update
  apt_get install --no-install-recommends "${missing[@]}" >/dev/null
}

require_command() {
  command -v "$1" >/dev/null || {
    echo "${0##*/}: '$1' not found${2:+; $2}" >&2
    exit 1
  }
}
