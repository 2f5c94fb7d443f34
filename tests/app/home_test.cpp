// SPDX-License-Identifier: GPL-2.0-or-later
// Where the program finds its assets and its home, and the home made on first start.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/home.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

// Builds small directory trees below a temporary directory and compares what the search for assets
// and home, the making of a home and the choice of a ROM directory answer with the paths expected.
// Each test makes its own TempDir and lays out its tree before calling the code, so no test relies
// on another's files. Results are compared as strings, which fixes the spelling of a path as well
// as the place it leads to. Files hold one byte, as their names and places decide the outcome.
void make_dirs(const std::string &base, std::initializer_list<const char *> dirs) {
    for (const char *dir : dirs)
        fs::create_directories(base + "/" + dir);
}

TEST(HomeSearch, AssetsAndHomeInOrder) {
    TempDir t;
    // The share path keeps its "usr/bin/.." unresolved because the search joins it to the
    // program's directory that way and the comparison is by text. Such a path can be opened only
    // while usr/bin exists, so that directory is made too.
    const std::string bundle = t.file("bundle"), bin = t.file("bin"), prefix = t.file("usr/bin"),
                      share = t.file("usr/bin/../share/handcpc"), src = t.file("src/assets"),
                      xdg = t.file("xdg"), user = t.file("user"), plain = t.file("plain"),
                      half = t.file("half");
    // A bundle: assets and the home's folders in one directory.
    make_dirs(bundle, {"graphics", "rom", "save", "set"});
    make_dirs(bin, {"graphics"});
    make_dirs(t.path, {"usr/bin", "usr/share/handcpc/graphics"});
    make_dirs(src, {"graphics"});
    // An empty name makes the base directory itself: plain exists but has neither graphics nor a
    // home's folders.
    make_dirs(plain, {""});
    make_dirs(half, {"rom", "save"}); // no set/: not a home
    make_dirs(xdg + "/handcpc", {"rom", "save", "set"});

    struct Case {
        const char *what;
        HomeSearchPlaces places;
        std::string assets, home;
        bool is_new;
    };
    // The second place is looked at before the first: the bundle wins although bin has graphics
    // too. In the third case half lacks set/ and usr/bin lacks graphics, so the assets come from
    // the share directory and the home is a new one below user.
    const Case cases[] = {
        {"the bundle's own directory", {bin, bundle, xdg, user, src}, bundle, bundle, false},
        {"assets beside the program, an existing home below XDG_DATA_HOME",
         {bin, plain, xdg, user, src},
         bin,
         xdg + "/handcpc",
         false},
        {"an installation's share directory, a new home below HOME",
         {prefix, half, "", user, ""},
         share,
         user + "/.local/share/handcpc",
         true},
        {"a relative XDG_DATA_HOME is passed over",
         {prefix, plain, "relative", user, ""},
         share,
         user + "/.local/share/handcpc",
         true},
        {"run from the build tree", {plain, plain, xdg, user, src}, src, xdg + "/handcpc", false},
        {"a relative program directory is passed over",
         {"bin", plain, xdg, user, src},
         src,
         xdg + "/handcpc",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HomeSearch found;
        // A home still to be made counts as found, so the search succeeds for the cases marked new
        // as well.
        EXPECT_TRUE(find_home(c.places, &found));
        EXPECT_EQ(found.assets, c.assets);
        EXPECT_EQ(found.home, c.home);
        EXPECT_EQ(found.home_is_new, c.is_new);
    }
}

TEST(HomeSearch, FailuresNameEveryPlaceTried) {
    TempDir t;
    HomeSearch found;
    // The two empty strings add nothing to the homes tried, which leaves t.path alone in that
    // list, while the assets have four places.
    EXPECT_FALSE(find_home({t.file("bin"), t.path, "", "", t.file("src")}, &found));
    EXPECT_TRUE(found.assets.empty());
    EXPECT_TRUE(found.home.empty());
    const std::vector<std::string> assets = {t.path, t.file("bin"), t.file("bin/../share/handcpc"),
                                             t.file("src")};
    EXPECT_EQ(found.tried_assets, assets);
    EXPECT_EQ(found.tried_homes, std::vector<std::string>{t.path});
}

TEST(HomeSearch, MakeHomeMakesItsFoldersOrSaysWhy) {
    TempDir t;
    const std::string home = t.file("a/b/handcpc");
    std::string error;
    ASSERT_TRUE(make_home(home, &error)) << error;
    for (const char *folder :
         {"rom", "disk", "snap", "save", "set", "kbd", "joy", "cht", "txt", "scr"})
        EXPECT_TRUE(fs::is_directory(home + "/" + folder)) << folder;
    // Folders that exist already are no error, so a home can be made again over itself.
    EXPECT_TRUE(make_home(home, &error)) << "a second time: " << error;

    // A plain file where a parent directory is needed makes the creation fail even for a user with
    // all permissions.
    write_file(t.file("file"), "x");
    EXPECT_FALSE(make_home(t.file("file/handcpc"), &error));
    EXPECT_NE(error.find(t.file("file")), std::string::npos) << error;
}

TEST(HomeSearch, RomDirectoryHoldsRomFiles) {
    TempDir t;
    make_dirs(t.path, {"roms", "empty"});
    // The extension in capitals counts too; the next test uses small letters.
    write_file(t.file("roms/CPC6128.ROM"), "x");
    write_file(t.file("empty/readme.txt"), "x");
    EXPECT_TRUE(holds_roms(t.file("roms")));
    EXPECT_FALSE(holds_roms(t.file("empty")));
    EXPECT_FALSE(holds_roms(t.file("missing")));
}

// The user's own ROMs first (the home's, then HANDCPC_ROMS' as named), the installation's
// copies only after them, and every place tried listed in order.
TEST(HomeSearch, RomDirectoryIsTheUsersOwnBeforeTheInstallations) {
    TempDir t;
    make_dirs(t.path, {"home", "named", "empty", "share", "built"});
    for (const char *dir : {"home", "named", "share", "built"})
        write_file(t.file(std::string(dir) + "/cpc6128.rom"), "x");
    const std::string home = t.file("home"), empty = t.file("empty"), named = t.file("named");
    const std::string share = t.file("share"), built = t.file("built");
    // The list of places tried ends with the one chosen. A named directory is taken even without
    // ROMs or when missing, so share is not reached in the third case. If nothing is named and no
    // installed copy is found, the choice falls back to the home's directory, as in the last case.
    const struct {
        RomPlaces places;
        std::string chosen;
        std::vector<std::string> tried;
    } cases[] = {
        {{home, named, {share}}, home, {home}},
        {{empty, named, {share}}, named, {empty, named}},
        {{empty, empty + "/nothing", {share}}, empty + "/nothing", {empty, empty + "/nothing"}},
        {{empty, "", {t.file("missing"), built}}, built, {empty, t.file("missing"), built}},
        {{empty, "", {t.file("missing")}}, empty, {empty, t.file("missing")}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> tried;
        EXPECT_EQ(choose_rom_dir(c.places, &tried), c.chosen);
        EXPECT_EQ(tried, c.tried) << c.chosen;
    }
    const std::vector<std::string> installed = installed_rom_dirs("/opt/handcpc/bin");
    ASSERT_FALSE(installed.empty());
    EXPECT_EQ(installed.front(), "/opt/handcpc/bin/../share/handcpc/rom");
    EXPECT_TRUE(installed_rom_dirs("relative").size() <= 1) << "only absolute program places";
}

} // namespace
