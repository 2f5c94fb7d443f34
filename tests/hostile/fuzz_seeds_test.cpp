// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the seed corpus of the fuzz targets of the zip, PNG, run.txt and ROM readers into
// the build tree (fuzz-corpus/zip, png, run_txt, rom), and checks that each seed is one the
// reader accepts, so that the fuzzer starts from inside it.
#include "snapshot/media_fixture.h"

#include "hostile_files.h"

#include <filesystem>

#include "media/disk.h"
#include "media/disk_loader.h"
#include "media/explorer.h"
#include "media/loader.h"
#include "core/core.h"

#include <cstring>
#include <vector>

namespace {

namespace fs = std::filesystem;

using FuzzSeeds = MediaTest;

TEST_F(FuzzSeeds, ZipPngRunAndRomSeedsRead) {
    // An archive whose entry choice matters, holding both kinds.
    std::string dir = fuzz_corpus_dir("zip");
    ASSERT_EQ(snapshot_write_file(path("game.sna").c_str()), RESULT_OK);
    write_zip(dir + "/both.zip", {{"readme_dsk.txt", "read me"},
                                  {"game.dsk", tiny_disk()},
                                  {"game.sna", read_file(path("game.sna"))}});
    EXPECT_EQ(load_disk_media((dir + "/both.zip").c_str(), 'A', true), RESULT_OK);
    EXPECT_EQ(drive_a.tracks, 1u);
    EXPECT_EQ(load_snapshot_media((dir + "/both.zip").c_str(), true), RESULT_OK);
    dsk_release(drive_a);

    // Pictures as the program writes them (RGB) and as other tools do (one-bit grey).
    dir = fuzz_corpus_dir("png");
    ASSERT_TRUE(png_save_surface(slot_thumbnail[1], (dir + "/thumbnail.png").c_str()));
    write_file(dir + "/grey.png", png_bomb(16));
    for (const char *name : {"thumbnail.png", "grey.png"})
        EXPECT_TRUE(png_load_into_surface(slot_thumbnail[0], (dir + "/" + name).c_str())) << name;

    dir = fuzz_corpus_dir("run_txt");
    write_file(dir + "/run.txt", "# start commands\ngame=RUN\"DISC\nother=|CPM\nlast=\n");
    ASSERT_EQ(run_table_load((dir + "/run.txt").c_str()), 0);
    EXPECT_STREQ(run_table_find("GAME"), "RUN\"DISC");

    // A system ROM that loops, and an expansion ROM bare and behind an AMSDOS header.
    dir = fuzz_corpus_dir("rom");
    std::string system(32768, '\0');
    system[0] = char(0x18); // JR -2
    system[1] = char(0xFE);
    std::string expansion(16384, '\0');
    expansion[0] = 1;
    std::string header(128, '\0');
    header[67] = header[68] = 0; // the sum of 67 zero bytes
    write_file(dir + "/system", system);
    write_file(dir + "/expansion", expansion);
    write_file(dir + "/with_header", header + expansion);
    for (const char *name : {"expansion", "with_header"}) {
        fs::copy_file(dir + "/" + name, path("rom/seed.rom"), fs::copy_options::overwrite_existing);
        std::snprintf(machine_config.rom_files[7], sizeof machine_config.rom_files[7], "seed.rom");
        EXPECT_EQ(machine_init(), RESULT_OK) << name;
        EXPECT_NE(rom_slots[7], nullptr) << name;
    }
    fs::copy_file(dir + "/system", path("rom/cpc6128.rom"), fs::copy_options::overwrite_existing);
    EXPECT_EQ(machine_init(), RESULT_OK);
    EXPECT_EQ(read_page[0][0], 0x18);
}

// The machine image's seeds (for fuzz_machine_image and, as the core's saved state is the
// image, fuzz_retro_unserialize): an image of this build, its records and RAM alone (what the
// targets lay over an image of their own), and an image of version 2.
TEST_F(FuzzSeeds, MachineImageSeedsLoad) {
    std::vector<uint8_t> image(core_image_size());
    ASSERT_TRUE(core_save_image(image.data(), image.size()));
    uint32_t count;
    std::memcpy(&count, image.data() + 16, sizeof count);
    const size_t records = 56 + size_t(count) * 28;
    const std::string whole(image.begin(), image.end());
    const std::string old =
        read_file((fs::path(HANDCPC_SOURCE_DIR) / "tests/fixtures/cpc6128-v2.image").string());
    ASSERT_FALSE(old.empty());
    for (const char *target : {"machine_image", "retro_unserialize"}) {
        const std::string dir = fuzz_corpus_dir(target);
        write_file(dir + "/image", whole);
        write_file(dir + "/records", whole.substr(records));
        write_file(dir + "/version2", old);
    }
    // (The version 2 image is of a machine with AMSDOS in its slot: the image tests load it.)
    EXPECT_TRUE(core_load_image(image.data(), image.size()));
}

} // namespace
