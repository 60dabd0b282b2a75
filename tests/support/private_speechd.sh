#!/usr/bin/env bash
# Runs a private speech-dispatcher in DIR (created if needed) until it is stopped or has had no
# client for TIMEOUT seconds (default 600). Nothing is sounded: its one output module writes
# "voice|language|text" to DIR/spoken.log, then "end" unless the utterance is cancelled during
# its short pause. Clients reach it with SPEECHD_ADDRESS=unix_socket:DIR/speechd.sock.
# Voices: test-en-female (FEMALE1, the default), test-en-male (MALE1), test-ja (CHILD_FEMALE)
# and com.apple.speech.synthesis.voice.Zarvox (MALE2).
set -euo pipefail
dir=$(realpath -m "${1:?usage: private_speechd.sh DIR [TIMEOUT]}")
timeout=${2:-600}
mkdir -p "$dir/conf/modules" "$dir/log" "$dir/home"
: > "$dir/spoken.log"
# libao reads its driver choice from $HOME/.libao.
echo "default_driver=null" > "$dir/home/.libao"
cat > "$dir/conf/speechd.conf" <<'EOF'
LogLevel 3
AudioOutputMethod "libao"
AddModule "logger" "sd_generic" "logger.conf"
DefaultModule logger
EOF
# The module puts the text in once, shell-quoted, where $DATA stands.
sed "s|LOG|$dir/spoken.log|g" > "$dir/conf/modules/logger.conf" <<'EOF'
GenericExecuteSynth "printf '%s|%s|%s\\n' \"$VOICE\" \"$LANGUAGE\" \'$DATA\' >> LOG && sleep 0.3 && echo end >> LOG"
AddVoice "en" "FEMALE1" "test-en-female"
AddVoice "en" "MALE1" "test-en-male"
AddVoice "ja" "CHILD_FEMALE" "test-ja"
AddVoice "en" "MALE2" "com.apple.speech.synthesis.voice.Zarvox"
DefaultVoice "test-en-female"
EOF
HOME="$dir/home" exec speech-dispatcher --run-single --config-dir "$dir/conf" \
  --communication-method unix_socket --socket-path "$dir/speechd.sock" --pid-file "$dir/pid" \
  --log-dir "$dir/log" --timeout "$timeout" >/dev/null 2>&1
