#!/usr/bin/env bash
# Installs every Debian package the project needs, asking apt-get only for
# what dpkg says is missing, so a second run costs a fraction of a second.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  # the linker of every build: a fifth of the default linker's time
  lld
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev libfreetype-dev
  libvorbisidec-dev libogg-dev libvorbis-dev
  # the Ogg tests' fixtures: sox makes the PCM, oggenc and oggdec encode and
  # decode it
  sox vorbis-tools
  # the legacy music player decodes MP3; its tests' files are made by lame
  libmpg123-dev lame
  libpcre3-dev libjson-c-dev libzip-dev zipcmp zipmerge ziptool
  libbox2d-dev libsdl2-dev libcurl4-openssl-dev
  libgl1-mesa-dev libegl-dev libgl1-mesa-dri
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb x11-utils python3 python3-numpy python3-pil
  # the HTTP tests' self-signed certificate; the HTTP benchmark's peer
  openssl curl
  # the panels' own window draws its text in this font; the outline-font
  # tests measure it against Pillow
  fonts-dejavu-core
  # fuzz/run.sh: clang with libFuzzer (libclang-rt) and llvm-symbolizer
  clang libclang-rt-dev llvm
  # the date strings' tests read them under a German locale
  locales
  # the bytecode interpreter's benchmark peer, and the oracle of its
  # object-runtime operators
  lua5.4 nodejs
  # the benchmarks' outside peers: LuaJIT's interpreter for the Lua suite,
  # Duktape linked in for the object runtime, the 2D framework's sprite
  # batch for the vertex batch
  luajit duktape-dev love
  # the object runtime's Unicode property table is generated from it
  unicode-data
)

# One question to dpkg for every package: asking it once a package costs
# seconds on every run.
declare -A status
while read -r name state; do
  status[$name]=$state
done < <(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  if [ "${status[$p]:-}" != "ii" ]; then
    missing+=("$p")
  fi
done

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The locales the tests switch to, generated once.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  echo "setup: generating the de_DE.UTF-8 locale"
  "${sudo[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
