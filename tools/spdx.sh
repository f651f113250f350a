#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Keeps the SPDX license line (the MIT license's identifier) at the top of every source file,
# written in each file's own comment syntax:
#   tools/spdx.sh --check [FILE...]   lists the files without it (or naming another license) and
#                                     fails if there are any
#   tools/spdx.sh --add [FILE...]     adds it where it is missing
# Without FILEs: every file git knows in the repository (tracked, or new and not ignored).
# The line goes first, or just after what must stay first: a #! line, an XML declaration, an
# HTML doctype, a CSS @charset, a Python coding line. Binary files, data (JSON, CSV, text) and
# documents (Markdown, the license) carry none; a text file of a kind this script does not know
# fails the check, so that a new kind of file gets its comment syntax here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
license=MIT
tag="SPDX-License-Identifier:"
# The line stands on one of the first lines: after at most two that must come first.
top_lines=3

usage() {
  echo "usage: $0 --check|--add [FILE...]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
mode=$1
shift
case $mode in --check | --add) ;; *) usage ;; esac

# Sets `syntax` to the comment syntax of a file: "#", "//", "/*" (CSS), "<!--" (XML, HTML, SVG),
# '.\"' (troff), "none" (a file that carries no license line) or "unknown".
find_syntax() {
  local file=$1 name ext first=""
  name=${file##*/}
  name=${name%.in} # a template has the syntax of what it makes
  ext=${name##*.}
  [ "$ext" != "$name" ] || ext=""
  case $name in
  CMakeLists.txt | Makefile | Dockerfile | MANIFEST | .gitignore | .gitattributes | \
    .dockerignore | .prettierignore | .npmrc | .clang-format | .clang-tidy | .editorconfig)
    syntax="#"
    return
    ;;
  # py.typed is a marker whose text, when it has any, is read as a word.
  LICENSE | COPYING | NOTICE | AUTHORS | py.typed)
    syntax=none
    return
    ;;
  esac
  case $ext in
  cpp | cc | cxx | c | h | hpp | hh | hxx | ipp | inl | js | mjs | cjs | ts | mts | jsx | tsx | \
    glsl | vert | frag)
    syntax="//" ;;
  sh | bash | py | pyi | pyx | cmake | toml | yml | yaml | cfg | ini | gp | plt | slurm | \
    desktop | h2m | bash-completion | awk | sed | service | conf)
    syntax="#" ;;
  css | scss | less) syntax="/*" ;;
  html | htm | xml | svg | xsl | ui | qrc | vue | svelte) syntax="<!--" ;;
  [1-9]) syntax='.\"' ;;
  md | markdown | rst | json | jsonc | ipynb | csv | tsv | txt | lock | map | patch | diff | \
    png | jpg | jpeg | gif | ico | webp | ttf | otf | woff | woff2 | wasm | gz | zip | pdf)
    syntax=none ;;
  *)
    if [ -s "$file" ] && ! grep -qI . "$file"; then
      syntax=none # binary
      return
    fi
    IFS= read -r first <"$file" || true
    if [[ $first == '#!'*node* ]]; then
      syntax="//"
    elif [[ $first == '#!'* ]]; then
      syntax="#"
    else
      syntax=unknown
    fi
    ;;
  esac
}

# Sets `keep` to the number of lines at the top of a file that must stay before the license
# line, and `found` to the license that a line of its own among the first lines names, if any.
read_top() {
  local file=$1 line number=0 pattern
  pattern="^(#|//|/\*|<!--|\.\\\\\") $tag ([^ ]+)( \*/| -->)?$"
  keep=0
  found=""
  while [ "$number" -lt "$top_lines" ] && { IFS= read -r line || [ -n "$line" ]; }; do
    number=$((number + 1))
    line=${line%$'\r'}
    if [[ $line =~ $pattern ]]; then
      found=${BASH_REMATCH[2]}
      return
    fi
    # What must stay first: only at the very top, one after the other.
    if [ "$keep" = "$((number - 1))" ] && [ "$keep" -lt 2 ]; then
      case $line in
      '#!'* | '<?xml'* | '<!DOCTYPE'* | '<!doctype'* | '@charset'*) keep=$number ;;
      '#'*coding[:=]*) [ "$syntax" != "#" ] || keep=$number ;;
      esac
    fi
  done <"$file"
}

# Sets `line` to the license line in the file's comment syntax.
make_line() {
  case $syntax in
  "/*") line="/* $tag $license */" ;;
  "<!--") line="<!-- $tag $license -->" ;;
  *) line="$syntax $tag $license" ;;
  esac
}

add_line() {
  local file=$1
  {
    head -n "$keep" "$file"
    # A kept last line without its end of line gets one.
    [ "$(wc -l <"$file")" -ge "$keep" ] || echo
    echo "$line"
    tail -n +"$((keep + 1))" "$file"
  } >"$file.spdx-tmp"
  # Written back in place, so that the file keeps its mode.
  cat "$file.spdx-tmp" >"$file"
  rm -f "$file.spdx-tmp"
}

# The whole run is one function, read before it starts: --add may rewrite this very file.
main() {
  local files=() file status=0 added=0
  if [ $# -gt 0 ]; then
    files=("$@")
  else
    cd "$root"
    git rev-parse --is-inside-work-tree >/dev/null 2>&1 || {
      echo "$root is not a git work tree: name the files" >&2
      exit 2
    }
    while IFS= read -r -d '' file; do
      [ -f "$file" ] && [ ! -L "$file" ] && files+=("$file")
    done < <(git ls-files -z --cached --others --exclude-standard)
  fi

  for file in "${files[@]}"; do
    [ -f "$file" ] || { echo "$file: no such file" >&2; status=1; continue; }
    find_syntax "$file"
    case $syntax in
    none) continue ;;
    unknown)
      echo "$file: no comment syntax known for this kind of file (add it to tools/spdx.sh)"
      status=1
      continue
      ;;
    esac
    read_top "$file"
    if [ "$found" = "$license" ]; then
      continue
    elif [ -n "$found" ]; then
      echo "$file: names license $found, not $license"
      status=1
    elif [ "$mode" = --check ]; then
      echo "$file: no $tag line at the top"
      status=1
    else
      make_line
      add_line "$file"
      echo "$file: added '$line'"
      added=$((added + 1))
    fi
  done
  [ "$mode" = --check ] || echo "added the line to $added files"
  return "$status"
}
main "$@"; exit "$?"
