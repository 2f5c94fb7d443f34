#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what the handheld build needs: Debian's mipsel cross compiler and qemu-user on the
# host, Debian's mipsel libraries unpacked into a sysroot of the build (by default
# build-console/sysroot), and SDL 1.2 built from Debian's source package for the console's own
# drivers into the same root. Idempotent and quiet when everything is already there; the
# packages and the SDL build are kept once per machine in a cache and put into the root again
# only when the set changes.
#
# The mipsel libraries are unpacked with dpkg -x rather than installed beside their amd64
# twins: several -dev packages carry other versions on mipsel than on amd64 and multiarch
# refuses to install those side by side. The C library, libgcc and libstdc++ are the cross
# toolchain's.
#
# Debian's binary SDL would bring X11, PulseAudio, ALSA, aalib and caca with it, none of which
# a framebuffer handheld has and none of which links statically. The console's SDL is a static
# library with the framebuffer console, OSS and the dummy drivers alone, built from the source
# package that apt fetches from a deb-src form of the machine's own Debian entries. Those
# entries live in the cache with lists of their own: the machine's apt configuration is not
# changed and its own updates do not fetch the sources.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
sysroot=${1:-$top/build-console/sysroot}
cache=${HANDCPC_CONSOLE_CACHE:-/var/cache/handcpc-console}
arch=mipsel

host_packages=(g++-mipsel-linux-gnu qemu-user dpkg-dev make file)
# The libraries the programs and the tests link, all of them statically: the -dev packages
# alone bring the headers, archives and pkg-config files.
dev_packages=(libpng-dev zlib1g-dev libminizip-dev libgtest-dev nlohmann-json3-dev)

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

# The versions apt would install on a mipsel machine.
apt_mipsel=(-o APT::Architecture=$arch -o APT::Architectures::=$arch)
empty_status=$(mktemp)
trap 'rm -f "$empty_status"' EXIT
wanted=$(apt-cache "${apt_mipsel[@]}" policy "${dev_packages[@]}" |
  awk '/^[^ ]/ { name = $1; sub(/:$/, "", name) } /Candidate:/ && $2 != "(none)" { print name "=" $2 }' |
  sed 's/:[a-z0-9]*=/=/' | sort -u)
if [ "$(grep -c . <<<"$wanted")" -ne ${#dev_packages[@]} ]; then
  echo "install-console-deps: apt has not all of ${dev_packages[*]} for $arch" >&2
  exit 1
fi

# SDL for the console. Its cache holds the deb-src entries with their lists, the downloaded
# source package and one installed tree for each version, configuration and compiler.
sdl_source=libsdl1.2
sdl_configure=(--host=$arch-linux-gnu --prefix=/usr --libdir=/usr/lib/$arch-linux-gnu
  --enable-static --disable-shared --disable-rpath
  --enable-video-fbcon --enable-video-dummy --enable-oss --enable-dummyaudio
  --disable-video-x11 --disable-dga --disable-video-dga --disable-video-directfb
  --disable-video-ps2gs --disable-video-ps3 --disable-video-ggi --disable-video-svga
  --disable-video-vgl --disable-video-wscons --disable-video-aalib --disable-video-caca
  --disable-video-qtopia --disable-video-picogui --disable-video-nanox --disable-video-opengl
  --disable-alsa --disable-esd --disable-pulseaudio --disable-arts --disable-nas
  --disable-diskaudio --disable-nasm --disable-cdrom --disable-input-tslib --disable-pth
  --disable-loadso --disable-sdl-dlopen)
sdl_cflags="-O2"
sdl_cache=$cache/sdl
apt_src=(-o Dir::Etc::SourceList="$sdl_cache/apt/deb-src.list"
  -o Dir::Etc::SourceParts="$sdl_cache/apt/parts" -o Dir::State::Lists="$sdl_cache/apt/lists"
  -o Dir::Cache="$sdl_cache/apt/cache" -o Dir::State::status="$empty_status")

# The deb-src form of the machine's enabled entries for its own Debian release (one-line
# entries of *.list and stanzas of *.sources), with their options and keys as they are.
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
source_lines() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v release="$release" '
      { sub(/#.*/, "") }
      $1 == "deb" {
        rest = substr($0, index($0, "deb") + 3)
        options = ""
        if (match(rest, /^[ \t]*\[[^]]*\]/)) {
          options = substr(rest, RSTART, RLENGTH)
          rest = substr(rest, RSTART + RLENGTH)
        }
        n = split(rest, w, /[ \t]+/)
        first = w[1] == "" ? 2 : 1
        suite = w[first + 1]
        if (suite == release || index(suite, release "-") == 1 || index(suite, release "/") == 1)
          print "deb-src" options " " substr(rest, index(rest, w[first]))
      }' "$f"
  done
}
source_stanzas() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v release="$release" '
      function flush(   i, n, s, kept) {
        if (types ~ /(^|[ \t])deb([ \t]|$)/ && tolower(enabled) != "no") {
          n = split(suites, s, /[ \t]+/)
          kept = ""
          for (i = 1; i <= n; i++)
            if (s[i] == release || index(s[i], release "-") == 1 || index(s[i], release "/") == 1)
              kept = kept " " s[i]
          if (kept != "") printf "Types: deb-src\nSuites:%s\n%s\n", kept, other
        }
        types = suites = enabled = other = ""; field = ""
      }
      /^#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { if (field == "other") other = other $0 "\n"; next }
      {
        name = tolower(substr($0, 1, index($0, ":") - 1))
        value = substr($0, index($0, ":") + 1)
        sub(/^[ \t]+/, "", value)
        field = "skip"
        if (name == "types") types = value
        else if (name == "suites") suites = value
        else if (name == "enabled") enabled = value
        else if (name != "architectures") { other = other $0 "\n"; field = "other" }
      }
      END { flush() }' "$f"
  done
}

sdl_lists_fresh() {
  local stamp=$sdl_cache/apt/updated
  [ -f "$stamp" ] || return 1
  # The machine's own lists newer than ours: an update there brings one here too.
  [ -z "$(find /var/lib/apt/lists -maxdepth 1 \( -name lists -o -name '*Release' \) \
    -newer "$stamp" 2>/dev/null)" ]
}
sdl_update() {
  echo "install-console-deps: updating the lists of Debian's source packages"
  $SUDO apt-get update -qq "${apt_src[@]}" >/dev/null
  $SUDO touch "$sdl_cache/apt/updated"
}
sdl_entries=$(source_lines)
sdl_stanzas=$(source_stanzas)
if [ -z "$sdl_entries$sdl_stanzas" ]; then
  echo "install-console-deps: no entry of this machine's apt sources for Debian $release to make a deb-src entry from" >&2
  exit 1
fi
$SUDO mkdir -p "$sdl_cache/apt/parts" "$sdl_cache/apt/lists/partial" "$sdl_cache/apt/cache" \
  "$sdl_cache/source"
if [ "$(cat "$sdl_cache/apt/deb-src.list" 2>/dev/null)" != "$sdl_entries" ] ||
  [ "$(cat "$sdl_cache/apt/parts/deb-src.sources" 2>/dev/null)" != "$sdl_stanzas" ]; then
  printf '%s\n' "$sdl_entries" | $SUDO tee "$sdl_cache/apt/deb-src.list" >/dev/null
  printf '%s\n' "$sdl_stanzas" | $SUDO tee "$sdl_cache/apt/parts/deb-src.sources" >/dev/null
  $SUDO rm -f "$sdl_cache/apt/updated"
fi
sdl_lists_fresh || sdl_update
# The version apt would fetch, named by its .dsc, and where its build is kept.
sdl_locate() {
  sdl_version=$(apt-get source -qq --print-uris "${apt_src[@]}" "$sdl_source" 2>/dev/null |
    sed -n "s/^'[^']*' ${sdl_source}_\\(.*\\)\\.dsc .*/\\1/p" | head -n 1)
  if [ -z "$sdl_version" ]; then
    echo "install-console-deps: apt knows no source package $sdl_source" >&2
    exit 1
  fi
  sdl_key=$sdl_version-$( (printf '%s\n' "${sdl_configure[@]}" "$sdl_cflags"
    $arch-linux-gnu-gcc -dumpfullversion) | sha256sum | cut -c1-12)
  sdl_root=$sdl_cache/${sdl_key//:/%3a}
  dsc=$sdl_cache/source/${sdl_source}_${sdl_version#*:}.dsc
}
sdl_fetch() {
  [ -f "$dsc" ] && return 0
  echo "install-console-deps: downloading Debian's source package $sdl_source $sdl_version"
  (cd "$sdl_cache/source" && $SUDO apt-get source -qq --download-only "${apt_src[@]}" \
    "$sdl_source=$sdl_version" 2>&1 >/dev/null | grep -v "unsandboxed" >&2 || true)
  [ -f "$dsc" ]
}
sdl_locate
if [ ! -d "$sdl_root" ]; then
  # Lists older than the archive name a version it no longer keeps.
  if ! sdl_fetch; then
    sdl_update
    sdl_locate
  fi
fi
if [ ! -d "$sdl_root" ]; then
  if ! sdl_fetch; then
    echo "install-console-deps: apt could not fetch the source package $sdl_source" >&2
    exit 1
  fi
  echo "install-console-deps: building SDL $sdl_version for $arch (framebuffer, OSS, dummy)"
  work=$(mktemp -d)
  trap 'rm -f "$empty_status"; rm -rf "$work"' EXIT
  (dpkg-source -x "$dsc" "$work/src" >"$work/log" 2>&1 && cd "$work/src" &&
    ./configure "${sdl_configure[@]}" CFLAGS="$sdl_cflags" >>"$work/log" 2>&1 &&
    make -j "${JOBS:-$(nproc)}" >>"$work/log" 2>&1 &&
    make install DESTDIR="$work/root" >>"$work/log" 2>&1) || {
    tail -n 30 "$work/log" >&2
    echo "install-console-deps: SDL did not build; the end of its log is above" >&2
    exit 1
  }
  # The archive, its headers and pkg-config file are all the build needs.
  rm -rf "$work/root/usr/share" "$work/root/usr/bin" "$work/root/usr/lib/$arch-linux-gnu"/*.la
  $SUDO rm -rf "$sdl_root.new"
  $SUDO cp -a "$work/root" "$sdl_root.new"
  $SUDO mv "$sdl_root.new" "$sdl_root"
fi
state=$(printf '%s\nsdl %s' "$wanted" "$sdl_key")

stamp="$sysroot/.packages"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$state" ]; then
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
cp -a "$sdl_root/." "$sysroot/"
echo "$state" >"$stamp"
