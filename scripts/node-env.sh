# Sourced by the project's scripts: puts the project's own Node.js runtime
# (installed by setup.sh into .tools/ when the machine's Node.js is too old
# for the interface's build tools) in front of PATH, and says which Node.js
# versions those tools accept.

# The lockfile's tools (vite, rolldown, @vitejs/plugin-react, vitest,
# playwright-core) need Node.js ^20.19.0 or >=22.12.0.
kelmira_node_ok() {
  local version major minor
  version=$("${1:-node}" -p 'process.versions.node' 2>/dev/null) || return 1
  IFS=. read -r major minor _ <<<"$version"
  [[ "$major" =~ ^[0-9]+$ && "$minor" =~ ^[0-9]+$ ]] || return 1
  ((major == 20 && minor >= 19)) || ((major == 22 && minor >= 12)) || ((major > 22))
}

kelmira_node_version=22.24.0
kelmira_npm_version=10.9.4
kelmira_node_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/.tools/node-${kelmira_node_version}"

if [[ -x "$kelmira_node_dir/bin/node" ]]; then
  export PATH="$kelmira_node_dir/bin:$PATH"
fi
