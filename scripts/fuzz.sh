#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan on) and runs each for a
# short while, starting from the seed corpus the tests wrote into the main build tree. Each
# target works in a scratch directory of its own below build-fuzz, removed when it is done,
# so that nothing is left in /tmp. An input that keeps a target busy longer than FUZZ_TIMEOUT
# seconds (default 5) is a finding, as a crash is: a hang on a file must never go unseen.
# JOBS sets the build's parallel jobs (default: every processor).
set -euo pipefail
seconds=${FUZZ_SECONDS:-30}
timeout=${FUZZ_TIMEOUT:-5}
top=$(cd "$(dirname "$0")/.." && pwd)
seeds="$top/${BUILD:-build}/fuzz-corpus"
out="$top/build-fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHANDCPC_FUZZ=ON >/dev/null
cmake --build "$out" -j "${JOBS:-$(nproc)}" --target fuzz_targets >/dev/null
# Undefined behaviour stops the run like a memory error does.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
status=0
for target in "$out"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  work="$out/corpus/$name"
  mkdir -p "$work"
  # The explorer lists the disks the directory reader is seeded with.
  also=""
  [ "$name" = fuzz_explorer ] && also="$seeds/disk_directory"
  for d in "$seeds/$name" "$seeds/${name#fuzz_}" $also; do
    [ -d "$d" ] && cp -n "$d"/* "$work/" 2>/dev/null
  done
  true
  scratch="$out/tmp/$name"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  echo "fuzz: $name for ${seconds}s"
  if ! (cd "$scratch" && TMPDIR="$scratch" "$target" -max_total_time="$seconds" -timeout="$timeout" \
        -rss_limit_mb=1024 \
        -artifact_prefix="$out/" -print_final_stats=0 "$work" >"$out/$name.log" 2>&1); then
    echo "fuzz: $name FAILED"; tail -40 "$out/$name.log"; status=1
  fi
  rm -rf "$scratch"
done
exit $status
