// SPDX-License-Identifier: GPL-2.0-or-later
// A bare machine around the Z80 for the processor's tools and tests: a flat 64 KB RAM,
// scripted ports, chip doubles that record or count the chips' catch-ups, and the two runners of
// handcpc-z80test (single-instruction vectors and CP/M programs).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

extern uint8_t harness_ram[65536];

enum class ChipCall : uint8_t { crtc, sound, fdc };
struct ChipRecord {
    ChipCall call;
    int value; // character times for crtc_step, cycles for the others
    bool operator==(const ChipRecord &) const = default;
};

struct PortAccess {
    uint16_t port;
    uint8_t value;
    bool write;
    uint64_t cycles_before; // chip cycles run before the access
};

enum class PortMode : uint8_t {
    scripted, // reads answer from port_script, writes are recorded
    cpm,      // OUT to port 0 is a BDOS call, OUT to port 1 ends the program
};

struct Harness {
    PortMode port_mode;
    bool record_chips; // append every catch-up to chip_calls (one after every instruction...)
    bool planned;      // ...unless the catch-ups come only when irq_at or cycle_limit is due
    std::vector<ChipRecord> chip_calls;
    std::vector<PortAccess> port_script; // scripted reads: first entry for the port wins
    std::vector<PortAccess> port_log;    // every access, in order
    uint64_t cycles;                     // sum of the cycles given to the chips
    uint64_t chip_steps;                 // number of catch-ups
    uint64_t cycle_limit;                // cpu_request_stop once cycles reach it (0: none)
    uint64_t acknowledged;               // interrupts the processor acknowledged
    uint64_t irq_at;                     // irq_pending is raised once cycles reach it (0: never)
    bool program_ended;                  // the CP/M program jumped to 0x0000
    std::string output;                  // the CP/M program's output
};
extern Harness harness;

// Zero RAM, clear the processor (reset state) and the harness records.
void harness_reset();

// Results of a runner: one count per vector or per exerciser line.
struct RunCounts {
    int passed;
    int failed;
};

// Runs every vector of a (plain or gzip) JSON-lines file, printing each failure to out.
// Returns false when the file cannot be opened.
bool run_vector_file(const char *path, RunCounts &counts, FILE *out);

// Loads a CP/M program and runs it through the execution loop with the BDOS calls 2 and 9.
// group >= 0 runs only that entry of a zexdoc/zexall style test table. Echoes the output to
// echo when non-null. Returns false when the file cannot be read or the group is absent.
bool run_cpm_file(const char *path, int group, RunCounts &counts, FILE *echo);

// Loads a CP/M program at 0x0100 with the BDOS and exit traps in place; returns its size or
// -1 when it cannot be read.
int load_cpm_program(const char *path);

// Number of entries of the exerciser's test table (-1 when no table is recognised).
int exerciser_group_count();

// Makes the exerciser run only its test number group.
bool exerciser_select_group(int group);
