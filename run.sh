#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts the game.
# Arguments go to the runner (for example -game path/to/game.ios).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
exec build/runner "$@"
