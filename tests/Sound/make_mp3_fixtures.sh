#!/usr/bin/env bash
# Writes the MP3 fixtures of the music player's tests into the directory
# given: sox makes each PCM signal and lame encodes it at a fixed bit rate
# (no clock or random input, so every run gives the same bytes).
#
#   tone440.mp3    1 s of a 440 Hz sine at amplitude 0.5 in both channels,
#                  44.1 kHz stereo: 440 whole periods, so it loops seamlessly
#   theme.mp3      0.5 s of a 440 Hz sine, mono, 22.05 kHz
#   garbage.mp3    text bytes with no audio frame
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"

sox -n -r 44100 -c 2 -b 16 tone440.wav synth 1 sine 440 sine 440 vol 0.5 2>/dev/null
lame --quiet -b 192 tone440.wav tone440.mp3
sox -n -r 22050 -c 1 -b 16 theme.wav synth 0.5 sine 440 vol 0.5 2>/dev/null
lame --quiet -b 64 theme.wav theme.mp3
rm -f tone440.wav theme.wav
printf 'This is not an MPEG audio stream, only some text in its place.\n%.0s' $(seq 1 40) > garbage.mp3
