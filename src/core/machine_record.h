// SPDX-License-Identifier: GPL-2.0-or-later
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

#include "core/machine_image.h"
#include "core/typing.h"
#include "machine/asic.h"
#include "machine/gate_array.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "machine/tape_deck.h"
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
    X(asic, AsicState, "registers")                                                                \
    X(machine_model, int32_t, "registers")                                                         \
    X(key_input, KeyInputState, "registers")                                                       \
    X(ram_buffer_size, uint32_t, "registers")                                                     \
    X(tape_deck, TapeDeckState, "registers")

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

// The byte image and its entries: core/machine_image.h.
