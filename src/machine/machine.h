// The machine's memory: RAM banks, system and expansion ROMs, the Gate Array's memory and
// colour registers, and the page tables through which the processor sees all of it.
#pragma once
#include <cstdint>

struct GateArrayState {
    uint8_t rom_config;       // last function-2 value: mode, ROM disables, interrupt reset
    uint8_t ram_bank;         // expansion bank that bank_map describes
    uint8_t ram_config;       // last function-3 value
    uint8_t upper_rom_number; // last value written to the ROM select port
    int32_t requested_mode;
    int32_t screen_mode;
    uint8_t pen;
    uint8_t inks[17];
    uint32_t palette[17]; // display colour word of each pen (RGB565 in both halves)
    uint8_t line_counter;
    uint8_t irq_delay;
};

extern GateArrayState gate_array;

extern uint8_t *ram_buffer;
extern uint32_t ram_buffer_size; // bytes allocated for ram_buffer (at least 64 KB)
extern uint8_t *system_rom;
extern uint8_t *basic_rom;
extern uint8_t *upper_rom;
extern uint8_t *rom_slots[256];
extern uint8_t *bank_map[8][4];
extern uint8_t *read_page[4];
extern uint8_t *write_page[4];
extern uint8_t *scratch_buffer;
constexpr int SCRATCH_SIZE = 131072;

extern const char system_rom_names[3][14];

inline uint8_t mem_read(uint16_t address) { return read_page[address >> 14][address & 0x3FFF]; }
inline void mem_write(uint16_t address, uint8_t value) {
    write_page[address >> 14][address & 0x3FFF] = value;
}

void build_bank_map();
void update_memory_map();
int machine_init();
void machine_reset();
int set_ram_size(int kilobytes);
// Replaces system_rom with the whole ROM file of another model (snapshot loading): 0, or
// 10 when the file does not open or is short (system_rom is then unchanged), 19 for no model.
int load_system_rom(int model);
