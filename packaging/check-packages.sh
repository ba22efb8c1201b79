#!/usr/bin/env bash
# Checks the real packages on this machine: builds the .deb and the portable
# folder, has lintian look at the .deb, installs it, and as a member of the
# group quorvane keeps a saved connection in the installed table and runs an
# unattended backup through /usr/bin/quorvane against the TDS test server;
# then upgrades, removes and purges the package, checking that the table
# outlives all three, and runs a backup from the unpacked portable folder.
#
#   packaging/check-packages.sh BUILD_DIR
#
# BUILD_DIR is a finished build (cpack installs from it). Installing a
# package needs root: without it the check is skipped, saying so. It leaves
# the machine as it found it and refuses to start on one where Quorvane is
# installed already, or where the group or the check's users exist.
set -euo pipefail

build=$(realpath "${1:?usage: $0 BUILD_DIR}")
if [ "$(id -u)" -ne 0 ]; then
    echo "check-packages: SKIPPED: installing the .deb needs root (CI runs as root)"
    exit 0
fi

group=quorvane
admin=qv-check-admin     # a backup administrator, member of the group
second=qv-check-second   # a second one, who did not save the password
folder=/opt/quorvane

fail() {
    echo "check-packages: FAILED: $*" >&2
    exit 1
}

if dpkg-query -W -f='${Status}' quorvane 2>/dev/null | grep -q installed; then
    fail "quorvane is installed on this machine already; not touching it"
fi
for name in "$admin" "$second"; do
    ! getent passwd "$name" >/dev/null || fail "the user $name exists already"
done
! getent group "$group" >/dev/null || fail "the group $group exists already"
[ ! -e "$folder" ] || fail "$folder exists already"

work=$(mktemp -d /tmp/quorvane-check-packages.XXXXXX)
chmod 755 "$work"
server_pid=""
cleanup() {
    [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
    if dpkg-query -W -f='${Status}' quorvane 2>/dev/null | grep -q "ok installed\|config-files"; then
        dpkg --purge quorvane >/dev/null || true
    fi
    for name in "$admin" "$second"; do
        ! getent passwd "$name" >/dev/null || userdel "$name"
    done
    ! getent group "$group" >/dev/null || groupdel "$group"
    rm -rf "$folder" "$work"
}
trap cleanup EXIT

# As a user of its own, with its own key under its own home.
as() { # user, command...
    local user=$1; shift
    runuser -u "$user" -- env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/$user" \
        XDG_CONFIG_HOME="$work/$user/.config" "$@"
}

mode_of() { stat -c '%a %U:%G' "$1"; }

echo "== packages"
(cd "$build" && cpack --config CPackConfig.cmake >"$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack"; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb="$build/packages/quorvane_${version}_$(dpkg --print-architecture).deb"
portable="quorvane-${version}-linux-$(uname -m)"
tgz="$build/packages/$portable.tar.gz"
[ -f "$deb" ] && [ -f "$tgz" ] || fail "cpack made no $deb or $tgz"

echo "== dependencies"
dpkg-deb -f "$deb" Depends | grep -qw qt6-translations-l10n || fail "the package does not depend on qt6-translations-l10n"
dpkg-deb -f "$deb" Depends | grep -qw libsybdb5 || fail "the package does not depend on libsybdb5"

echo "== lintian"
lintian --fail-on error "$deb" || fail "lintian found errors"

echo "== the test server"
"$build/bin/tds-test-server" --login sa:secret --database Vendite >"$work/server.out" &
server_pid=$!
for _ in $(seq 50); do
    port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$work/server.out")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || fail "the TDS test server gave no port"

echo "== install"
dpkg -i "$deb" >/dev/null
getent group "$group" >/dev/null || fail "no group $group"
[ "$(mode_of "$folder")" = "2775 root:$group" ] || fail "$folder is $(mode_of "$folder")"
for f in list.srv list.mdx; do
    [ "$(mode_of "$folder/$f")" = "660 root:$group" ] || fail "$f is $(mode_of "$folder/$f")"
done
for name in "$admin" "$second"; do
    useradd --no-create-home --home-dir "$work/$name" --groups "$group" --shell /bin/sh "$name"
    install -d -o "$name" -m 700 "$work/$name"
done

echo "== a saved connection and a backup, as a member of the group"
as "$admin" quorvane-list add --descr Prova --host "127.0.0.1,$port" --user sa --password-stdin <<<secret
as "$admin" quorvane-list show | grep -q "^Prova	127.0.0.1,$port	0	sa$" || fail "show does not list Prova"
as "$admin" /usr/bin/quorvane Prova Vendite "$work/vendite.bak" || fail "the backup ended with status $?"
[ -s "$work/vendite.bak" ] || fail "the server wrote no backup"
# Whatever the new row did to the index, it still belongs to the group.
[ "$(stat -c %G "$folder/list.mdx")" = "$group" ] || fail "list.mdx lost its group"

echo "== the second administrator cannot read the first one's password"
status=0
as "$second" /usr/bin/quorvane Prova Vendite "$work/second.bak" 2>"$work/second.err" || status=$?
[ "$status" -eq 2 ] \
    && grep -q 'The saved password of "Prova" cannot be read on this machine: its key file ".*" is not there.' "$work/second.err" \
    || fail "the second administrator got status $status: $(cat "$work/second.err")"

echo "== the programs on the PATH"
version_text=$(as "$admin" timeout 20 quorvane --version 2>&1) || fail "quorvane --version: $version_text"
[ "$version_text" = "quorvane $version" ] || fail "quorvane --version says: $version_text"
version_text=$(as "$admin" timeout 20 quorvane-schedule --version 2>&1) || fail "quorvane-schedule --version: $version_text"
[ "$version_text" = "quorvane-schedule $version" ] || fail "quorvane-schedule --version says: $version_text"
# What the desktop, man and bash read, in the package (a machine may keep
# some of them out with dpkg's path-exclude).
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
for f in usr/share/man/man1/quorvane.1.gz usr/share/man/man1/quorvane-list.1.gz \
    usr/share/man/man1/quorvane-schedule.1.gz usr/share/bash-completion/completions/quorvane-schedule \
    usr/share/applications/org.quorvane.Quorvane.desktop usr/share/metainfo/org.quorvane.Quorvane.metainfo.xml \
    usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/quorvane.png \
    usr/share/bash-completion/completions/quorvane-list; do
    grep -qx "./$f" "$work/contents" || fail "the package lacks /$f"
done
completion=$(as "$admin" bash -c '
    source /usr/share/bash-completion/bash_completion
    source /usr/share/bash-completion/completions/quorvane-list
    COMP_WORDS=(quorvane-list remove --descr P); COMP_CWORD=3
    COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
    _quorvane_list quorvane-list P --descr
    printf "%s\n" "${COMPREPLY[@]}"')
[ "$completion" = Prova ] || fail "completing --descr P gives: $completion"

echo "== upgrade"
dpkg -i "$deb" >/dev/null
as "$admin" quorvane-list show | grep -q "^Prova	" || fail "the upgrade lost the saved connection"
[ "$(mode_of "$folder")" = "2775 root:$group" ] || fail "after the upgrade $folder is $(mode_of "$folder")"

echo "== remove and purge"
dpkg --remove quorvane >/dev/null
[ -f "$folder/list.srv" ] && [ -f "$folder/list.mdx" ] || fail "removal took the table"
dpkg --purge quorvane >/dev/null 2>&1
[ ! -e /usr/bin/quorvane ] || fail "purge left /usr/bin/quorvane"
[ -f "$folder/list.srv" ] && [ -f "$folder/list.mdx" ] || fail "purge took the table"
"$build/bin/quorvane-list" show --dir "$folder" | grep -q "^Prova	" || fail "the purged table lost its row"

echo "== installed again over the kept table"
dpkg -i "$deb" >/dev/null
as "$admin" quorvane-list show | grep -q "^Prova	" || fail "installing again replaced the kept table"
dpkg --purge quorvane >/dev/null 2>&1

echo "== the portable folder"
mkdir "$work/portable"
tar -xzf "$tgz" -C "$work/portable"
program="$work/portable/$portable"
[ -x "$program/quorvane" ] && [ -f "$program/list.srv" ] || fail "the portable folder lacks its program or table"
[ ! -e "$program/tds-test-server" ] || fail "the portable folder holds the test server"
XDG_CONFIG_HOME="$work/root-config" "$program/quorvane-list" add --descr Prova --host "127.0.0.1,$port" \
    --user sa --password-stdin <<<secret
XDG_CONFIG_HOME="$work/root-config" "$program/quorvane" Prova Vendite "$work/portable.bak" \
    || fail "the portable folder's backup ended with status $?"

echo "check-packages: all passed"
