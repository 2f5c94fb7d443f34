// SPDX-License-Identifier: GPL-2.0-or-later
// The machine's memory: RAM banks, system and expansion ROMs and the page tables through which
// the processor sees them; the power-on reset of every chip; and the entry that runs one frame.
#pragma once
#include <cstdint>
#include <type_traits>

#include "machine/gate_array.h"
#include "machine/machine_config.h"

// What a 16 KB page of the processor's address space shows: RAM block n (the 16 KB at
// n * 16384 of ram_buffer; 0-3 the base RAM, then four per expansion bank), the lower ROM,
// BASIC (the upper half of the system ROM), or the expansion ROM of a slot.
enum : uint16_t {
    PAGE_LOWER_ROM = 0x100,
    PAGE_BASIC = 0x101,
    PAGE_EXPANSION_ROM = 0x200, // + the slot number 0-255
    PAGE_CARTRIDGE = 0x300,     // + the cartridge page 0-31 (a Plus)
    PAGE_ASIC = 0x400,          // the ASIC's register page (a Plus, unlocked)
};

// A Plus's cartridge: up to 32 pages of 16 KB in cartridge_rom; cartridge_page_count of them
// were given (the others read as &FF). The machine's own, not part of its record: a cartridge
// is media, like the ROMs. cartridge_inserted says that one was given (a Plus without one
// builds the system cartridge from the 6128's ROMs at start).
constexpr int CARTRIDGE_MAX_PAGES = 32;
constexpr uint32_t CARTRIDGE_PAGE_BYTES = 16384;
extern uint8_t *cartridge_rom;
extern int cartridge_page_count;
extern bool cartridge_inserted;
// Makes room for the cartridge (all &FF, no pages given); false without memory.
bool cartridge_make_room();
// Builds the system cartridge from the 6128's ROMs, the ROM directory's or else the program's
// built-in copies (the firmware in page 0, BASIC in page 1, AMSDOS in page 3): 0, or 10 when
// cpc6128.rom cannot be read.
int cartridge_build_system();

// The memory map as sources of the pages. read_page and write_page below are the pointers the
// processor reads and writes through, kept in step with it by memory_map_apply.
struct MemoryMap {
    uint16_t read_source[4];
    uint16_t write_source[4]; // always RAM blocks: a write under a ROM reaches the RAM beneath
    uint16_t upper_rom;       // what the upper ROM shows while it is enabled
};
static_assert(std::is_trivially_copyable_v<MemoryMap>); // saved and restored by copying

extern MemoryMap &memory_map; // in the machine's record (core/machine_record.h)

// The RAM lies in the machine's record (core/machine_record.h), room for the largest
// configuration; ram_buffer points at it (a test may point it at RAM of its own) and
// ram_buffer_size, in the record too, says how much of it is installed.
constexpr uint32_t RAM_MAX_BYTES = 576u * 1024u;
extern uint8_t (&machine_ram)[RAM_MAX_BYTES];
extern uint8_t *ram_buffer;
extern uint32_t &ram_buffer_size; // bytes installed (at least 64 KB)
extern uint8_t *system_rom;       // 32 KB: the lower ROM, then BASIC
// The model whose system ROM the machine runs: the configuration's model at start, a
// snapshot's own model while it runs. machine_config.model stays what was configured. In the
// machine's record.
extern int32_t &machine_model;
extern uint8_t *rom_slots[256]; // expansion ROMs of 16 KB by number; null where none is loaded
// The pointers the processor reads and writes the four pages through, derived from memory_map
// (memory_map_apply): the host's, in the host record beside the machine's
// (core/machine_record.h).
using PagePointers = uint8_t *[4];
extern PagePointers &read_page;
extern PagePointers &write_page;
extern uint8_t *scratch_buffer;
constexpr int SCRATCH_SIZE = 131072;

// The ROM file of each model's firmware: a Plus builds its system cartridge from the 6128's.
extern const char system_rom_names[MODEL_LAST + 1][14];

// The RAM's 1 KB blocks written since ram_marks_clear, a byte each (nonzero where written):
// the processor marks its own writes as it makes them (machine/z80.h), every other writer of
// the RAM marks what it writes (the reset, a loaded snapshot or image, a cheat). A copy of the
// RAM kept up from frame to frame (the rewind's history) compares only the marked blocks.
// ram_marks_kept says whether the marks cover ram_buffer (not when a test points it at RAM of
// its own).
constexpr uint32_t RAM_MARK_BYTES = 1024;
extern uint8_t ram_marks[RAM_MAX_BYTES / RAM_MARK_BYTES];
void ram_mark(uint32_t offset, uint32_t size);
void ram_marks_clear();
bool ram_marks_kept();

inline uint8_t mem_read(uint16_t address) {
    return read_page[address >> 14][address & 0x3FFF];
}
inline void mem_write(uint16_t address, uint8_t value) {
    uint8_t *at = write_page[address >> 14] + (address & 0x3FFF);
    *at = value;
    if (at >= ram_buffer && at < ram_buffer + ram_buffer_size)
        ram_mark(uint32_t(at - ram_buffer), 1);
}

// The memory a page source stands for.
uint8_t *page_memory(uint16_t source);
// The RAM block that page p shows under RAM configuration c, with expansion bank `bank`.
uint16_t bank_block(int config, int page, int bank);
// Recomputes the memory map from the Gate Array's RAM and ROM registers.
void update_memory_map();
// The ROM select port: the upper ROM shows the ROM of that number, or BASIC where none is.
void select_upper_rom(uint8_t number);
// Points read_page and write_page at what memory_map says (after it was restored directly).
void memory_map_apply();

// Shapes the machine as machine_config says: its RAM, the system ROM of its model and the
// expansion ROMs of its slots (a slot whose file cannot be used is emptied in the
// configuration), then the reset. 0, or 9 (no memory) or 10 (no system ROM).
int machine_init();
void machine_reset();
// Installs that much RAM (64-576 KB) and resets, unless it is installed already; the
// configuration's ram_kb follows.
int set_ram_size(int kilobytes);
// Replaces system_rom with the whole ROM file of another model (snapshot loading) and makes it
// machine_model: 0, or 10 when the file does not open or is short (system_rom and
// machine_model are then unchanged), 19 for no model. A Plus model keeps its cartridge (or
// builds the system cartridge when it has none).
int load_system_rom(int model);

// Runs the machine until its monitor's frame ends (the CRTC's own frame end, or the one the
// monitor forces when none comes), and returns after the instruction in which it ended. The
// front end does everything else between two calls: nothing replaces the machine's state
// while an instruction runs.
void machine_run_frame();
// Works out again what the host derives from the machine's record (the page pointers, the
// pens' colour words, the CRTC's plan, the pages whose writes catch the chips up), after the
// record was replaced directly; the render target follows with render_position_apply.
void machine_record_replaced();
