#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the bash completion against the runner: it must offer exactly the options that --help
# lists, the three sniffing methods after --method, file names after the options that write
# files, and nothing after an option that takes a number. Runs it without bash-completion's
# helpers, and with them too where that package is installed.
#   packaging/check-completion.sh RUNNER COMPLETION_FILE
set -euo pipefail
runner=$(realpath "$1")
completion=$(realpath "$2")
helpers=/usr/share/bash-completion/bash_completion
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$runner" --help | sed -n 's/^  \(--[a-z-]*\).*/\1/p' | sort >"$work/help"
[ -s "$work/help" ] || { echo "no options found in $runner --help" >&2; exit 1; }
bash -c 'source "$1" && declare -F _ambrevil_sim' _ "$completion" >/dev/null ||
    { echo "$completion does not define _ambrevil_sim" >&2; exit 1; }
mkdir "$work/files"
touch "$work/files/counts.csv" "$work/files/coast.png"

# Prints the completions bash offers for a command line whose last word is being typed.
complete_line() { # helpers-file-or-empty, words...
    local source_helpers=$1
    shift
    (
        cd "$work/files"
        # shellcheck source=/dev/null
        [ -z "$source_helpers" ] || source "$source_helpers"
        # shellcheck source=/dev/null
        source "$completion"
        COMP_WORDS=("$@")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        COMPREPLY=()
        _ambrevil_sim ambrevil-sim "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort
    )
}

failures=0
expect() { # what, expected, actual
    if [ "$2" != "$3" ]; then
        printf 'FAIL %s\n  expected: %s\n  got:      %s\n' "$1" "${2//$'\n'/ }" "${3//$'\n'/ }" >&2
        failures=$((failures + 1))
    fi
}

mapfile -t numeric < <("$runner" --help | sed -n 's/^  \(--[a-z-]*\) N .*/\1/p')
[ ${#numeric[@]} -gt 0 ] || { echo "no options taking a number in $runner --help" >&2; exit 1; }
modes=("")
[ -r "$helpers" ] && modes+=("$helpers")
for mode in "${modes[@]}"; do
    label=${mode:+ (with bash-completion)}
    offered=$(complete_line "$mode" ambrevil-sim --)
    missing=$(comm -23 "$work/help" <(echo "$offered"))
    extra=$(comm -13 "$work/help" <(echo "$offered"))
    expect "options --help lists but the completion misses$label" "" "$missing"
    expect "options the completion offers but --help does not list$label" "" "$extra"
    expect "--ra$label" "--randomize-seed" "$(complete_line "$mode" ambrevil-sim --steps 5 --ra)"
    expect "--method$label" "$(printf 'hill\nnone\nroulette')" \
        "$(complete_line "$mode" ambrevil-sim --method '')"
    expect "--method r$label" "roulette" "$(complete_line "$mode" ambrevil-sim --method r)"
    for option in --dump --png --csv --summary --resume --merge-summaries; do
        expect "$option co$label" "$(printf 'coast.png\ncounts.csv')" \
            "$(complete_line "$mode" ambrevil-sim "$option" co)"
    done
    for option in "${numeric[@]}"; do
        expect "$option takes a number$label" "" "$(complete_line "$mode" ambrevil-sim "$option" '')"
    done
done
checked=$(wc -l <"$work/help")
if [ "$failures" -gt 0 ]; then
    echo "bash completion: $failures mismatches" >&2
    exit 1
fi
echo "bash completion: matches the $checked options of --help (${#modes[@]} modes)"
