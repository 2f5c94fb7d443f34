// Copying the whole machine out and back: the records as they are, the RAM byte for byte, and
// then the pointers derived from the records (the page tables) brought in step again.
#include "media/machine_state.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "machine/config.h"

namespace {

// Byte for byte, padding included, so that two copies of the same machine compare equal.
template <typename Record> void copy_record(Record &to, const Record &from) {
    static_assert(std::is_trivially_copyable_v<Record>);
    std::memcpy(&to, &from, sizeof to);
}

} // namespace

void machine_state_save(MachineStateImage &image) {
    copy_record(image.z80, z80);
    copy_record(image.gate_array, gate_array);
    copy_record(image.memory_map, memory_map);
    copy_record(image.ppi, ppi);
    copy_record(image.keyboard_matrix, keyboard_matrix);
    copy_record(image.crtc, crtc);
    copy_record(image.renderer, renderer);
    copy_record(image.render_position, render_position);
    copy_record(image.psg, psg);
    copy_record(image.sound, sound);
    copy_record(image.fdc, fdc);
    const DiskDrive *drives[2] = {&drive_a, &drive_b};
    for (int d = 0; d < 2; ++d)
        image.heads[d] = {drives[d]->current_track, drives[d]->current_side,
                          drives[d]->current_sector};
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
    copy_record(z80, image.z80);
    copy_record(gate_array, image.gate_array);
    copy_record(memory_map, image.memory_map);
    copy_record(ppi, image.ppi);
    copy_record(keyboard_matrix, image.keyboard_matrix);
    copy_record(crtc, image.crtc);
    copy_record(renderer, image.renderer);
    copy_record(render_position, image.render_position);
    copy_record(psg, image.psg);
    copy_record(sound, image.sound);
    copy_record(fdc, image.fdc);
    DiskDrive *drives[2] = {&drive_a, &drive_b};
    for (int d = 0; d < 2; ++d) {
        drives[d]->current_track = image.heads[d].track;
        drives[d]->current_side = image.heads[d].side;
        drives[d]->current_sector = image.heads[d].sector;
    }
    memory_map_apply();
    render_position_apply();
    return true;
}
