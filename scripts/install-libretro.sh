#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# install-libretro.sh CORE INFO: installs the libretro core and its info file for RetroArch.
# With DESTDIR or PREFIX set (as for a package): into $DESTDIR$PREFIX/lib/libretro and
# $DESTDIR$PREFIX/share/libretro/info (PREFIX defaults to /usr/local). Otherwise for the user:
# the core into ~/.config/retroarch/cores and the info file into the info directory the
# user's retroarch.cfg names (libretro_info_path) when that lies in the user's home, or beside
# the core. A named directory elsewhere (the system's, as Debian's default configuration names
# it) is left alone: the file then goes beside the core, and the line to set is printed.
set -euo pipefail
core=${1:?usage: install-libretro.sh CORE INFO}
info=${2:?usage: install-libretro.sh CORE INFO}
for f in "$core" "$info"; do
    [ -f "$f" ] || { echo "install-libretro: $f is missing (make libretro builds the core)" >&2; exit 1; }
done

if [ -n "${DESTDIR:-}" ] || [ -n "${PREFIX:-}" ]; then
    prefix=${PREFIX:-/usr/local}
    install -D -m 0644 "$core" "${DESTDIR:-}$prefix/lib/libretro/handcpc_libretro.so"
    install -D -m 0644 "$info" "${DESTDIR:-}$prefix/share/libretro/info/handcpc_libretro.info"
    echo "installed into ${DESTDIR:-}$prefix/lib/libretro and ${DESTDIR:-}$prefix/share/libretro/info"
    exit 0
fi

config_home=${XDG_CONFIG_HOME:-$HOME/.config}
cores=$config_home/retroarch/cores
info_dir=$cores
cfg=$config_home/retroarch/retroarch.cfg
if [ -f "$cfg" ]; then
    # The value of libretro_info_path = "..." (the last one), with RetroArch's ~ and : for
    # the home and the configuration's directory.
    named=$(sed -n 's/^[[:space:]]*libretro_info_path[[:space:]]*=[[:space:]]*"\(.*\)"[[:space:]]*$/\1/p' "$cfg" | tail -n 1)
    case $named in
    "~/"*) named=$HOME/${named#"~/"} ;;
    ":/"*) named=$config_home/retroarch/${named#":/"} ;;
    /*) ;;
    *) named= ;;
    esac
    if [ -n "$named" ]; then
        case $named in
        "$HOME"/*) in_home=yes ;;
        *) in_home=no ;;
        esac
        if [ "$in_home" = yes ] && [ -d "$named" ] && [ -w "$named" ]; then
            info_dir=$named
        else
            echo "install-libretro: RetroArch's info directory $named is not the user's;" >&2
            echo "  the info file goes to $cores: set libretro_info_path = \"$cores\"" >&2
            echo "  in $cfg for RetroArch to read it" >&2
        fi
    fi
fi
install -D -m 0644 "$core" "$cores/handcpc_libretro.so"
install -D -m 0644 "$info" "$info_dir/handcpc_libretro.info"
echo "installed $cores/handcpc_libretro.so and $info_dir/handcpc_libretro.info"
