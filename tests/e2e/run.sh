#!/usr/bin/env bash
# Runs the end-to-end tests against build/velmarox on a virtual display with a private session
# bus, and writes RESULTS_DIR/e2e.xml. Screenshots and driver logs go to build/artifacts/e2e/.
set -uo pipefail
results=$(realpath -m "${1:?usage: tests/e2e/run.sh RESULTS_DIR}")
cd "$(dirname "$0")/../.."
mkdir -p "$results"
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
  python3 tests/e2e/run_e2e.py "$results/e2e.xml"
