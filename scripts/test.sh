#!/usr/bin/env bash
# Builds everything from scratch in build/ and runs every test (C++ unit tests,
# the interface's logic tests and the end-to-end tests against the program).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/node-env.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELMIRA_BUILD_TESTS=ON -DKELMIRA_BUILD_BENCH=ON -DKELMIRA_WERROR=ON \
  -DKELMIRA_NODE="$(command -v node)" -DKELMIRA_NPM="$(command -v npm)" -DKELMIRA_NPX="$(command -v npx)"
cmake --build build -j "$jobs"
cd build
ctest --output-on-failure -j "$jobs"
