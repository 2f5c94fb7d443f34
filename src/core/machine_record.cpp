// The machine's record, the chips' names bound into it, and its byte image.
#include "core/machine_record.h"

#include <cstring>

#include "machine/config.h"
#include "media/disk.h"

Machine machine;

// Constant addresses: under link-time optimisation every use folds to the member itself.
#define HANDCPC_BIND(name, type, kind) type &name = machine.name;
HANDCPC_MACHINE_RECORDS(HANDCPC_BIND)
#undef HANDCPC_BIND
uint8_t (&machine_ram)[RAM_MAX_BYTES] = machine.ram;

namespace {

constexpr char IMAGE_MAGIC[8] = {'H', 'C', 'P', 'C', 'M', 'A', 'C', 'H'};

struct Part {
    size_t offset; // in Machine
    size_t size;
    const char *kind;
};
constexpr Part parts[] = {
#define HANDCPC_PART(name, type, kind) {offsetof(Machine, name), sizeof(type), kind},
    HANDCPC_MACHINE_RECORDS(HANDCPC_PART)
#undef HANDCPC_PART
};
constexpr size_t records_bytes() {
    size_t n = 0;
    for (const Part &p : parts)
        n += p.size;
    return n;
}
constexpr uint32_t PART_COUNT = sizeof parts / sizeof parts[0];

struct Head {
    uint32_t track, side, sector;
};

// The header, as laid out at the image's start (all fields 32-bit, host order).
struct Header {
    char magic[8];
    uint32_t version;
    uint32_t header_bytes;
    uint32_t part_count;
    uint32_t records_bytes;
    uint32_t heads_bytes;
    uint32_t ram_bytes;
    int32_t model;
    uint8_t rom_slots[32]; // bit n of byte n / 8: slot n holds a ROM
};
static_assert(std::is_trivially_copyable_v<Header>);

constexpr size_t HEADS_OFFSET = sizeof(Header) + records_bytes();
constexpr size_t RAM_OFFSET = HEADS_OFFSET + 2 * sizeof(Head);

void filled_slots(uint8_t (&bits)[32]) {
    std::memset(bits, 0, sizeof bits);
    for (int n = 0; n < 256; ++n)
        if (rom_slots[n]) bits[n >> 3] = uint8_t(bits[n >> 3] | 1 << (n & 7));
}

DiskDrive *const drives[2] = {&drive_a, &drive_b};

// Where the record's member at `offset` lies in an image.
constexpr size_t image_offset(size_t offset) {
    size_t at = sizeof(Header);
    for (const Part &p : parts) {
        if (p.offset == offset) return at;
        at += p.size;
    }
    return 0;
}

template <typename T> T image_value(const uint8_t *image, size_t offset) {
    T value;
    std::memcpy(&value, image + image_offset(offset), sizeof value);
    return value;
}

// The render position of a buffer of another pitch: the same row and column in this one's.
void rebase_render_position(RenderPosition &r) {
    const uint32_t row_words = uint32_t(render_buffers[r.buffer].pitch) / 4;
    if (r.row_words == 0 || r.row_words == row_words) return;
    const uint32_t old = r.row_words;
    r.line = r.line / old * row_words;
    r.start_offset = r.start_offset / (4 * old) * 4 * row_words;
    r.target_end = r.target_end / old * row_words;
    r.row_words = r.line_step = row_words;
}

// A page source that names memory this machine has: a RAM block of the installed RAM, a
// system ROM, a ROM slot.
bool page_exists(uint16_t source, uint32_t ram_bytes) {
    if (source < PAGE_LOWER_ROM) return source < ram_bytes / 16384;
    return source <= PAGE_BASIC ||
           (source >= PAGE_EXPANSION_ROM && source <= PAGE_EXPANSION_ROM + 255);
}

bool map_exists(const MemoryMap &m, uint32_t ram_bytes) {
    for (int p = 0; p < 4; ++p)
        if (!page_exists(m.read_source[p], ram_bytes) || m.write_source[p] >= ram_bytes / 16384)
            return false;
    return page_exists(m.upper_rom, ram_bytes);
}

// The values of an image's records that the chips use as an index, a position or a count
// without a check of their own (the chips keep them in range themselves): the pen, the fixed
// levels, the ticks per sample, the disk controller's command row, byte count and track side,
// the drives' heads, and where the picture is drawn, against the buffer the image is loaded
// into.
bool records_in_range(const uint8_t *image) {
    const auto ga = image_value<GateArrayState>(image, offsetof(Machine, gate_array));
    if (ga.pen > 16) return false;
    const auto sound_chip = image_value<PsgState>(image, offsetof(Machine, psg));
    for (const uint8_t level : sound_chip.fixed_index)
        if (level >= 32) return false;
    // A sample averages the chip's ticks since the last one (125 kHz over at least 11025 Hz:
    // fewer than 12): a count far beyond would hold the machine for hours.
    const auto timing = image_value<SoundState>(image, offsetof(Machine, sound));
    if (timing.ticks_per_sample >= 16ull << 32 || timing.tick_budget >= 32ull << 32) return false;
    const auto disk = image_value<FdcState>(image, offsetof(Machine, fdc));
    if (disk.handler >= FDC_COMMANDS || disk.command_index >= sizeof disk.command_bytes ||
        disk.command_length > sizeof disk.command_bytes || disk.active_track >= DISK_MAX_TRACKS ||
        disk.active_side >= DISK_MAX_SIDES)
        return false;
    if (!key_input_valid(image_value<KeyInputState>(image, offsetof(Machine, key_input))))
        return false;
    for (int d = 0; d < 2; ++d) {
        Head head;
        std::memcpy(&head, image + HEADS_OFFSET + d * sizeof head, sizeof head);
        if (head.track >= DISK_MAX_TRACKS || head.side >= DISK_MAX_SIDES ||
            head.sector > DISK_MAX_SECTORS)
            return false;
    }
    // A character is drawn at line + column when it ends by target_end: neither may come near
    // wrapping, and the target must lie within the buffer.
    RenderPosition r = image_value<RenderPosition>(image, offsetof(Machine, render_position));
    rebase_render_position(r);
    const PixelBuffer &buffer = render_buffers[r.buffer];
    const uint64_t buffer_words = uint64_t(buffer.pitch / 4) * uint64_t(buffer.height);
    constexpr uint32_t FAR = 1u << 30;
    if (r.target_end > buffer_words || r.line >= FAR || r.column >= FAR ||
        r.start_offset / 4 > r.target_end)
        return false;
    // A planned run of characters writes and reads where it was planned.
    const auto m = image_value<MonitorState>(image, offsetof(Machine, monitor));
    if (m.plain_chars > 256) return false;
    // (The CRTC's run kinds, its sync bit aside: 0 counts, 1 and 3 drop what they would
    // draw, 2 draws border at run_dst, anything else the video bytes at run_src.)
    const uint32_t kind = m.run_kind & ~8u;
    if (m.plain_chars && (kind == 2 || kind >= 4)) {
        if (uint64_t(m.run_dst) + 4 * m.plain_chars > r.target_end) return false;
        if (kind >= 4 && uint64_t(m.run_src) + 2 * m.plain_chars > 0x10000) return false;
    }
    return true;
}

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

bool machine_image_save(uint8_t *buffer, size_t size) {
    if (size < machine_image_size()) return false;
    machine_image_save_head(buffer, RAM_OFFSET);
    std::memcpy(buffer + RAM_OFFSET, ram_buffer, ram_buffer_size);
    return true;
}

bool machine_image_save_head(uint8_t *buffer, size_t size) {
    if (size < RAM_OFFSET) return false;
    Header h{};
    std::memcpy(h.magic, IMAGE_MAGIC, sizeof h.magic);
    h.version = MACHINE_IMAGE_VERSION;
    h.header_bytes = sizeof(Header);
    h.part_count = PART_COUNT;
    h.records_bytes = uint32_t(records_bytes());
    h.heads_bytes = 2 * sizeof(Head);
    h.ram_bytes = ram_buffer_size;
    h.model = machine_model;
    filled_slots(h.rom_slots);
    std::memcpy(buffer, &h, sizeof h);
    uint8_t *out = buffer + sizeof h;
    const auto *record = reinterpret_cast<const uint8_t *>(&machine);
    for (const Part &p : parts) {
        std::memcpy(out, record + p.offset, p.size);
        out += p.size;
    }
    for (const DiskDrive *d : drives) {
        const Head head{d->current_track, d->current_side, d->current_sector};
        std::memcpy(out, &head, sizeof head);
        out += sizeof head;
    }
    return true;
}

namespace {

MachineImageResult load_image(const uint8_t *buffer, size_t size, bool over) {
    Header h;
    if (size < sizeof h) return IMAGE_NOT_AN_IMAGE;
    std::memcpy(&h, buffer, sizeof h);
    if (std::memcmp(h.magic, IMAGE_MAGIC, sizeof h.magic) != 0) return IMAGE_NOT_AN_IMAGE;
    if (h.version != MACHINE_IMAGE_VERSION) return IMAGE_OTHER_VERSION;
    if (h.header_bytes != sizeof h || h.part_count != PART_COUNT ||
        h.records_bytes != records_bytes() || h.heads_bytes != 2 * sizeof(Head) ||
        h.ram_bytes < 65536 || h.ram_bytes > RAM_MAX_BYTES || h.ram_bytes % 1024 != 0 ||
        size != RAM_OFFSET + h.ram_bytes || h.model < MODEL_464 || h.model > MODEL_6128)
        return IMAGE_BAD_SIZE;
    // The values that size the RAM, choose a render buffer and map the memory agree with it.
    if (image_value<uint32_t>(buffer, offsetof(Machine, ram_buffer_size)) != h.ram_bytes ||
        image_value<RenderPosition>(buffer, offsetof(Machine, render_position)).buffer > 1 ||
        !map_exists(image_value<MemoryMap>(buffer, offsetof(Machine, memory_map)), h.ram_bytes))
        return IMAGE_BAD_SIZE;
    if (!records_in_range(buffer)) return IMAGE_BAD_RECORD;
    uint8_t slots[32];
    filled_slots(slots);
    if (std::memcmp(slots, h.rom_slots, sizeof slots) != 0) return IMAGE_OTHER_ROMS;
    // The one step that may fail comes first: the system ROM leaves the machine as it was.
    if (h.model != machine_model && load_system_rom(h.model) != RESULT_OK)
        return IMAGE_NO_SYSTEM_ROM;
    machine_config.ram_kb = int(h.ram_bytes / 1024);

    const uint8_t *in = buffer + sizeof h;
    auto *record = reinterpret_cast<uint8_t *>(&machine);
    for (const Part &p : parts) {
        std::memcpy(record + p.offset, in, p.size);
        in += p.size;
    }
    for (DiskDrive *d : drives) {
        Head head;
        std::memcpy(&head, in, sizeof head);
        in += sizeof head;
        d->current_track = head.track;
        d->current_side = head.side;
        d->current_sector = head.sector;
    }
    ram_buffer = machine_ram;
    if (!over) {
        std::memcpy(ram_buffer, in, ram_buffer_size);
    } else {
        // ram_bytes is a multiple of 1 KB.
        constexpr size_t PIECE = 1024;
        for (size_t at = 0; at < ram_buffer_size; at += PIECE)
            if (std::memcmp(ram_buffer + at, in + at, PIECE) != 0)
                std::memcpy(ram_buffer + at, in + at, PIECE);
    }

    // What is derived from the record, for the host as it is now.
    machine_record_replaced();
    rebase_render_position(render_position);
    render_position_apply();
    return IMAGE_OK;
}

} // namespace

MachineImageResult machine_image_load(const uint8_t *buffer, size_t size) {
    return load_image(buffer, size, false);
}

MachineImageResult machine_image_load_over(const uint8_t *buffer, size_t size) {
    return load_image(buffer, size, true);
}

const char *machine_image_difference(const uint8_t *a, size_t a_size, const uint8_t *b,
                                     size_t b_size) {
    if (a_size < RAM_OFFSET || b_size < RAM_OFFSET) return "RAM";
    size_t at = sizeof(Header);
    for (const Part &p : parts) {
        if (std::memcmp(a + at, b + at, p.size) != 0) return p.kind;
        at += p.size;
    }
    if (std::memcmp(a + HEADS_OFFSET, b + HEADS_OFFSET, RAM_OFFSET - HEADS_OFFSET) != 0)
        return "registers";
    if (a_size != b_size || std::memcmp(a + RAM_OFFSET, b + RAM_OFFSET, a_size - RAM_OFFSET) != 0)
        return "RAM";
    if (std::memcmp(a, b, sizeof(Header)) != 0) return "registers";
    return nullptr;
}
