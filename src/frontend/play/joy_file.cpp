// SPDX-License-Identifier: GPL-2.0-or-later
// Joystick settings files: whether the d-pad and the analog directions swap their
// mappings, and the auto-fire period, as two name=value lines per game.
#include "frontend/play/joy_file.h"

#include <cstdio>
#include <cstring>

#include "frontend/input/input.h"
#include "media/safe_file.h"

namespace {

// The auto-fire step divides by period + 1, and the menu offers 0-19: a file cannot ask for
// more.
int auto_fire_period_in_range(int period) {
    if (period < 0) return 0;
    return period > 19 ? 19 : period;
}

} // namespace

int joy_file_write(const char *path) {
    SafeFile out;
    if (!safe_open(&out, path)) return 1;
    std::fprintf(out.file, "psp_reverse_analog=%d\n", psp_reverse_analog);
    std::fprintf(out.file, "cpc_auto_fire_period=%d\n", cpc_auto_fire_period);
    return safe_close(&out) ? 0 : 1;
}

int joy_file_read(const char *path) {
    FILE *f = open_text_capped(path, JOY_FILE_MAX_BYTES, "joystick file");
    if (!f) return 1;
    char line[TEXT_LINE_SIZE];
    char *value;
    while (next_key_value(f, line, sizeof line, &value)) {
        if (std::strcmp(line, "psp_reverse_analog") == 0)
            psp_reverse_analog = parse_int(value);
        else if (std::strcmp(line, "cpc_auto_fire_period") == 0)
            cpc_auto_fire_period = auto_fire_period_in_range(parse_int(value));
    }
    std::fclose(f);
    return 0;
}

void joy_file_defaults() {
    psp_reverse_analog = 0;
    cpc_auto_fire_period = 10;
}

void joystick_reset() {
    joy_file_defaults();
    active_joystick = 0;
    set_auto_fire(false);
    auto_fire_phase = false;
}
