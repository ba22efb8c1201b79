#!/usr/bin/env bash
# Bash completion of quorvane-list, as bash-completion runs it: commands,
# each command's options, and the saved descriptions for --descr read from
# the table the command line names.
#
#   completion-test.sh COMPLETION_FILE QUORVANE_LIST
set -euo pipefail

completion=$(realpath "$1")
program=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

"$program" init "$work"
for descr in "Sede" "Sede dell'ufficio" "Prod"; do
    "$program" add --dir "$work" --descr "$descr" --host srv1 --user backup --password-stdin <<<secret
done

# What completing the end of the line offers, one word a line.
complete_line() { # line
    bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"
        COMP_LINE=$2
        COMP_POINT=${#COMP_LINE}
        read -ra COMP_WORDS <<<"$COMP_LINE"
        [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        _quorvane_list
        ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$1"
}

failures=0
expect() { # line, expected words...
    local line=$1; shift
    local got want
    got=$(complete_line "$line" | sort)
    want=$( (($# == 0)) || printf '%s\n' "$@" | sort)
    if [ "$got" != "$want" ]; then
        echo "FAILED: '$line' offers:"$'\n'"$got"$'\n'"instead of:"$'\n'"$want" >&2
        failures=$((failures + 1))
    fi
}

expect "$program " init show add set remove --help --version
expect "$program s" show set
expect "$program remove --" --descr --dir
expect "$program set --d" --descr --dir
expect "$program remove --dir $work --descr S" 'Sede' "Sede\\ dell\\'ufficio"
expect "$program --dir $work set --descr " 'Prod' 'Sede' "Sede\\ dell\\'ufficio"
# A new description is the user's to type.
expect "$program add --dir $work --descr "
expect "$program add --descr x --host "

[ "$failures" -eq 0 ] && echo "completion-test: passed"
