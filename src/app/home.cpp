// SPDX-License-Identifier: GPL-2.0-or-later
// The search for the installation's assets and the user's home, and the home's folders.
#include "app/home.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <cerrno>
#include <cstring>
#include <strings.h>

#include "core/content.h"
#include "frontend/files/directory.h"

// Picks the assets, the home and the ROM folder by testing candidate directories in a fixed order,
// and creates the home's tree on request. find_home only looks and fills a HomeSearch; make_home
// is the step that writes to the disk, so it comes after a search that yielded a home.
// choose_rom_dir then takes the candidates from its caller, with installed_rom_dirs supplying the
// installation's share of them. Nothing is kept between calls: results and the lists of places
// tried travel through the arguments.
std::vector<std::string> home_folders() {
    std::vector<std::string> folders{"rom"};
    for (const char *folder : content_folders())
        folders.emplace_back(folder);
    for (const char *folder : {"save", "txt", "scr"})
        folders.emplace_back(folder);
    return folders;
}

namespace {

// stat follows symbolic links, so a link to a directory counts. A path that cannot be examined
// reads the same as a missing one.
bool is_directory(const std::string &path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool has_assets(const std::string &dir) {
    return is_directory(dir + "/graphics");
}

// Three folders stand for the whole set, so a home that lacks only txt/ still counts as existing.
bool holds_home_folders(const std::string &dir) {
    for (const char *folder : {"rom", "save", "set"})
        if (!is_directory(dir + "/" + folder)) return false;
    return true;
}

// Only absolute places count: a relative one would move with the working directory.
bool usable(const std::string &dir) {
    return !dir.empty() && dir[0] == '/';
}

} // namespace

bool find_home(const HomeSearchPlaces &places, HomeSearch *search) {
    *search = HomeSearch{};
    std::vector<std::string> asset_places{places.working_dir};
    // Tested before the joins: an empty program_dir would turn into "/../share/handcpc", which is
    // absolute and would pass the check in the loop below.
    if (usable(places.program_dir)) {
        asset_places.push_back(places.program_dir);
        asset_places.push_back(places.program_dir + "/../share/handcpc");
    }
    asset_places.push_back(places.built_assets);
    for (const std::string &dir : asset_places) {
        // Drops an empty or relative working_dir or built_assets before it is recorded as tried.
        if (!usable(dir)) continue;
        search->tried_assets.push_back(dir);
        if (has_assets(dir)) {
            search->assets = dir;
            break;
        }
    }

    if (usable(places.working_dir)) {
        search->tried_homes.push_back(places.working_dir);
        if (holds_home_folders(places.working_dir)) search->home = places.working_dir;
    }
    // This home is chosen by its path alone and need not exist. A relative XDG_DATA_HOME falls
    // through to HOME, so "/home/u" gives "/home/u/.local/share/handcpc".
    if (search->home.empty()) {
        std::string data;
        if (usable(places.xdg_data_home))
            data = places.xdg_data_home;
        else if (usable(places.user_home))
            data = places.user_home + "/.local/share";
        if (!data.empty()) {
            search->home = data + "/handcpc";
            search->tried_homes.push_back(search->home);
            // Also true for a directory that exists but lacks one of the three folders; make_home
            // accepts what is already there.
            search->home_is_new = !holds_home_folders(search->home);
        }
    }
    return !search->assets.empty() && !search->home.empty();
}

bool make_home(const std::string &home, std::string *error) {
    // Each directory on the way, as mkdir -p makes them.
    for (size_t at = 1; at <= home.size(); ++at) {
        // Stops at each slash after the first character and at the end: "/a/b" makes "/a" at 2 and
        // "/a/b" at 4.
        if (at != home.size() && home[at] != '/') continue;
        const std::string dir = home.substr(0, at);
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            *error = "cannot make " + dir + ": " + std::strerror(errno);
            return false;
        }
    }
    // EEXIST is also what mkdir reports for a plain file of that name, so the last component is
    // checked here. An empty home skips the loop and fails here too.
    if (!is_directory(home)) {
        *error = home + " is not a directory";
        return false;
    }
    for (const std::string &folder : home_folders()) {
        const std::string dir = home + "/" + folder;
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            *error = "cannot make " + dir + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool holds_roms(const std::string &dir) {
    DIR *d = opendir(dir.c_str());
    if (!d) return false;
    bool found = false;
    int read = 0;
    while (const dirent *entry = read_directory_bounded(d, &read, dir.c_str())) {
        const size_t n = std::strlen(entry->d_name);
        // Needs at least one character before the ending, in either case: "OS.ROM" counts, ".rom"
        // alone does not. Only the name is looked at, not the contents.
        if (n > 4 && strcasecmp(entry->d_name + n - 4, ".rom") == 0) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

std::string program_directory() {
    char exe[PATH_MAX];
    // readlink writes no closing zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    std::string path(exe, size_t(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string choose_rom_dir(const RomPlaces &places, std::vector<std::string> *tried) {
    tried->clear();
    tried->push_back(places.home_rom);
    if (holds_roms(places.home_rom)) return places.home_rom;
    // Returned without looking for ROMs in it, which keeps the installed copies from being tried
    // once a directory is named.
    if (!places.named.empty()) {
        tried->push_back(places.named);
        return places.named;
    }
    for (const std::string &dir : places.installed) {
        tried->push_back(dir);
        if (holds_roms(dir)) return dir;
    }
    return places.home_rom;
}

std::vector<std::string> installed_rom_dirs(const std::string &program_dir) {
    std::vector<std::string> dirs;
    // The order here is the order of preference in choose_rom_dir, which also does the testing;
    // these paths may not exist.
    if (usable(program_dir)) {
        dirs.push_back(program_dir + "/../share/handcpc/rom");
        dirs.push_back(program_dir + "/rom");
    }
#ifdef HANDCPC_BUILT_ROMS
    // Only a program run from its build directory takes the source tree's: an installed one
    // keeps to its installation.
    static const char built[] = HANDCPC_BUILT_ROMS, programs[] = HANDCPC_BUILT_PROGRAMS;
    if (program_dir == std::string(programs, sizeof programs - 1))
        dirs.emplace_back(built, sizeof built - 1);
#endif
    return dirs;
}
