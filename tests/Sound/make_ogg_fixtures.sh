#!/usr/bin/env bash
# Writes the Ogg Vorbis fixtures of the streaming tests into the directory
# given: sox makes each PCM signal (sine sweeps only, so every run gives the
# same bytes), oggenc encodes it with a fixed serial number, and oggdec
# decodes the reference PCM (<name>.raw: signed 16-bit little-endian,
# interleaved) that the engine's decoder is held against.
#
#   make_ogg_fixtures.sh DIR            the test fixtures
#   make_ogg_fixtures.sh DIR long       also long.ogg: 60 s of stereo at
#                                       44.1 kHz (the decoding benchmark)
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"

# name rate channels seconds sox-synth-arguments
make() {
  local name=$1 rate=$2 channels=$3 seconds=$4
  shift 4
  sox -n -r "$rate" -c "$channels" -b 16 "$name.wav" synth "$seconds" "$@" gain -3 2>/dev/null
  oggenc -Q -q 4 --serial 7 -o "$name.ogg" "$name.wav" 2>/dev/null
  oggdec -Q -R -b 16 -e 0 -s 1 -o "$name.raw" "$name.ogg"
  rm -f "$name.wav"
}

make mono44 44100 1 3 sine 300-900
make stereo44 44100 2 3 sine 300-900 sine 440
make mono48 48000 1 3 sine 500-200
make stereo48 48000 2 3 sine 250 sine 700-350
# A sync-group pair: the second member half as long as the first.
make sync_long 44100 2 3 sine 220 sine 330
make sync_short 44100 2 1.5 sine 550-880 sine 660
# A looping blip far shorter than one 16 KB stream buffer.
make blip 44100 1 0.05 sine 1000
# Three channels: refused by the engine.
make three 44100 3 1 sine 440 sine 550 sine 660
# No samples at all: the headers and an empty last page.
sox -n -r 44100 -c 2 -b 16 empty.wav trim 0 0 2>/dev/null
oggenc -Q --serial 7 -o empty.ogg empty.wav 2>/dev/null
rm -f empty.wav

if [ "${2:-}" = long ]; then
  make long 44100 2 60 sine 100-2000 sine 440
fi
