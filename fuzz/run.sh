#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each from the committed fixtures and the public
# corpora. A crash fails the run; its input is kept under build-fuzz/crashes/ and belongs among
# the fixtures once fixed.
#
# By default every target runs a fixed number of inputs from a fixed seed on a fresh corpus, so a
# build finds the same things each time it runs, and new faults are searched for outside the test
# run: FUZZ_SECONDS=N explores instead: a random seed, for N seconds per target, growing a corpus kept
# under build-fuzz/corpus/ from one exploration to the next.
# With a folder argument, a JUnit report (one case per target) is written there as fuzz.xml.
set -euo pipefail
results=${1:-}
cd "$(dirname "$0")/.."
cmake --preset fuzz >/dev/null
targets=$(for f in fuzz/*_fuzz.cpp; do basename "$f" .cpp; done)
# shellcheck disable=SC2086
cmake --build build-fuzz --target $targets >/dev/null
mkdir -p build-fuzz/crashes
fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT

# Inputs per target in the fixed run: about 15 s each here. A zip input costs far more than a text.
runs_for() {
  case "$1" in
    zip_fuzz) echo 25000 ;;
    library_yaml_fuzz) echo 150000 ;;
    *) echo 300000 ;;
  esac
}

# libFuzzer's choices also follow the addresses it sees compared, so the fixed run also turns off
# address randomisation where the system lets it.
fixed_addresses=()
if setarch "$(uname -m)" -R true 2>/dev/null; then fixed_addresses=(setarch "$(uname -m)" -R); fi

status=0
cases=""
for target in build-fuzz/fuzz/*_fuzz; do
  name=$(basename "$target")
  seeds=()
  for dir in fuzz/seeds/"${name%_fuzz}" tests/fixtures/"${name%_fuzz}"; do
    [ -d "$dir" ] && seeds+=("$dir")
  done
  if [ -n "${FUZZ_SECONDS:-}" ]; then
    work=build-fuzz/corpus/$name
    launch=()
    budget=(-max_total_time="$FUZZ_SECONDS")
    echo "exploring $name for ${FUZZ_SECONDS}s"
  else
    work=$fresh/$name
    launch=("${fixed_addresses[@]}")
    budget=(-seed=1 -runs="$(runs_for "$name")" -reload=0)
    echo "fuzzing $name (${budget[*]})"
  fi
  mkdir -p "$work"
  if ! "${launch[@]}" "$target" "${budget[@]}" -rss_limit_mb=2048 -timeout=10 \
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
