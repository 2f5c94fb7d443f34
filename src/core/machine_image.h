// SPDX-License-Identifier: GPL-2.0-or-later
// The machine's versioned byte image (the records of core/machine_record.h and the installed
// RAM): its size, writing it, reading it back, and telling two images apart. The front ends
// keep and load images through these entries without seeing the chips' records.
#pragma once
#include <cstddef>
#include <cstdint>

// The byte image: a header (magic, version, the number of records, the installed RAM, which
// expansion ROM slots hold a ROM), a table that names each record with its size in bytes, the
// records in the order of that table (in the host's byte order: an image is for the same kind
// of host), then the installed RAM only. The drive motor and the controller are in the disk
// controller's record, the drives' heads in a record of their own. The disks themselves,
// their layout and their bytes, are media, not machine: they are not in the image, and a
// loaded image goes on with the disks the drives hold then. Nor are the settings that are not
// the machine's (sound volume, render mode, the green monitor), nor the ROM contents (named
// by slot only).
//
// A record is found by its name, so an image of an older build loads: a record it lacks gets
// its reset value (the value-initialised record, its members' own initialisers), a record
// shorter than this build's gets the reset value's tail. A record this build does not know, or
// one longer than its own, is of a newer build: refused as IMAGE_NEWER_VERSION. Images of
// version 2 (one fixed layout, the host's render geometry and sample timing in the records,
// the model in the header and the heads after the records) load through a reader of their own.
constexpr uint32_t MACHINE_IMAGE_VERSION = 3;

// The image's size for the machine as it is now (it follows the installed RAM).
size_t machine_image_size();
// Writes the image into buffer; false (nothing written) when size is below
// machine_image_size().
bool machine_image_save(uint8_t *buffer, size_t size);

enum MachineImageResult : int {
    IMAGE_OK = 0,        // loaded (machine_image_version says whether it is of an older version)
    IMAGE_NOT_AN_IMAGE,  // wrong magic, or shorter than the header
    IMAGE_OTHER_VERSION, // a version older than 2, which this build no longer reads
    IMAGE_BAD_SIZE,      // its table and RAM do not add up to its size (cut off, a record
                         // named twice), or its RAM, memory map or model are none there are
    IMAGE_OTHER_ROMS,    // other expansion ROM slots filled than this machine's
    IMAGE_NO_SYSTEM_ROM, // another model whose ROM cannot be read
    IMAGE_BAD_RECORD,    // a record holds a value the chips could not have (an index past
                         // its table, a drawing position past the picture)
    IMAGE_NEWER_VERSION, // of a newer build: a later version, a record unknown here or longer
};

// The version an image's header names (MACHINE_IMAGE_VERSION for this build's own), or 0 when
// it is no image: for saying which version was loaded or refused.
uint32_t machine_image_version(const uint8_t *buffer, size_t size);
// Loads an image: IMAGE_OK, or why it was refused, with the machine then unchanged.
MachineImageResult machine_image_load(const uint8_t *buffer, size_t size);

// For keeping an image up to date frame after frame without copying all of it: the image is
// its head (machine_image_head_size bytes: header, table, records) followed by the installed
// RAM exactly as ram_buffer holds it. machine_image_save_head writes the head alone (false
// when size is below the head's), reading the buffer first and writing only the 1 KB pieces of
// each record that differ from it: the buffer holds an earlier head, or any initialised bytes. machine_image_load_over loads as machine_image_load does,
// but writes only the 1 KB pieces of the RAM that differ from the RAM now: going back a frame
// or two finds most of it as it was.
size_t machine_image_head_size();
bool machine_image_save_head(uint8_t *buffer, size_t size);
const uint8_t *machine_image_ram();
MachineImageResult machine_image_load_over(const uint8_t *buffer, size_t size);
// The 1 KB pieces of the installed RAM written since machine_image_forget_writes, a byte each
// (nonzero where written: by the processor, a load, a reset or a cheat); the pieces not marked
// hold what they held then. Null when the machine does not keep the marks (a test's own RAM).
const uint8_t *machine_image_ram_written();
void machine_image_forget_writes();
// Loads an image that the RAM held when the writes were last forgotten (an image saved then,
// or kept up to date since through the marks, as the frames run ahead and the history do):
// only the pieces written since are copied back, and the writes are forgotten, the RAM being
// the image's again. A load that is refused leaves the machine and the marks as they were.
// Without the marks it loads as machine_image_load_over does.
MachineImageResult machine_image_load_written(const uint8_t *buffer, size_t size);

// Where two images of the same machine first differ: the kind of the first record (in the
// list's order) whose bytes differ ("registers", "sound", "RAM"), or null when they are the
// same. Images of different sizes differ in "RAM".
const char *machine_image_difference(const uint8_t *a, size_t a_size, const uint8_t *b,
                                     size_t b_size);
