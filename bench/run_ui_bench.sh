#!/usr/bin/env bash
# Runs the interface benchmark (bench/ui_bench.py) on a virtual display with a private session bus
# and a private speech service, against an app that is already built (build/velmarox unless
# BINARY is given, e.g. build-release/velmarox). Builds nothing.
set -uo pipefail
cd "$(dirname "$0")/.."
binary=$(realpath "${1:-build/velmarox}")
if [ -z "${SPEECHD_ADDRESS:-}" ]; then
  exec tests/support/with_speech_service.sh "$0" "$binary"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- python3 bench/ui_bench.py "$binary"
