#!/usr/bin/env bash
# Writes the handheld's installation from a cross build: BUILD/bundle/ (the program, the
# headless runner, the interface images, skins, help.txt, the empty directories the program
# keeps its files in, the launcher, README-console and lib/ with the loader and every shared
# library the program needs) and the same directory as BUILD/handcpc-bundle.tar.gz.
set -euo pipefail
build=$(cd "${1:?usage: console-bundle.sh BUILD}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
sysroot=${HANDCPC_SYSROOT:-$build/sysroot}
triplet=mipsel-linux-gnu
bundle=$build/bundle

rm -rf "$bundle"
mkdir -p "$bundle/lib"
# The installation's files and directories as a desktop home has them, without any ROM.
no_roms=$(mktemp -d)
trap 'rm -rf "$no_roms"' EXIT
HANDCPC_ROMS=$no_roms "$top/scripts/prepare-home.sh" "$bundle" 2>/dev/null
$triplet-strip -o "$bundle/handcpc" "$build/handcpc"
$triplet-strip -o "$bundle/handcpc-cli" "$build/handcpc-cli"
install -m 755 "$top/console/handcpc.sh" "$bundle/handcpc.sh"
install -m 644 "$top/console/README-console" "$bundle/README-console"

# The program starts through the loader of lib/ with lib/ as its only library path, so it
# never meets the C library of the machine it runs on. The libraries are the program's
# closure of needed shared objects, looked up where the cross toolchain and the unpacked
# Debian packages keep them.
dirs=(/usr/$triplet/lib "$sysroot/usr/lib/$triplet" "$sysroot/lib/$triplet"
  "$sysroot/usr/lib/$triplet/pulseaudio")
find_library() {
  for d in "${dirs[@]}"; do
    if [ -e "$d/$1" ]; then
      echo "$d/$1"
      return 0
    fi
  done
  return 1
}
needed() {
  $triplet-readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
}
queue=("$bundle/handcpc")
declare -A seen=()
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  for name in $(needed "$file"); do
    [ -n "${seen[$name]:-}" ] && continue
    seen[$name]=1
    if ! path=$(find_library "$name"); then
      echo "console-bundle: $name, needed by $(basename "$file"), is not in the sysroot" >&2
      exit 1
    fi
    $triplet-strip --strip-unneeded -o "$bundle/lib/$name" "$(readlink -f "$path")"
    queue+=("$bundle/lib/$name")
  done
done
[ -e "$bundle/lib/ld.so.1" ] || cp "$(readlink -f /usr/$triplet/lib/ld.so.1)" "$bundle/lib/ld.so.1"
chmod 755 "$bundle/lib/ld.so.1"

tar -C "$build" --owner=0 --group=0 --sort=name --transform 's,^bundle,handcpc,' \
  -czf "$build/handcpc-bundle.tar.gz" bundle
echo "console-bundle: $bundle ($(du -sh "$bundle" | cut -f1)), $build/handcpc-bundle.tar.gz ($(du -h "$build/handcpc-bundle.tar.gz" | cut -f1))"
