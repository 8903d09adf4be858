#!/usr/bin/env bash
# The Debian package on a machine that has nothing:
#   tools/clean-root-test.sh BUILD_DIR
# Makes a clean Debian 12 root (mmdebstrap, minbase, from this machine's own apt sources), installs
# BUILD_DIR/package/tarnwell_*.deb in it with apt so that every dependency resolves from scratch,
# and starts the installed launcher there offscreen with a temporary HOME; the window probe
# (BUILD_DIR/tests/package/libtarnwell-window-probe.so) reports the window, the embedded
# simulator and the folder. Needs root (chroot, mounts).
#
# Cached between runs in $TARNWELL_CLEAN_ROOT_CACHE (~/.cache/tarnwell/clean-root): the minbase
# root as a tarball, remade when the apt sources change, and the packages apt fetched. Each run
# unpacks a fresh root from the tarball, so nothing of an earlier run is installed in it.
set -euo pipefail
build=$(readlink -f "${1:?usage: tools/clean-root-test.sh BUILD_DIR}")
deb=$(ls "$build"/package/tarnwell_*.deb)
probe="$build/tests/package/libtarnwell-window-probe.so"
[ -f "$probe" ] || { echo "no probe at $probe"; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "clean-root-test: needs root (chroot and mounts)"; exit 2; }
command -v mmdebstrap >/dev/null || tools/install-deps.sh mmdebstrap

cache=${TARNWELL_CLEAN_ROOT_CACHE:-$HOME/.cache/tarnwell/clean-root}
mkdir -p "$cache/archives/partial"
# This machine's package sources, in one file mmdebstrap and the root's apt both read.
sources=$(mktemp)
cat /etc/apt/sources.list.d/*.sources 2>/dev/null >"$sources" || true
grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list >"$sources.list" || true
key=$(cat "$sources" "$sources.list" | md5sum | cut -c1-12)
tarball="$cache/bookworm-minbase-$key.tar"

secs() { echo $(($(date +%s%N) / 1000000))ms; }
t0=$(date +%s%N)
if [ ! -f "$tarball" ]; then
    echo "== mmdebstrap --variant=minbase bookworm (cached in $cache)"
    rm -f "$cache"/bookworm-minbase-*.tar
    mirrors=()
    [ -s "$sources" ] && mirrors+=("$sources")
    [ -s "$sources.list" ] && mirrors+=("$sources.list")
    # mmdebstrap picks the format by the name: it must end in .tar.
    part="$cache/making-$key.tar"
    mmdebstrap --quiet --variant=minbase --skip=cleanup/apt/lists bookworm "$part" \
        "${mirrors[@]}"
    mv "$part" "$tarball"
fi
t_root=$(( ($(date +%s%N) - t0) / 1000000 ))

root=$(mktemp -d /tmp/tarnwell-clean-root.XXXXXX)
mounted=()
cleanup() {
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[$i]}" 2>/dev/null ||
        umount -l "${mounted[$i]}" 2>/dev/null || true; done
    rm -f "$sources" "$sources.list"
    # Never delete through a mount that is still there (/dev is bound into the root).
    if grep -q " $root/" /proc/mounts; then
        echo "clean-root-test: $root still has mounts; left in place"
    else
        rm -rf --one-file-system "$root"
    fi
}
trap cleanup EXIT
tar -C "$root" -xf "$tarball"
for m in proc dev dev/pts sys var/cache/apt/archives; do mkdir -p "$root/$m"; done
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount --bind /dev "$root/dev" && mounted+=("$root/dev")
mount --bind /dev/pts "$root/dev/pts" && mounted+=("$root/dev/pts")
mount --bind "$cache/archives" "$root/var/cache/apt/archives" && mounted+=("$root/var/cache/apt/archives")
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Keep what apt fetches for the next run.
echo 'Binary::apt::APT::Keep-Downloaded-Packages "true";' >"$root/etc/apt/apt.conf.d/99keep"
cp "$deb" "$root/tmp/tarnwell.deb"
cp "$probe" "$root/tmp/probe.so"

echo "== apt-get install tarnwell in the clean root"
before=$(du -sm "$cache/archives" | cut -f1)
t1=$(date +%s%N)
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    /tmp/tarnwell.deb >"$root/tmp/install.log" 2>&1 || { cat "$root/tmp/install.log"; exit 1; }
t_install=$(( ($(date +%s%N) - t1) / 1000000 ))
fetched=$(( $(du -sm "$cache/archives" | cut -f1) - before ))
packages=$(chroot "$root" dpkg-query -W -f='${Status}\n' | grep -c "install ok installed")

echo "== the installed launcher, offscreen, temporary HOME"
home=$(chroot "$root" mktemp -d /tmp/home.XXXXXX)
t2=$(date +%s%N)
status=0
chroot "$root" env -i PATH=/usr/bin:/bin HOME="$home" QT_QPA_PLATFORM=offscreen \
    TARNWELL_PROBE_REPORT=/tmp/report LD_PRELOAD=/tmp/probe.so timeout 120 tarnwell </dev/null \
    || status=$?
t_start=$(( ($(date +%s%N) - t2) / 1000000 ))
report="$root/tmp/report"

passed=0 failed=0
check() {
    if "${@:2}" >/dev/null 2>&1; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; fi
}
check "the start exits cleanly" test "$status" -eq 0
check "the window came up" grep -qx "cwd $home/Tarnwell" "$report"
check "the embedded simulator is connected" grep -qE "^simulator (CONNECTED|Connected)$" "$report"
check "no message box" bash -c "! grep -qE '^(message-box|error) ' '$report'"
check "the probe finished" grep -qx "finished " "$report"
check "the user's folder is made" test -f "$root$home/Tarnwell/tarnwell-sim.cfg"
check "the folder holds the examples" test -f "$root$home/Tarnwell/examples/variables.txt"
[ "$failed" -eq 0 ] || { cat "$report" "$root$home/Tarnwell/tarnwell.log" 2>/dev/null | tail -40; }

echo "clean root: root ${t_root} ms ($( [ "$t_root" -gt 5000 ] && echo made || echo from the cache)), install ${t_install} ms ($packages packages, $fetched MB fetched), start ${t_start} ms"
echo "clean-root-test: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
