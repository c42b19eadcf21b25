#!/bin/sh
# Installs what is missing, builds everything with the tests and runs them all
# on Qt's offscreen platform.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
# A clone in another folder hits the same compiler cache, precompiled
# headers included.
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# CI builds with warnings as errors.
if [ -n "${CI:-}" ]; then werror=ON; else werror=OFF; fi
cmake -S . -B build/tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
    -DCPI_WARNINGS_AS_ERRORS=$werror
cmake --build build/tests
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build/tests --output-on-failure -j "$(nproc)"
