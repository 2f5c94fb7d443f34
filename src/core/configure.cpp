// SPDX-License-Identifier: GPL-2.0-or-later
// Configuring the machine from a MachineConfig: the whole of it, or what can change while it
// runs.
#include "core/configure.h"

#include <cstdio>
#include <string>

#include "core/content.h"
#include "machine/config.h"
#include "machine/machine.h"
#include "media/cartridge.h"
#include "sound/sound.h"
#include "video/palette.h"
#include "video/renderer.h"

namespace {

// The fields the chips read as they go, and the disks' and the tape's behaviour.
void take_read_as_they_go(const MachineConfig &c) {
    MachineConfig &m = machine_config;
    m.border = c.border;
    m.screen_view = c.screen_view;
    m.sound_enabled = c.sound_enabled;
    m.sound_filter = c.sound_filter;
    m.disk_write_back = c.disk_write_back;
    m.reset_on_disk_load = c.reset_on_disk_load;
    m.disk_startup = c.disk_startup;
    m.tape_auto_play = c.tape_auto_play;
    m.tape_fast = c.tape_fast;
}

} // namespace

int machine_configure(const MachineConfig &config) {
    if (&config != &machine_config) machine_config = config;
    // A Plus starts with the cartridge the configuration names, else the system cartridge.
    cartridge_inserted = false;
    if (model_is_plus(machine_config.model) && machine_config.cartridge[0]) {
        std::string why;
        const char *path = machine_config.cartridge;
        // A cartridge opened from a zip is named by its archive.
        const int result = content_kind(path) == CONTENT_ZIP ? cartridge_load_zip(path, &why)
                                                             : cartridge_load(path, &why);
        if (result != RESULT_OK) {
            std::fprintf(stderr, "ERROR: The cartridge %s cannot be used: %s.\n",
                         machine_config.cartridge, why.c_str());
            return result;
        }
    }
    build_colours();
    sound_init();
    set_render_mode(machine_config.render_mode);
    return machine_init();
}

void machine_configure_live(const MachineConfig &c) {
    MachineConfig &m = machine_config;
    take_read_as_they_go(c);
    set_monitor_colours(c.green, c.intensity);
    // The view first: the render mode takes its target and window from it.
    set_render_mode(c.render_mode);
    if (c.volume != m.volume) {
        m.volume = c.volume;
        sound_levels();
    }
    if (c.sound_rate_index != m.sound_rate_index || c.sound_tick_ratio != m.sound_tick_ratio) {
        m.sound_rate_index = c.sound_rate_index;
        m.sound_tick_ratio = c.sound_tick_ratio;
        sound_timing();
    }
}
