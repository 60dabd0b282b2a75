#!/usr/bin/env bash
# Runs every test suite (C++ unit and integration tests, interface tests, end-to-end tests),
# collects their JUnit reports and prints one closing line: "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."
results=build/test-results
rm -rf "$results"
mkdir -p "$results"
status=0

echo "== C++ tests"
ctest --test-dir build --output-on-failure --timeout 300 -j "$(nproc)" \
  --output-junit "$PWD/$results/ctest.xml" || status=1

# The interface's store test and the end-to-end tests start the program, which needs a speech
# service: one private service serves both.
tests/support/with_speech_service.sh bash -c '
  status=0
  echo "== interface tests"
  (cd ui && npx vitest run --reporter=default --reporter=junit --outputFile.junit="../$1/vitest.xml") || status=1
  echo "== end-to-end tests"
  ./tests/e2e/run.sh "$1" || status=1
  exit $status' run_tests.sh "$results" || status=1

echo "== fuzzing (fixed seed and number of inputs)"
./fuzz/run.sh "$results" || status=1

python3 scripts/summarize_junit.py "$results" || status=1
exit $status
