#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Starts handcpc on the handheld from its own directory, which is the emulator's home, with
# SDL on the framebuffer console and the OSS sound device.
cd "$(dirname "$0")" || exit 1
: "${SDL_VIDEODRIVER:=fbcon}"
: "${SDL_FBDEV:=/dev/fb0}"
: "${SDL_AUDIODRIVER:=dsp}"
# The console has no mouse; without this SDL's framebuffer driver looks for one and fails.
: "${SDL_NOMOUSE:=1}"
export SDL_VIDEODRIVER SDL_FBDEV SDL_AUDIODRIVER SDL_NOMOUSE
exec ./handcpc
