#!/usr/bin/env bash
# Builds the zip reader's fuzz target with clang (libFuzzer, AddressSanitizer, UBSan) and runs it
# for a fixed time, seeded with the zip fixtures and the public zip corpora.
# Usage: fuzz/run.sh [seconds]   (default 30). A crash leaves its input in build-fuzz/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
out=$root/build-fuzz
clang=${CLANGXX:-clang++-16}
# GCC's library offers std::expected only where the compiler announces C++20 concepts in full;
# clang 16 implements them (conditionally trivial special members) but still announces the
# older level, so the announcement is raised by hand.
expected_support=(-U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined)
mkdir -p "$out/corpus"

"$clang" -std=c++2b "${expected_support[@]}" -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src/core" "$root/fuzz/zip_fuzz.cpp" "$root"/src/core/zip/*.cpp \
  "$root/src/core/error/app_error.cpp" "$root/src/core/error/quoted.cpp" \
  -lz -lbz2 -llzma -lzstd -o "$out/zip_fuzz"

seeds=("$root/tests/fixtures/zip")
for corpus in "$root/../shared/corpora" /work/shared/corpora; do
  if [ -d "$corpus/zip-libzip-regress" ]; then
    seeds+=("$corpus/zip-libzip-regress" "$corpus/zip-go-archive-zip")
    break
  fi
done

cd "$out"
./zip_fuzz -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 "$out/corpus" "${seeds[@]}"
