#!/usr/bin/env bash
# Runs a command beside a private, silent speech service (see private_speechd.sh), with
# SPEECHD_ADDRESS pointing at it and SDL playing into its silent driver: the program refuses to
# start without a speech service, and test machines have neither speech nor sound.
set -uo pipefail
here=$(dirname "$0")
speech=$(mktemp -d -t velmarox-speech-XXXXXX)
"$here/private_speechd.sh" "$speech" &
speech_pid=$!
# SIGKILL: the service can hang in its shutdown waiting for an output module.
trap 'kill -9 "$speech_pid" 2>/dev/null; wait "$speech_pid" 2>/dev/null; rm -rf "$speech"' EXIT
for _ in $(seq 100); do [ -S "$speech/speechd.sock" ] && break; sleep 0.05; done
export SPEECHD_ADDRESS="unix_socket:$speech/speechd.sock" SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export VELMAROX_TEST_SPOKEN_LOG="$speech/spoken.log"
"$@"
