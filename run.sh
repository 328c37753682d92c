#!/usr/bin/env bash
# Installs what is missing, builds the release build, writes the game's
# data file build/game.ios and starts the game. Arguments go to the runner
# after the data file (for example -headless or -debugoutput FILE).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target runner gamedata
build/gamedata build/game.ios
exec build/runner -game build/game.ios "$@"
