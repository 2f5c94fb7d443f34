// Sound synthesis and the hand-over of samples to the audio device.
#pragma once
#include <cstdint>

// The sample clock of the chip step: the instruction's cycles.
void sound_clock(int cycles);
