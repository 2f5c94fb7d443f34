// Copying the whole machine out and back: the records as they are, the RAM byte for byte, and
// then the pointers derived from the records (the page tables) brought in step again.
#include "media/machine_state.h"

#include <cstdlib>
#include <cstring>

#include "machine/config.h"

void machine_state_save(MachineStateImage &image) {
    image.z80 = z80;
    image.gate_array = gate_array;
    image.memory_map = memory_map;
    image.ppi = ppi;
    std::memcpy(image.keyboard_matrix, keyboard_matrix, sizeof keyboard_matrix);
    image.crtc = crtc;
    image.renderer = renderer;
    image.render_position = render_position;
    image.psg = psg;
    image.fdc = fdc;
    image.ram.assign(ram_buffer, ram_buffer + ram_buffer_size);
}

bool machine_state_restore(const MachineStateImage &image) {
    const uint32_t bytes = static_cast<uint32_t>(image.ram.size());
    if (bytes != ram_buffer_size) {
        auto *fresh = static_cast<uint8_t *>(std::malloc(bytes));
        if (!fresh) return false;
        std::free(ram_buffer);
        ram_buffer = fresh;
        ram_buffer_size = bytes;
        config.ram_size = static_cast<int>(bytes / 1024);
    }
    std::memcpy(ram_buffer, image.ram.data(), bytes);
    z80 = image.z80;
    gate_array = image.gate_array;
    memory_map = image.memory_map;
    ppi = image.ppi;
    std::memcpy(keyboard_matrix, image.keyboard_matrix, sizeof keyboard_matrix);
    crtc = image.crtc;
    renderer = image.renderer;
    render_position = image.render_position;
    psg = image.psg;
    fdc = image.fdc;
    memory_map_apply();
    render_position_apply();
    return true;
}
