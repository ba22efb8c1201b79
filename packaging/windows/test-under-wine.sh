#!/usr/bin/env bash
# Runs the Windows build under wine against the Linux build's test server:
#
#   packaging/windows/test-under-wine.sh ZIP LINUX_BUILD OUTDIR
#
# ZIP is build.sh's package, LINUX_BUILD the Linux build folder (its
# tds-test-server, quorvane-list and the independent dBase reader), OUTDIR
# where the window's screenshot is kept. Everything else lives in a
# temporary folder (the wine set-up included) that is removed at the end,
# with the wine server and the test server.
set -euo pipefail
zip=$(realpath "${1:?usage: $0 ZIP LINUX_BUILD OUTDIR}")
linux=$(realpath "${2:?usage: $0 ZIP LINUX_BUILD OUTDIR}")
out=${3:?usage: $0 ZIP LINUX_BUILD OUTDIR}
mkdir -p "$out"
out=$(realpath "$out")

work=$(mktemp -d)
server_pids=""
xvfb_pid=""
cleanup() {
    [ -n "$server_pids" ] && kill $server_pids 2>/dev/null || true
    WINEPREFIX=$work/wine wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
passed=0
failed=0
check() { # description, command...
    local what=$1; shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $what" >&2
    fi
}

# The X server comes first: wine's desktop, started with the first program
# of its session, keeps the display it found then, and the window needs one.
# A display number no other X server holds, chosen by Xvfb itself.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")

# Windows' interface fonts are not in wine: Qt would take the message font
# (Tahoma) and fall back to one wine cannot draw line edits' text with. A
# free font with the same metrics role stands in for them.
for font in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Segoe UI"; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /d "DejaVu Sans" /f >/dev/null 2>&1
done

# A program folder whose path is not ASCII, as a user's may be.
(cd "$work" && unzip -q "$zip")
folder=$work/Copie\ di\ sicurezza\ è\ ñ
mv "$work"/quorvane-*-windows-x86_64 "$folder"
winfolder=$(winepath -w "$folder")
list() { wine "$folder/quorvane-list.exe" "$@"; }
quorvane() { wine "$folder/quorvane.exe" "$@"; }

# The test servers, each on a port of its own, in a folder of its own where
# the backup files land under the names the statements gave them. The
# second writes backups that do not verify.
start_server() { # name, options...
    local name=$1; shift
    mkdir -p "$work/$name"
    (cd "$work/$name" && exec "$linux/bin/tds-test-server" --login sa:Secret1 --database Vendite "$@" >out) &
    echo $! >"$work/$name.pid"
    for _ in $(seq 100); do grep -q '^port ' "$work/$name/out" 2>/dev/null && break; sleep 0.1; done
    sed -n 's/^port //p' "$work/$name/out"
}
port=$(start_server server)
corrupt_port=$(start_server corrupt --corrupt-backups)
# A third takes a password with letters outside ASCII, for the prompt.
typed_password="Pässwörd€1"
typed_port=$(start_server typed --login "operatore:$typed_password")
server_pids="$(cat "$work/server.pid") $(cat "$work/corrupt.pid") $(cat "$work/typed.pid")"

# --- quorvane-list: the table the zip holds, then every command.
check "the zip's table lists nothing" test -z "$(list show 2>&1 | tr -d '\r')"
printf 'Secret1\n' | check "add a connection with a non-ASCII description" \
    list add --descr "Produzione è" --host 127.0.0.1 --port "$port" --user sa --password-stdin
check "show lists it" bash -c "wine '$folder/quorvane-list.exe' show | tr -d '\r' | grep -q 'Produzione è'"
check "set changes its host" list set --descr "Produzione è" --host "127.0.0.1:$port"
check "the Linux build reads the table" \
    bash -c "'$linux/bin/quorvane-list' show --dir '$folder' | grep -q 'Produzione è	127.0.0.1:$port	$port	sa'"
check "the independent reader reads it in order" bash -c "'$linux/dbf-oracle/build/dbf-oracle' check '$folder' >/dev/null"
check "the independent reader sees the row" \
    bash -c "'$linux/dbf-oracle/build/dbf-oracle' dump '$folder' | grep -q '^Produzione è|127.0.0.1:$port|'"

# --- quorvane-schedule, as far as wine's Task Scheduler goes: its schtasks
# answers /Query with nothing, so no schedule is listed; a schedule whose
# saved connection is not in the table is refused before schtasks is run.
schedule() { wine "$folder/quorvane-schedule.exe" "$@"; }
check "quorvane-schedule show lists nothing" test -z "$(schedule show 2>&1 | tr -d '\r')"
set +e
refused=$(schedule add Notte --descr Nessuna --database Vendite --file 'D:\Backup\v.bak' --at 02:30 2>&1)
refused_status=$?
set -e
check "quorvane-schedule refuses an unknown saved connection with 1" test "$refused_status" -eq 1
check "and says why" test "$(printf '%s' "$refused" | tr -d '\r')" = \
    'quorvane-schedule: no saved connection is described as "Nessuna".'

# --- the unattended run: success, then each documented failure status.
status() { # expected, arguments...
    local expected=$1; shift
    set +e
    quorvane "$@" >/dev/null 2>"$work/status.err"
    local got=$?
    set -e
    [ "$got" -eq "$expected" ] || { echo "status $got, not $expected: $*" >&2; cat "$work/status.err" >&2; return 1; }
}
check "a backup into a non-ASCII path ends with 0" status 0 "Produzione è" Vendite 'D:\Backup\vendite è.bak'
check "the server wrote it under that name" test -s "$work/server/D:\Backup\vendite è.bak"
check "a further word is ignored" status 0 "Produzione è" Vendite 'D:\Backup\v.bak' altro
check "an unknown description ends with 3" status 3 "Nessuna" Vendite 'D:\Backup\v.bak'
check "an unknown database ends with 5" status 5 "Produzione è" Assente 'D:\Backup\v.bak'
list add --descr "Spento" --host 127.0.0.1:1 --user sa --password-stdin <<<"x" >/dev/null
check "an unreachable server ends with 4" status 4 "Spento" Vendite 'D:\Backup\v.bak'
list add --descr "Rifiutato" --host "127.0.0.1:$port" --user sa --password-stdin <<<"Sbagliata" >/dev/null
check "a refused login ends with 4" status 4 "Rifiutato" Vendite 'D:\Backup\v.bak'
list add --descr "Guasto" --host "127.0.0.1:$corrupt_port" --user sa --password-stdin <<<"Secret1" >/dev/null
check "a backup that does not verify ends with 7" status 7 "Guasto" Vendite 'D:\Backup\v.bak' --verify
mkdir -p "$work/kept"
cp "$folder/list.srv" "$folder/list.mdx" "$work/kept/"
printf 'no table' >"$folder/list.srv"
check "an unreadable table ends with 2" status 2 "Produzione è" Vendite 'D:\Backup\v.bak'
cp "$work/kept/list.srv" "$folder/"
# A password sealed on another machine (by the Linux build, with its own
# key) is refused with the reason, and no server is asked.
mkdir -p "$work/linux-table"
"$linux/bin/quorvane-list" init "$work/linux-table" >/dev/null
XDG_CONFIG_HOME=$work/linux-config "$linux/bin/quorvane-list" add --dir "$work/linux-table" \
    --descr "Da Linux" --host "127.0.0.1:$port" --user sa --password-stdin <<<"Secret1" >/dev/null
cp "$work/linux-table/list.srv" "$work/linux-table/list.mdx" "$folder/"
check "a password sealed elsewhere ends with 2" status 2 "Da Linux" Vendite 'D:\Backup\v.bak'
check "and says why" grep -q "password" "$work/status.err"
cp "$work/kept/list.srv" "$work/kept/list.mdx" "$folder/"

# --- record locks: while one wine process edits a row (set waits for the
# new password on its standard input, holding the row's lock), another
# wine process is refused that row; once the first is done, it may.
mkfifo "$work/password"
# Held open for writing (read-write, so that opening it does not wait for a
# reader) until the password is written.
exec 4<>"$work/password"
start_editor() {
    wine "$folder/quorvane-list.exe" set --descr "Spento" --password-stdin <"$work/password" >"$work/editor.out" 2>&1 &
    editor=$!
}
start_editor
locked=""
for _ in $(seq 60); do
    locked=$(list set --descr "Spento" --host elsewhere 2>&1 | tr -d '\r' || true)
    [ "$locked" = "quorvane-list: Record locked." ] && break
    # The editor found the row locked by this very probe: it tries again.
    kill -0 "$editor" 2>/dev/null || start_editor
    sleep 0.5
done
check "a row another wine process edits is refused" test "$locked" = "quorvane-list: Record locked."
printf 'nuova\n' >&4
exec 4>&-
check "the editing process saves" wait "$editor"
check "the row is free once saved" list set --descr "Spento" --host elsewhere
check "remove works" list remove --descr "Spento"
check "the Linux build sees the row gone" bash -c "! '$linux/bin/quorvane-list' show --dir '$folder' | grep -q Spento"

# --- the password prompt at a console (script gives wine a terminal):
# letters outside ASCII arrive whole, as the console's own characters, and
# the saved password logs in; what is typed is not shown.
mkfifo "$work/typing"
script -qfec "wine '$folder/quorvane-list.exe' add --descr Tastiera --host 127.0.0.1:$typed_port --user operatore" \
    /dev/null <"$work/typing" >"$work/prompt.out" 2>&1 &
prompter=$!
exec 5>"$work/typing"
shown() { sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' "$work/prompt.out" | tr -d '\r'; }
for _ in $(seq 150); do shown | grep -q 'Password:' && break; sleep 0.2; done
prompted() { shown | grep -q 'Password:' || { echo "the console showed:"; shown; } >&2; }
check "the console shows the prompt" prompted
sleep 1
# The program may have ended already: writing to it then must not end the test.
(printf '%s\r' "$typed_password" >&5) 2>/dev/null || true
exec 5>&-
check "a password typed at the console is saved" wait "$prompter"
not_shown() { ! shown | grep -qF "$typed_password"; }
check "the typed password is not shown" not_shown
check "the password typed with letters outside ASCII logs in" status 0 Tastiera Vendite 'D:\Backup\d.bak'

# --- a rebuilt index: the one kept above still lists the row removed since,
# so the next change finds it disagreeing and rebuilds it, while the table
# holds the old one open (Windows replaces no file a handle holds, unless
# the volume renames with POSIX semantics, which wine does not).
cp "$work/kept/list.mdx" "$folder/"
check "a change rebuilds an index that disagrees with the table" \
    list add --descr "Ricostruita" --host h --user sa --password-stdin <<<"x"
check "the independent reader reads the rebuilt index in order" \
    bash -c "'$linux/dbf-oracle/build/dbf-oracle' check '$folder' >/dev/null"
check "the rebuilt index lists the new row" \
    bash -c "wine '$folder/quorvane-list.exe' show | tr -d '\r' | grep -q '^Ricostruita'"

# --- libraries: one missing beside the program is not taken from the
# current folder or from PATH, where anyone could have put one of that name.
mkdir -p "$work/planted"
mv "$folder/Qt6Widgets.dll" "$work/planted/"
planted() { # the folder to start in, environment...
    local start=$1; shift
    set +e
    (cd "$start" && env "$@" timeout 60 wine "$folder/quorvane.exe" >/dev/null 2>"$work/planted.err")
    local got=$?
    set -e
    [ "$got" -eq 1 ] && grep -q "the windows cannot be loaded" "$work/planted.err" ||
        { echo "status $got" >&2; cat "$work/planted.err" >&2; return 1; }
}
check "a library is not loaded from the current folder" planted "$work/planted"
check "a library is not loaded from PATH" planted "$work" WINEPATH="$(winepath -w "$work/planted")"
mv "$work/planted/Qt6Widgets.dll" "$folder/"

# --- the window, on Xvfb: a top-level window titled "Quorvane" of the
# designed size, and its picture.
quorvane >"$work/window.log" 2>&1 &
for _ in $(seq 300); do
    window=$(xdotool search --name '^Quorvane$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.2
done
check "the window maps" test -n "$window" || { echo "DISPLAY=$DISPLAY"; cat "$work/window.log"; } >&2
if [ -n "$window" ]; then
    sleep 2
    geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
    check "the window has the designed size (688x521)" test "$geometry" = "688x521"
    import -window "$window" "$out/quorvane-window-under-wine.png"
    # "Avanti" at its designed place lists the current row's databases on
    # the Databases page; its picture is kept beside the first.
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove $((X + 620)) $((Y + 461)) click 1
    sleep 4
    import -window "$window" "$out/quorvane-databases-under-wine.png"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
