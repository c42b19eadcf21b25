#!/bin/sh
# Installs what is missing, builds a Release program and starts it.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build/release
exec build/release/bin/CorvanePI3 "$@"
