// SPDX-License-Identifier: GPL-2.0-or-later
// The bare machine of the processor's tools and tests: it provides the memory map, the ports,
// the chip steps and the interrupt acknowledge that the processor expects from the rest of
// the emulator, and runs instruction vectors and CP/M exercisers on top of them.
#include "z80_harness.h"

#include "machine/chips.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "machine/z80.h"

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <cstdio>
#include <cstring>

// Lets the Z80 core run without the rest of the emulator, on a flat 64 KB of RAM and one shared
// harness record. While the core executes, it calls the chip and port functions here, which
// advance the cycle count, raise scripted events and log port traffic in that record. Two runners
// use this: one executes a single instruction per JSON vector and compares the resulting state,
// the other loads a CP/M program and runs it in slices while counting its result lines. All state
// is global, so runs cannot overlap, and each file's run has to begin with harness_reset.
uint8_t harness_ram[65536];
Harness harness;

// The processor's record and its instruction count, which the emulator keeps in its machine's
// record.
static Z80State own_z80;
static uint32_t own_instructions;
// The core's global names are references bound to the storage above, so tests and core work on the
// same record. Resetting it means assigning through the reference, which never rebinds it.
Z80State &z80 = own_z80;
uint32_t &cpu_instructions = own_instructions;
// The page pointers, which the emulator keeps in its host record.
static PagePointers own_read_page = {harness_ram, harness_ram + 0x4000, harness_ram + 0x8000,
                                     harness_ram + 0xC000};
// Reads and writes have separate tables of four 16 KB pages. Both point at the same RAM here, so
// every address is writable and a write is seen by the next read. harness_reset does not assign
// either table, so code that repoints a page has to put it back.
static PagePointers own_write_page = {harness_ram, harness_ram + 0x4000, harness_ram + 0x8000,
                                      harness_ram + 0xC000};
PagePointers &read_page = own_read_page;
PagePointers &write_page = own_write_page;
// ---- Chips and ports ---------------------------------------------------------------------

void cpu_interrupt_acknowledged() {
    // Only counts. The pending flag raised in chips_catch_up is not cleared here.
    harness.acknowledged++;
}

// The chip doubles: catch-ups count the cycles and raise the scripted interrupt and stop. They
// come only when one of those is due, or after every instruction while the calls are recorded
// (as the three chip steps of the machine's catch-up).
void chips_catch_up(uint32_t cycles) {
    if (harness.record_chips) {
        // The CRTC step is recorded in units of four cycles, the other two in cycles: a catch-up
        // of 12 gives 3, 12 and 12.
        harness.chip_calls.push_back({ChipCall::crtc, int(cycles / 4)});
        harness.chip_calls.push_back({ChipCall::sound, int(cycles)});
        harness.chip_calls.push_back({ChipCall::fdc, int(cycles)});
    }
    // The time is added before the comparisons below, so an event due exactly at the end of this
    // step fires in this step.
    harness.cycles += cycles;
    harness.chip_steps++;
    // Zero means that no interrupt is scheduled. Clearing the time after raising it makes the
    // interrupt happen once, while the cycle limit stays set and asks for a stop at each later
    // catch-up until it is moved.
    if (harness.irq_at && harness.cycles >= harness.irq_at) {
        z80.irq_pending = 1;
        harness.irq_at = 0;
    }
    if (harness.cycle_limit && harness.cycles >= harness.cycle_limit) cpu_request_stop();
}

// Tells the core how many cycles it may run before the next catch-up. At cycle 1000 with an
// interrupt at 1012 and a limit at 5000 the answer is 12.
uint32_t chips_next_event() {
    // An answer of 1 makes an event due after any instruction, which gives the recording one entry
    // group per instruction. Setting planned keeps the recording but goes back to the real
    // distances.
    if (harness.record_chips && !harness.planned) return 1;
    uint64_t due = 1u << 30;
    for (uint64_t at : {harness.irq_at, harness.cycle_limit}) {
        if (at == 0) continue;
        // A time already reached gives 1, since the unsigned subtraction would wrap to a huge
        // distance. The starting value of 1 << 30 keeps the result within 32 bits when nothing is
        // scheduled.
        const uint64_t left = at > harness.cycles ? at - harness.cycles : 1;
        if (left < due) due = left;
    }
    return uint32_t(due);
}

// Follows the CP/M convention: the function number is in C, and the argument is in E for a
// character or in DE for a string ended by '$'. Functions other than 2 and 9 do nothing.
static void bdos_call() {
    const Z80State &regs = cpu_registers();
    uint8_t function = regs.BC.l;
    if (function == 2) {
        harness.output += char(regs.DE.l);
    } else if (function == 9) {
        // The string may not end: stop after one pass through memory.
        uint16_t address = regs.DE.w;
        // The 16-bit address wraps from 0xFFFF to 0, so the count is what bounds the loop.
        for (int n = 0; n < 65536 && harness_ram[address] != '$'; n++, address++)
            harness.output += char(harness_ram[address]);
    }
}

uint8_t port_in(uint16_t port) {
    uint8_t value = 0xFF;
    if (harness.port_mode == PortMode::scripted) {
        // The first read entry for the full 16-bit port wins and is not used up, so repeated reads
        // of a port get the same value. A port without an entry, or any read in CP/M mode, gives
        // 0xFF.
        for (const PortAccess &p : harness.port_script) {
            if (!p.write && p.port == port) {
                value = p.value;
                break;
            }
        }
    }
    harness.port_log.push_back({port, value, false, harness.cycles});
    return value;
}

void port_out(uint16_t port, uint8_t value) {
    harness.port_log.push_back({port, value, true, harness.cycles});
    if (harness.port_mode == PortMode::cpm) {
        // OUT (n),A puts A on the upper half of the port address, so only the low byte identifies
        // the trap.
        if ((port & 0xFF) == 0)
            bdos_call();
        else if ((port & 0xFF) == 1) {
            harness.program_ended = true;
            cpu_request_stop();
        }
    }
}

// Callers choose their port mode, script and limits after this call, since it puts all of them
// back to their defaults.
void harness_reset() {
    std::memset(harness_ram, 0, sizeof harness_ram);
    harness.port_mode = PortMode::scripted;
    harness.record_chips = false;
    harness.planned = false;
    std::memset(cpu_write_sync, 0, sizeof cpu_write_sync);
    harness.chip_calls.clear();
    harness.port_script.clear();
    harness.port_log.clear();
    harness.cycles = 0;
    harness.chip_steps = 0;
    harness.cycle_limit = 0;
    harness.program_ended = false;
    harness.output.clear();
    harness.acknowledged = 0;
    harness.irq_at = 0;
    // The whole record is cleared first, because this assignment would wipe the nonzero starting
    // values set after it.
    z80 = Z80State{};
    z80.AF.l = FLAG_Z;
    z80.IX.w = z80.IY.w = 0xFFFF;
    cpu_init_tables();
}

// ---- Instruction vectors -----------------------------------------------------------------

using nlohmann::json;

// Accepts only JSON integers from 0 to 0xFFFF. On failure the value is left untouched.
static bool get_int(const json &object, const char *key, int &value) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return false;
    long long v = it->get<long long>();
    if (v < 0 || v > 0xFFFF) return false;
    value = int(v);
    return true;
}

struct VectorRegisters {
    int pc, sp, af, bc, de, hl, af_, bc_, de_, hl_, ix, iy, i, r, iff1, iff2, im;
};

// The order is a contract: registers_to_cpu and cpu_to_registers use the same indexes, and
// run_vector relies on af being at index 2. A change here has to be made in all of them.
static const char *const register_names[] = {"pc",  "sp",  "af",   "bc",   "de", "hl",
                                             "af_", "bc_", "de_",  "hl_",  "ix", "iy",
                                             "i",   "r",   "iff1", "iff2", "im"};
constexpr int register_count = 17;

static bool read_registers(const json &state, int (&values)[register_count]) {
    if (!state.is_object()) return false;
    for (int n = 0; n < register_count; n++)
        if (!get_int(state, register_names[n], values[n])) return false;
    return true;
}

static bool read_ram(const json &state, std::vector<std::pair<int, int>> &ram) {
    auto it = state.find("ram");
    if (it == state.end() || !it->is_array()) return false;
    for (const json &entry : *it) {
        if (!entry.is_array() || entry.size() != 2 || !entry[0].is_number_integer() ||
            !entry[1].is_number_integer())
            return false;
        long long address = entry[0].get<long long>(), value = entry[1].get<long long>();
        if (address < 0 || address > 0xFFFF || value < 0 || value > 0xFF) return false;
        // Entries are kept in file order, duplicates included, so when initial memory is loaded
        // the last value for an address wins.
        ram.emplace_back(int(address), int(value));
    }
    return true;
}

static bool read_ports(const json &vector, std::vector<PortAccess> &ports) {
    auto it = vector.find("ports");
    // The list is optional. Without it, any port write by the instruction fails the vector as
    // unexpected.
    if (it == vector.end()) return true;
    if (!it->is_array()) return false;
    for (const json &entry : *it) {
        if (!entry.is_array() || entry.size() != 3 || !entry[0].is_number_integer() ||
            !entry[1].is_number_integer() || !entry[2].is_string())
            return false;
        long long port = entry[0].get<long long>(), value = entry[1].get<long long>();
        std::string kind = entry[2].get<std::string>();
        if (port < 0 || port > 0xFFFF || value < 0 || value > 0xFF || (kind != "r" && kind != "w"))
            return false;
        // Vectors carry no timing for port accesses, so the cycle field is zero and is not
        // compared.
        ports.push_back({uint16_t(port), uint8_t(value), kind == "w", 0});
    }
    return true;
}

static void registers_to_cpu(const int (&v)[register_count]) {
    z80.PC.w = uint16_t(v[0]);
    z80.SP.w = uint16_t(v[1]);
    z80.AF.w = uint16_t(v[2]);
    z80.BC.w = uint16_t(v[3]);
    z80.DE.w = uint16_t(v[4]);
    z80.HL.w = uint16_t(v[5]);
    z80.AF2.w = uint16_t(v[6]);
    z80.BC2.w = uint16_t(v[7]);
    z80.DE2.w = uint16_t(v[8]);
    z80.HL2.w = uint16_t(v[9]);
    z80.IX.w = uint16_t(v[10]);
    z80.IY.w = uint16_t(v[11]);
    z80.I = uint8_t(v[12]);
    z80.R = uint8_t(v[13]);
    // Bit 7 of R is held apart because the Z80's refresh count changes only the low seven bits.
    z80.r_bit7 = uint8_t(v[13] & 0x80);
    z80.IFF1 = v[14] ? FLAG_PV : 0;
    z80.IFF2 = v[15] ? FLAG_PV : 0;
    z80.IM = uint8_t(v[16]);
}

static void cpu_to_registers(int (&v)[register_count]) {
    v[0] = z80.PC.w;
    v[1] = z80.SP.w;
    v[2] = z80.AF.w;
    v[3] = z80.BC.w;
    v[4] = z80.DE.w;
    v[5] = z80.HL.w;
    v[6] = z80.AF2.w;
    v[7] = z80.BC2.w;
    v[8] = z80.DE2.w;
    v[9] = z80.HL2.w;
    v[10] = z80.IX.w;
    v[11] = z80.IY.w;
    v[12] = z80.I;
    // Joins the two parts again: if the count has rolled over to 0x00 while r_bit7 is 0x80, R
    // reads 0x80.
    v[13] = (z80.R & 0x7F) | z80.r_bit7;
    v[14] = z80.IFF1 ? 1 : 0;
    v[15] = z80.IFF2 ? 1 : 0;
    v[16] = z80.IM;
}

// Runs one vector; returns an empty string when it passes, else the failure text.
static std::string run_vector(const json &vector, bool &malformed) {
    // Stays true until the whole vector has been parsed, so the caller can tell a format error
    // from a failed comparison; both return text.
    malformed = true;
    int initial[register_count], expected[register_count];
    std::vector<std::pair<int, int>> initial_ram, expected_ram;
    std::vector<PortAccess> ports;
    int f_mask = 0xFF;
    if (!vector.is_object() || !vector.contains("initial") || !vector.contains("final"))
        return "missing initial or final state";
    const json &start = vector["initial"], &end = vector["final"];
    if (!read_registers(start, initial) || !read_ram(start, initial_ram))
        return "bad initial state";
    if (!read_registers(end, expected) || !read_ram(end, expected_ram)) return "bad final state";
    if (!read_ports(vector, ports)) return "bad ports";
    if (vector.contains("f_mask") && !get_int(vector, "f_mask", f_mask)) return "bad f_mask";
    malformed = false;

    // harness_reset runs once per file, so what one vector leaves in memory, registers and port
    // log is cleared here. Addresses the vector does not list therefore start as zero.
    std::memset(harness_ram, 0, sizeof harness_ram);
    z80 = Z80State{};
    harness.port_mode = PortMode::scripted;
    harness.port_script = ports;
    harness.port_log.clear();
    registers_to_cpu(initial);
    for (auto [address, value] : initial_ram)
        harness_ram[address] = uint8_t(value);

    cpu_execute_one();

    int got[register_count];
    cpu_to_registers(got);
    char text[160];
    for (int n = 0; n < register_count; n++) {
        // f_mask applies to F alone, and A is always compared in full. With f_mask 0xD7 the mask
        // is 0xFFD7, which ignores bits 3 and 5 of F.
        int mask = n == 2 ? 0xFF00 | f_mask : 0xFFFF;
        if ((got[n] & mask) != (expected[n] & mask)) {
            std::snprintf(text, sizeof text, "%s expected 0x%04X got 0x%04X", register_names[n],
                          expected[n] & mask, got[n] & mask);
            return text;
        }
    }
    // Only the addresses listed in the final state are compared.
    for (auto [address, value] : expected_ram) {
        if (harness_ram[address] != value) {
            std::snprintf(text, sizeof text, "ram[0x%04X] expected 0x%02X got 0x%02X", address,
                          value, harness_ram[address]);
            return text;
        }
    }
    std::vector<PortAccess> expected_writes, writes;
    for (const PortAccess &p : ports)
        if (p.write) expected_writes.push_back(p);
    for (const PortAccess &p : harness.port_log)
        if (p.write) writes.push_back(p);
    // Writes must match in number and order; reads are not compared. The loop runs to the longer
    // list, so with two writes expected and one made, the second pass reports "got none".
    for (size_t n = 0; n < expected_writes.size() || n < writes.size(); n++) {
        if (n >= writes.size()) {
            std::snprintf(text, sizeof text, "port write %zu expected 0x%04X=0x%02X got none", n,
                          expected_writes[n].port, expected_writes[n].value);
            return text;
        }
        if (n >= expected_writes.size()) {
            std::snprintf(text, sizeof text, "port write %zu expected none got 0x%04X=0x%02X", n,
                          writes[n].port, writes[n].value);
            return text;
        }
        if (writes[n].port != expected_writes[n].port ||
            writes[n].value != expected_writes[n].value) {
            std::snprintf(
                text, sizeof text, "port write %zu expected 0x%04X=0x%02X got 0x%04X=0x%02X", n,
                expected_writes[n].port, expected_writes[n].value, writes[n].port, writes[n].value);
            return text;
        }
    }
    return {};
}

// Reads one line of any length; false at the end of the file.
static bool read_line(gzFile file, std::string &line) {
    line.clear();
    char buffer[4096];
    // gzgets returns at most 4095 characters at a time, so a line of 10000 is joined from three
    // calls. Only a newline ends it.
    while (gzgets(file, buffer, sizeof buffer)) {
        line += buffer;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            return true;
        }
    }
    // A last line without a newline still counts as a line.
    return !line.empty();
}

// Returns false only if the file cannot be opened; failed and malformed vectors show in the
// counts. zlib reads uncompressed files through the same calls.
bool run_vector_file(const char *path, RunCounts &counts, FILE *out) {
    counts = {0, 0};
    gzFile file = gzopen(path, "rb");
    if (!file) return false;
    harness_reset();
    std::string line;
    for (int line_number = 1; read_line(file, line); line_number++) {
        // Blank lines are skipped but still numbered, so messages match the file.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        // With exceptions turned off, bad JSON comes back as a discarded value, and one broken
        // line does not end the run.
        json vector = json::parse(line, nullptr, false);
        bool malformed = true;
        std::string failure = vector.is_discarded() ? "not JSON" : run_vector(vector, malformed);
        if (vector.is_discarded() || malformed) {
            std::fprintf(out, "line %d: malformed vector: %s\n", line_number, failure.c_str());
            counts.failed++;
        } else if (!failure.empty()) {
            std::string name = vector.contains("name") && vector["name"].is_string()
                                   ? vector["name"].get<std::string>()
                                   : "line " + std::to_string(line_number);
            std::fprintf(out, "%s: %s\n", name.c_str(), failure.c_str());
            counts.failed++;
        } else {
            counts.passed++;
        }
    }
    gzclose(file);
    return true;
}

// ---- CP/M programs -----------------------------------------------------------------------

static int program_size;

// Returns the number of bytes loaded, or -1 if the file cannot be opened. The reset comes first,
// as it would erase the program and the CP/M port mode.
int load_cpm_program(const char *path) {
    harness_reset();
    FILE *file = std::fopen(path, "rb");
    if (!file) return -1;
    // The program may fill the memory up to the BDOS trap at 0xFF00.
    size_t size = std::fread(harness_ram + 0x100, 1, 0xFF00 - 0x100, file);
    std::fclose(file);
    // 0x0000: OUT (1),A ends the run. 0x0005: JP 0xFF00, which also sets the top of the
    // program's memory (the word at 0x0006). 0xFF00: OUT (0),A is the BDOS call, then RET.
    const uint8_t low[] = {0xD3, 0x01, 0x00, 0x00, 0x00, 0xC3, 0x00, 0xFF};
    std::memcpy(harness_ram, low, sizeof low);
    const uint8_t bdos[] = {0xD3, 0x00, 0xC9};
    std::memcpy(harness_ram + 0xFF00, bdos, sizeof bdos);
    harness.port_mode = PortMode::cpm;
    z80.PC.w = 0x100;
    // The stack grows down from the trap, so the first push lands at 0xFEFE and leaves the BDOS
    // code intact.
    z80.SP.w = 0xFF00;
    program_size = int(size);
    return int(size);
}

// The exercisers start with LD HL,table followed by the loop LD A,(HL); INC HL; OR (HL);
// JP Z,... over a zero-terminated list of test addresses.
static int exerciser_table() {
    // Looks for the code pattern in the first 256 bytes of the program and takes the table address
    // from the LD HL operand: 21 3A 01 gives 0x013A.
    for (int a = 0x100; a < 0x100 + program_size && a < 0x200; a++) {
        const uint8_t *p = harness_ram + a;
        if (p[0] == 0x21 && p[3] == 0x7E && p[4] == 0x23 && p[5] == 0xB6 && p[6] == 0xCA)
            return p[1] | p[2] << 8;
    }
    return -1;
}

// Counts the words before the zero word, stopping at the BDOS trap if there is none. Returns -1
// when the program has no recognised table.
int exerciser_group_count() {
    int table = exerciser_table();
    if (table < 0) return -1;
    int n = 0;
    while (table + 2 * n + 1 < 0xFF00 &&
           (harness_ram[table + 2 * n] | harness_ram[table + 2 * n + 1]))
        n++;
    return n;
}

bool exerciser_select_group(int group) {
    int table = exerciser_table();
    if (table < 0 || group < 0 || group >= exerciser_group_count()) return false;
    // The chosen entry becomes the first and a zero word follows it, so the program runs that test
    // alone. With the table at 0x013A, group 3 is copied from 0x0140 and 0x013C is zeroed. This
    // overwrites the list, so another choice needs the program loaded again.
    harness_ram[table] = harness_ram[table + 2 * group];
    harness_ram[table + 1] = harness_ram[table + 2 * group + 1];
    harness_ram[table + 2] = harness_ram[table + 3] = 0;
    return true;
}

// Counts the finished lines of the output that end in OK or report an ERROR, echoing as it
// goes.
static void count_lines(RunCounts &counts, size_t &done, bool final_call, FILE *echo) {
    std::string &out = harness.output;
    for (;;) {
        size_t end = out.find('\n', done);
        // An unfinished line waits for a later call, with done marking where it starts. The final
        // call takes it as it is.
        if (end == std::string::npos && !(final_call && done < out.size())) break;
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(done, end - done);
        // Steps over the newline, but not past the end when the last line has none: with 10
        // characters and end at 10, done becomes 10 and the next pass stops.
        done = end + 1 > out.size() ? out.size() : end + 1;
        // CP/M programs end lines with CR LF, and the CR would hide a closing OK.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (echo) std::fprintf(echo, "%s\n", line.c_str());
        auto ends_with = [&](const char *s) {
            size_t n = std::strlen(s);
            return line.size() >= n && line.compare(line.size() - n, n, s) == 0;
        };
        // The exercisers follow ERROR with the CRCs on the same line.
        if (line.find("ERROR") != std::string::npos)
            counts.failed++;
        else if (ends_with("OK"))
            counts.passed++;
    }
    if (echo) std::fflush(echo);
}

// Long enough for the whole of zexall many times over; only a program that never ends
// meets it.
constexpr uint64_t cpm_cycle_limit = 400'000'000'000ull;

// A negative group runs the program unchanged. False means that the program could not be loaded or
// the group could not be selected; test failures are left to the counts.
bool run_cpm_file(const char *path, int group, RunCounts &counts, FILE *echo) {
    counts = {0, 0};
    if (load_cpm_program(path) < 0) return false;
    if (group >= 0 && !exerciser_select_group(group)) return false;
    harness.cycle_limit = cpm_cycle_limit;
    size_t done = 0;
    // Output is counted and echoed whenever a frame's worth of time has passed.
    while (!harness.program_ended && harness.cycles < cpm_cycle_limit) {
        // Each slice starts from the cycles actually reached, so running past a limit does not add
        // up. The limit has to move before cpu_run, or the first catch-up would ask for a stop
        // again.
        uint64_t next = harness.cycles + 80'000'000;
        harness.cycle_limit = next < cpm_cycle_limit ? next : cpm_cycle_limit;
        cpu_run();
        count_lines(counts, done, false, echo);
    }
    count_lines(counts, done, true, echo);
    if (!harness.program_ended) {
        if (echo) std::fprintf(echo, "program did not end\n");
        // Running out of cycles counts as one more failure, so a hung program cannot pass on the
        // lines it had already printed.
        counts.failed++;
    }
    return true;
}
