#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The inventory of the program's mutable objects of static storage: every variable of the
# emulation and the front end that lives for the whole run (globals, namespace and class
# statics, a function's static locals), read from the symbol tables of the objects that make
# up the static libraries of BUILD (libhandcpc_*.a: platform, core, frontend, app).
#   scripts/list-globals.sh [BUILD]          (BUILD defaults to build)
# One line per object: its room (the folder of src/ its source is in), "extern" or "local"
# (file-local: static, an unnamed namespace, a function's static), its size in bytes and its
# name; then a count per room and in all.
# Counted: objects in .bss, .data and .tbss/.tdata (and the small-data sections of the MIPS
# build). Left out: constants (.rodata and .data.rel.ro, where the compiler puts constants
# that hold addresses), the guard variables of static locals and the compiler's and the
# sanitizers' own symbols. A constant whose value is built at start-up (a const object with
# a constructor) lives in .bss and counts. The platform's backends (headless, SDL), the
# runner (src/cli) and the libretro core are not in these libraries and are not counted.
# The objects are read as compiled without optimisation (a Debug build), so that the figures
# do not hang on what an optimiser keeps; link-time optimised objects (the Release build) hold
# no file-local symbols at all. For any other build the libraries are built once more as
# Debug in BUILD/list-globals (3 jobs, or JOBS) and read from there.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "list-globals: $build is not a configured build" >&2
    exit 2
fi
build=$(cd "$build" && pwd)

# The objects of each static library, as its archive command lists them.
library_objects() {
    local dir=$1 link
    for link in "$dir"/CMakeFiles/handcpc_*.dir/link.txt; do
        [ -f "$link" ] || continue
        grep -q ' libhandcpc_[a-z_]*\.a ' "$link" || continue
        tr ' ' '\n' <"$link" | grep '\.o$' | sed "s|^|$dir/|"
    done
}

objects=$(library_objects "$build")
if [ -z "$objects" ]; then
    echo "list-globals: no libhandcpc_*.a archive command in $build (build it first)" >&2
    exit 2
fi
first=$(echo "$objects" | head -n 1)
if [ ! -f "$first" ]; then
    echo "list-globals: $first is missing (build $build first)" >&2
    exit 2
fi
if [ "$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")" != Debug ]; then
    side="$build/list-globals"
    echo "list-globals: $build is an optimised build; reading the libraries built without" \
        "optimisation in $side" >&2
    mkdir -p "$side"
    if ! { cmake -S "$repo" -B "$side" -DCMAKE_BUILD_TYPE=Debug &&
        cmake --build "$side" -j "${JOBS:-3}" --target handcpc_platform handcpc_core \
            handcpc_frontend handcpc_app; } >"$side/build.log" 2>&1; then
        cat "$side/build.log" >&2
        echo "list-globals: the build in $side failed" >&2
        exit 1
    fi
    objects=$(library_objects "$side")
fi

for object in $objects; do
    # The room: the folder of src/ that holds the source, e.g. .../src/frontend/play/x.cpp.o.
    source=${object#*/src/}
    room=$(dirname "$source")
    objdump -t -C "$object" | awk -v room="$room" -v file="$(basename "${source%.o}")" '
        function hex(text,    i, n) {
            n = 0
            for (i = 1; i <= length(text); ++i)
                n = n * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
            return n
        }
        # objdump -t: address, flags (7 columns of one letter), section, size, name.
        / O / {
            flags = substr($0, 18, 7)
            rest = substr($0, 26)
            split(rest, part, "\t")
            section = part[1]
            sub(/ +$/, "", section)
            tail = part[2]
            size = tail; sub(/ .*/, "", size)
            name = tail; sub(/^[0-9a-f]+ +/, "", name)
            if (section !~ /^\.(bss|data|tbss|tdata|sbss|sdata)/) next
            if (section ~ /^\.data\.rel\.ro/) next
            if (name ~ /^guard variable for / || name ~ /^_?_?asan|^__odr_asan|^___asan|^\./)
                next
            if (name ~ /^__gcov|^__llvm|^__sancov|^_GLOBAL__/) next
            scope = (substr(flags, 1, 1) == "l") ? "local" : "extern"
            printf "%-16s %-6s %8d  %s  (%s)\n", room, scope, hex(size), name, file
        }'
done | sort -k1,1 -k2,2 -k4 >"${TMPDIR:-/tmp}/list-globals.$$"

cat "${TMPDIR:-/tmp}/list-globals.$$"
echo
echo "Per room (all = extern + file-local):"
awk '{ all[$1]++; if ($2 == "extern") ext[$1]++; else loc[$1]++;
       if ($2 == "extern") te++; else tl++ }
     END {
       for (r in all) printf "  %-16s %4d  (%d extern, %d file-local)\n", r, all[r], ext[r], loc[r]
       printf "  %-16s %4d  (%d extern, %d file-local)\n", "in all", te + tl, te, tl
     }' "${TMPDIR:-/tmp}/list-globals.$$" | sort -k1,1 | awk '/in all/ { last = $0; next } { print } END { print last }'
rm -f "${TMPDIR:-/tmp}/list-globals.$$"
