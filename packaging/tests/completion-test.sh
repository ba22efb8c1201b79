#!/usr/bin/env bash
# Bash completion of quorvane-list, as bash-completion runs it: commands,
# each command's options, and the saved descriptions for --descr read from
# the table the command line names; then quorvane's: the descriptions of the
# table beside it, --all-databases, and the options after the backup file;
# then quorvane-schedule's: commands, add's options, the descriptions beside
# it, the days, and the schedules' names for remove.
#
#   completion-test.sh COMPLETION_FILE QUORVANE_LIST QUORVANE_COMPLETION_FILE
#                      SCHEDULE_COMPLETION_FILE QUORVANE_SCHEDULE
set -euo pipefail

completion=$(realpath "$1")
program=$(realpath "$2")
quorvane_completion=$(realpath "$3")
schedule_completion=$(realpath "$4")
schedule_program=$(realpath "$5")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

"$program" init "$work"
for descr in "Sede" "Sede dell'ufficio" "Prod"; do
    "$program" add --dir "$work" --descr "$descr" --host srv1 --user backup --password-stdin <<<secret
done

# What completing the end of the line offers, one word a line.
complete_line() { # line [completion file, function]
    bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$3"
        COMP_LINE=$2
        COMP_POINT=${#COMP_LINE}
        read -ra COMP_WORDS <<<"$COMP_LINE"
        [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        "$4"
        ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}"' _ "$1" "$1" "${2:-$completion}" "${3:-_quorvane_list}"
}

failures=0
with_completion=()
expect() { # line, expected words...
    local line=$1; shift
    local got want
    got=$(complete_line "$line" "${with_completion[@]}" | sort)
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

# quorvane, beside a quorvane-list and the table they share.
mkdir "$work/bin"
cp "$program" "$work/bin/quorvane-list"
printf '#!/bin/sh\n' >"$work/bin/quorvane"
chmod +x "$work/bin/quorvane"
cp "$work/list.srv" "$work/list.mdx" "$work/bin/"
with_completion=("$quorvane_completion" _quorvane)
expect "$work/bin/quorvane S" 'Sede' "Sede\\ dell\\'ufficio"
expect "$work/bin/quorvane -" --help --version
expect "$work/bin/quorvane Prod " --all-databases
expect "$work/bin/quorvane Prod Vendite x.bak --" --type --full-if-needed --verify --copy-only --compress --test-restore --keep-days --restore --replace --from-history --stop-at
expect "$work/bin/quorvane Prod Vendite x.bak --type " full differential log
expect "$work/bin/quorvane Prod --all-databases x.bak --type d" differential
expect "$work/bin/quorvane Prod --all-databases x.bak --verify --c" --copy-only --compress
# The days are the user's to type.
expect "$work/bin/quorvane Prod Vendite x.bak --keep-days "

# quorvane-schedule beside them, with a schedule of its own (no user
# manager in reach: the units are only written and linked).
cp "$schedule_program" "$work/bin/quorvane-schedule"
with_completion=("$schedule_completion" _quorvane_schedule)
env -u XDG_RUNTIME_DIR -u DBUS_SESSION_BUS_ADDRESS "$work/bin/quorvane-schedule" add Notte --descr Prod \
    --database Vendite --file x.bak --at 02:30 2>/dev/null
expect "$work/bin/quorvane-schedule " add show remove --help --version
expect "$work/bin/quorvane-schedule add Giorno --a" --all-databases --at
expect "$work/bin/quorvane-schedule add Giorno --descr S" 'Sede' "Sede\\ dell\\'ufficio"
expect "$work/bin/quorvane-schedule add Giorno --days mon,t" mon,tue mon,thu
expect "$work/bin/quorvane-schedule add Giorno --at "
expect "$work/bin/quorvane-schedule add Giorno --k" --keep-days
expect "$work/bin/quorvane-schedule add Giorno --type l" log
expect "$work/bin/quorvane-schedule remove " Notte
expect "$work/bin/quorvane-schedule remove Notte "

[ "$failures" -eq 0 ] && echo "completion-test: passed"
