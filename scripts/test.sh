#!/bin/sh
# Installs what is missing, builds everything with the tests and runs them all
# on Qt's offscreen platform.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
# A clone in another folder hits the same compiler cache.
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=true
cmake -S . -B build/tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
cmake --build build/tests
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build/tests --output-on-failure -j "$(nproc)"
