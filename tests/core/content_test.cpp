// SPDX-License-Identifier: GPL-2.0-or-later
// The table of content kinds: a file's kind by its name, what a zip opens to, which requester
// lists what, the home's folders; and the playlist reader on good and hostile lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/content.h"
#include "media_fixture.h"
#include "support.h"

namespace {

// Checks the content table and the playlist reader through small tables of inputs and expected
// results, with no emulator started. A name goes through content_kind or content_row to its row,
// and that row then decides which requesters list the file. Zip archives and playlists are written
// to a temporary folder first, because content_in_zip and playlist_read work on real paths. The
// playlist tests share read_list, which hands back the images and leaves the reason for a refusal
// in the caller's string.
TEST(ContentTable, KindsByTheirNames) {
    const struct {
        const char *path;
        ContentKind kind;
    } cases[] = {
        {"a.dsk", CONTENT_DISK},
        {"A.DSK", CONTENT_DISK},
        {"a.Dsz", CONTENT_COMPRESSED_DISK},
        {"a.sna", CONTENT_SNAPSHOT},
        {"a.SNZ", CONTENT_COMPRESSED_SNAPSHOT},
        {"a.zip", CONTENT_ZIP},
        {"list.M3U", CONTENT_PLAYLIST},
        {"a.kbd", CONTENT_KEYBOARD_MAP},
        {"a.joy", CONTENT_JOYSTICK_MAP},
        {"a.cht", CONTENT_CHEATS},
        {"a.set", CONTENT_SETTINGS},
        {"a.b.sna", CONTENT_SNAPSHOT},
        {"a.txt", CONTENT_NONE},
        {"noext", CONTENT_NONE},
        {"dir.sna/x", CONTENT_NONE},
        {"a.dsk.bak", CONTENT_NONE},
    };
    for (const auto &c : cases)
        EXPECT_EQ(content_kind(c.path), c.kind) << c.path;
    EXPECT_EQ(content_row(nullptr), nullptr);
}

// Each requester lists its own kinds, and a zip only where a zip may hold one of them.
TEST(ContentTable, WhatEachRequesterListsAndWhereItStarts) {
    const struct {
        int purpose;
        std::vector<const char *> listed;
        const char *folder;
    } cases[] = {
        {PURPOSE_DISK, {"a.dsk", "a.dsz", "a.m3u", "a.zip"}, "disk"},
        {PURPOSE_SNAPSHOT, {"a.sna", "a.snz", "a.zip"}, "snap"},
        {PURPOSE_KEYBOARD, {"a.kbd"}, "kbd"},
        {PURPOSE_JOYSTICK, {"a.joy"}, "joy"},
        {PURPOSE_CHEAT, {"a.cht"}, "cht"},
        {PURPOSE_SETTINGS, {"a.set"}, "set"},
        {PURPOSE_TAPE, {"a.cdt", "a.tzx", "a.voc", "a.wav", "a.zip"}, "tape"},
    };
    // The order here is the order of the result, so the lists expected above must follow it: for
    // PURPOSE_DISK the loop keeps a.dsk, a.dsz, a.m3u and a.zip, and skips the rest.
    const char *every[] = {"a.dsk", "a.dsz", "a.m3u", "a.sna", "a.snz", "a.cdt", "a.tzx",
                           "a.voc", "a.wav", "a.zip", "a.kbd", "a.joy", "a.cht", "a.set"};
    for (const auto &c : cases) {
        std::vector<const char *> listed;
        // The row is dereferenced unchecked, so a name added to the array above must have a row in
        // the table.
        for (const char *name : every)
            if (content_listed(*content_row(name), c.purpose)) listed.push_back(name);
        // Both sides become std::string because comparing const char pointers would compare
        // addresses, not text.
        EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.end()),
                  std::vector<std::string>(c.listed.begin(), c.listed.end()))
            << c.purpose;
        EXPECT_STREQ(content_purpose_folder(c.purpose), c.folder) << c.purpose;
    }
    EXPECT_EQ(content_purpose_folder(PURPOSE_COUNT), nullptr);
    EXPECT_EQ(content_purpose_folder(PURPOSE_NONE), nullptr);
    // The folders come in an order of their own, with tape third, not in the order of the cases
    // above.
    const std::vector<const char *> folders = content_folders();
    EXPECT_EQ(std::vector<std::string>(folders.begin(), folders.end()),
              (std::vector<std::string>{"disk", "snap", "tape", "kbd", "joy", "cht", "set"}));
}

// A zip opens to its first entry of a kind a zip may hold, disks before snapshots, or to the
// purpose's kind alone.
TEST(ContentTable, WhatAZipHolds) {
    TempDir dir;
    // The snapshot sits second, in a subfolder and with an upper-case extension, so the search
    // must pass over an unknown kind and look at the name's end without regard to case.
    write_zip(dir.file("snap.zip"), {{"readme.txt", "x"}, {"inner/Game.SNA", "s"}});
    // The snapshot is stored first on purpose: finding the disk when no purpose is given shows
    // that the kind outranks the place in the archive.
    write_zip(dir.file("both.zip"), {{"b.sna", "s"}, {"a.dsk", "d"}});
    write_zip(dir.file("packed.zip"), {{"a.dsz", "d"}, {"b.snz", "s"}});
    write_file(dir.file("fake.zip"), "not an archive");
    const struct {
        const char *zip;
        int purpose;
        ContentKind kind; // CONTENT_NONE: nothing to open
    } cases[] = {
        {"snap.zip", PURPOSE_NONE, CONTENT_SNAPSHOT},
        {"snap.zip", PURPOSE_DISK, CONTENT_NONE},
        {"both.zip", PURPOSE_NONE, CONTENT_DISK},
        {"both.zip", PURPOSE_SNAPSHOT, CONTENT_SNAPSHOT},
        {"packed.zip", PURPOSE_NONE, CONTENT_NONE}, // compressed images are not read from zips
        {"fake.zip", PURPOSE_NONE, CONTENT_NONE},
        {"missing.zip", PURPOSE_NONE, CONTENT_NONE},
    };
    for (const auto &c : cases) {
        const ContentRow *row = content_in_zip(dir.file(c.zip).c_str(), c.purpose);
        // A null row stands for nothing to open, so it is compared as CONTENT_NONE.
        EXPECT_EQ(row ? row->kind : CONTENT_NONE, c.kind) << c.zip << " " << c.purpose;
    }
}

std::vector<std::string> read_list(const std::string &path, std::string *why) {
    // The list starts with a stale entry, so a read that fails without clearing it would show up
    // as an image.
    std::vector<std::string> images{"left over"};
    playlist_read(path.c_str(), &images, why);
    return images;
}

TEST(Playlist, ImagesInOrderFromTheListsFolder) {
    TempDir dir;
    const std::string list = dir.file("game.m3u");
    // One string covers the line rules: blank lines and # lines are skipped, a carriage return,
    // tabs and spaces around a name are cut, the space inside "Disk 2" stays, and the last line
    // needs no newline. The relative images are never created, so reading the list does not depend
    // on their being there.
    write_file(list, "# Side A first\n\ndisk1.dsk\r\n  sub/Disk 2.dsk\t\n   \n#x.dsk\n/abs/d3.dsk");
    // A successful read must empty this text, not just leave it alone.
    std::string why = "unset";
    EXPECT_EQ(read_list(list, &why),
              (std::vector<std::string>{dir.file("disk1.dsk"), dir.file("sub/Disk 2.dsk"),
                                        "/abs/d3.dsk"}));
    EXPECT_EQ(why, "");
}

// What a list may not be: each is refused with why, and no image is kept.
TEST(Playlist, HostileListsAreRefused) {
    TempDir dir;
    // These 3000 lines come to 28890 bytes, below the 65536 limit, so the count of images is what
    // refuses the list and not its size.
    std::string many;
    for (int i = 0; i < 3000; ++i)
        many += "d" + std::to_string(i) + ".dsk\n";
    // Comment lines do not count towards the 100 images: 5000 of them take 10000 bytes and the one
    // image after them is still read.
    std::string comments;
    for (int i = 0; i < 5000; ++i)
        comments += "#\n";
    // The two oversized texts are one character past their limits. The text with the NUL gives its
    // length, 8, since a plain literal would end at the NUL and become just "a".
    const struct {
        const char *name;
        std::string text;
        const char *why; // nullptr: read
    } cases[] = {
        {"empty", "", "names no disk image"},
        {"only comments", "# a\n\n#b\r\n", "names no disk image"},
        {"huge", std::string(PLAYLIST_LARGEST_FILE + 1, '#'), "longer than 65536 bytes"},
        {"long line", std::string(PLAYLIST_LONGEST_LINE + 1, 'a'), "line 1 of the playlist"},
        {"thousands of images", many, "more than 100 images"},
        {"thousands of comments", comments + "last.dsk", nullptr},
        {"no newline at all", "one.dsk", nullptr},
        {"nul byte", std::string("a\0b.dsk\n", 8), "NUL"},
    };
    for (const auto &c : cases) {
        const std::string list = dir.file("list.m3u");
        write_file(list, c.text);
        std::string why;
        const std::vector<std::string> images = read_list(list, &why);
        if (c.why) {
            EXPECT_TRUE(images.empty()) << c.name;
            EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
        } else {
            EXPECT_EQ(images.size(), 1u) << c.name << ": " << why;
        }
    }
    std::string why;
    EXPECT_TRUE(read_list(dir.file("none.m3u"), &why).empty());
    EXPECT_NE(why.find("cannot open"), std::string::npos) << why;
    // Opening a directory may succeed on some systems where reading it does not, so only the empty
    // list is checked here, not the reason.
    EXPECT_TRUE(read_list(dir.path, &why).empty()) << "a directory";
}

} // namespace
