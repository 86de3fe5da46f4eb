#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Configures and builds the fuzz targets with clang in their own tree:
#   fuzz/build.sh [BUILD_DIR]      (default: build-fuzz/ at the top)
# The programs land in BUILD_DIR/bin as fuzz_NAME, beside the crypto module.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-fuzz}
jobs=${VESK2_JOBS:-$(nproc)}
CC=${CC:-clang-14} CXX=${CXX:-clang++-14} cmake -S "$root" -B "$dir" -G Ninja \
  -DVESK2_FUZZ=ON -DVESK2_BUILD_TESTS=OFF -DVESK2_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$jobs" --target fuzz_all
