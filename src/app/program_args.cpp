// SPDX-License-Identifier: GPL-2.0-or-later
// The program's command line, parsed without side effects so that main decides what to print.
#include "app/program_args.h"

#include <cstdlib>
#include <cstring>

#include "machine/machine_config.h"

// Turns the arguments, without the program's own name, into a ProgramArgs in one pass from left to
// right. Help and version end the pass at once, and the first error ends it with a result that
// carries only the message. A repeated option overwrites the earlier one, while a second file is
// an error. The usage text is kept beside the parser because its option names, ranges and model
// names must agree with the comparisons below.
const char program_usage[] =
    "usage: handcpc [OPTION]... [FILE]\n"
    "Emulates an Amstrad CPC. FILE, a disk image, snapshot or zip archive, is loaded and\n"
    "started at once (a disk as the \"Disk startup\" setting says); without one the menu opens.\n"
    "\n"
    "  --model 464|664|6128|464plus|6128plus|gx4000\n"
    "                         the machine to emulate\n"
    "  --fullscreen           start across the whole screen (F11 switches)\n"
    "  --scale N              the window's first size: the picture times N (1-8)\n"
    "  --view whole|320x240   the CPC's whole screen, or the handheld's 320x240 of it\n"
    "  --smooth               smooth the enlarged picture instead of keeping its pixels sharp\n"
    "  --integer              enlarge the picture by whole factors only\n"
    "  --help                 this text\n"
    "  --version              the program's version\n"
    "\n"
    "Keys: F1 the menu, F2 the virtual keyboard, F11 full screen, F12 the console's buttons,\n"
    "Pause stops the machine until pressed again, Ctrl+V types the clipboard. A file dropped\n"
    "on the window is loaded as FILE is. In the menus Return runs an item, Escape and\n"
    "Backspace go back.\n"
    "\n"
    "The CPC ROMs are read from the home's rom/ when it holds any, else from the directory\n"
    "HANDCPC_ROMS names, else from the installation's own copies.\n";

namespace {

// The whole text must be a number: *end refuses "2x", and *text refuses an empty string, for which
// strtol stops at the closing zero. A number too large for long comes back as the largest long and
// fails the range test. *out is left alone on failure.
bool parse_number(const char *text, int low, int high, int *out) {
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < low || value > high) return false;
    *out = static_cast<int>(value);
    return true;
}

// Starts from a fresh ProgramArgs, so options parsed before the error are dropped.
ProgramArgs failed(const std::string &error) {
    ProgramArgs args;
    args.action = ProgramArgs::FAILED;
    args.error = error;
    return args;
}

} // namespace

ProgramArgs parse_program_args(int argc, const char *const *argv) {
    ProgramArgs args;
    bool options_end = false;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        // A lone "-" is taken as a file name, and after "--" so is a name such as "-game.dsk".
        const bool option = !options_end && a.size() > 1 && a[0] == '-';
        if (!option) {
            // The empty string doubles as the mark for no file yet, so an empty argument does not
            // count as one.
            if (!args.file.empty()) return failed("only one file can be opened: " + a);
            args.file = a;
            continue;
        }
        // --option=value as well as --option value.
        std::string name = a, value;
        bool has_value = false;
        const size_t equals = a.find('=');
        // Splits at the first equals sign and only for the double dash: "--scale=3" gives
        // "--scale" and "3", while "-h=1" stays whole and is refused as unknown.
        if (a.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = a.substr(0, equals);
            value = a.substr(equals + 1);
            has_value = true;
        }
        // Moves i past the value so that the loop does not read it again as an argument. The next
        // argument is taken whatever it looks like: "--scale --smooth" tries "--smooth" as the
        // number and fails.
        auto take_value = [&]() -> bool {
            if (has_value) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        if (name == "--") {
            options_end = true;
        } else if (name == "--help" || name == "-h") {
            args.action = ProgramArgs::HELP;
            return args;
        } else if (name == "--version") {
            args.action = ProgramArgs::VERSION;
            return args;
        } else if (name == "--fullscreen") {
            args.fullscreen = true;
        } else if (name == "--smooth") {
            args.smooth = true;
        } else if (name == "--integer") {
            args.integer = true;
        } else if (name == "--model") {
            if (!take_value()) return failed("--model needs 464, 664 or 6128");
            // Each model also answers to a digit from 0 to 5. The comparison is exact, so "GX4000"
            // in capitals is refused.
            if (value == "464" || value == "0")
                args.model = MODEL_464;
            else if (value == "664" || value == "1")
                args.model = MODEL_664;
            else if (value == "6128" || value == "2")
                args.model = MODEL_6128;
            else if (value == "464plus" || value == "3")
                args.model = MODEL_464_PLUS;
            else if (value == "6128plus" || value == "4")
                args.model = MODEL_6128_PLUS;
            else if (value == "gx4000" || value == "5")
                args.model = MODEL_GX4000;
            else
                return failed("--model takes 464, 664 or 6128, not " + value +
                              " (the Plus models: 464plus, 6128plus, gx4000)");
        } else if (name == "--scale") {
            // take_value has to run first, as it fills the value that parse_number reads. A
            // missing value and a bad one share the message.
            if (!take_value() || !parse_number(value.c_str(), 1, 8, &args.scale))
                return failed("--scale takes a whole number from 1 to 8");
        } else if (name == "--view") {
            if (!take_value()) return failed("--view needs whole or 320x240");
            if (value == "whole")
                args.view = SCREEN_VIEW_WHOLE;
            else if (value == "320x240")
                args.view = SCREEN_VIEW_320X240;
            else
                return failed("--view takes whole or 320x240, not " + value);
        } else {
            return failed("unknown option " + a);
        }
        // Checked after the branches, once the name is known to be valid. The flag may be set by
        // then, but failed() discards it. "--=x" also ends here, because its name is cut to "--".
        if (has_value &&
            (name == "--fullscreen" || name == "--smooth" || name == "--integer" || name == "--"))
            return failed(name + " takes no value");
    }
    return args;
}
