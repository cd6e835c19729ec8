#!/usr/bin/env bash
# Builds the programs and their Debian package (zv_<version>-<release>_<arch>.deb
# in build/): what the package installs and where, see packaging/CMakeLists.txt.
# The build is hardened: full RELRO always, _FORTIFY_SOURCE=2 (ZV_FORTIFY, on
# by default) in optimised builds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target zv zvtool zv_package_files
(cd "$BUILD_DIR" && cpack -G DEB)
ls "$BUILD_DIR"/zv_*.deb
