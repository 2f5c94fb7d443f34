// SPDX-License-Identifier: GPL-2.0-or-later
// The machine's record and the host record beside it, the chips' names bound into them, and
// the machine's byte image with the reader of its older layout.
#include "core/machine_record.h"

#include <cstring>
#include <utility>

#include "machine/config.h"
#include "media/disk.h"

Machine machine;
MachineHost machine_host;

// Constant addresses: under link-time optimisation every use folds to the member itself.
#define HANDCPC_BIND(name, type, kind) type &name = machine.name;
HANDCPC_MACHINE_RECORDS(HANDCPC_BIND)
#undef HANDCPC_BIND
#define HANDCPC_HOST_BIND(name, type) type &name = machine_host.name;
HANDCPC_HOST_RECORDS(HANDCPC_HOST_BIND)
#undef HANDCPC_HOST_BIND
uint8_t (&machine_ram)[RAM_MAX_BYTES] = machine.ram;

namespace {

constexpr char IMAGE_MAGIC[8] = {'H', 'C', 'P', 'C', 'M', 'A', 'C', 'H'};

// Copies `size` bytes 1 KB at a time, only the pieces that differ: from one frame to the next
// the large records (the ASIC's register page, the key input's text) stay as they were, and a
// comparison reads them faster than a copy writes them.
void copy_changed(uint8_t *to, const uint8_t *from, size_t size) {
    constexpr size_t PIECE = 1024;
    for (size_t at = 0; at < size; at += PIECE) {
        const size_t n = size - at < PIECE ? size - at : PIECE;
        if (std::memcmp(to + at, from + at, n) != 0) std::memcpy(to + at, from + at, n);
    }
}

// Writes a record's reset value: the value-initialised record.
template <typename T> void reset_value(uint8_t *at) {
    static const T value{};
    std::memcpy(at, &value, sizeof(T));
}

struct Part {
    const char *name;
    size_t offset; // in Machine
    size_t size;
    const char *kind;
    void (*reset)(uint8_t *at);
};
constexpr Part parts[] = {
#define HANDCPC_PART(name, type, kind)                                                             \
    {#name, offsetof(Machine, name), sizeof(type), kind, reset_value<type>},
    HANDCPC_MACHINE_RECORDS(HANDCPC_PART)
#undef HANDCPC_PART
};
constexpr uint32_t PART_COUNT = sizeof parts / sizeof parts[0];

constexpr size_t records_bytes() {
    size_t n = 0;
    for (const Part &p : parts)
        n += p.size;
    return n;
}

// The header, as laid out at the image's start (all fields 32-bit, host order).
struct Header {
    char magic[8];
    uint32_t version;
    uint32_t header_bytes;
    uint32_t record_count; // entries of the table that follows
    uint32_t ram_bytes;
    uint8_t rom_slots[32]; // bit n of byte n / 8: slot n holds a ROM
};
static_assert(std::is_trivially_copyable_v<Header>);

// An entry of the table after the header: a record's name (its member name in the list, NUL
// padded) and its size.
struct Entry {
    char name[24];
    uint32_t size;
};
constexpr size_t NAME_BYTES = sizeof(Entry::name);
#define HANDCPC_NAME_FITS(name, type, kind) static_assert(sizeof #name <= NAME_BYTES);
HANDCPC_MACHINE_RECORDS(HANDCPC_NAME_FITS)
#undef HANDCPC_NAME_FITS
// More entries than any build will have: a table beyond it is not an image of this program.
constexpr uint32_t MAX_RECORDS = 256;

constexpr size_t TABLE_OFFSET = sizeof(Header);
constexpr size_t RECORDS_OFFSET = TABLE_OFFSET + PART_COUNT * sizeof(Entry);
constexpr size_t RAM_OFFSET = RECORDS_OFFSET + records_bytes();

void filled_slots(uint8_t (&bits)[32]) {
    std::memset(bits, 0, sizeof bits);
    for (int n = 0; n < 256; ++n)
        if (rom_slots[n]) bits[n >> 3] = uint8_t(bits[n >> 3] | 1 << (n & 7));
}

// A page source that names memory this machine has: a RAM block of the installed RAM, a
// system ROM, a ROM slot.
// A Plus's cartridge pages and the ASIC's register page are memory of every machine.
bool page_exists(uint16_t source, uint32_t ram_bytes) {
    if (source < PAGE_LOWER_ROM) return source < ram_bytes / 16384;
    return source <= PAGE_BASIC ||
           (source >= PAGE_EXPANSION_ROM && source <= PAGE_EXPANSION_ROM + 255) ||
           (source >= PAGE_CARTRIDGE && source < PAGE_CARTRIDGE + CARTRIDGE_MAX_PAGES) ||
           source == PAGE_ASIC;
}

bool map_exists(const MemoryMap &m, uint32_t ram_bytes) {
    for (int p = 0; p < 4; ++p)
        if (!page_exists(m.read_source[p], ram_bytes) ||
            (m.write_source[p] >= ram_bytes / 16384 && m.write_source[p] != PAGE_ASIC))
            return false;
    return page_exists(m.upper_rom, ram_bytes);
}

// A loaded image's records, gathered here before any of them reaches the machine: the
// machine stays as it was when the image is refused. (Its RAM is never used.)
Machine staged_machine;
Machine &staged() {
    return staged_machine;
}
uint8_t *staged_part(const Part &p) {
    return reinterpret_cast<uint8_t *>(&staged_machine) + p.offset;
}

// Where a record lies in an image with this build's own table.
constexpr size_t image_offset(size_t offset) {
    size_t at = RECORDS_OFFSET;
    for (const Part &p : parts) {
        if (p.offset == offset) return at;
        at += p.size;
    }
    return 0;
}

// The records a load checks, read from where they lie: the staged record, or (for an image
// with this build's own table) the image itself, so that such a load copies them only once.
// A value is fetched as a copy of its bytes: a whole record (RECORD), or one member of a record
// (MEMBER) where the record is large (the ASIC's holds its 16 KB register page, the key input's
// the typed text).
struct FromStaged {
    template <typename T> T get(size_t offset, size_t within = 0) const {
        T value;
        std::memcpy(&value, reinterpret_cast<const uint8_t *>(&staged_machine) + offset + within,
                    sizeof value);
        return value;
    }
};
struct FromImage {
    const uint8_t *image;
    template <typename T> T get(size_t offset, size_t within = 0) const {
        T value;
        std::memcpy(&value, image + image_offset(offset) + within, sizeof value);
        return value;
    }
};
#define RECORD(source, name) source.template get<decltype(Machine::name)>(offsetof(Machine, name))
#define MEMBER(source, name, member)                                                               \
    source.template get<decltype(std::declval<decltype(Machine::name)>().member)>(                 \
        offsetof(Machine, name), offsetof(decltype(Machine::name), member))

// The key input's record without its queues and its text (whose entries may be any bytes):
// what key_input_valid reads.
template <typename Source> const KeyInputState &key_input_counts(const Source &m) {
    static KeyInputState s{}; // 8 KB: kept off the stack; its arrays stay zero
#define HANDCPC_COUNT(member) s.member = MEMBER(m, key_input, member);
    HANDCPC_COUNT(length)
    HANDCPC_COUNT(position)
    HANDCPC_COUNT(holding)
    HANDCPC_COUNT(held)
    HANDCPC_COUNT(step_frames)
    HANDCPC_COUNT(delay)
    HANDCPC_COUNT(countdown)
    HANDCPC_COUNT(head)
    HANDCPC_COUNT(count)
    HANDCPC_COUNT(held_count)
    HANDCPC_COUNT(forcing)
    HANDCPC_COUNT(forced_mods)
    HANDCPC_COUNT(reads)
    HANDCPC_COUNT(frame)
    HANDCPC_COUNT(last_change)
    HANDCPC_COUNT(queued)
    HANDCPC_COUNT(unused_end)
#undef HANDCPC_COUNT
    return s;
}

// The values of the records that size the RAM, map the memory and choose the system ROM agree
// with the image's RAM and name memory and a model there are.
template <typename Source> bool records_fit(const Source &m, uint32_t ram_bytes) {
    const int32_t model = RECORD(m, machine_model);
    return RECORD(m, ram_buffer_size) == ram_bytes &&
           map_exists(RECORD(m, memory_map), ram_bytes) && model >= MODEL_464 &&
           model <= MODEL_LAST;
}

// The values the chips use as an index, a position, a count or a shift without a check of
// their own (the chips keep them in range themselves): the pen, the sound chip's and the
// CRTC's counters (psg_record_valid, crtc_records_valid), the Gate Array's modes and line
// count, the ticks of a
// sample, the disk controller's command row, byte count and track side, the drives' heads,
// the render position and the planned run of characters.
template <typename Source> bool records_in_range(const Source &m) {
    if (RECORD(m, gate_array).pen > 16) return false;
    if (!psg_record_valid(RECORD(m, psg))) return false;
    if (!crtc_records_valid(RECORD(m, crtc), RECORD(m, monitor))) return false;
    const GateArrayState ga = RECORD(m, gate_array);
    if (ga.requested_mode < 0 || ga.requested_mode > 3 || ga.screen_mode < 0 ||
        ga.screen_mode > 3 || ga.irq_delay > 2 || ga.line_counter >= 64)
        return false;
    if (MEMBER(m, asic, unlock_step) > 17) return false;
    for (const uint8_t level : RECORD(m, psg).fixed_index)
        if (level >= 32) return false;
    // A sample averages the chip's ticks since the last one (125 kHz over at least 11025 Hz:
    // fewer than 12): a count far beyond would hold the machine for hours.
    if (RECORD(m, sound).tick_budget >= 32ull << 32) return false;
    const FdcState disk = RECORD(m, fdc);
    if (disk.handler >= FDC_COMMANDS || disk.command_index >= sizeof disk.command_bytes ||
        disk.command_length > sizeof disk.command_bytes || disk.active_track >= DISK_MAX_TRACKS ||
        disk.active_side >= DISK_MAX_SIDES)
        return false;
    if (!key_input_valid(key_input_counts(m))) return false;
    struct Heads {
        DriveHeads unit;
    };
    static_assert(sizeof(Heads) == sizeof(DriveHeads));
    for (const DriveHead &head : m.template get<Heads>(offsetof(Machine, drive_heads)).unit)
        if (head.track >= DISK_MAX_TRACKS || head.side >= DISK_MAX_SIDES ||
            head.sector > DISK_MAX_SECTORS)
            return false;
    // A character is drawn at the row's line + column of the render target: neither may come
    // near wrapping (the monitor moves down 312 rows at most in a frame).
    constexpr uint32_t FAR = 1u << 30;
    const RenderPosition position = RECORD(m, render_position);
    if (position.row > 1024 || position.column >= FAR) return false;
    // A planned run of characters reads where it was planned; where it writes is the
    // render target's, checked when the target is worked out (crtc_target_changed).
    const MonitorState r = RECORD(m, monitor);
    if (r.plain_chars > 256) return false;
    // (The CRTC's run kinds, its sync bit aside: 0 counts, 1 and 3 drop what they would
    // draw, 2 draws border, anything else the video bytes at run_src.)
    const uint32_t kind = r.run_kind & ~8u;
    if (r.plain_chars && kind >= 4 && uint64_t(r.run_src) + 2 * r.plain_chars > 0x10000)
        return false;
    return true;
}

template <typename Source> MachineImageResult check_records(const Source &m, uint32_t ram_bytes) {
    if (ram_bytes < 65536 || ram_bytes > RAM_MAX_BYTES || ram_bytes % 1024 != 0 ||
        !records_fit(m, ram_bytes))
        return IMAGE_BAD_SIZE;
    return records_in_range(m) ? IMAGE_OK : IMAGE_BAD_RECORD;
}

// This build's own table, as every image it saves holds it.
struct Table {
    Entry entries[PART_COUNT];
    Table() : entries{} {
        for (uint32_t n = 0; n < PART_COUNT; ++n) {
            std::memcpy(entries[n].name, parts[n].name, std::strlen(parts[n].name));
            entries[n].size = uint32_t(parts[n].size);
        }
    }
};
const Table own_table;

// The records of a version 3 image into the staged record: each found by its name, a record
// the image lacks (or the tail it lacks) at its reset value. An image with this build's own
// table (every one it saved itself: rewind and run-ahead load one every frame) is left where
// it lies (*own set), its records read from there.
MachineImageResult stage_records(const uint8_t *buffer, size_t size, const Header &h,
                                 size_t *ram_offset, bool *own) {
    if (h.header_bytes != sizeof h || h.record_count > MAX_RECORDS ||
        size < TABLE_OFFSET + size_t(h.record_count) * sizeof(Entry))
        return IMAGE_BAD_SIZE;
    size_t at = TABLE_OFFSET + size_t(h.record_count) * sizeof(Entry);
    *own = h.record_count == PART_COUNT &&
           std::memcmp(buffer + TABLE_OFFSET, own_table.entries, sizeof own_table.entries) == 0;
    if (*own) {
        if (size - at < records_bytes()) return IMAGE_BAD_SIZE;
        at += records_bytes();
    } else {
        for (const Part &p : parts)
            p.reset(staged_part(p));
        bool seen[PART_COUNT] = {};
        for (uint32_t e = 0; e < h.record_count; ++e) {
            Entry entry;
            std::memcpy(&entry, buffer + TABLE_OFFSET + e * sizeof entry, sizeof entry);
            if (entry.name[NAME_BYTES - 1] != '\0') return IMAGE_BAD_SIZE;
            uint32_t found = PART_COUNT;
            for (uint32_t n = 0; n < PART_COUNT && found == PART_COUNT; ++n)
                if (std::strcmp(parts[n].name, entry.name) == 0) found = n;
            if (found == PART_COUNT || entry.size > parts[found].size) return IMAGE_NEWER_VERSION;
            if (seen[found] || entry.size > size - at) return IMAGE_BAD_SIZE;
            seen[found] = true;
            std::memcpy(staged_part(parts[found]), buffer + at, entry.size);
            at += entry.size;
        }
    }
    if (size - at != h.ram_bytes) return IMAGE_BAD_SIZE;
    *ram_offset = at;
    return IMAGE_OK;
}

// The reader of version 2 images: one fixed layout, the records in the list's order as they
// were then, the drives' heads after them and the model in the header. The records whose
// layout has changed since are kept here as they were and converted field by field; the
// others are read as today's, whose size must still be theirs (a record that changes gets its
// version 2 layout copied here).
namespace v2 {

struct Header {
    char magic[8];
    uint32_t version;
    uint32_t header_bytes;
    uint32_t part_count;
    uint32_t records_bytes;
    uint32_t heads_bytes;
    uint32_t ram_bytes;
    int32_t model;
    uint8_t rom_slots[32];
};

struct MonitorState {
    int32_t sync_delay;
    int32_t sync_delay_latched;
    int32_t sync_delay_count;
    int32_t frame_end_count;
    int32_t sync_char;
    int32_t vsync_hsyncs;
    uint32_t hsync_total;
    uint32_t min_hsyncs;
    uint32_t line_chars;
    int32_t chars_left;
    uint32_t window_start_char;
    int32_t window_chars;
    int32_t lines_left;
    uint32_t window_start_line;
    int32_t window_lines;
    uint32_t chars_since_frame;
    uint32_t plain_chars;
    uint32_t run_src;
    uint32_t run_kind;
    uint32_t run_dst; // the render target's, worked out again
};

struct RenderPosition {
    uint32_t buffer; // the render target's, as are the next three
    uint32_t row_words;
    uint32_t line_step;
    uint32_t line; // row_words * the row + start_offset / 4
    uint32_t target_end;
    uint32_t start_offset;
    uint32_t column;
    uint32_t monitor_line;
};

struct SoundState {
    uint64_t sample_period; // the sample timing's, from the settings now
    uint64_t ticks_per_sample;
    uint64_t tick_budget;
    uint32_t samples_per_tick;
    FilterState filter;
};

struct Head {
    uint32_t track, side, sector;
};

// The records in the order of the list of version 2, and each one's size then.
#define HANDCPC_V2_RECORDS(X)                                                                      \
    X(z80, ::Z80State, 36)                                                                         \
    X(cpu_instructions, uint32_t, 4)                                                               \
    X(gate_array, ::GateArrayState, 40)                                                            \
    X(memory_map, ::MemoryMap, 18)                                                                 \
    X(ppi, ::PpiState, 5)                                                                          \
    X(keyboard_matrix, ::KeyboardMatrix, 16)                                                       \
    X(crtc, ::CrtcState, 44)                                                                       \
    X(monitor, MonitorState, 80)                                                                   \
    X(render_position, RenderPosition, 32)                                                         \
    X(psg, ::PsgState, 112)                                                                        \
    X(sound, SoundState, 304)                                                                      \
    X(fdc, ::FdcState, 1108)                                                                       \
    X(ram_buffer_size, uint32_t, 4)

struct Records {
#define HANDCPC_V2_MEMBER(name, type, bytes) type name;
    HANDCPC_V2_RECORDS(HANDCPC_V2_MEMBER)
#undef HANDCPC_V2_MEMBER
};
#define HANDCPC_V2_SIZE(name, type, bytes) static_assert(sizeof(type) == bytes, #name);
HANDCPC_V2_RECORDS(HANDCPC_V2_SIZE)
#undef HANDCPC_V2_SIZE

constexpr uint32_t PART_COUNT = 13;
constexpr uint32_t RECORDS_BYTES = 1803;
constexpr size_t HEADS_OFFSET = sizeof(Header) + RECORDS_BYTES;
constexpr size_t RAM_OFFSET = HEADS_OFFSET + 2 * sizeof(Head);

// The image's records, read one after the other as they lie.
void read_records(const uint8_t *in, Records &r) {
#define HANDCPC_V2_READ(name, type, bytes)                                                         \
    std::memcpy(&r.name, in, bytes);                                                               \
    in += bytes;
    HANDCPC_V2_RECORDS(HANDCPC_V2_READ)
#undef HANDCPC_V2_READ
}

MachineImageResult stage_records(const uint8_t *buffer, size_t size, uint32_t *ram_bytes,
                                 size_t *ram_offset) {
    Header h;
    if (size < sizeof h) return IMAGE_NOT_AN_IMAGE;
    std::memcpy(&h, buffer, sizeof h);
    if (h.header_bytes != sizeof h || h.part_count != PART_COUNT ||
        h.records_bytes != RECORDS_BYTES || h.heads_bytes != 2 * sizeof(Head) ||
        h.ram_bytes > RAM_MAX_BYTES || size != RAM_OFFSET + h.ram_bytes)
        return IMAGE_BAD_SIZE;
    static Records old; // 1.8 KB: kept off the stack
    read_records(buffer + sizeof h, old);
    // Its sample timing is left behind, but a count of hours was never an image's.
    if (old.sound.ticks_per_sample >= 16ull << 32) return IMAGE_BAD_RECORD;

    Machine &m = staged();
    for (const Part &p : parts)
        p.reset(staged_part(p));
    m.z80 = old.z80;
    m.cpu_instructions = old.cpu_instructions;
    m.gate_array = old.gate_array;
    m.memory_map = old.memory_map;
    m.ppi = old.ppi;
    std::memcpy(m.keyboard_matrix, old.keyboard_matrix, sizeof m.keyboard_matrix);
    m.crtc = old.crtc;
    const MonitorState &om = old.monitor;
    ::MonitorState &nm = m.monitor;
    nm.sync_delay = om.sync_delay;
    nm.sync_delay_latched = om.sync_delay_latched;
    nm.sync_delay_count = om.sync_delay_count;
    nm.frame_end_count = om.frame_end_count;
    nm.sync_char = om.sync_char;
    nm.vsync_hsyncs = om.vsync_hsyncs;
    nm.hsync_total = om.hsync_total;
    nm.min_hsyncs = om.min_hsyncs;
    nm.line_chars = om.line_chars;
    nm.chars_left = om.chars_left;
    nm.window_start_char = om.window_start_char;
    nm.window_chars = om.window_chars;
    nm.lines_left = om.lines_left;
    nm.window_start_line = om.window_start_line;
    nm.window_lines = om.window_lines;
    nm.chars_since_frame = om.chars_since_frame;
    nm.plain_chars = om.plain_chars;
    nm.run_src = om.run_src;
    nm.run_kind = om.run_kind;
    // The row the line stood on, in the buffer it was saved from.
    const RenderPosition &op = old.render_position;
    if (op.line < op.start_offset / 4) return IMAGE_BAD_RECORD;
    m.render_position.row = op.row_words ? (op.line - op.start_offset / 4) / op.row_words : 0;
    m.render_position.column = op.column;
    m.render_position.monitor_line = op.monitor_line;
    m.psg = old.psg;
    m.sound.tick_budget = old.sound.tick_budget;
    m.sound.samples_per_tick = old.sound.samples_per_tick;
    m.sound.filter = old.sound.filter;
    m.fdc = old.fdc;
    for (int d = 0; d < 2; ++d) {
        Head head;
        std::memcpy(&head, buffer + HEADS_OFFSET + d * sizeof head, sizeof head);
        m.drive_heads[d] = DriveHead{head.track, head.side, head.sector};
    }
    // Version 2 knew the three CPCs only.
    if (h.model > MODEL_6128) return IMAGE_BAD_SIZE;
    m.machine_model = h.model;
    m.ram_buffer_size = old.ram_buffer_size;
    *ram_bytes = h.ram_bytes;
    *ram_offset = RAM_OFFSET;
    return IMAGE_OK;
}

bool slots_match(const uint8_t *buffer, const uint8_t (&slots)[32]) {
    Header h;
    std::memcpy(&h, buffer, sizeof h);
    return std::memcmp(slots, h.rom_slots, sizeof slots) == 0;
}

#undef HANDCPC_V2_RECORDS

} // namespace v2

} // namespace

size_t machine_image_size() {
    return RAM_OFFSET + ram_buffer_size;
}

size_t machine_image_head_size() {
    return RAM_OFFSET;
}

const uint8_t *machine_image_ram() {
    return ram_buffer;
}

const uint8_t *machine_image_ram_written() {
    return ram_marks_kept() ? ram_marks : nullptr;
}

void machine_image_forget_writes() {
    ram_marks_clear();
}

uint32_t machine_image_version(const uint8_t *buffer, size_t size) {
    if (!buffer || size < sizeof IMAGE_MAGIC + sizeof(uint32_t) ||
        std::memcmp(buffer, IMAGE_MAGIC, sizeof IMAGE_MAGIC) != 0)
        return 0;
    uint32_t version;
    std::memcpy(&version, buffer + sizeof IMAGE_MAGIC, sizeof version);
    return version;
}

bool machine_image_save(uint8_t *buffer, size_t size) {
    if (size < machine_image_size()) return false;
    machine_image_save_head(buffer, RAM_OFFSET);
    std::memcpy(buffer + RAM_OFFSET, ram_buffer, ram_buffer_size);
    return true;
}

bool machine_image_save_head(uint8_t *buffer, size_t size) {
    if (size < RAM_OFFSET) return false;
    render_position_store();
    Header h{};
    std::memcpy(h.magic, IMAGE_MAGIC, sizeof h.magic);
    h.version = MACHINE_IMAGE_VERSION;
    h.header_bytes = sizeof(Header);
    h.record_count = PART_COUNT;
    h.ram_bytes = ram_buffer_size;
    filled_slots(h.rom_slots);
    std::memcpy(buffer, &h, sizeof h);
    std::memcpy(buffer + TABLE_OFFSET, own_table.entries, sizeof own_table.entries);
    uint8_t *out = buffer + RECORDS_OFFSET;
    const auto *record = reinterpret_cast<const uint8_t *>(&machine);
    for (const Part &p : parts) {
        copy_changed(out, record + p.offset, p.size);
        out += p.size;
    }
    return true;
}

namespace {

// How a load brings the RAM to the image's: all of it, the pieces that differ, or the pieces
// written since the writes were last forgotten (the RAM was the image's then).
enum class RamLoad { WHOLE, OVER, WRITTEN };

MachineImageResult load_image(const uint8_t *buffer, size_t size, RamLoad how) {
    Header h;
    if (!buffer || size < sizeof h) return IMAGE_NOT_AN_IMAGE;
    std::memcpy(&h, buffer, sizeof h);
    if (std::memcmp(h.magic, IMAGE_MAGIC, sizeof h.magic) != 0) return IMAGE_NOT_AN_IMAGE;
    if (h.version > MACHINE_IMAGE_VERSION) return IMAGE_NEWER_VERSION;
    if (h.version < 2) return IMAGE_OTHER_VERSION;

    uint32_t ram_bytes = h.ram_bytes;
    size_t ram_offset = 0;
    bool own = false;
    const MachineImageResult staged_result =
        h.version == 2 ? v2::stage_records(buffer, size, &ram_bytes, &ram_offset)
                       : stage_records(buffer, size, h, &ram_offset, &own);
    if (staged_result != IMAGE_OK) return staged_result;
    const MachineImageResult checked =
        own ? check_records(FromImage{buffer}, ram_bytes) : check_records(FromStaged{}, ram_bytes);
    if (checked != IMAGE_OK) return checked;
    const int32_t model = own ? RECORD(FromImage{buffer}, machine_model) : staged().machine_model;
    uint8_t slots[32];
    filled_slots(slots);
    const bool same_slots = h.version == 2 ? v2::slots_match(buffer, slots)
                                           : std::memcmp(slots, h.rom_slots, sizeof slots) == 0;
    if (!same_slots) return IMAGE_OTHER_ROMS;
    // The one step that may fail comes first: the system ROM leaves the machine as it was.
    if (model != machine_model && load_system_rom(model) != RESULT_OK) return IMAGE_NO_SYSTEM_ROM;

    // The marks cover the RAM as it was; another size is loaded by comparing its pieces.
    if (how == RamLoad::WRITTEN && ram_bytes != ram_buffer_size) how = RamLoad::OVER;
    auto *record = reinterpret_cast<uint8_t *>(&machine);
    if (own) {
        const uint8_t *from = buffer + RECORDS_OFFSET;
        for (const Part &p : parts) {
            copy_changed(record + p.offset, from, p.size);
            from += p.size;
        }
    } else {
        for (const Part &p : parts)
            std::memcpy(record + p.offset, staged_part(p), p.size);
    }
    const uint8_t *in = buffer + ram_offset;
    ram_buffer = machine_ram;
    constexpr size_t PIECE = RAM_MARK_BYTES;
    if (how == RamLoad::WHOLE) {
        std::memcpy(ram_buffer, in, ram_buffer_size);
        ram_mark(0, RAM_MAX_BYTES);
    } else if (how == RamLoad::WRITTEN) {
        // The pieces not marked hold the image's bytes already.
        for (size_t at = 0; at < ram_buffer_size; at += PIECE)
            if (ram_marks[at / PIECE]) std::memcpy(ram_buffer + at, in + at, PIECE);
    } else {
        // ram_bytes is a multiple of 1 KB.
        for (size_t at = 0; at < ram_buffer_size; at += PIECE)
            if (std::memcmp(ram_buffer + at, in + at, PIECE) != 0) {
                std::memcpy(ram_buffer + at, in + at, PIECE);
                ram_mark(uint32_t(at), PIECE);
            }
    }

    // What the host derives from the record, for the host as it is now.
    machine_record_replaced();
    render_position_apply();
    return IMAGE_OK;
}

} // namespace

MachineImageResult machine_image_load(const uint8_t *buffer, size_t size) {
    return load_image(buffer, size, RamLoad::WHOLE);
}

MachineImageResult machine_image_load_over(const uint8_t *buffer, size_t size) {
    return load_image(buffer, size, RamLoad::OVER);
}

MachineImageResult machine_image_load_written(const uint8_t *buffer, size_t size) {
    // Without the marks (a test's own RAM) the pieces are found by comparing them.
    const MachineImageResult result =
        load_image(buffer, size, ram_marks_kept() ? RamLoad::WRITTEN : RamLoad::OVER);
    // The RAM is the image's now, whichever way its pieces came: nothing written since.
    if (result == IMAGE_OK) ram_marks_clear();
    return result;
}

const char *machine_image_difference(const uint8_t *a, size_t a_size, const uint8_t *b,
                                     size_t b_size) {
    if (a_size < RAM_OFFSET || b_size < RAM_OFFSET) return "RAM";
    size_t at = RECORDS_OFFSET;
    for (const Part &p : parts) {
        if (std::memcmp(a + at, b + at, p.size) != 0) return p.kind;
        at += p.size;
    }
    if (a_size != b_size || std::memcmp(a + RAM_OFFSET, b + RAM_OFFSET, a_size - RAM_OFFSET) != 0)
        return "RAM";
    if (std::memcmp(a, b, RECORDS_OFFSET) != 0) return "registers";
    return nullptr;
}
