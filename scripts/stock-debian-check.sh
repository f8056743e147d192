#!/usr/bin/env bash
# stock-debian-check.sh [--install-only | --run-only] [FOLDER]: tries the README's commands as a
# new user would, on a stock Debian 12. Makes a minbase bookworm root with debootstrap in FOLDER (a new folder under /var/tmp
# by default) with git and sudo only, copies in the host's certificate store (so that Debian's and
# npm's registries answer as they do here), clones the current commit into it and runs, with no
# display and a clean environment:
#   as a user with sudo: bash scripts/run.sh --version (first, so that the install goes through sudo)
#   as root:             bash scripts/run.sh --version, then bash scripts/test.sh
# It prints the packages and installed size each command added and the suite's summary, and takes
# its mounts down on every exit. Not part of CI: it takes most of an hour. Needs root.
# --install-only runs only scripts/install-deps.sh and then with --tests, as root: the two package
# sets and their sizes in a few minutes; --run-only stops before test.sh.
# QUARVEL_STOCK_CCACHE=DIR lends the test build a compiler cache (the host's, say) to save time;
# the packages and the results do not depend on it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "run this as root: debootstrap, chroot and the mounts need it" >&2
  exit 1
fi
for tool in debootstrap chroot mount git; do
  command -v "$tool" >/dev/null 2>&1 ||
    { echo "$tool is missing: run scripts/install-deps.sh --tests" >&2; exit 1; }
done

# The Debian mirror apt uses here (deb822 or one-line sources), not its security archive.
mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
         sed -n 's|^URIs: *\(https\?://[^ ]*\)$|\1|p' | grep -v security | head -n1 || true)
if [ -z "$mirror" ]; then
  mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
           sed -n 's|^deb \(\[[^]]*\] \)\?\(https\?://[^ ]*\) bookworm .*|\2|p' | head -n1 || true)
fi
mirror=${mirror:-http://deb.debian.org/debian}

# A lent cache keeps the size it has here, so that nothing in the root trims it.
cache_size=$( (command -v ccache >/dev/null && ccache -k max_size) || echo 5G)
install_only=0 run_only=0
case "${1:-}" in
  --install-only) install_only=1; shift ;;
  --run-only) run_only=1; shift ;;
esac
work=${1:-$(mktemp -d /var/tmp/quarvel-stock-XXXXXX)}
target=$work/root
mkdir -p "$target"
commit=$(git -C "$root" rev-parse HEAD)
echo "stock check of $commit in $target (mirror $mirror)"

mounts=()
cleanup() {
  # Whatever still runs inside the root (a left-over server, a display) holds its mounts.
  for proc in /proc/[0-9]*; do
    if [ "$(readlink "$proc/root" 2>/dev/null)" = "$target" ]; then
      kill -9 "${proc#/proc/}" 2>/dev/null || true
    fi
  done
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount -l "${mounts[i]}" 2>/dev/null || true
  done
  mounts=()
}
trap cleanup EXIT
trap 'exit 130' INT TERM

started=$SECONDS
# Each command's wall and CPU time (its own and that of every process it waited for).
TIMEFORMAT='   (wall %0R s, CPU %0U s user + %0S s system)'
stamp() { echo "[$(date -u +%H:%M:%S), $(( (SECONDS - started) / 60 )) min] $*"; }

stamp "debootstrap --variant=minbase --include=git,sudo bookworm"
debootstrap --variant=minbase --include=git,sudo bookworm "$target" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -20 "$work/debootstrap.log"; echo "debootstrap failed (log: $work/debootstrap.log)" >&2; exit 1; }

for fs in proc sys dev dev/pts; do
  mkdir -p "$target/$fs"
  mount --bind "/$fs" "$target/$fs"
  mounts+=("$target/$fs")
done
# The host's name service and certificate store; the shared memory Chromium's processes need.
cp -L /etc/resolv.conf "$target/etc/resolv.conf"
for path in /etc/ssl/certs /usr/share/ca-certificates /usr/local/share/ca-certificates /etc/ca-certificates.conf; do
  if [ -e "$path" ]; then
    mkdir -p "$target$(dirname "$path")"
    cp -a "$path" "$target$(dirname "$path")/"
  fi
done
mkdir -p "$target/dev/shm"
mount -t tmpfs -o mode=1777 tmpfs "$target/dev/shm"
mounts+=("$target/dev/shm")

# A clean environment, as a new login would have it; no display.
in_root() { # user, folder, command...
  local user=$1 folder=$2 home=/root
  shift 2
  [ "$user" = root ] || home=/home/$user
  time chroot "$target" /usr/bin/env -i HOME="$home" USER="$user" LOGNAME="$user" LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${QUARVEL_STOCK_CCACHE:+CCACHE_DIR=/var/cache/stock-ccache CCACHE_MAXSIZE=$cache_size} \
    /usr/sbin/runuser -u "$user" -- /bin/bash -c 'cd "$1" && shift && "$@"' in-root "$folder" "$@"
}
packages() { chroot "$target" dpkg-query -W -f='${Package} ${Installed-Size}\n' | sort; }
report_added() { # before-file, after-file, what
  local added
  added=$(comm -13 "$1" "$2")
  local count kib
  count=$(printf '%s\n' "$added" | grep -c . || true)
  kib=$(printf '%s\n' "$added" | awk '{s += $2} END {print s + 0}')
  echo "== $3 added $count packages, $((kib / 1024)) MiB installed"
  printf '%s\n' "$added" | awk '{printf "%s ", $1} END {print ""}' | fold -s -w 100
}

# One clone, at /srv/quarvel, owned by whoever runs in it.
git clone -q --no-local "$root" "$target/srv/quarvel"
git -C "$target/srv/quarvel" checkout -q "$commit"

packages >"$work/packages-0.txt"
echo "== the stock root has $(wc -l <"$work/packages-0.txt") packages"

status=0
if ((install_only)); then
  for set in "" --tests; do
    stamp "as root: bash scripts/install-deps.sh $set"
    packages >"$work/before.txt"
    in_root root /srv/quarvel bash scripts/install-deps.sh $set >"$work/install$set.log" 2>&1 ||
      { status=1; tail -n 30 "$work/install$set.log"; }
    packages >"$work/after.txt"
    report_added "$work/before.txt" "$work/after.txt" "install-deps.sh $set"
  done
  stamp "done: $([ $status = 0 ] && echo passed || echo FAILED); logs in $work"
  exit $status
fi

step() { # log name, user, what, command...
  local log=$work/$1.log user=$2 what=$3
  shift 3
  stamp "$what: $*"
  if in_root "$user" /srv/quarvel "$@" >"$log" 2>&1; then
    stamp "$what ended 0"
  else
    status=1
    stamp "$what FAILED (log: $log); its last lines:"
    tail -n 30 "$log"
  fi
  grep '(wall ' "$log" | tail -n1
}

# First a user who may use sudo without a password, on the stock root: the install goes through
# sudo, and what run.sh installs is counted alone.
chroot "$target" useradd -m -s /bin/bash dev
echo 'dev ALL=(ALL) NOPASSWD:ALL' >"$target/etc/sudoers.d/dev"
chmod 440 "$target/etc/sudoers.d/dev"
chroot "$target" chown -R dev:dev /srv/quarvel
step run-user dev "as a user with sudo" bash scripts/run.sh --version
grep -A1 -m1 '^Quarvel ' "$work/run-user.log" || true
packages >"$work/packages-1.txt"
report_added "$work/packages-0.txt" "$work/packages-1.txt" "run.sh"
for name in linuxcnc-uspace inkscape libcgal-dev libnest2d-dev tesseract-ocr python3-opencv stress-ng apitrace; do
  if grep -q "^$name " "$work/packages-1.txt"; then
    echo "run.sh installed $name, which only the tests need"
    status=1
  fi
done

# Then both README commands as root, in the same tree (git refuses a repository root does not own).
chroot "$target" chown -R root:root /srv/quarvel
step run-root root "as root" bash scripts/run.sh --version
grep -m1 '^Quarvel ' "$work/run-root.log" || true
if ((run_only)); then
  stamp "done: $([ $status = 0 ] && echo passed || echo FAILED); logs in $work"
  exit $status
fi
if [ -n "${QUARVEL_STOCK_CCACHE:-}" ]; then
  mkdir -p "$target/var/cache/stock-ccache"
  mount --bind "$QUARVEL_STOCK_CCACHE" "$target/var/cache/stock-ccache"
  mounts+=("$target/var/cache/stock-ccache")
fi
step test-root root "as root" bash scripts/test.sh
grep -E 'tests passed|Total Test time' "$work/test-root.log" || true
grep -E '^ *[0-9]+ - ' "$work/test-root.log" | tail -n 40 || true
packages >"$work/packages-2.txt"
report_added "$work/packages-1.txt" "$work/packages-2.txt" "test.sh"

stamp "done: $([ $status = 0 ] && echo passed || echo FAILED); logs in $work"
exit $status
