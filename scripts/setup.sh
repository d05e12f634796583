#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12. Safe to run
# again: apt-get and npm ci do nothing when all is in place.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config clang
  libsqlite3-dev libssl-dev nlohmann-json3-dev
  libcairo2-dev libfreetype-dev libzip-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nodejs npm chromium xvfb xauth sqlite3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# node and npm may come from outside Debian (as on these machines); keep those.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do
    [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p")
  done
  missing=("${filtered[@]}")
fi
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [[ -f frontend/package-lock.json ]]; then
  (cd frontend && npm ci --no-audit --no-fund --loglevel=error)
fi
