// SPDX-License-Identifier: GPL-2.0-or-later
// Tape images: reading CDT/TZX files, WAV and VOC recordings into the deck's tape of level
// segments (machine/tape_deck.h), and writing a tape back as a CDT file.
//
// CDT/TZX (version 1): standard and turbo speed data, pure tone, pulse sequence, pure data,
// direct recording, pause and stop the tape, group start and end, jump, loop start and end,
// set signal level, text description, message, archive information, hardware type, custom
// information and glue. Call sequences, select block and "stop if 48K" are passed over as
// a CPC does not use them; CSW and generalised data blocks too, named in the block list as
// not played. The image's clock (3.5 MHz) becomes the CPC's (4 MHz) exactly, carried over the
// whole tape (T * 8 / 7 with the remainder kept), so that a long tape does not drift.
// Every length is checked against the image's end; jumps and loops are played at most
// TAPE_MAX_BLOCKS_PLAYED blocks, the tape at most TAPE_MAX_SEGMENTS segments: an image beyond
// them is refused with the reason.
//
// WAV (PCM 8 or 16 bit, mono or stereo, any rate from 4 to 192 kHz) and VOC (8-bit sound
// data and silence blocks, and the newer sound data of 8 or 16 bits): a level from each
// sample with a threshold and hysteresis around the middle, the channels mixed.
//
// Writing: what the tape holds is recognised from its levels. A record of the firmware's kind
// (a leader of at least 256 pulses of one length, a sync bit of two short pulses, bits of two
// pulses each, short for 0 and long for 1) becomes a data block: a standard speed block when
// its lengths are that block's (within 5 %), else a turbo speed block of the lengths measured
// from its leader and bits, with the low level after it as its pause. A low level of 10 ms or
// more elsewhere is a pause, a level of 1 ms or more a pulse, and the rest a direct recording
// (a sample each 79 T-states, 44.3 kHz, so its edges are within a sample). A stop of the tape
// is a "stop the tape" block.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "machine/tape_deck.h"

constexpr uint32_t TAPE_MAX_BLOCKS_PLAYED = 1u << 20;
// Larger files are refused before they are read.
constexpr size_t TAPE_LARGEST_FILE = 256u << 20;

// Reads an image held in memory into *out by its contents (the TZX/CDT signature, a RIFF WAVE
// or a Creative Voice file): true, or false with *why in words.
bool tape_read(const uint8_t *data, size_t size, Tape *out, std::string *why);
// The same from a file, or from the first tape image of a zip archive when from_zip.
bool tape_read_file(const char *path, bool from_zip, Tape *out, std::string *why);

// The tape as a CDT file's bytes; empty when the file would be more than the reader takes
// (its blocks, pulses or size).
std::string tape_cdt_bytes(const Tape &tape);
// Writes it safely (a temporary file, then renamed over the old): true, or false with *why.
bool tape_write_cdt(const char *path, const Tape &tape, std::string *why);
