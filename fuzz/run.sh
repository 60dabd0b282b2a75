#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a short fixed budget, starting from the
# committed fixtures and the public corpora. A crash fails the run; its input is kept under
# build-fuzz/crashes/ and belongs among the fixtures once fixed.
# With a folder argument, a JUnit report (one case per target) is written there as fuzz.xml.
set -euo pipefail
results=${1:-}
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
cmake --preset fuzz >/dev/null
targets=$(for f in fuzz/*_fuzz.cpp; do basename "$f" .cpp; done)
# shellcheck disable=SC2086
cmake --build build-fuzz --target $targets >/dev/null
mkdir -p build-fuzz/crashes
status=0
cases=""
for target in build-fuzz/fuzz/*_fuzz; do
  name=$(basename "$target")
  seeds=()
  for dir in fuzz/seeds/"${name%_fuzz}" tests/fixtures/"${name%_fuzz}"; do
    [ -d "$dir" ] && seeds+=("$dir")
  done
  work=build-fuzz/corpus/$name
  mkdir -p "$work"
  echo "fuzzing $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
       -artifact_prefix=build-fuzz/crashes/"$name"- "$work" "${seeds[@]}" >build-fuzz/"$name".log 2>&1; then
    echo "$name found a crash; see build-fuzz/$name.log" >&2
    tail -30 build-fuzz/"$name".log >&2
    status=1
    cases+="<testcase classname=\"fuzz\" name=\"$name\"><failure message=\"crash\"/></testcase>"
  else
    cases+="<testcase classname=\"fuzz\" name=\"$name\"/>"
  fi
done
if [ -n "$results" ]; then
  echo "<testsuite name=\"fuzz\">$cases</testsuite>" >"$results/fuzz.xml"
fi
exit $status
