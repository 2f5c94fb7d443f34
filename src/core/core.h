// SPDX-License-Identifier: GPL-2.0-or-later
// The machine as every front end drives it (the program, the runner and the libretro core):
// configured from a MachineConfig, content opened through the table of content kinds, a frame
// run, the picture and the samples handed to the buffers given, the byte image saved and
// loaded, media inserted and ejected, text typed, the machine reset. What happens on the way
// is told through the one record of callbacks the front end passes in.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/content.h"
#include "machine/machine_config.h"
#include "video/renderer.h"

// The front end's side, each called with context when set.
struct CoreCallbacks {
    void *context = nullptr;
    // Types text: turns its characters into the CPC's keys and hands them to the machine's
    // typing (core/typing.h), the first after `delay` steps, one key a character. Nothing is
    // typed while unset. The automatic start's trial runs call it too, for a copy of the
    // machine that is thrown away.
    void (*type)(void *context, const char *text, int delay) = nullptr;
    // The disk explorer's list screen: the chosen file's index, or -1 when left without one.
    // Unset: the explorer has no list to offer.
    int (*choose_file)(void *context) = nullptr;
    // What the automatic start typed (without ENTER) and the rule that chose it.
    void (*autorun_started)(void *context, const char *command, const char *rule) = nullptr;
    // Why the automatic start or the explorer typed nothing.
    void (*autorun_typed_nothing)(void *context, const char *why) = nullptr;
    // A drive's disk changed (unit 0 A, 1 B): the file it came from, "" when ejected.
    void (*disk_changed)(void *context, int unit, const char *path) = nullptr;
    // The machine was reset.
    void (*reset)(void *context) = nullptr;
    // Asked before a disk is replaced or ejected whose changes could not be written back to its
    // file: true lets them go, false keeps the disk in. Unset: the disk stays.
    bool (*replace_unsaved_disk)(void *context, int unit) = nullptr;
};

// The callbacks from here on (a copy is kept), and the ones in use.
void core_set_callbacks(const CoreCallbacks &callbacks);
CoreCallbacks core_get_callbacks();

// The configuration the user's settings and paths make today.
MachineConfig core_config_from_settings();
// Builds the machine the configuration describes: its ROMs read, its RAM installed, reset.
// RESULT_OK, or the machine's result code (a missing ROM, no memory).
int core_configure(const MachineConfig &config);

// What core_open opened: the loader that took it (LOADER_DISK or LOADER_SNAPSHOT; a zip's entry
// and a playlist's first image count as what they hold) and its row of the table.
struct CoreOpened {
    ContentLoader loader = LOADER_NONE;
    const ContentRow *row = nullptr;
};

// Opens a game's media by its kind in the table: a disk image into the drive (unit 0 A, 1 B),
// a snapshot, the entry of a zip archive of the first kind the table lets a zip hold (of the
// purpose's kinds only, unless PURPOSE_NONE), a playlist's first image into drive A (the list
// kept for changing disks). Opened for a purpose, a file of none of its kinds is read by the
// purpose's loader, which judges it. RESULT_OK, the loader's result code, or RESULT_FAILED for
// a file of no media kind (opened->loader then LOADER_NONE) or a zip that holds none.
int core_open(const char *path, int unit = 0, int purpose = PURPOSE_NONE,
              CoreOpened *opened = nullptr);
// A disk image (plain, .dsz, or in a zip) into the drive as a new game: named after its file,
// for drive A the machine reset first when the configuration asks and the directory read; its
// changes go back to its file from here on. The drive's disk goes first, its changes written
// back. load_disk_media's result.
int core_insert_disk(const char *path, int unit, bool from_zip);
// A snapshot (plain, .snz, or in a zip) as the new game, named after its file:
// load_snapshot_media's result.
int core_load_snapshot(const char *path, bool from_zip);
// The same as the table's rows open it (the unit is not used).
int core_open_snapshot(const char *path, int unit, bool from_zip);
// A playlist's first image into drive A, the list kept (unit and from_zip are not used: a
// playlist is read from its own file).
int core_open_playlist(const char *path, int unit, bool from_zip);
// Opens a Plus cartridge (.cpr) and starts it: a machine that is not a Plus becomes a 6128
// Plus (the configured model follows), and the machine is reset on the cartridge. A cartridge
// that is refused leaves the machine as it was (RESULT_BAD_CARTRIDGE, the reason on stderr).
int core_open_cartridge(const char *path, int unit, bool from_zip);
// Takes the drive's disk out, its changes written back first: RESULT_OK, or
// RESULT_CANT_WRITE_DISK when they could not be and replace_unsaved_disk kept it in.
int core_eject_disk(int unit);

// The cassette deck. A tape image (CDT/TZX, WAV, VOC, plain or in a zip) into the deck as a
// new game, at its start: named after its file, the machine reset first when the
// configuration resets on a new disk, and the command that loads it typed when the automatic
// start types (RUN" and ENTER, after |TAPE on a 664 or 6128; with the configuration's
// disk_startup 3 also the key the firmware waits for). The unit is not used. RESULT_OK, or
// RESULT_BAD_TAPE with the reason on stderr (the deck then keeps its tape).
int core_insert_tape(const char *path, int unit, bool from_zip);
// A new blank tape, for recording; takes the tape out.
void core_new_tape();
void core_eject_tape();
// The deck's keys: play, record (from where the tape stands: what follows is recorded over),
// stop, and winding to the start of a block of the list (0 the first; -1 the tape's start).
void core_tape_play();
void core_tape_record();
void core_tape_stop();
void core_tape_wind(int block);
// Writes the tape as a CDT file, safely: RESULT_OK or RESULT_CANT_WRITE_TAPE with the
// reason on stderr.
int core_save_tape(const char *path);
// Types the command that loads from the tape on the model the machine runs (with ENTER when
// enter), and then the key the firmware waits for: 1.
int core_tape_autostart(bool enter);
// What the deck holds and does, for the pages and the front ends' pacing.
struct CoreTape {
    bool inserted = false;
    bool playing = false;
    bool recording = false;
    bool motor = false;
    bool changed = false; // recorded on since it was inserted or saved
    int block = -1;       // the block under the head
    int blocks = 0;
    double position_s = 0, length_s = 0;
    const char *path = ""; // the file it came from, "" for a new tape
};
CoreTape core_tape();
// A block's name in the list (nullptr past the end).
const char *core_tape_block_name(int block);
// Whether the tape moves now (the motor runs with play down): "Fast tape" runs the machine
// unthrottled and silent while it does.
bool core_tape_moving();

// Closes the content: what the CPC wrote goes back to the disks' files (as far as the
// configuration lets it), both drives are emptied and the playlist is forgotten.
void core_close();

// The playlist last opened: its images, the one in drive A (-1 before any), and another put
// into drive A in its place (the same game: no reset, no new name). core_playlist_select's
// result is core_insert_disk's, with the index unchanged on a failure.
int core_playlist_count();
int core_playlist_index();
const char *core_playlist_image(int index);
int core_playlist_select(int index);

// Resets the machine on the configured model (its system ROM read first when the
// machine runs another one, kept when that cannot be read): RESULT_OK or the ROM's result.
int core_reset();
// The same on the model given, which is the configured model from then on (the user chose it).
int core_reset_on_model(int model);
// Types the command that starts the disk in drive A (mode 2 without ENTER, 3 with it): 1 when
// something was typed. With more than one candidate (media/explorer.h's autorun_candidates)
// they are first tried in a throwaway copy of the machine (core/start_trial.h), and the first
// that runs is typed, or a loader that ends at Ready and the program that runs after it; with
// none that runs, or no trial possible, the first. Where the trial changed the choice, the
// rule told to autorun_started and the menu's line name what was passed over and why.
int core_autorun(int mode);
// Types text through the front end's callback, which turns its characters into keys for the
// machine's typing (core/typing.h); the first key after `delay` steps.
void core_type(const char *text, int delay);

// One frame of the machine, and the disks' write-back after it.
void core_run_frame();
// Where the picture is drawn (two buffers the renderer alternates, or the same one twice) and
// where the samples go; core_take_samples gives the count of frames written since the last.
void core_set_picture(const PixelBuffer &front, const PixelBuffer &back, const PixelFormat &format);
void core_set_samples(int16_t *frames, uint32_t capacity);
uint32_t core_take_samples();

// The machine's byte image (core/machine_record.h).
size_t core_image_size();
bool core_save_image(uint8_t *data, size_t size);
// false, with the machine unchanged, when the image is refused.
bool core_load_image(const uint8_t *data, size_t size);

// The machine's parts a front end reads or drives, through the core rather than the chips.

// Builds the processor's and the renderer's tables, once before the machine is configured.
void core_build_tables();
// The Gate Array takes the screen mode its ROM configuration names (start-up, before the
// machine is configured).
void core_start_screen_mode();
// Frees the ROMs and the buffers the machine allocated (a libretro front end may unload the
// core and load it again).
void core_release();

// One frame of the machine alone, without the disks' write-back: for frames run again (the
// rewind's) or compared with the machine alone (the runner's round trip).
void core_run_machine_frame();
// Whether the frames run from now on draw their picture (they do unless told otherwise):
// frames whose picture is thrown away (run-ahead's) run without, with the same machine state.
void core_draw_picture(bool on);

// The CPC's keyboard matrix, active low: the key at place p (row * 16 + bit) is row p >> 4,
// bit p & 7. The machine's own record, which the PPI reads.
extern uint8_t (&core_keyboard_matrix)[16];
// Whether the frame run last read the keyboard matrix (any row): a key pressed or let go
// before the program reads the keyboard (the firmware starting up, a loader) is held as it
// is until a frame has read it, or the program would never see it.
bool core_keyboard_read();
// A Plus's analogue port: channel 0-7 (0 and 1 the first stick's x and y, 2 and 3 the
// second's) reads value 0-63 from the next frame on, or follows its digital joystick's
// directions again for a value below 0. The machine's record keeps it; a CPC ignores it.
void core_set_analogue(int channel, int value);

// The model the machine runs (MODEL_464, MODEL_664, MODEL_6128) and its installed RAM (null
// and 0 before the machine is configured); core_set_ram_size installs another size (in KB):
// machine_init's result.
int core_model();
uint8_t *core_ram();
uint32_t core_ram_size();
int core_set_ram_size(int kilobytes);
// The system ROM the machine runs (the lower ROM, then BASIC; null before it is read) and the
// file name of a model's system ROM.
const uint8_t *core_system_rom();
const char *core_system_rom_name(int model);

// What the screen shows as the CRTC and the Gate Array hold it: the CRTC's registers, its
// start address and the screen mode (0-2).
constexpr int CORE_CRTC_REGISTERS = 18;
struct CoreScreen {
    const uint8_t *registers; // CORE_CRTC_REGISTERS of them, as written
    uint32_t start_address;
    int mode;
};
CoreScreen core_screen();
// The video memory address of character cc of a row in the scan line whose bits 11-13
// raster_bits holds (the CRTC's addressing, the carry out of bit 12 into the next page).
uint32_t core_char_address(uint32_t row_address, uint32_t cc, uint32_t raster_bits);
// The pixel word of a colour (red, green and blue from 0 to 255) in a pixel format.
uint16_t core_map_rgb(const PixelFormat &format, int red, int green, int blue);

// Where the samples go as the sound writes them: the buffer, the frames it holds, the frames
// written since it was handed over, and what is run when it is full (it hands over the next).
using CoreSamplesFull = void (*)();
struct CoreSamples {
    int16_t *frames = nullptr;
    uint32_t capacity = 0;
    uint32_t count = 0;
    CoreSamplesFull full = nullptr;
};
void core_set_samples(int16_t *frames, uint32_t capacity, CoreSamplesFull full);
CoreSamples core_samples();
// Puts back the samples' buffer core_samples gave, with its count (after frames run silent).
void core_restore_samples(const CoreSamples &samples);
// Samples per second of the configuration's rate index.
int core_sample_rate(int rate_index);
// Builds the sound's levels and timing from the configuration; core_sound_restart then writes
// the sound chip's registers again, so that the synthesis goes on with what the machine plays.
void core_sound_init();
void core_sound_restart();
// Whether a drive's motor runs (the disk is being read or written).
bool core_disk_motor_on();
