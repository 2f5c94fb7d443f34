// SPDX-License-Identifier: GPL-2.0-or-later
// The machine's memory and its power-on state: RAM banks and the page tables, the system
// and expansion ROMs, the reset of every chip, and the run of one frame.
#include "machine/machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/asic.h"
#include "machine/chips.h"
#include "machine/config.h"
#include "machine/ports.h"
#include "machine/tape_deck.h"
#include "machine/z80.h"

uint8_t *ram_buffer;
uint8_t *system_rom;
uint8_t *rom_slots[256];
uint8_t *scratch_buffer;
uint8_t *cartridge_rom;
int cartridge_page_count;
bool cartridge_inserted;

const char system_rom_names[MODEL_LAST + 1][14] = {"cpc464.rom",  "cpc664.rom",  "cpc6128.rom",
                                                   "cpc6128.rom", "cpc6128.rom", "cpc6128.rom"};

namespace {

// Which block each page shows, per RAM configuration (blocks 4-7 are those of the bank).
constexpr uint8_t bank_layout[8][4] = {
    {0, 1, 2, 3}, {0, 1, 2, 7}, {4, 5, 6, 7}, {0, 3, 2, 7},
    {0, 4, 2, 3}, {0, 5, 2, 3}, {0, 6, 2, 3}, {0, 7, 2, 3},
};

// The map follows the RAM actually installed, not the size a configuration names: the
// smallest installed is 64 KB. With less than 128 KB (sizes of 65-127 KB are possible from a
// settings file) there is only the base RAM, since the expansion pages would lie outside the
// buffer.
int installed_ram_kb() {
    return static_cast<int>(ram_buffer_size / 1024);
}
bool base_ram_only() {
    return installed_ram_kb() < 128;
}

uint32_t ram_bytes_for(int kilobytes) {
    if (kilobytes < 64) kilobytes = 64;
    if (kilobytes > int(RAM_MAX_BYTES / 1024)) kilobytes = int(RAM_MAX_BYTES / 1024);
    return static_cast<uint32_t>(kilobytes) * 1024u;
}

// Builds "<rom_dir>/<name>"; false when it does not fit.
bool rom_path(char (&path)[PATH_SIZE], const char *name) {
    int n = std::snprintf(path, sizeof path, "%.255s/%s", machine_config.rom_dir, name);
    return n > 0 && n < PATH_SIZE;
}

enum RomFile { ROM_OPENED, ROM_MISSING, ROM_NOT_A_FILE };

// Opens a ROM file for reading and gives its length in bytes. Only a regular file: a named
// pipe would keep the start-up waiting for ever, and a directory reads as no bytes at all.
FILE *open_rom(const char *path, long *length, RomFile *why) {
    *length = 0;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = ROM_MISSING;
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *why = ROM_NOT_A_FILE;
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE *f = fdopen(fd, "rb");
    if (!f) {
        close(fd);
        *why = ROM_MISSING;
        return nullptr;
    }
    *length = long(st.st_size);
    *why = ROM_OPENED;
    return f;
}

// A ROM by its file name: the file in the ROM directory, else the program's built-in copy of
// that name (read as a file of its bytes), else none (*why says why).
FILE *open_named_rom(const char *name, char (&path)[PATH_SIZE], long *length, RomFile *why) {
    *why = ROM_MISSING;
    *length = 0;
    FILE *f = rom_path(path, name) ? open_rom(path, length, why) : nullptr;
    if (f || *why != ROM_MISSING) return f;
    for (int i = 0; i < machine_config.builtin_rom_count; ++i) {
        const BuiltinRom &rom = machine_config.builtin_roms[i];
        if (std::strcmp(rom.name, name) != 0) continue;
        f = fmemopen(const_cast<uint8_t *>(rom.bytes), size_t(rom.size), "rb");
        if (!f) return nullptr;
        *length = rom.size;
        *why = ROM_OPENED;
        return f;
    }
    return nullptr;
}

constexpr long SYSTEM_ROM_BYTES = 32768;
constexpr long EXPANSION_ROM_BYTES = 16384;

// A file of zeros only (a blank or blanked file, a sparse one) holds no ROM: the processor
// would run through it without a word.
bool only_zeros(const uint8_t *bytes, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (bytes[i]) return false;
    return true;
}

// An AMSDOS header: the 16-bit sum of bytes 0-66 equals the little-endian word at 67.
bool is_amsdos_header(const uint8_t *b) {
    unsigned sum = 0;
    for (int i = 0; i <= 66; ++i)
        sum += b[i];
    return (sum & 0xFFFF) == static_cast<unsigned>(b[67] | b[68] << 8);
}

void load_expansion_roms() {
    for (int i = 0; i < 16; ++i) {
        char *name = machine_config.rom_files[i];
        if (name[0] == '\0') continue;
        auto *buffer = static_cast<uint8_t *>(std::calloc(1, 16384));
        if (!buffer) continue;
        char path[PATH_SIZE];
        long length = 0;
        RomFile why = ROM_MISSING;
        FILE *f = open_named_rom(name, path, &length, &why);
        if (!f) {
            if (why == ROM_NOT_A_FILE)
                std::fprintf(stderr, "ERROR: %s is not a file - clearing ROM slot %d.\n", name, i);
            else
                std::fprintf(stderr, "ERROR: The %s file is missing - clearing ROM slot %d.\n",
                             name, i);
            std::free(buffer);
            name[0] = '\0';
            continue;
        }
        size_t got = std::fread(buffer, 1, 128, f);
        long rom_bytes = length;
        // Only a file longer than a ROM can hold a header before it: a 16 KB ROM whose first
        // bytes happen to sum up like one (zeros do) is read whole.
        if (got == 128 && length > EXPANSION_ROM_BYTES && is_amsdos_header(buffer)) {
            std::memset(buffer, 0, 128);
            got = std::fread(buffer, 1, 128, f);
            rom_bytes -= 128;
        }
        // A cut-off ROM would run into the blank rest of its slot; a longer file is not one
        // ROM.
        if (rom_bytes < EXPANSION_ROM_BYTES) {
            std::fprintf(stderr,
                         "ERROR: %s is %ld bytes long, shorter than a %ld-byte ROM - clearing ROM "
                         "slot %d.\n",
                         name, length, EXPANSION_ROM_BYTES, i);
            std::free(buffer);
            name[0] = '\0';
        } else if (rom_bytes > EXPANSION_ROM_BYTES) {
            std::fprintf(stderr,
                         "ERROR: %s is %ld bytes long, longer than a %ld-byte ROM - clearing ROM "
                         "slot %d.\n",
                         name, length, EXPANSION_ROM_BYTES, i);
            std::free(buffer);
            name[0] = '\0';
        } else if (buffer[0] > 3) {
            std::fprintf(stderr, "ERROR: %s is not a CPC ROM file - clearing ROM slot %d.\n", name,
                         i);
            std::free(buffer);
            name[0] = '\0';
        } else {
            size_t rest = std::fread(buffer + 128, 1, 16384 - 128, f);
            (void)rest; // the length was checked above
            if (only_zeros(buffer, 16384)) {
                std::fprintf(stderr, "ERROR: %s holds only zeros, no ROM - clearing ROM slot %d.\n",
                             name, i);
                std::free(buffer);
                name[0] = '\0';
            } else {
                rom_slots[i] = buffer;
            }
        }
        std::fclose(f);
    }
}

} // namespace

uint8_t *page_memory(uint16_t source) {
    if (source < PAGE_LOWER_ROM) return ram_buffer + source * 16384u;
    if (source == PAGE_LOWER_ROM) return system_rom;
    if (source >= PAGE_CARTRIDGE && source < PAGE_CARTRIDGE + CARTRIDGE_MAX_PAGES && cartridge_rom)
        return cartridge_rom + (source - PAGE_CARTRIDGE) * CARTRIDGE_PAGE_BYTES;
    if (source == PAGE_ASIC) return asic.ram;
    // A cartridge page without a cartridge (an image of a Plus) is no expansion ROM slot.
    if (source >= PAGE_EXPANSION_ROM && source < PAGE_CARTRIDGE &&
        rom_slots[source - PAGE_EXPANSION_ROM])
        return rom_slots[source - PAGE_EXPANSION_ROM];
    return system_rom + 16384; // BASIC answers every ROM number without a ROM
}

uint16_t bank_block(int config, int page, int bank) {
    const int block = bank_layout[config & 7][page & 3];
    return static_cast<uint16_t>(block < 4 ? block : (bank + 1) * 4 + block - 4);
}

void memory_map_apply() {
    for (int p = 0; p < 4; ++p) {
        read_page[p] = page_memory(memory_map.read_source[p]);
        write_page[p] = page_memory(memory_map.write_source[p]);
    }
}

void update_memory_map() {
    int bank;
    if (base_ram_only()) {
        bank = 0;
        gate_array.ram_config = 0;
    } else {
        bank = (gate_array.ram_config >> 3) & 7;
        if (installed_ram_kb() < (bank + 2) * 64) bank = 0;
    }
    gate_array.ram_bank = static_cast<uint8_t>(bank);
    MemoryMap &m = memory_map;
    for (int p = 0; p < 4; ++p)
        m.read_source[p] = m.write_source[p] = bank_block(gate_array.ram_config, p, bank);
    if (!(gate_array.rom_config & 0x08)) m.read_source[3] = m.upper_rom;
    if (asic_present) {
        // The Plus: the lower ROM is a cartridge page at the position RMR2 gives, and the
        // register page lies over &4000-&7FFF for reads and writes while mapped.
        const int position = (asic.rmr2 >> 3) & 3;
        if (!(gate_array.rom_config & 0x04))
            m.read_source[position == 3 ? 0 : position] =
                static_cast<uint16_t>(PAGE_CARTRIDGE + (asic.rmr2 & 7));
        if (asic_register_page_on()) {
            m.read_source[1] = m.write_source[1] = PAGE_ASIC;
            asic.page_seen = 1;
        }
    } else if (!(gate_array.rom_config & 0x04)) {
        m.read_source[0] = PAGE_LOWER_ROM;
    }
    memory_map_apply();
}

namespace {
// The cartridge page an upper ROM number shows on a Plus: &80-&9F pages 0-31, 7 (AMSDOS)
// page 3, every other number page 1 (BASIC).
uint16_t plus_upper_rom(uint8_t number) {
    if ((number & 0xE0) == 0x80) return static_cast<uint16_t>(PAGE_CARTRIDGE + (number & 0x1F));
    return static_cast<uint16_t>(PAGE_CARTRIDGE + (number == 7 ? 3 : 1));
}
} // namespace

void select_upper_rom(uint8_t number) {
    gate_array.upper_rom_number = number;
    if (asic_present) {
        memory_map.upper_rom = plus_upper_rom(number);
        // The lower ROM may lie over page 3 (RMR2's position &8000 does not reach it).
        update_memory_map();
        return;
    }
    memory_map.upper_rom = static_cast<uint16_t>(rom_slots[number] ? PAGE_EXPANSION_ROM + number
                                                                   : uint16_t(PAGE_BASIC));
    if (!(gate_array.rom_config & 0x08)) {
        memory_map.read_source[3] = memory_map.upper_rom;
        read_page[3] = page_memory(memory_map.upper_rom);
    }
}

static FILE *open_system_rom(int model, char (&path)[PATH_SIZE], long *length, RomFile *why) {
    return open_named_rom(system_rom_names[model], path, length, why);
}

bool cartridge_make_room() {
    if (!cartridge_rom)
        cartridge_rom =
            static_cast<uint8_t *>(std::malloc(CARTRIDGE_MAX_PAGES * CARTRIDGE_PAGE_BYTES));
    if (!cartridge_rom) return false;
    std::memset(cartridge_rom, 0xFF, CARTRIDGE_MAX_PAGES * CARTRIDGE_PAGE_BYTES);
    cartridge_page_count = 0;
    cartridge_inserted = false;
    return true;
}

int cartridge_build_system() {
    if (!cartridge_make_room()) return RESULT_NO_MEMORY;
    char path[PATH_SIZE];
    long length = 0;
    RomFile why = ROM_MISSING;
    FILE *f = open_named_rom("cpc6128.rom", path, &length, &why);
    if (!f) return RESULT_NO_SYSTEM_ROM;
    const size_t got =
        length >= SYSTEM_ROM_BYTES ? std::fread(cartridge_rom, 1, size_t(SYSTEM_ROM_BYTES), f) : 0;
    std::fclose(f);
    if (got != size_t(SYSTEM_ROM_BYTES)) {
        std::memset(cartridge_rom, 0xFF, 2 * CARTRIDGE_PAGE_BYTES);
        return RESULT_NO_SYSTEM_ROM;
    }
    cartridge_page_count = 2;
    // AMSDOS where the system cartridge has it; without it the Plus starts without disks.
    f = open_named_rom("amsdos.rom", path, &length, &why);
    if (f) {
        uint8_t *page = cartridge_rom + 3 * CARTRIDGE_PAGE_BYTES;
        if (length >= EXPANSION_ROM_BYTES &&
            std::fread(page, 1, size_t(EXPANSION_ROM_BYTES), f) == size_t(EXPANSION_ROM_BYTES))
            cartridge_page_count = 4;
        else
            std::memset(page, 0xFF, CARTRIDGE_PAGE_BYTES);
        std::fclose(f);
    }
    return RESULT_OK;
}

namespace {
// A Plus runs its cartridge: the one given, else the system cartridge. Its first two pages
// stand in the system ROM too, for whatever reads the firmware there.
int plus_cartridge_ready() {
    if (!cartridge_inserted) {
        const int result = cartridge_build_system();
        if (result != RESULT_OK) return result;
    }
    std::memcpy(system_rom, cartridge_rom, 2 * CARTRIDGE_PAGE_BYTES);
    return RESULT_OK;
}
} // namespace

namespace {
// The machine became another model while it runs (a snapshot's): the ASIC is there or not, and
// the memory map follows.
void model_changed() {
    const bool plus = model_is_plus(machine_model);
    if (plus == asic_present) return;
    asic_present = plus;
    asic_reset();
    cpu_interrupt_bus = 0xFF;
    crtc_asic_lines(asic_lines_wanted());
    memory_map.upper_rom = PAGE_BASIC;
    select_upper_rom(gate_array.upper_rom_number);
    update_memory_map();
}
} // namespace

// A snapshot of another model brings its ROM: the whole file, or the machine keeps its own.
int load_system_rom(int model) {
    if (model < 0 || model > MODEL_LAST) return RESULT_UNKNOWN_MODEL;
    if (model_is_plus(model)) {
        const int result = plus_cartridge_ready();
        if (result == RESULT_OK) {
            machine_model = model;
            model_changed();
        }
        return result;
    }
    char path[PATH_SIZE];
    long length;
    RomFile why;
    FILE *f = open_system_rom(model, path, &length, &why);
    if (!f) return RESULT_NO_SYSTEM_ROM;
    if (length != SYSTEM_ROM_BYTES) {
        std::fclose(f);
        std::fprintf(stderr, "ERROR: The system ROM %s is %ld bytes long, not %ld: %s.\n",
                     system_rom_names[model], length, SYSTEM_ROM_BYTES, path);
        return RESULT_NO_SYSTEM_ROM;
    }
    auto *image = static_cast<uint8_t *>(std::malloc(32768));
    size_t got = image ? std::fread(image, 1, 32768, f) : 0;
    std::fclose(f);
    if (got == 32768 && only_zeros(image, 32768)) {
        std::fprintf(stderr, "ERROR: The system ROM %s holds only zeros, no ROM: %s.\n",
                     system_rom_names[model], path);
        got = 0;
    }
    if (got == 32768) {
        std::memcpy(system_rom, image, 32768);
        machine_model = model;
        model_changed();
    }
    std::free(image);
    if (!image) return RESULT_NO_MEMORY;
    return got == 32768 ? RESULT_OK : RESULT_NO_SYSTEM_ROM;
}

namespace {
// A write to a page that the CRTC may read before the next catch-up (cpu_write_sync): only
// the bytes it reads in the character times it is behind need it to catch up first; a byte it
// reads later is read as written, one it has read is shown at the next frame.
bool write_shown(uint16_t address, uint32_t cycles) {
    const uint32_t block = memory_map.write_source[address >> 14];
    return crtc_reads_soon(block << 14 | (address & 0x3FFFu), cycles >> 2);
}
} // namespace

uint8_t ram_marks[RAM_MAX_BYTES / RAM_MARK_BYTES];

void ram_mark(uint32_t offset, uint32_t size) {
    if (offset >= RAM_MAX_BYTES || size == 0) return;
    if (size > RAM_MAX_BYTES - offset) size = RAM_MAX_BYTES - offset;
    std::memset(ram_marks + offset / RAM_MARK_BYTES, 1,
                (offset + size - 1) / RAM_MARK_BYTES - offset / RAM_MARK_BYTES + 1);
}

void ram_marks_clear() {
    std::memset(ram_marks, 0, sizeof ram_marks);
}

bool ram_marks_kept() {
    return cpu_ram_marks == ram_marks && cpu_marked_ram == machine_ram && ram_buffer == machine_ram;
}

int machine_init() {
    cpu_write_shown = write_shown;
    cpu_marked_ram = machine_ram;
    cpu_marked_bytes = RAM_MAX_BYTES;
    cpu_ram_marks = ram_marks;
    if (!scratch_buffer) scratch_buffer = static_cast<uint8_t *>(std::malloc(SCRATCH_SIZE));
    uint32_t bytes = ram_bytes_for(machine_config.ram_kb);
    ram_buffer = machine_ram;
    ram_buffer_size = bytes;
    if (!system_rom) system_rom = static_cast<uint8_t *>(std::calloc(1, 32768));
    if (!scratch_buffer || !system_rom) return RESULT_NO_MEMORY;

    memory_map.upper_rom = PAGE_BASIC;
    for (auto &slot : rom_slots) {
        std::free(slot);
        slot = nullptr;
    }
    const int model = machine_config.model >= 0 && machine_config.model <= MODEL_LAST
                          ? machine_config.model
                          : MODEL_6128;
    if (model_is_plus(model)) {
        const int result = plus_cartridge_ready();
        if (result != RESULT_OK) {
            std::fprintf(stderr,
                         "ERROR: The system cartridge needs cpc6128.rom in the ROM directory %s "
                         "(or give a cartridge).\n",
                         machine_config.rom_dir);
            return result;
        }
        machine_model = model;
        machine_reset();
        return RESULT_OK;
    }
    char path[PATH_SIZE];
    long length;
    RomFile why;
    FILE *f = open_system_rom(model, path, &length, &why);
    if (!f) {
        if (why == ROM_NOT_A_FILE)
            std::fprintf(stderr,
                         "ERROR: The system ROM %s is not a file: looked for %s. Copy the "
                         "%ld-byte ROM into the ROM directory %s.\n",
                         system_rom_names[model], path, SYSTEM_ROM_BYTES, machine_config.rom_dir);
        else
            std::fprintf(stderr,
                         "ERROR: The system ROM %s is missing: looked for %s. Copy it into the "
                         "ROM directory %s.\n",
                         system_rom_names[model], path, machine_config.rom_dir);
        return RESULT_NO_SYSTEM_ROM;
    }
    // A cut-off system ROM would start a machine that shows nothing and says nothing; a
    // longer file is not the ROM.
    if (length != SYSTEM_ROM_BYTES) {
        std::fclose(f);
        std::fprintf(stderr,
                     "ERROR: The system ROM %s is %ld bytes long, not %ld: %s. Copy the whole "
                     "ROM into the ROM directory %s.\n",
                     system_rom_names[model], length, SYSTEM_ROM_BYTES, path,
                     machine_config.rom_dir);
        return RESULT_NO_SYSTEM_ROM;
    }
    size_t got = std::fread(system_rom, 1, SYSTEM_ROM_BYTES, f);
    std::fclose(f);
    if (got != size_t(SYSTEM_ROM_BYTES)) {
        std::fprintf(stderr, "ERROR: The system ROM %s could not be read: %s.\n",
                     system_rom_names[model], path);
        return RESULT_NO_SYSTEM_ROM;
    }
    if (only_zeros(system_rom, SYSTEM_ROM_BYTES)) {
        std::fprintf(stderr,
                     "ERROR: The system ROM %s holds only zeros, no ROM: %s. Copy the ROM into "
                     "the ROM directory %s.\n",
                     system_rom_names[model], path, machine_config.rom_dir);
        return RESULT_NO_SYSTEM_ROM;
    }
    machine_model = model;
    load_expansion_roms();
    machine_reset();
    return RESULT_OK;
}

void machine_reset() {
    z80 = Z80State{};
    z80.AF.l = 0x40;
    z80.IX.w = z80.IY.w = 0xFFFF;

    std::memset(keyboard_matrix, 0xFF, sizeof keyboard_matrix);
    crtc_reset();
    crtc_asic_lines(false);

    gate_array = GateArrayState{};
    gate_array_recolour();
    gate_array.requested_mode = gate_array.screen_mode = 1;

    const uint8_t keyboard_row = ppi.keyboard_row; // the row decoder keeps its input
    ppi = PpiState{};
    ppi.keyboard_row = keyboard_row;
    psg_bus_control(0, 0);
    psg_reset();
    fdc_reset();
    tape_deck_reset();
    asic_present = model_is_plus(machine_model);
    asic_reset();
    crtc_asic_lines(asic_lines_wanted());

    std::memset(ram_buffer, 0, ram_buffer_size);
    ram_mark(0, RAM_MAX_BYTES);

    // Configuration 0 with both ROMs showing; the upper ROM last selected stays selected.
    MemoryMap &m = memory_map;
    for (int p = 0; p < 4; ++p)
        m.write_source[p] = m.read_source[p] = static_cast<uint16_t>(p);
    m.read_source[0] = PAGE_LOWER_ROM;
    m.read_source[3] = PAGE_BASIC;
    if (asic_present) {
        m.upper_rom = plus_upper_rom(gate_array.upper_rom_number);
        m.read_source[0] = PAGE_CARTRIDGE;
        m.read_source[3] = m.upper_rom;
    }
    memory_map_apply();
}

int set_ram_size(int kilobytes) {
    uint32_t bytes = ram_bytes_for(kilobytes);
    if (kilobytes == machine_config.ram_kb && bytes == ram_buffer_size) return RESULT_OK;
    ram_buffer = machine_ram;
    ram_buffer_size = bytes;
    machine_config.ram_kb = kilobytes;
    machine_reset();
    return RESULT_OK;
}

namespace {
// What cpu_write_sync was last worked out from.
uint32_t watched_blocks = 0xFFFFFFFFu;
uint64_t watched_map;
} // namespace

void machine_run_frame() {
    crtc_forget_plan(); // what ran since the last call may have changed anything
    keyboard_read_in_frame = false;
    cpu_run();
    if (tape_deck.moving) tape_play_to_now();
}

void machine_record_replaced() {
    asic_present = model_is_plus(machine_model);
    cpu_interrupt_bus = asic_present ? asic_interrupt_vector() : 0xFF;
    // The image's own choice, unless its ASIC has work the choice would leave undone.
    crtc_asic_lines(asic_present && (crtc_asic_lines_on() || asic_lines_wanted()));
    memory_map_apply();
    gate_array_recolour();
    crtc_forget_plan();
    tape_deck_replaced();
    watched_blocks = 0xFFFFFFFFu;
}

void chips_catch_up(uint32_t cycles) {
    crtc_step(int(cycles >> 2));
    sound_clock(int(cycles));
    fdc_tick(int(cycles));
}

uint32_t chips_next_event() {
    uint32_t blocks = 0;
    const uint32_t chars = crtc_next_event(&blocks);
    uint32_t due = chars * 4;
    const uint32_t sound_due = sound_next_event();
    if (sound_due < due) due = sound_due;
    const uint32_t fdc_due = fdc_next_event();
    if (fdc_due < due) due = fdc_due;
    // The base RAM blocks the CRTC shows, wherever the memory map puts them; the expansion
    // banks never reach the screen. Worked out again only when the blocks or the map changed.
    static_assert(sizeof memory_map.write_source == sizeof(uint64_t));
    uint64_t map;
    std::memcpy(&map, memory_map.write_source, sizeof map);
    if (blocks != watched_blocks || map != watched_map) {
        watched_blocks = blocks;
        watched_map = map;
        for (int p = 0; p < 4; ++p) {
            const uint32_t block = memory_map.write_source[p];
            cpu_write_sync[p] = block < 4 ? uint8_t((blocks >> block) & 1) : 0;
        }
    }
    return due ? due : 1;
}
