#!/bin/sh
# Configures and builds into ./build (Ninja, ccache); target names given as arguments build only
# those (scripts/build.sh caravo). CARAVO_SANITIZE=1: the sanitizer build in ./build-asan (see
# scripts/test-asan); CARAVO_BENCH=ON: the benchmarks too; CARAVO_TESTS=OFF on the first
# configure: no test suites; CARAVO_TERMINAL=1 on the first configure: the light build of the
# program alone, no suites (a terminal that only runs the program, scripts/join).
set -eu
cd "$(dirname "$0")/.."
ALVOS=""
for alvo in "$@"; do ALVOS="$ALVOS --target $alvo"; done
if [ "${CARAVO_SANITIZE:-0}" = 1 ]; then
  BUILD_DIR="${BUILD_DIR:-build-asan}"
  set -- -DCMAKE_BUILD_TYPE=Debug -DCARAVO_ASAN=ON
elif [ "${CARAVO_TERMINAL:-0}" = 1 ]; then
  BUILD_DIR="${BUILD_DIR:-build}"
  set -- -DCMAKE_BUILD_TYPE=Release -DCARAVO_TERMINAL=ON
else
  BUILD_DIR="${BUILD_DIR:-build}"
  set -- -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if [ -n "${CARAVO_BENCH:-}" ]; then set -- "$@" -DCARAVO_BENCH="$CARAVO_BENCH"; fi
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  if [ -n "${CARAVO_TESTS:-}" ]; then set -- "$@" -DCARAVO_TESTS="$CARAVO_TESTS"; fi
  cmake -S . -B "$BUILD_DIR" -G Ninja "$@" >/dev/null
elif [ -n "${CARAVO_BENCH:-}" ]; then
  cmake -S . -B "$BUILD_DIR" "$@" >/dev/null
fi
# shellcheck disable=SC2086 # one word per target option
cmake --build "$BUILD_DIR" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" $ALVOS
