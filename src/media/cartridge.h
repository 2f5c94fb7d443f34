// SPDX-License-Identifier: GPL-2.0-or-later
// The CPC Plus's cartridges: the .cpr file (a RIFF file of form "AMS!" whose chunks "cb00" to
// "cb31" hold the cartridge's 16 KB pages) read into the machine's cartridge.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The largest .cpr read: 32 pages of 16 KB with their chunk headers and some chunks of other
// kinds beside them.
constexpr size_t CARTRIDGE_LARGEST_FILE = 32 * 16384 + 64 * 1024;
// The most chunks a cartridge may have; a file of more is refused.
constexpr int CARTRIDGE_MAX_CHUNKS = 256;

// Reads a .cpr held in memory into the machine's cartridge (machine.h: cartridge_rom): every
// cbNN chunk's bytes into page NN, the rest of a short page and the pages not given &FF.
// RESULT_OK, or RESULT_BAD_CARTRIDGE with *why in words (the cartridge is then unchanged);
// RESULT_NO_MEMORY.
int cartridge_read(const uint8_t *data, size_t size, std::string *why);
// The same from a file: RESULT_CANT_OPEN when it does not open or is not a regular file.
int cartridge_load(const char *path, std::string *why);
// The same from the first .cpr entry of a zip archive: RESULT_CANT_OPEN when the archive holds
// none or it cannot be read (an entry that unpacks to more than CARTRIDGE_LARGEST_FILE is not
// read).
int cartridge_load_zip(const char *archive, std::string *why);
