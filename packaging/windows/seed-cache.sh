#!/usr/bin/env bash
# Seeds the Windows libraries' cache folder from an archive of the prefixes
# build-deps.sh made in that same folder on another machine, so that a new
# machine need not build them first:
#
#   packaging/windows/seed-cache.sh ARCHIVE [CACHE_FOLDER]
#
# CACHE_FOLDER defaults to build-deps.sh's own. Only when the folder lacks
# one of the prefixes build-deps.sh builds is the archive unpacked, and only
# the prefixes the folder lacks are taken from it, each whole or not at all
# (unpacked beside the folder's, then renamed into place): one that stopped
# half-way must not pass for built. A prefix names the folder it was built
# in (its pkg-config files do), so an archive made for another folder is
# left alone. build-deps.sh's stamps still decide which prefixes are reused:
# one whose sources, recipe or compiler changed since is built again. Nothing
# depends on the archive being there: without it every library is built
# from its sources.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
archive=${1:?usage: packaging/windows/seed-cache.sh ARCHIVE [CACHE_FOLDER]}
cache=${2:-$("$here/build-deps.sh" --cache-folder)}

missing=()
for name in $("$here/build-deps.sh" --prefixes); do
    [ -e "$cache/$name" ] || missing+=("$name")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "Windows libraries' cache $cache: every prefix there, nothing seeded"
    exit 0
fi

mkdir -p "$cache"
unpacked=$(mktemp -d "$cache/.seed.XXXXXX")
trap 'rm -rf "$unpacked"' EXIT
tar -xJf "$archive" -C "$unpacked" --no-same-owner
# pkg-config file: prefix=<the folder it was built in>/<its name>
built_elsewhere=$(find "$unpacked" -name '*.pc' -exec awk -F= -v root="$unpacked" -v cache="$cache" '
    $1 == "prefix" { split(substr(FILENAME, length(root) + 2), part, "/")
                     if ($2 != cache "/" part[1]) { print $2; exit } }' {} + | head -n 1)
if [ -n "$built_elsewhere" ]; then
    echo "Windows libraries' cache $cache: $archive was built for $built_elsewhere, nothing seeded"
    exit 0
fi
for name in "${missing[@]}"; do
    if [ -d "$unpacked/$name" ]; then
        mv "$unpacked/$name" "$cache/$name"
        echo "Windows libraries' cache $cache: $name seeded from $archive"
    fi
done
