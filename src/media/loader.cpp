// Loading a picked file by its kind: the part of its name from the last dot decides which
// loader gets it. Snapshots and disk images may also come out of a zip archive. Loading a
// game (a snapshot, or a disk into drive A) renames the current game after the file and
// brings in that game's own keyboard, joystick, cheat and settings files.
#include "media/loader.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "frontend/joy_file.h"
#include "frontend/kbd_file.h"
#include "machine/config.h"
#include "media/cheat.h"
#include "media/disk_loader.h"
#include "media/safe_file.h"
#include "media/settings.h"
#include "media/snapshot.h"
#include "media/zip.h"

const FileKindEntry file_kinds[FILE_KIND_COUNT] = {
    {".sna", FILE_KIND_SNAPSHOT}, {".snz", FILE_KIND_SNAPSHOT}, {".dsk", FILE_KIND_DISK},
    {".dsz", FILE_KIND_DISK},     {".kbd", FILE_KIND_KEYBOARD}, {".joy", FILE_KIND_JOYSTICK},
    {".cht", FILE_KIND_CHEAT},    {".zip", FILE_KIND_ZIP},      {".set", FILE_KIND_SETTINGS},
};

const char *const purpose_start_dirs[8] = {nullptr, "/snap/", "/disk/", "/kbd/",
                                           "/joy/", "/cht/",  nullptr,  "/set/"};

namespace {

// The dot that begins the file name's extension, or nullptr; a dot in a directory name
// is none.
const char *extension_of(const char *path) {
    const char *dot = std::strrchr(path, '.');
    const char *slash = std::strrchr(path, '/');
    return dot && (!slash || dot > slash) ? dot : nullptr;
}

// The game takes the name of the file it came from, without the extension.
void name_game_after(const char *path) {
    char base[PATH_SIZE];
    const char *dot = extension_of(path);
    size_t length = dot ? static_cast<size_t>(dot - path) : std::strlen(path);
    if (length >= sizeof base) length = sizeof base - 1;
    std::memcpy(base, path, length);
    base[length] = '\0';
    set_game_name(base);
}

bool exists(const char *path) {
    struct stat st;
    return stat(path, &st) == 0;
}

} // namespace

int file_kind(const char *path) {
    const char *dot = path ? extension_of(path) : nullptr;
    if (!dot) return FILE_KIND_NONE;
    for (const FileKindEntry &entry : file_kinds)
        if (strcasecmp(dot, entry.extension) == 0) return entry.kind;
    return FILE_KIND_NONE;
}

void load_game_files() {
    kbd_load_game();
    joy_load_game();
    char path[PATH_SIZE];
    if (path_format(path, sizeof path, "%s/cht/%s.cht", config.home_dir, game_name))
        cheat_load(path);
    else
        cheat_load("");
    if (path_format(path, sizeof path, "%s/set/%s.set", config.home_dir, game_name))
        settings_load(path);
}

int load_snapshot_file(const char *path, bool from_zip) {
    int result;
    if (from_zip) {
        const char *entry = zip_find_first(path, "sna");
        if (!entry) return RESULT_FAILED;
        // The entry's name is only looked up in the archive: copy it before anything else
        // can reuse the finder's buffer.
        char name[PATH_SIZE];
        std::strncpy(name, entry, sizeof name - 1);
        name[sizeof name - 1] = '\0';
        name_game_after(path);
        size_t length = 0;
        uint8_t *data = zip_read_entry(path, name, &length);
        if (!data) return RESULT_FAILED;
        result = snapshot_load_memory(data, length);
        std::free(data);
    } else {
        name_game_after(path);
        result = snapshot_load(path);
    }
    if (result == RESULT_OK) load_game_files();
    return result;
}

int load_picked_file(int purpose, char drive, const char *path) {
    if (!path) return 0;
    if (!exists(path)) return -1;
    int result = 0;
    switch (file_kind(path)) {
    case FILE_KIND_SNAPSHOT: result = load_snapshot_file(path, false); break;
    case FILE_KIND_DISK: result = load_disk_file(path, drive, false); break;
    case FILE_KIND_KEYBOARD: result = kbd_file_read(path); break;
    case FILE_KIND_JOYSTICK: result = joy_file_read(path); break;
    case FILE_KIND_CHEAT: result = cheat_load(path); break;
    case FILE_KIND_SETTINGS: result = settings_load(path); break;
    case FILE_KIND_ZIP:
        if (purpose == PURPOSE_SNAPSHOT)
            result = load_snapshot_file(path, true);
        else if (purpose == PURPOSE_DISK)
            result = load_disk_file(path, drive, true);
        break;
    default: break;
    }
    return result != 0 ? -1 : 1;
}
