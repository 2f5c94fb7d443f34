#!/usr/bin/env bash
# Installs what the handheld build needs: Debian's mipsel cross compiler and qemu-user on the
# host, and Debian's mipsel libraries unpacked into a sysroot of the build (by default
# build-console/sysroot). Idempotent and quiet when everything is already there; the packages
# are downloaded once per machine into a cache and unpacked again only when the set changes.
#
# The mipsel libraries are unpacked with dpkg -x rather than installed beside their amd64
# twins: several -dev packages carry other versions on mipsel than on amd64 and multiarch
# refuses to install those side by side. The C library, libgcc and libstdc++ are not taken
# from there: the cross toolchain brings them, and the program links against those.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
sysroot=${1:-$top/build-console/sysroot}
cache=${HANDCPC_CONSOLE_CACHE:-/var/cache/handcpc-console}
arch=mipsel

host_packages=(g++-mipsel-linux-gnu qemu-user)
# The libraries the program and the tests link, with their run-time dependencies resolved
# by apt below; the -dev packages alone bring headers, archives and pkg-config files.
runtime_packages=(libsdl1.2debian libsdl-image1.2 libpng16-16 zlib1g libminizip1)
dev_packages=(libsdl1.2-dev libsdl-image1.2-dev libpng-dev zlib1g-dev libminizip-dev
  libgtest-dev nlohmann-json3-dev)
from_toolchain='^(libc6|libgcc-s1|libstdc\+\+6|gcc-12-base)='

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
updated=0
apt_update() {
  [ $updated -eq 1 ] && return 0
  echo "install-console-deps: updating the package lists"
  $SUDO apt-get update -qq >/dev/null
  updated=1
}

missing=()
for p in "${host_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-console-deps: installing ${missing[*]}"
  apt_update
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  echo "install-console-deps: adding the $arch architecture to dpkg"
  $SUDO dpkg --add-architecture "$arch"
  updated=0
  apt_update
fi
if ! ls /var/lib/apt/lists/*binary-${arch}_Packages* >/dev/null 2>&1; then
  apt_update
fi

# apt works out the run-time closure as it would for a mipsel machine with nothing installed.
apt_mipsel=(-o APT::Architecture=$arch -o APT::Architectures::=$arch)
empty_status=$(mktemp)
trap 'rm -f "$empty_status"' EXIT
resolve() {
  apt-get -s -qq "${apt_mipsel[@]}" -o Dir::State::status="$empty_status" \
    --no-install-recommends install "${runtime_packages[@]}" |
    sed -n 's/^Inst \([^ ]*\) (\([^ ]*\) .*/\1=\2/p'
  apt-cache "${apt_mipsel[@]}" policy "${dev_packages[@]}" |
    awk '/^[^ ]/ { name = $1; sub(/:$/, "", name) } /Candidate:/ { print name "=" $2 }'
}
wanted=$(resolve | sed 's/:[a-z0-9]*=/=/' | grep -Ev "$from_toolchain" | sort -u)
if [ -z "$wanted" ]; then
  echo "install-console-deps: apt found none of the $arch packages" >&2
  exit 1
fi

stamp="$sysroot/.packages"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  exit 0
fi

$SUDO mkdir -p "$cache"
fetch=()
while read -r package; do
  name=${package%%=*}
  version=${package#*=}
  file_version=${version//:/%3a}
  if ! ls "$cache/${name}_${file_version}_"*.deb >/dev/null 2>&1; then
    fetch+=("$package")
  fi
done <<<"$wanted"
if [ ${#fetch[@]} -gt 0 ]; then
  echo "install-console-deps: downloading ${#fetch[@]} $arch packages into $cache"
  (cd "$cache" && $SUDO apt-get download -qq "${apt_mipsel[@]}" "${fetch[@]}" 2>&1 >/dev/null |
    grep -v "unsandboxed" >&2 || true)
fi

echo "install-console-deps: unpacking the $arch libraries into $sysroot"
rm -rf "$sysroot"
mkdir -p "$sysroot"
while read -r package; do
  name=${package%%=*}
  version=${package#*=}
  file_version=${version//:/%3a}
  for deb in "$cache/${name}_${file_version}_"*.deb; do
    dpkg -x "$deb" "$sysroot"
  done
done <<<"$wanted"
# SDL and SDL_image are linked as shared objects: their archives would need static X11,
# ALSA and PulseAudio libraries, which Debian does not ship. Every other library links
# statically.
rm -f "$sysroot"/usr/lib/$arch-linux-gnu/libSDL*.a
echo "$wanted" >"$stamp"
