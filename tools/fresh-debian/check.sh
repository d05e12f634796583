#!/usr/bin/env bash
# Tries the README's two commands as a new user would: on a fresh Debian 12
# root made with `debootstrap --variant=minbase bookworm`, with a clean clone
# of this repository, reaching the same package registries as this machine.
# Prints how long each command took; exits non-zero when either fails.
#
#   bash tools/fresh-debian/check.sh [--base DIR] [--keep] [REVISION]
#
# --base DIR  keep the untouched debootstrap result in DIR and reuse it on the
#             next run (every run still works on a fresh copy of it)
# --keep      leave the work folder behind for a look inside
# REVISION    what to clone (default HEAD of this repository)
#
# Needs root, debootstrap and about 6 GiB free under /var/tmp. The root is
# bind-mounted onto itself (WebKit's sandbox wants / to be a mount point) and
# gets /proc, /sys, /dev, /dev/pts and /dev/shm, the host's apt sources and
# configuration, npm configuration and CA certificates.
set -euo pipefail

repo="$(cd "$(dirname "$0")/../.." && pwd)"
base=""
keep=0
revision=HEAD
while (($#)); do
  case "$1" in
    --base) base="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    *) revision="$1"; shift ;;
  esac
done
[[ $(id -u) -eq 0 ]] || { echo "check.sh: run as root" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "check.sh: install debootstrap first" >&2; exit 2; }

# The mirror of the host's own Debian sources.
mirror="$(sed -n 's/^URIs: *\(.*debian\)$/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)"
[[ -n "$mirror" ]] || mirror="$(awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' /etc/apt/sources.list 2>/dev/null)"
[[ -n "$mirror" ]] || { echo "check.sh: no Debian mirror in the host's apt sources" >&2; exit 2; }

work="$(mktemp -d /var/tmp/kelmira-fresh.XXXXXX)"
root="$work/root"
log="$work/log"
mkdir -p "$log"

cleanup() {
  local pid
  for pid in /proc/[0-9]*; do
    [[ "$(readlink "$pid/root" 2>/dev/null)" == "$root" ]] && kill -9 "${pid#/proc/}" 2>/dev/null || true
  done
  sleep 1
  umount -R "$root" 2>/dev/null || umount -lR "$root" 2>/dev/null || true
  # Never remove through a mount that is still there (/dev and /sys are the
  # host's own).
  if grep -q " $root" /proc/mounts; then
    echo "check.sh: $root still has mounts; left $work" >&2
  elif ((keep)); then
    echo "check.sh: left $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

stamp() { date '+%H:%M:%S'; }

echo "$(stamp) debootstrap --variant=minbase bookworm ($mirror)"
if [[ -n "$base" && -f "$base/.complete" ]]; then
  cp -a "$base/root" "$root"
else
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$log/debootstrap.log" 2>&1 ||
    { tail -n 20 "$log/debootstrap.log"; exit 1; }
  if [[ -n "$base" ]]; then
    rm -rf "$base" && mkdir -p "$base" && cp -a "$root" "$base/root" && touch "$base/.complete"
  fi
fi

mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys"
mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev"

# The same registries as this machine: apt sources and configuration, npm
# configuration, CA certificates (and the name server).
rm -f "$root/etc/apt/sources.list"
cp -a /etc/apt/sources.list "$root/etc/apt/" 2>/dev/null || true
for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
  [[ -f "$f" ]] && cp -a "$f" "$root/etc/apt/sources.list.d/"
done
cp -a /etc/apt/apt.conf.d/. "$root/etc/apt/apt.conf.d/"
cp -a /etc/apt/trusted.gpg.d/. "$root/etc/apt/trusted.gpg.d/" 2>/dev/null || true
cp -aL /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mkdir -p "$root/usr/local/share/ca-certificates" "$root/etc/ssl/certs" "$root/usr/etc"
cp -a /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/" 2>/dev/null || true
cp -aL /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/ca-certificates.crt"
for f in /etc/npmrc /usr/etc/npmrc /root/.npmrc; do
  [[ -f "$f" ]] && cp -a "$f" "$root$f"
done
[[ -f /usr/etc/npmrc && ! -f /etc/npmrc ]] && cp -a /usr/etc/npmrc "$root/etc/npmrc"

git clone --quiet "$repo" "$root/root/kelmira"
git -C "$root/root/kelmira" checkout --quiet "$revision"
echo "$(stamp) clean clone of $(git -C "$root/root/kelmira" rev-parse --short HEAD)"

# A login-like environment: only what a user of a fresh machine has, plus the
# variables that point tools at the CA certificates.
env_args=(HOME=/root LANG=C.UTF-8 TERM=dumb PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
for v in NODE_EXTRA_CA_CERTS SSL_CERT_FILE SSL_CERT_DIR; do
  [[ -n "${!v:-}" ]] && env_args+=("$v=${!v}")
done
in_root() { chroot "$root" /usr/bin/env -i "${env_args[@]}" bash -c "cd /root/kelmira && $1"; }

status=0
echo "$(stamp) bash scripts/test.sh"
start=$SECONDS
if in_root 'bash scripts/test.sh' >"$log/test.log" 2>&1; then
  echo "$(stamp) test.sh passed in $((SECONDS - start)) s: $(grep -E 'tests passed|tests failed' "$log/test.log" | tail -n 1)"
else
  status=1
  echo "$(stamp) test.sh FAILED after $((SECONDS - start)) s; its last lines:"
  tail -n 40 "$log/test.log"
fi

echo "$(stamp) bash scripts/run.sh (no display: browser mode)"
start=$SECONDS
in_root 'exec bash scripts/run.sh' >"$log/run.log" 2>&1 &
run_pid=$!
address=""
while kill -0 "$run_pid" 2>/dev/null && ((SECONDS - start < 1800)); do
  address="$(grep -so 'http://127\.0\.0\.1:[0-9]*/' "$log/run.log" | head -n 1 || true)"
  [[ -n "$address" ]] && break
  sleep 1
done
if [[ -n "$address" ]] && [[ "$(curl -s -o /dev/null -w '%{http_code}' "$address")" == 200 ]]; then
  echo "$(stamp) run.sh serves $address after $((SECONDS - start)) s: $(grep 'Kelmira Vantor: http' "$log/run.log" | sed 's/#token=.*/#token=…/')"
else
  status=1
  echo "$(stamp) run.sh printed no working address after $((SECONDS - start)) s; its last lines:"
  tail -n 40 "$log/run.log"
fi
kill "$run_pid" 2>/dev/null || true
exit "$status"
