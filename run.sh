#!/usr/bin/env bash
# Installs what is missing, builds the release build, writes the game's
# data file build/game.ios and starts the game. Arguments go to the runner
# after the data file (for example -headless, -verbose or -debugoutput
# FILE). Once built, each step only checks that it has nothing to do, so
# the game starts within a second.
set -euo pipefail
cd "$(dirname "$0")"
# The set-up runs again only when it changed or a package was installed or
# removed since it last ran (dpkg's status file changes with each).
stamp=build/.setup-done
if [ ! -f "$stamp" ] || [ scripts/setup.sh -nt "$stamp" ] || [ /var/lib/dpkg/status -nt "$stamp" ]; then
  bash scripts/setup.sh
  mkdir -p build
  touch "$stamp"
fi
# Configured once; afterwards the build tool itself configures again when
# a CMake file changed.
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
# What the build tool says when there is nothing to do is left out.
ninja -C build -j"$(nproc)" runner gamedata |
  { grep -v -e '^ninja: no work to do\.$' -e '^ninja: Entering directory' -e 'Re-checking globbed directories' || true; }
# The data file is written again only when the writer or a font it reads
# is newer than it.
data=build/game.ios
stale=0
for input in build/gamedata /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
  /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf; do
  if [ ! -f "$data" ] || [ "$input" -nt "$data" ]; then
    stale=1
  fi
done
if [ "$stale" -eq 1 ]; then
  build/gamedata "$data"
fi
exec build/runner -game "$data" "$@"
