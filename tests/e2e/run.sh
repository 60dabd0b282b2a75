#!/usr/bin/env bash
# Runs the tests that need a display, on a virtual one with a private session bus: the toolkit
# tests of the shell (build/tests/shell_gtk_tests, real GTK dialogs) and the end-to-end tests
# against build/velmarox. Writes RESULTS_DIR/shell_gtk.xml and RESULTS_DIR/e2e.xml; screenshots
# and driver logs go to build/artifacts/e2e/. Without SPEECHD_ADDRESS it starts a private speech
# service for the app first.
set -uo pipefail
results=$(realpath -m "${1:?usage: tests/e2e/run.sh RESULTS_DIR}")
cd "$(dirname "$0")/../.."
if [ -z "${SPEECHD_ADDRESS:-}" ]; then
  exec tests/support/with_speech_service.sh "$0" "$results"
fi
mkdir -p "$results"
exec xvfb-run -a -s "-screen 0 1920x1200x24" dbus-run-session -- bash -c '
  status=0
  timeout 300 build/tests/shell_gtk_tests --gtest_output="xml:$1/shell_gtk.xml" || status=1
  python3 tests/e2e/run_e2e.py "$1/e2e.xml" || status=1
  exit $status' run.sh "$results"
