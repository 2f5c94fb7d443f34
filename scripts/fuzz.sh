#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan on) and runs each for a
# short while, starting from the seed corpus the tests wrote into the main build tree.
set -euo pipefail
seconds=${FUZZ_SECONDS:-30}
top=$(cd "$(dirname "$0")/.." && pwd)
seeds="$top/${BUILD:-build}/fuzz-corpus"
out="$top/build-fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHANDCPC_FUZZ=ON >/dev/null
cmake --build "$out" -j "$(nproc)" --target fuzz_targets >/dev/null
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
  echo "fuzz: $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -rss_limit_mb=1024 -print_final_stats=0 "$work" >"$out/$name.log" 2>&1; then
    echo "fuzz: $name FAILED"; tail -40 "$out/$name.log"; status=1
  fi
done
exit $status
