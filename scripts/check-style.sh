#!/usr/bin/env bash
# Fails when a tracked C++ file differs from .clang-format, when the
# interface has an ESLint error, or when its files differ from Prettier's
# settings (frontend/.prettierrc.json). Each check runs and reports; the
# script fails if any did. To fix what can be fixed by a tool:
#   git ls-files '*.cc' '*.h' | xargs clang-format -i
#   (cd frontend && npx prettier --write . && npx eslint --fix .)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/node-env.sh

failed=()

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t cxx < <(git ls-files '*.cc' '*.h')
else
  mapfile -t cxx < <(find . \( -path './build*' -o -path '*/node_modules' -o -path './.tools' -o -path './.git' \) -prune \
    -o \( -name '*.cc' -o -name '*.h' \) -print | sort)
fi
echo "check-style: clang-format over ${#cxx[@]} C++ files"
# One message per file that differs is enough to find it.
if ! clang-format --dry-run -Werror --ferror-limit=1 "${cxx[@]}"; then
  failed+=("clang-format")
fi

echo "check-style: ESLint (frontend)"
if ! (cd frontend && npx --no-install eslint .); then
  failed+=("eslint")
fi

echo "check-style: Prettier (frontend)"
if ! (cd frontend && npx --no-install prettier --check --log-level warn .); then
  failed+=("prettier")
fi

if ((${#failed[@]})); then
  echo "check-style: failed: ${failed[*]}" >&2
  exit 1
fi
echo "check-style: all files as formatted and no lint errors"
