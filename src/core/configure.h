// SPDX-License-Identifier: GPL-2.0-or-later
// Configuring the machine: what it is made of (model, RAM, ROMs) with the reset that shaping it
// takes, and what can change while it runs (the colours and the green monitor, the border, the
// view, the render mode, the volume, the sound's rate, tick ratio and filter, the disks'
// behaviour). A front end builds a MachineConfig from its own settings and hands it here; each
// chip takes its part through its own function.
#pragma once

#include "machine/machine_config.h"

// Makes `config` the machine's configuration and shapes the machine from it: the colours
// built, the sound's levels and timing, the render mode for the view, then the RAM, the
// system ROM of the model and the expansion ROMs read, and the reset. The render buffers must
// have been handed over. 0, or machine_init's result (9 no memory, 10 no system ROM).
int machine_configure(const MachineConfig &config);

// Applies what can change while the machine runs, leaving the model, the RAM and the ROMs as
// they are: the colours are rebuilt and the sound's levels and timing worked out again only
// where they change, the render mode is set again for the view (its target, position and
// window), the rest is read by the chips as they go.
void machine_configure_live(const MachineConfig &config);
