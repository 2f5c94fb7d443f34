// The whole emulated machine as one copy: every chip's record and the RAM, taken and put back
// between two frames. Unlike a snapshot file it holds everything, so a machine put back runs on
// exactly as the one that was copied (the ground for rewinding). Of the drives it holds where
// their heads stand; the disks themselves, their layout and bytes, are media, not machine: the
// drives keep the images they hold.
#pragma once
#include <cstdint>
#include <vector>

#include "machine/gate_array.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "machine/z80.h"
#include "media/disk.h"
#include "media/fdc.h"
#include "sound/psg.h"
#include "sound/sound.h"
#include "video/crtc.h"
#include "video/renderer.h"

struct MachineStateImage {
    Z80State z80;
    GateArrayState gate_array;
    MemoryMap memory_map;
    PpiState ppi;
    uint8_t keyboard_matrix[16];
    CrtcState crtc;
    RendererState renderer;
    RenderPosition render_position;
    PsgState psg;
    SoundState sound;
    FdcState fdc;
    struct DriveHead {
        uint32_t track, side, sector;
    } heads[2]; // drive A, drive B
    std::vector<uint8_t> ram;
};

void machine_state_save(MachineStateImage &image);
// False when the RAM of the copy cannot be allocated; the machine is then unchanged.
bool machine_state_restore(const MachineStateImage &image);
