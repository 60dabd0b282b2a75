#!/usr/bin/env bash
# Runs the end-to-end tests against build/velmarox on a virtual display with a private session
# bus, and writes RESULTS_DIR/e2e.xml. Screenshots and driver logs go to build/artifacts/e2e/.
# The app speaks to a private speech service and plays into SDL's silent driver, so the tests
# need no sound device and no speech service of the machine.
set -uo pipefail
results=$(realpath -m "${1:?usage: tests/e2e/run.sh RESULTS_DIR}")
cd "$(dirname "$0")/../.."
mkdir -p "$results"
speech=$(mktemp -d -t velmarox-e2e-speech-XXXXXX)
tests/support/private_speechd.sh "$speech" &
speech_pid=$!
# SIGKILL: the service can hang in its shutdown waiting for an output module.
trap 'kill -9 "$speech_pid" 2>/dev/null; wait "$speech_pid" 2>/dev/null; rm -rf "$speech"' EXIT
for _ in $(seq 100); do [ -S "$speech/speechd.sock" ] && break; sleep 0.05; done
export SPEECHD_ADDRESS="unix_socket:$speech/speechd.sock" SDL_AUDIODRIVER=dummy
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
  python3 tests/e2e/run_e2e.py "$results/e2e.xml"
