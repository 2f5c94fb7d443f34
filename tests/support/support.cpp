// SPDX-License-Identifier: GPL-2.0-or-later
// Test helpers: ROM lookup, scratch directories, running the command-line runner.
#include "support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>


namespace fs = std::filesystem;

namespace {

// One missing file makes the whole folder count as having no ROMs, so a partial set is never
// picked.
bool has_roms(const std::string &dir) {
    for (const char *name : {"cpc464.rom", "cpc664.rom", "cpc6128.rom", "amsdos.rom"})
        if (!fs::exists(fs::path(dir) / name)) return false;
    return true;
}

// Single quotes keep the shell from expanding anything inside. A quote in the text closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string &s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

} // namespace

std::string rom_dir() {
    // The search runs once per process, so changing HANDCPC_ROMS after the first call has no
    // effect. Both results are full paths and stay valid after a test changes directory.
    static const std::string dir = [] {
        if (const char *env = std::getenv("HANDCPC_ROMS"); env && has_roms(env))
            return fs::absolute(env).string();
        fs::path own = fs::path(HANDCPC_SOURCE_DIR) / "roms";
        if (has_roms(own.string())) return fs::canonical(own).string();
        return std::string();
    }();
    return dir;
}

std::string fuzz_corpus_dir(const char *target) {
    fs::path dir = fs::path(HANDCPC_BINARY_DIR) / "fuzz-corpus" / target;
    fs::create_directories(dir);
    return dir.string();
}

TempDir::TempDir() {
    fs::path base = fs::path(HANDCPC_BINARY_DIR) / "tmp";
    fs::create_directories(base);
    // mkdtemp replaces the six X characters in this buffer, so it must be writable; path is copied
    // from it afterwards.
    std::string templ = (base / "t-XXXXXX").string();
    if (!mkdtemp(templ.data())) std::abort();
    path = templ;
}

TempDir::~TempDir() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
}

CpcHome::CpcHome() {
    fs::create_directories(fs::path(path) / "rom");
    if (!rom_dir().empty())
        for (const auto &entry : fs::directory_iterator(rom_dir()))
            if (entry.path().extension() == ".rom")
                fs::copy_file(entry.path(), fs::path(path) / "rom" / entry.path().filename());
}

CliResult run_cli(const std::initializer_list<std::string> &args) {
    const char *cli = std::getenv("HANDCPC_CLI");
    std::string exe = cli ? cli : (fs::path(HANDCPC_BINARY_DIR) / "handcpc-cli").string();
    TempDir io;
    std::string cmd = quote(exe);
    for (const auto &a : args)
        cmd += " " + quote(a);
    // Both output files lie in io, which is deleted on return, so they are read into the result
    // first.
    cmd += " >" + quote(io.file("out")) + " 2>" + quote(io.file("err")) + " </dev/null";
    int raw = std::system(cmd.c_str());
    CliResult r;
    // A command ended by a signal has no exit code and gives -1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_file(io.file("out"));
    r.err = read_file(io.file("err"));
    return r;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

