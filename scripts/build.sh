#!/bin/sh
# Configures and builds into ./build (Ninja, ccache). CARAVO_SANITIZE=1: the sanitizer build in
# ./build-asan (see scripts/test-asan); CARAVO_BENCH=ON: the benchmarks too.
set -eu
cd "$(dirname "$0")/.."
if [ "${CARAVO_SANITIZE:-0}" = 1 ]; then
  BUILD_DIR="${BUILD_DIR:-build-asan}"
  set -- -DCMAKE_BUILD_TYPE=Debug -DCARAVO_ASAN=ON
else
  BUILD_DIR="${BUILD_DIR:-build}"
  set -- -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if [ -n "${CARAVO_BENCH:-}" ]; then set -- "$@" -DCARAVO_BENCH="$CARAVO_BENCH"; fi
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja "$@" >/dev/null
elif [ -n "${CARAVO_BENCH:-}" ]; then
  cmake -S . -B "$BUILD_DIR" "$@" >/dev/null
fi
cmake --build "$BUILD_DIR" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
