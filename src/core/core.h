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
    // typing (core/typing.h), the first after `delay` steps. Nothing is typed while unset.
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
// Takes the drive's disk out, its changes written back first: RESULT_OK, or
// RESULT_CANT_WRITE_DISK when they could not be and replace_unsaved_disk kept it in.
int core_eject_disk(int unit);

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
// something was typed.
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
