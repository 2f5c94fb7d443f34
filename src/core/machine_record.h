// The whole machine as one value: every chip's record and the RAM in one record, and its
// versioned byte image. It lies in a room of its own above media, the lowest room that sees
// every chip (the processor and the Gate Array in machine, the CRTC and the monitor in video,
// the sound chip in sound, the disk controller and the drives' heads in media), so that none
// of them has to know the others. The chips keep their names (z80, crtc, gate_array, ...) as
// references into the record, bound at build time, so their code reaches the record as
// directly as a global.
//
// The record holds no host pointer and no host value: the page tables are page sources, the
// pens are ink numbers, the render position is a row and a word of the picture. What the host
// derives from it (the processor's page pointers, the pens' colour words, the render target,
// the CRTC's planned run and plan) lies in the host record beside it, rebuilt by the chips'
// own functions after every load; the sample timing there follows the user's settings alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/typing.h"
#include "machine/gate_array.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "machine/z80.h"
#include "media/fdc.h"
#include "sound/psg.h"
#include "sound/sound.h"
#include "video/crtc.h"
#include "video/renderer.h"

// Each record of the machine, once: its member name and its type. The record below and the
// byte image are built from this list, so a new record is one line here (an image that lacks
// it loads it with its reset value). What a record counts as when two images are compared
// (handcpc-cli --state-roundtrip): registers, sound or RAM.
#define HANDCPC_MACHINE_RECORDS(X)                                                                 \
    X(z80, Z80State, "registers")                                                                  \
    X(cpu_instructions, uint32_t, "registers")                                                     \
    X(gate_array, GateArrayState, "registers")                                                     \
    X(memory_map, MemoryMap, "registers")                                                          \
    X(ppi, PpiState, "registers")                                                                  \
    X(keyboard_matrix, KeyboardMatrix, "registers")                                                \
    X(crtc, CrtcState, "registers")                                                                \
    X(monitor, MonitorState, "registers")                                                          \
    X(render_position, RenderPosition, "registers")                                                \
    X(psg, PsgState, "sound")                                                                      \
    X(sound, SoundState, "sound")                                                                  \
    X(fdc, FdcState, "registers")                                                                  \
    X(drive_heads, DriveHeads, "registers")                                                        \
    X(machine_model, int32_t, "registers")                                                         \
    X(key_input, KeyInputState, "registers")                                                       \
    X(ram_buffer_size, uint32_t, "registers")

// What the host derives from the machine's record, each under the name its chip uses: the
// processor's page pointers (memory_map_apply), the pens' colour words (gate_array_recolour),
// the render target with its geometry (the render mode's, and render_position_apply), the
// CRTC's planned run and plan (crtc_target_changed, crtc_forget_plan), and the sample timing
// (sound_timing, from the settings). None of it is in the image.
#define HANDCPC_HOST_RECORDS(X)                                                                    \
    X(read_page, PagePointers)                                                                     \
    X(write_page, PagePointers)                                                                    \
    X(pen_colours, PenColours)                                                                     \
    X(render_target, RenderTarget)                                                                 \
    X(crtc_host, CrtcHost)                                                                         \
    X(sample_timing, SampleTiming)

using KeyboardMatrix = uint8_t[16];

struct Machine {
#define HANDCPC_MEMBER(name, type, kind) type name;
    HANDCPC_MACHINE_RECORDS(HANDCPC_MEMBER)
#undef HANDCPC_MEMBER
    uint8_t ram[RAM_MAX_BYTES]; // ram_buffer_size bytes of it installed
};
static_assert(std::is_trivially_copyable_v<Machine>);

extern Machine machine;

struct MachineHost {
#define HANDCPC_HOST_MEMBER(name, type) type name;
    HANDCPC_HOST_RECORDS(HANDCPC_HOST_MEMBER)
#undef HANDCPC_HOST_MEMBER
};

extern MachineHost machine_host;

// The byte image: a header (magic, version, the number of records, the installed RAM, which
// expansion ROM slots hold a ROM), a table that names each record with its size in bytes, the
// records in the order of that table (in the host's byte order: an image is for the same kind
// of host), then the installed RAM only. The drive motor and the controller are in the disk
// controller's record, the drives' heads in a record of their own. The disks themselves,
// their layout and their bytes, are media, not machine: they are not in the image, and a
// loaded image goes on with the disks the drives hold then. Nor are the settings that are not
// the machine's (sound volume, render mode, the green monitor), nor the ROM contents (named
// by slot only).
//
// A record is found by its name, so an image of an older build loads: a record it lacks gets
// its reset value (the value-initialised record, its members' own initialisers), a record
// shorter than this build's gets the reset value's tail. A record this build does not know, or
// one longer than its own, is of a newer build: refused as IMAGE_NEWER_VERSION. Images of
// version 2 (one fixed layout, the host's render geometry and sample timing in the records,
// the model in the header and the heads after the records) load through a reader of their own.
constexpr uint32_t MACHINE_IMAGE_VERSION = 3;

// The image's size for the machine as it is now (it follows the installed RAM).
size_t machine_image_size();
// Writes the image into buffer; false (nothing written) when size is below
// machine_image_size().
bool machine_image_save(uint8_t *buffer, size_t size);

enum MachineImageResult : int {
    IMAGE_OK = 0,        // loaded (machine_image_version says whether it is of an older version)
    IMAGE_NOT_AN_IMAGE,  // wrong magic, or shorter than the header
    IMAGE_OTHER_VERSION, // a version older than 2, which this build no longer reads
    IMAGE_BAD_SIZE,      // its table and RAM do not add up to its size (cut off, a record
                         // named twice), or its RAM, memory map or model are none there are
    IMAGE_OTHER_ROMS,    // other expansion ROM slots filled than this machine's
    IMAGE_NO_SYSTEM_ROM, // another model whose ROM cannot be read
    IMAGE_BAD_RECORD,    // a record holds a value the chips could not have (an index past
                         // its table, a drawing position past the picture)
    IMAGE_NEWER_VERSION, // of a newer build: a later version, a record unknown here or longer
};

// The version an image's header names (MACHINE_IMAGE_VERSION for this build's own), or 0 when
// it is no image: for saying which version was loaded or refused.
uint32_t machine_image_version(const uint8_t *buffer, size_t size);
// Loads an image: IMAGE_OK, or why it was refused, with the machine then unchanged.
MachineImageResult machine_image_load(const uint8_t *buffer, size_t size);

// For keeping an image up to date frame after frame without copying all of it: the image is
// its head (machine_image_head_size bytes: header, table, records) followed by the installed
// RAM exactly as ram_buffer holds it. machine_image_save_head writes the head alone (false
// when size is below the head's). machine_image_load_over loads as machine_image_load does,
// but writes only the 1 KB pieces of the RAM that differ from the RAM now: going back a frame
// or two finds most of it as it was.
size_t machine_image_head_size();
bool machine_image_save_head(uint8_t *buffer, size_t size);
const uint8_t *machine_image_ram();
MachineImageResult machine_image_load_over(const uint8_t *buffer, size_t size);

// Where two images of the same machine first differ: the kind of the first record (in the
// list's order) whose bytes differ ("registers", "sound", "RAM"), or null when they are the
// same. Images of different sizes differ in "RAM".
const char *machine_image_difference(const uint8_t *a, size_t a_size, const uint8_t *b,
                                     size_t b_size);
