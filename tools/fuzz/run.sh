#!/usr/bin/env bash
# Builds the parser fuzzer and runs it.
# Usage: tools/fuzz/run.sh [seconds, default 180] [more libFuzzer options...]
# Build output, corpus and crash artifacts go to $FUZZ_WORK (default
# /tmp/kelmira-fuzz); the corpus is kept between runs.
set -euo pipefail

seconds="${1:-180}"
shift || true
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="${FUZZ_WORK:-/tmp/kelmira-fuzz}"
mkdir -p "$work/obj" "$work/corpus" "$work/artifacts"

# The domain files the parsers need, compiled straight into the fuzzer.
sources=("$here/parsers_fuzz.cc" "$root/internal/domain/money.cc" "$root/internal/domain/error.cc"
         "$root/internal/domain/validation.cc")
binary="$work/parsers_fuzz"
sanitizers=-fsanitize=fuzzer,address,undefined

if clang++-14 -std=c++2b -g -O1 "$sanitizers" -fno-sanitize-recover=undefined -I"$root" "${sources[@]}" \
     -o "$binary" 2>"$work/clang.log"; then
  echo "built with clang++-14"
else
  # clang 14 cannot instantiate libstdc++ 12's std::expected with a
  # non-trivial error type (see README.md). g++ compiles and instruments the
  # code instead; clang++-14 links it with libFuzzer and its sanitizer
  # runtimes.
  echo "clang++-14 cannot compile the sources (log: $work/clang.log); instrumenting with g++"
  objects=()
  for src in "${sources[@]}"; do
    obj="$work/obj/$(basename "${src%.cc}").o"
    g++ -std=c++23 -g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined \
      -fsanitize-coverage=trace-pc,trace-cmp -I"$root" -c "$src" -o "$obj"
    objcopy --redefine-sym __sanitizer_cov_trace_pc=kelmira_cov_trace_pc "$obj"
    objects+=("$obj")
  done
  clang++-14 -std=c++2b -O1 -c "$here/coverage_shim.cc" -o "$work/obj/coverage_shim.o"
  clang++-14 "$sanitizers" "${objects[@]}" "$work/obj/coverage_shim.o" -o "$binary"
fi

if [ -z "$(ls -A "$work/corpus")" ]; then
  i=0
  for seed in "1.234,5 KM" "-92.233.720.368.547.758,08" "+7" "12,5 %" "-0,05%" "8:30" "153722867280912930:07"; do
    printf '%s' "$seed" >"$work/corpus/seed$i"
    i=$((i + 1))
  done
fi

exec "$binary" -max_total_time="$seconds" -dict="$here/parsers.dict" -artifact_prefix="$work/artifacts/" \
  -print_final_stats=1 "$@" "$work/corpus"
