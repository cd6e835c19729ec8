#!/usr/bin/env bash
# Configures and builds everything into build/ (program in build/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
# BUILD_TARGETS: only these targets (the demo builds zv and zvtool); all by default.
if [ -n "${BUILD_TARGETS:-}" ]; then
  # shellcheck disable=SC2086
  cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target $BUILD_TARGETS
else
  cmake --build "$BUILD_DIR" --parallel "$(nproc)"
fi
