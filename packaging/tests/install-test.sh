#!/usr/bin/env bash
# The program folder that `cmake --install` lays out: the programs and the
# windows' library side by side, nothing of the tests, an empty table made
# only when none is there, and the programs finding that table through a
# symbolic link to them.
#
#   install-test.sh BUILD_DIR
set -euo pipefail

build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
folder="$work/folder"

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$folder" >/dev/null
(cd "$folder" && find . -mindepth 1 | sort) >"$work/files"
printf '%s\n' ./libquorvane-gui.so ./list.mdx ./list.srv ./quorvane ./quorvane-list ./quorvane-schedule >"$work/expected"
diff -u "$work/expected" "$work/files" || fail "the folder holds other files than the program's"
[ "$("$folder/quorvane-list" show)" = "" ] || fail "the new table is not empty"

# A reinstall keeps the table with its rows.
"$folder/quorvane-list" add --descr Sede --host srv1 --user backup --password-stdin <<<secret
cmake --install "$build" --prefix "$folder" >/dev/null
"$folder/quorvane-list" show | grep -q "^Sede	srv1	0	backup$" || fail "a reinstall lost the saved connection"

# An index left without its table is not replaced either.
rm "$folder/list.srv"
cp "$folder/list.mdx" "$work/index"
cmake --install "$build" --prefix "$folder" >/dev/null
[ ! -e "$folder/list.srv" ] || fail "an install made a table beside an index of the user's"
cmp -s "$folder/list.mdx" "$work/index" || fail "an install changed the user's index"

# Started through a link from elsewhere, as from /usr/bin, the programs
# still use the table beside their real file.
rm "$folder/list.mdx"
"$folder/quorvane-list" init "$folder"
"$folder/quorvane-list" add --descr Link --host srv2 --user backup --password-stdin <<<secret
mkdir "$work/bin"
ln -s "$folder/quorvane-list" "$work/bin/quorvane-list"
ln -s "$folder/quorvane" "$work/bin/quorvane"
"$work/bin/quorvane-list" show | grep -q "^Link	" || fail "quorvane-list through a link does not find its table"
status=0
"$work/bin/quorvane" Nessuna Vendite /tmp/x.bak 2>/dev/null || status=$?
[ "$status" -eq 3 ] || fail "quorvane through a link: status $status, not 3 (no such saved connection)"
echo "install-test: passed"
