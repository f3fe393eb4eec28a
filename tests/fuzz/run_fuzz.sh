#!/usr/bin/env bash
# Builds every libFuzzer target with clang, sanitizers on, in its own build
# directory, and runs each for a bounded time; any finding fails the script.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${ZORVENA_FUZZ_BUILD:-$root/build-fuzz}"
seconds="${ZORVENA_FUZZ_SECONDS:-30}"

CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZORVENA_FUZZ=ON -DZORVENA_SANITIZE=ON -DZORVENA_TESTS=OFF >/dev/null
targets=()
for src in "$root"/tests/fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$src" .cpp)")
done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

for t in "${targets[@]}"; do
  echo "== $t (${seconds}s)"
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$root/tests/fuzz/seeds/$t" ] && seeds+=("$root/tests/fuzz/seeds/$t")
  (cd "$build" && "./$t" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "${seeds[@]}")
done
