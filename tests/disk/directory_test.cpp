// SPDX-License-Identifier: GPL-2.0-or-later
// The disk directory read from the image file, the directory-art check, the run table and
// the command the automatic start types.
#include "disk_fixtures.h"
#include "support.h"

#include "frontend/input/input.h"
#include "media/settings.h"
#include "media/disk.h"
#include "media/explorer.h"
#include "frontend/play/save_slots.h"
#include "media/fdc.h"
#include "media/snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Builds small disk images in a temporary directory, lets the directory reader or the automatic
// start work on them, and checks the resulting name list and the command that would be typed. The
// typing hook points at a recorder, so the last text, its delay and the number of calls land in
// these three variables instead of the emulated keyboard. A test scans an image first and then
// asks for a start, because the start picks from the list that the scan left in disk_directory.
// The list, the run table, the game name and the hooks are globals shared by the tests, hence the
// reset before each one.
std::string typed_text;
int typed_delay;
int typed_calls;

void capture_typing(void *, const char *text, int delay) {
    typed_text = text;
    typed_delay = delay;
    ++typed_calls;
}

struct DirectoryTest : ::testing::Test {
    TempDir dir;
    void SetUp() override {
        config_set_defaults();
        explorer_hooks = ExplorerHooks{};
        explorer_hooks.type = capture_typing;
        typed_text.clear();
        typed_delay = 0;
        typed_calls = 0;
        std::strcpy(game_name, "default");
        explorer_reset();
    }
    void TearDown() override {
        explorer_hooks = ExplorerHooks{};
        explorer_hooks.type = [](void *, const char *text, int delay) {
            start_typing(text, delay);
        };
    }

    // Writes under the same name unless told otherwise, so a second image in a test replaces the
    // first. Tests that need two disks at once, or a certain extension, pass a name.
    std::string image(const std::string &bytes, const char *name = "d.dsk") {
        std::string p = dir.file(name);
        write_bytes(p, bytes);
        return p;
    }
    static std::vector<std::string> names() {
        std::vector<std::string> v;
        for (int i = 0; i < disk_directory.count; ++i)
            v.push_back(disk_directory.names[i]);
        return v;
    }
    // Returns void because ASSERT_EQ needs it. A failed assertion leaves only this helper, and the
    // calling test goes on.
    void run_table(const std::string &text) {
        std::string p = dir.file("run.txt");
        write_bytes(p, text);
        ASSERT_EQ(run_table_load(p.c_str()), 0);
    }
};

using Names = std::vector<std::string>;

TEST_F(DirectoryTest, DataDiskListsItsFilesAndRunsTheBasicOne) {
    std::string p = image(amsdos_disk({dir_entry(0, "GAME", "BIN"), dir_entry(0, "DISC", "BAS")}));
    ASSERT_EQ(autorun_scan(p.c_str()), 0);
    EXPECT_EQ(names(), (Names{"GAME.BIN", "DISC.BAS"}));
    EXPECT_FALSE(directory_garbled);
    EXPECT_EQ(autorun_start_mode(3), 1);
    EXPECT_EQ(typed_text, "RUN\"DISC.BAS\n");
    EXPECT_EQ(typed_delay, 12);
    machine_config.disk_startup = 2;
    EXPECT_EQ(autorun_start(), 1);
    EXPECT_EQ(typed_text, "RUN\"DISC.BAS");
}

TEST_F(DirectoryTest, ChoiceOrderIsBasThenNoExtensionThenBin) {
    // Each list puts the expected file last, so taking the first entry would fail. A file without
    // an extension keeps its dot when typed, and the lower-case "bin" is matched without regard to
    // case but typed as the disk has it.
    struct Case {
        std::vector<std::string> entries;
        const char *typed;
    } cases[] = {
        {{dir_entry(0, "A", "BIN"), dir_entry(0, "LOADER", ""), dir_entry(0, "B", "BAS")},
         "RUN\"B.BAS\n"},
        {{dir_entry(0, "A", "BIN"), dir_entry(0, "LOADER", "")}, "RUN\"LOADER.\n"},
        {{dir_entry(0, "X", "TXT"), dir_entry(0, "A", "bin")}, "RUN\"A.bin\n"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(autorun_scan(image(amsdos_disk(c.entries)).c_str()), 0);
        autorun_start_mode(3);
        EXPECT_EQ(typed_text, c.typed);
    }
    // Nothing runnable and a real directory: the explorer decides, and without one nothing is
    // typed.
    typed_calls = 0;
    // SetUp left explorer_screen null, so the start has nobody to ask and returns 0.
    ASSERT_EQ(autorun_scan(image(amsdos_disk({dir_entry(0, "README", "TXT")})).c_str()), 0);
    EXPECT_EQ(autorun_start_mode(3), 0);
    EXPECT_EQ(typed_calls, 0);
}

TEST_F(DirectoryTest, ExtentsOfAFileAreListedOnceAtTheFirstExtent) {
    // User 0's BIG.DAT has extents 2, 0, 3 and 1 in that order. It is listed where extent 0
    // stands, which puts it after ONE.BAS although its extent 2 comes first on the disk.
    std::string p = image(amsdos_disk({
        dir_entry(0, "BIG", "DAT", 2), dir_entry(0, "ONE", "BAS"), dir_entry(0, "BIG", "DAT", 0),
        dir_entry(0, "BIG", "DAT", 3), dir_entry(0, "BIG", "DAT", 1),
        dir_entry(1, "BIG", "DAT", 1), // another user's file of the same name
        dir_entry(0xE5, "GONE", "BAS"),
        dir_entry(0, "\xC1TTR", "B\xC9N"), // attribute bits are not part of the name
    }));
    ASSERT_EQ(read_disk_directory(p.c_str()), 0);
    // The second BIG.DAT belongs to user 1. Its only entry has extent 1, so a file is listed at
    // the lowest extent present and doesn't need an extent 0. Clearing the top bit turns 0xC1 into
    // 'A' and 0xC9 into 'I', which gives ATTR.BIN.
    EXPECT_EQ(names(), (Names{"ONE.BAS", "BIG.DAT", "BIG.DAT", "ATTR.BIN"}));
}

TEST_F(DirectoryTest, SystemFormatDiskAndStandardImage) {
    std::string p = image(amsdos_disk({dir_entry(0, "CPM", "COM")}, true, 40, /*extended=*/false));
    ASSERT_EQ(read_disk_directory(p.c_str()), 0);
    EXPECT_EQ(names(), Names{"CPM.COM"});
    // The same kind of image compressed with gzip, under an upper-case extension.
    p = image(gzip_bytes(amsdos_disk({dir_entry(0, "PACKED", "BAS")})), "d.DSZ");
    ASSERT_EQ(read_disk_directory(p.c_str()), 0);
    EXPECT_EQ(names(), Names{"PACKED.BAS"});
}

TEST_F(DirectoryTest, UnknownOrDamagedDisksGiveAnEmptyList) {
    std::string good = amsdos_disk({dir_entry(0, "DISC", "BAS")});
    std::string no_dir_sector = good;
    no_dir_sector[256 + 0x18 + 8 * 1 + 2] = 0x55; // C2 missing
    std::string past_track = good;
    // The first sector claims 0x7FF0 bytes: the sectors after it would lie past the track.
    past_track[256 + 0x18 + 6] = char(0xF0);
    past_track[256 + 0x18 + 7] = 0x7F;
    std::string big_code = good;
    big_code[256 + 4864 * 5 + 0x14] = 7;
    std::string many = good;
    many[256 + 4864 * 39 + 0x15] = 30;
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"not a disk", "hello"},
        {"cut in the last track", good.substr(0, good.size() - 10)},
        {"directory sector missing", no_dir_sector},
        {"sector data outside its track", past_track},
        {"size code above 6", big_code},
        {"30 sectors listed", many},
        {"no track 0",
         [&] {
             std::string s = good;
             s[0x34] = 0;
             return s;
         }()},
    };
    for (const Case &c : cases) {
        disk_directory.count = 5;
        EXPECT_EQ(autorun_scan(image(c.bytes).c_str()), -1) << c.what;
        EXPECT_EQ(disk_directory.count, 0) << c.what;
        EXPECT_STRNE(directory_failure(), "") << c.what;
        typed_calls = 0;
        EXPECT_EQ(autorun_start_mode(3), 0) << c.what;
        EXPECT_EQ(typed_calls, 0) << c.what;
    }
    EXPECT_EQ(read_disk_directory(dir.file("missing.dsk").c_str()), -1);
}

// Disk tools write 41 or 42 tracks, and double-sided images with the format on side 0; short
// images and tracks with sectors of both formats are read as AMSDOS reads them: the directory
// lies where a 40-track single-sided disk has it.
TEST_F(DirectoryTest, ShortLongerAndDoubleSidedImagesHaveTheirDirectory) {
    std::string both = amsdos_disk({dir_entry(0, "DISC", "BAS")});
    both[256 + 0x18 + 8 * 8 + 2] = 0x41; // the last sector of track 0 a system one
    struct Case {
        const char *what;
        std::string bytes;
        const char *typed;
    } cases[] = {
        {"41 tracks", amsdos_disk({dir_entry(0, "DISC", "BAS")}, false, 41), "RUN\"DISC.BAS\n"},
        {"42 tracks, standard image", amsdos_disk({dir_entry(0, "DISC", "BAS")}, false, 42, false),
         "RUN\"DISC.BAS\n"},
        {"42 tracks, system format", amsdos_disk({dir_entry(0, "GAME", "")}, true, 42),
         "RUN\"GAME.\n"},
        {"two sides, data format", amsdos_disk({dir_entry(0, "TWO", "BAS")}, false, 40, true, 2),
         "RUN\"TWO.BAS\n"},
        {"two sides, system format", amsdos_disk({dir_entry(0, "TWO", "BIN")}, true, 42, false, 2),
         "RUN\"TWO.BIN\n"},
        {"39 tracks", amsdos_disk({dir_entry(0, "DISC", "BAS")}, false, 39), "RUN\"DISC.BAS\n"},
        {"one track, data format", amsdos_disk({dir_entry(0, "ONE", "BAS")}, false, 1),
         "RUN\"ONE.BAS\n"},
        {"three tracks, system format", amsdos_disk({dir_entry(0, "SYS", "BAS")}, true, 3),
         "RUN\"SYS.BAS\n"},
        {"the first sector of track 0 tells the format", both, "RUN\"DISC.BAS\n"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(autorun_scan(image(c.bytes).c_str()), 0) << c.what << ": " << directory_failure();
        EXPECT_STREQ(directory_failure(), "") << c.what;
        EXPECT_EQ(autorun_start_mode(3), 1) << c.what;
        EXPECT_EQ(typed_text, c.typed) << c.what;
    }

    // Two tracks of a system disk: no directory (it lies on track 2), but the boot sector on
    // track 0 starts CP/M.
    EXPECT_EQ(autorun_scan(image(amsdos_disk({dir_entry(0, "DISC", "BAS")}, true, 2)).c_str()), -1);
    EXPECT_STREQ(directory_failure(), "2 tracks: the system format's directory lies on track 2");
    EXPECT_EQ(disk_directory.count, 0);
    EXPECT_EQ(autorun_start_mode(3), 1);
    EXPECT_EQ(typed_text, "|CPM\n");
}

// The automatic start picks among the files CAT shows; the explorer lists them all.
TEST_F(DirectoryTest, HiddenFilesAreNeverStarted) {
    const std::string system_bas = dir_entry(0, "DATA", "B\xC1S"); // system attribute
    std::string p = image(amsdos_disk({system_bas, dir_entry(1, "OTHER", "BAS"),
                                       dir_entry(0, "\xCCOADER", "BIN")})); // another attribute
    ASSERT_EQ(autorun_scan(p.c_str()), 0);
    EXPECT_EQ(names(), (Names{"DATA.BAS", "OTHER.BAS", "LOADER.BIN"}));
    EXPECT_EQ(autorun_start_mode(3), 1);
    EXPECT_EQ(typed_text, "RUN\"LOADER.BIN\n");

    // Only hidden runnable files: the explorer, which lists every file, decides.
    p = image(amsdos_disk({system_bas, dir_entry(3, "USER3", "")}));
    ASSERT_EQ(autorun_scan(p.c_str()), 0);
    static int shown;
    shown = -1;
    explorer_hooks.screen = [](void *) {
        shown = disk_directory.count;
        return 1;
    };
    EXPECT_EQ(autorun_start_mode(3), 1);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(typed_text, "RUN\"USER3.");
}

// Nothing typed: the listener hears why, whether the disk had no directory or no runnable
// file.
TEST_F(DirectoryTest, NothingTypedTellsWhy) {
    static std::string heard;
    explorer_hooks.typed_nothing = [](void *, const char *why) { heard = why; };
    struct Case {
        std::string bytes;
        const char *said;
    } cases[] = {
        {"hello", "not a disk image"},
        {amsdos_disk({dir_entry(0, "README", "TXT"), dir_entry(0, "DATA", "B\xC9N")}),
         "README.TXT DATA.BIN (hidden)"},
        {amsdos_disk({}), "lists no file"},
    };
    for (const Case &c : cases) {
        heard.clear();
        autorun_scan(image(c.bytes).c_str());
        EXPECT_EQ(autorun_start_mode(3), 0);
        EXPECT_NE(heard.find(c.said), std::string::npos) << heard;
    }
    heard.clear();
    EXPECT_EQ(disk_explorer(), 0); // an empty list says why too
    EXPECT_NE(heard.find("lists no file"), std::string::npos) << heard;
    EXPECT_STREQ(explorer_empty_message(), "No files: the disk's directory lists none");
    autorun_scan(image("hello").c_str());
    EXPECT_STREQ(explorer_empty_message(), "No files: the disk has no directory AMSDOS reads");
    explorer_hooks.typed_nothing = nullptr;
}

// The reader parses the file into a drive of its own: drive A's record and bytes and the
// controller's transfer from them are as they were.
TEST_F(DirectoryTest, ReadingLeavesTheDrivesAndTheControllerAlone) {
    std::string in_drive = image(amsdos_disk({dir_entry(0, "DRIVE", "BAS")}), "a.dsk");
    ASSERT_EQ(dsk_load(in_drive.c_str(), drive_a), 0);
    fdc_reset();
    fdc_motor(1);
    // A nine-byte read command for cylinder 0, head 0, sector C1 with size code 2. The sector
    // number is also the last one to read, so the transfer covers this one sector.
    for (uint8_t b : {0x46, 0, 0, 0, 0xC1, 2, 0xC1, 0x2A, 0xFF}) // the first directory sector
        fdc_write_data(b);
    // One byte is taken, which leaves the controller in the middle of a transfer when its state is
    // saved.
    EXPECT_EQ(fdc_read_data(), 0); // user 0
    FdcState fdc_before;
    // Copying raw bytes takes any padding along, so the later memcmp can't differ because of it.
    std::memcpy(&fdc_before, &fdc, sizeof fdc);
    auto drive_before = std::make_unique<DiskDrive>();
    std::memcpy(drive_before.get(), &drive_a, sizeof drive_a);

    std::string other = image(gzip_bytes(amsdos_disk({dir_entry(0, "OTHER", "BAS")})), "b.dsz");
    ASSERT_EQ(read_disk_directory(other.c_str()), 0);
    EXPECT_EQ(names(), Names{"OTHER.BAS"});
    EXPECT_EQ(std::memcmp(&fdc_before, &fdc, sizeof fdc), 0);
    EXPECT_EQ(std::memcmp(drive_before.get(), &drive_a, sizeof drive_a), 0);
    // The interrupted transfer goes on with byte 1 of the entry, the first letter of DRIVE. An O
    // would mean that the other disk's data had taken its place.
    EXPECT_EQ(fdc_read_data(), 'D');
    dsk_release(drive_a);
}

// Names with control codes draw a picture on CAT: the list is kept, and without a program
// among its files only a disk that boots types |CPM.
TEST_F(DirectoryTest, DirectoryArtKeepsItsListAndOnlyASystemDiskBootsCpm) {
    auto entries = [](int count, bool control) {
        std::vector<std::string> v;
        for (int i = 0; i < count; ++i) {
            std::string name = "F" + std::to_string(i);
            if (control && i == count - 1) name[0] = 0x07;
            v.push_back(dir_entry(0, name, "DAT"));
        }
        return v;
    };
    ASSERT_EQ(autorun_scan(image(amsdos_disk(entries(30, true))).c_str()), 0);
    EXPECT_TRUE(directory_garbled);
    EXPECT_EQ(disk_directory.count, 30);
    EXPECT_FALSE(directory_boots);
    typed_calls = 0;
    EXPECT_EQ(autorun_start_mode(3), 0);
    EXPECT_EQ(typed_calls, 0);

    ASSERT_EQ(autorun_scan(image(amsdos_disk(entries(30, true), true)).c_str()), 0);
    EXPECT_TRUE(directory_boots);
    EXPECT_EQ(autorun_start_mode(3), 1);
    EXPECT_EQ(typed_text, "|CPM\n");

    ASSERT_EQ(autorun_scan(image(amsdos_disk(entries(30, false))).c_str()), 0);
    EXPECT_FALSE(directory_garbled);
    EXPECT_EQ(disk_directory.count, 30);
}

TEST_F(DirectoryTest, RunTableNamesTheCommandPerGame) {
    // The table has mixed line endings on purpose, and "#other" comes after the valid entries, so
    // it would win if it were read as one.
    run_table("# start commands\r\n"
              "mygame=|cpm\n"
              "no equals sign\n"
              "other=FIRST\n"
              "OTHER=SECOND\r\n"
              "#other=COMMENTED\n"
              "=nameless\n");
    // Names match without regard to case, a later entry replaces an earlier one of the same name,
    // and an empty name is a valid key.
    EXPECT_STREQ(run_table_find("MyGame"), "|cpm");
    EXPECT_STREQ(run_table_find("other"), "SECOND");
    EXPECT_EQ(run_table_find("no equals sign"), nullptr);
    EXPECT_STREQ(run_table_find(""), "nameless");
    EXPECT_EQ(run_table_find("missing"), nullptr);

    ASSERT_EQ(autorun_scan(image(amsdos_disk({dir_entry(0, "DISC", "BAS")})).c_str()), 0);
    // The table goes before the disk: DISC.BAS could be run, but the entry for mygame is typed, in
    // upper case although the table keeps it as written.
    std::strcpy(game_name, "mygame");
    autorun_start_mode(3);
    EXPECT_EQ(typed_text, "|CPM\n");
    std::strcpy(game_name, "Other");
    autorun_start_mode(2);
    // A plain entry is taken as a file name and gets RUN" in front.
    EXPECT_EQ(typed_text, "RUN\"SECOND");
    // A missing file returns 1, and the entries loaded before are gone.
    EXPECT_EQ(run_table_load(dir.file("absent.txt").c_str()), 1);
    EXPECT_EQ(run_table_find("other"), nullptr);
}

TEST_F(DirectoryTest, MenuCommands) {
    run_table("boot=|CPM\n");
    std::strcpy(game_name, "mydisk");
    // "mydisk" has no table entry, so the game name itself is used as the file to run.
    type_menu_command(0);
    EXPECT_EQ(typed_text, "RUN\"mydisk");
    EXPECT_EQ(typed_delay, 1);
    std::strcpy(game_name, "boot");
    type_menu_command(0);
    EXPECT_EQ(typed_text, "|CPM");
    type_menu_command(1);
    EXPECT_EQ(typed_text, "|CPM\n");
    type_menu_command(2);
    EXPECT_EQ(typed_text, "CAT\n");
}

TEST_F(DirectoryTest, ExplorerTypesTheChosenFile) {
    // An empty list opens the screen, which says why it is empty; nothing is chosen from it.
    disk_directory.count = 0;
    static int opened;
    opened = 0;
    typed_calls = 0;
    explorer_hooks.screen = [](void *) { return ++opened, 0; };
    EXPECT_EQ(disk_explorer(), 0);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(typed_calls, 0);
    EXPECT_EQ(autorun_start_mode(3), 0); // the automatic start says it in the menu instead
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(read_disk_directory(
                  image(amsdos_disk({dir_entry(0, "A", "TXT"), dir_entry(0, "B", "TXT")})).c_str()),
              0);
    explorer_hooks.screen = [](void *) { return 1; };
    EXPECT_EQ(disk_explorer(), 1);
    EXPECT_EQ(typed_text, "RUN\"B.TXT");
    EXPECT_EQ(typed_delay, 10);
    explorer_hooks.screen = [](void *) { return -1; };
    typed_calls = 0;
    EXPECT_EQ(disk_explorer(), 0);
    EXPECT_EQ(autorun_start_mode(3), 0); // no runnable file: the explorer, left unchosen
    EXPECT_EQ(typed_calls, 0);
}

} // namespace
