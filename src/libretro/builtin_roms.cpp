// SPDX-License-Identifier: GPL-2.0-or-later
// The ROM files are assembled into the core's read-only data as they are, byte for byte;
// HANDCPC_ROM_SOURCE is the folder the build took them from.
#include "libretro/builtin_roms.h"

#include <cstring>

// Embeds ROM images in the library's read-only data and lists them by file name, so that a ROM
// absent from the system directory can still be found. The assembler places each file between a
// start and an end label, the table turns each pair into a pointer and a size, and the lookup
// searches that table by name.
#define HANDCPC_INCBIN(symbol, file)                                                               \
    ".pushsection .rodata\n"                                                                       \
    ".balign 16\n"                                                                                 \
    ".hidden " symbol "\n"                                                                         \
    ".hidden " symbol "_end\n" symbol ":\n"                                                        \
    ".incbin \"" HANDCPC_ROM_SOURCE "/" file "\"\n" symbol "_end:\n"                               \
    ".popsection\n"

// The label names must match the extern declarations below, or the link fails.
asm(HANDCPC_INCBIN("handcpc_rom_464", "cpc464.rom") HANDCPC_INCBIN("handcpc_rom_664", "cpc664.rom")
        HANDCPC_INCBIN("handcpc_rom_6128", "cpc6128.rom")
            HANDCPC_INCBIN("handcpc_rom_amsdos", "amsdos.rom"));

extern "C" {
// Declared as arrays, not pointers: the label is the address of the first byte, where a pointer
// would take the ROM's bytes for an address.
extern const uint8_t handcpc_rom_464[], handcpc_rom_464_end[];
extern const uint8_t handcpc_rom_664[], handcpc_rom_664_end[];
extern const uint8_t handcpc_rom_6128[], handcpc_rom_6128_end[];
extern const uint8_t handcpc_rom_amsdos[], handcpc_rom_amsdos_end[];
}

// The end label follows the last byte, so the difference is the file's exact size: 16384 for a
// 16384-byte file.
const BuiltinRom builtin_roms[] = {
    {"cpc464.rom", handcpc_rom_464, long(handcpc_rom_464_end - handcpc_rom_464)},
    {"cpc664.rom", handcpc_rom_664, long(handcpc_rom_664_end - handcpc_rom_664)},
    {"cpc6128.rom", handcpc_rom_6128, long(handcpc_rom_6128_end - handcpc_rom_6128)},
    {"amsdos.rom", handcpc_rom_amsdos, long(handcpc_rom_amsdos_end - handcpc_rom_amsdos)},
};
// Counted here because the header declares the array without a bound, so sizeof cannot work
// elsewhere.
const int builtin_rom_count = int(sizeof builtin_roms / sizeof builtin_roms[0]);

// Exact, case-sensitive match on the bare file name, which must not be null: "CPC464.ROM" or a
// name with a folder is not found.
bool is_builtin_rom(const char *name) {
    for (const BuiltinRom &rom : builtin_roms)
        if (std::strcmp(rom.name, name) == 0) return true;
    return false;
}
