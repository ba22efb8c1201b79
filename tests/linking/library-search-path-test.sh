#!/usr/bin/env bash
# Every program and shared library of the build tree looks for libraries only
# in folders fixed when it was linked: its own ($ORIGIN) or absolute ones. An
# empty or relative entry of its RPATH or RUNPATH is read by the loader from
# the current folder, so a library of that name in the folder a user starts a
# program from would be loaded, and run, before main.
#
#   library-search-path-test.sh BUILD_DIR
set -euo pipefail

build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
fail() {
    echo "FAILED: $*" >&2
    failed=1
}

# The search path entries of one file, one per line, as readelf -d shows them
# ("Library rpath: [a:b]", "Library runpath: [c]"); nothing for a file that is
# not a dynamically linked ELF file.
search_paths() { # file
    readelf -d "$1" 2>/dev/null | sed -n 's/.*Library \(rpath\|runpath\): \[\(.*\)\]$/\1 \2/p'
}

checked=0
while IFS= read -r -d '' file; do
    readelf -h "$file" >/dev/null 2>&1 || continue
    checked=$((checked + 1))
    while read -r kind entries; do
        # Split by hand: a leading, doubled or trailing colon is an empty
        # entry, and those are the ones to find.
        rest=$entries
        while :; do
            entry=${rest%%:*}
            case "$entry" in
            /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
            *)
                fail "${file#"$build"/}: $kind [$entries] has the entry \"$entry\", read from the current folder"
                break
                ;;
            esac
            [[ "$rest" == *:* ]] || break
            rest=${rest#*:}
        done
    done < <(search_paths "$file")
done < <(find "$build" -type f \( -perm -u+x -o -name '*.so' -o -name '*.so.*' \) -not -path '*/CMakeFiles/*' -print0)
[ "$checked" -gt 0 ] || fail "no program or library found in $build"

# What that protects against: started from a folder holding libraries of the
# names they need, the programs still load the system's.
trap_folder="$work/trap"
mkdir "$trap_folder"
for library in $(ldd "$build/bin/quorvane-list" "$build/bin/quorvane" | sed -n 's/^\s*\(lib[^ ]*\.so[^ ]*\) => .*/\1/p' | sort -u); do
    echo "not a library" >"$trap_folder/$library"
done
[ -e "$trap_folder/libsodium.so.23" ] || fail "quorvane-list needs no libsodium.so.23: the trap below proves nothing"
for program in quorvane-list quorvane; do
    (cd "$trap_folder" && "$build/bin/$program" --version >/dev/null 2>"$work/err") ||
        fail "$program, started from a folder of look-alike libraries: $(cat "$work/err")"
done

[ "$failed" -eq 0 ] || exit 1
echo "search paths of $checked programs and libraries checked"
