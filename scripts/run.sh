#!/usr/bin/env bash
# Builds the program and starts it: in its own window when a display is
# available, otherwise in browser mode (the address is printed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/node-env.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELMIRA_BUILD_TESTS=OFF -DKELMIRA_BUILD_BENCH=OFF -DKELMIRA_WERROR=OFF \
  -DKELMIRA_NODE="$(command -v node)" -DKELMIRA_NPM="$(command -v npm)"
cmake --build build-run -j "$(nproc)" --target kelmira
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec build-run/shell/kelmira "$@"
else
  exec build-run/shell/kelmira --serve "$@"
fi
