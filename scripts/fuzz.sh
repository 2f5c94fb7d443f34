#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan on) and runs each for a
# short while, starting from the seed corpus the tests wrote into the main build tree. Each
# target works in a scratch directory of its own below build-fuzz, removed when it is done,
# so that nothing is left in /tmp.
set -euo pipefail
seconds=${FUZZ_SECONDS:-30}
top=$(cd "$(dirname "$0")/.." && pwd)
seeds="$top/${BUILD:-build}/fuzz-corpus"
out="$top/build-fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHANDCPC_FUZZ=ON >/dev/null
cmake --build "$out" -j "$(nproc)" --target fuzz_targets >/dev/null
# Undefined behaviour stops the run like a memory error does.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
status=0
for target in "$out"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  work="$out/corpus/$name"
  mkdir -p "$work"
  for d in "$seeds/$name" "$seeds/${name#fuzz_}"; do
    [ -d "$d" ] && cp -n "$d"/* "$work/" 2>/dev/null
  done
  true
  scratch="$out/tmp/$name"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  echo "fuzz: $name for ${seconds}s"
  if ! (cd "$scratch" && TMPDIR="$scratch" "$target" -max_total_time="$seconds" -rss_limit_mb=1024 \
        -artifact_prefix="$out/" -print_final_stats=0 "$work" >"$out/$name.log" 2>&1); then
    echo "fuzz: $name FAILED"; tail -40 "$out/$name.log"; status=1
  fi
  rm -rf "$scratch"
done
exit $status
