#!/usr/bin/env bash
# Checks the style, builds everything from scratch in build/ and runs every
# test (C++ unit tests, the interface's logic tests and the end-to-end tests
# against the program). The unit tests of the domain, the pay rules, the
# store and the services also run once under AddressSanitizer and
# UndefinedBehaviorSanitizer, built in build-sanitize/, before the main run so
# that its summary ends the output.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/node-env.sh
jobs=$(nproc)

# Style: C++ formatting (.clang-format), ESLint and Prettier in frontend/.
bash scripts/check-style.sh

# The main build is the optimised Release build (-O3) with warnings as
# errors; the sanitizer build below keeps RelWithDebInfo.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELMIRA_BUILD_TESTS=ON -DKELMIRA_BUILD_BENCH=ON -DKELMIRA_WERROR=ON \
  -DKELMIRA_NODE="$(command -v node)" -DKELMIRA_NPM="$(command -v npm)" -DKELMIRA_NPX="$(command -v npx)"
cmake --build build -j "$jobs"

# The unit tests of the domain, the pay rules, the SQLite store and the
# services under the sanitizers; any finding fails the run. Warnings are not
# errors in this build: the sanitizers' instrumentation makes g++ report
# false maybe-uninitialised values (in std::regex, for one).
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELMIRA_BUILD_TESTS=ON -DKELMIRA_BUILD_BENCH=OFF \
  -DKELMIRA_BUILD_FRONTEND=OFF -DKELMIRA_SANITIZE=ON -DKELMIRA_WERROR=OFF
sanitized=(internal/domain/domain_test internal/payroll/payroll_test internal/repository/sqlite/sqlite_store_test
  internal/application/application_test)
cmake --build build-sanitize -j "$jobs" --target "${sanitized[@]##*/}"
echo "test: unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
for test in "${sanitized[@]}"; do
  (cd "build-sanitize/$(dirname "$test")" && UBSAN_OPTIONS=print_stacktrace=1 "./$(basename "$test")" --gtest_brief=1)
done

echo "test: every test"
cd build
ctest --output-on-failure -j "$jobs"
