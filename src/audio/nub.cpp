/*
 * Turns a bank file's bytes into Tone records with signed 16-bit samples. nub_load reads the bank
 * and its names file and hands both to nub_parse, which checks the header, follows the offset
 * table to each tone's header, copies the fields, converts the samples and attaches a name.
 * Offsets are held in 64 bits and compared with the file's size before the data behind them is
 * read, so sums of 32-bit values cannot wrap. The other functions work on finished tones or on
 * paths and keep no state.
 */
#include "audio/nub.h"

#include <cmath>
#include <cstring>

#include "base/bytes.h"
#include "base/text.h"
#include "data/files.h"

namespace vl::audio {

namespace {

constexpr uint32_t kNubFormat = 0x00010201;
constexpr uint64_t kToneHeader = 208;

// The text at `at`, up to the first zero byte, at most `max` bytes and never past the end.
std::string text_at(const std::vector<uint8_t>& b, uint64_t at, uint64_t max) {
    std::string s;
    for (uint64_t i = at; i < b.size() && i < at + max && b[i] != 0; ++i) s += static_cast<char>(b[i]);
    return s;
}

}  // namespace

int NubBank::find(const std::string& want) const {
    for (size_t i = 0; i < tones.size(); ++i)
        if (ascii_equal_nocase(tones[i].name, want)) return static_cast<int>(i);
    return -1;
}

std::string nub_names_path(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string stem = slash == std::string::npos ? path : path.substr(slash + 1);
    // The dot is looked for only after the last slash, so a dot in a folder name is kept:
    // "snd.d/CAR.nub" gives "snd.d/nuSound2ToneStrCAR.bin".
    const size_t dot = stem.find_last_of('.');
    if (dot != std::string::npos) stem.resize(dot);
    return folder + "nuSound2ToneStr" + stem + ".bin";
}

bool nub_parse(const std::vector<uint8_t>& b, const std::vector<uint8_t>& names, const std::string& path,
               NubBank& bank, std::string* error) {
    // Leaves the tones alone: the early checks clear them themselves, while a failure inside the
    // loop keeps those already read.
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    if (b.size() < 32) {
        bank.tones.clear();
        return fail("cannot read " + path);
    }
    if (u32_at(b, 0) != kNubFormat) {
        bank.tones.clear();
        return fail(path + ": not a NUB 0x10201 bank");
    }
    const uint64_t count = u32_at(b, 12);
    const uint64_t data = u32_at(b, 16);
    const uint64_t data_size = u32_at(b, 20);
    const uint64_t table = u32_at(b, 24);
    if (table + 4 * count > b.size() || data + data_size > b.size()) {
        bank.tones.clear();
        return fail(path + ": table or data area out of range");
    }

    // With fewer than 64 bytes of names the count stays 0, so each tone is named by its number.
    uint64_t name_count = 0, records = 0;
    if (names.size() >= 64) {
        bank.name = text_at(names, 32, 32);
        name_count = u32_at(names, 8);
        records = u32_at(names, 16);
    }

    // The table check above limits count to a quarter of the file's size, so a damaged count
    // cannot ask for more tones than that. Fresh Tones also clear what an earlier bank left.
    bank.tones.assign(count, Tone{});
    for (uint64_t i = 0; i < count; ++i) {
        Tone& t = bank.tones[i];
        const std::string number = std::to_string(i);
        const uint64_t h = u32_at(b, table + 4 * i);
        if (h + kToneHeader > b.size()) return fail(path + ": tone header out of range");
        // Four bytes are read so that the one after "wav" has to be zero; "wave" is refused.
        if (text_at(b, h, 4) != "wav") return fail(path + ": tone " + number + " is not \"wav\"");
        const uint64_t size = u32_at(b, h + 20);
        const uint64_t offset = u32_at(b, h + 24);
        const uint64_t loop_start = u32_at(b, h + 32);
        const uint64_t loop_length = u32_at(b, h + 36);
        t.loop = u32_at(b, h + 40) != 0;
        t.level_db = f32_at(b, h + 52);
        // NaN has no magnitude either: treat it like an out-of-range level.
        if (!(std::fabs(t.level_db) < 100.0f)) t.level_db = 0;
        t.pan = f32_at(b, h + 64);
        t.width = f32_at(b, h + 68);
        t.spread = f32_at(b, h + 72);
        t.center = f32_at(b, h + 80);
        t.extra = u32_at(b, h + 84);
        t.fx_db = f32_at(b, h + 108);
        t.format = u16_at(b, h + 188);
        t.channels = u16_at(b, h + 190);
        t.rate = u32_at(b, h + 192);
        const uint16_t align = u16_at(b, h + 200);
        t.bits = u16_at(b, h + 202);
        // With at least one channel and 8 or 16 bits, a matching align is at least 1, so the
        // divisions below cannot be by zero. 16-bit stereo needs 16 * 2 / 8 = 4.
        if (t.format != 1 || (t.bits != 8 && t.bits != 16) || t.channels < 1 || align != t.bits * t.channels / 8)
            return fail(path + ": tone " + number + " has an unsupported format");
        if (data + offset + size > b.size()) return fail(path + ": tone data out of range");

        const uint8_t* src = b.data() + data + offset;
        if (t.bits == 16) {
            // Samples are stored high byte first: 0x12 0x34 becomes 0x1234.
            t.pcm.resize(size / 2);
            for (size_t k = 0; k < t.pcm.size(); ++k)
                t.pcm[k] = static_cast<int16_t>(static_cast<uint16_t>(src[2 * k] << 8 | src[2 * k + 1]));
        } else {
            t.pcm.resize(size);
            // Stored bytes are unsigned, and flipping the top bit centres them on zero: 0x80
            // becomes 0, 0x00 becomes -32768 and 0xff becomes 32512.
            for (size_t k = 0; k < t.pcm.size(); ++k)
                t.pcm[k] = static_cast<int16_t>(static_cast<uint16_t>((src[k] << 8) ^ 0x8000));
        }
        const uint64_t frames = t.pcm.size() / t.channels;
        // The file gives the loop in bytes. With align 4, a start of 4000 and a length of 8000
        // become frames 1000 and 3000, the end cut to the tone's frame count.
        t.loop_start = static_cast<uint32_t>(loop_start / align);
        t.loop_end = static_cast<uint32_t>(std::min<uint64_t>((loop_start + loop_length) / align, frames));

        if (i < name_count && records + 128 * (i + 1) <= names.size()) {
            t.name = text_at(names, records + 128 * i, 64);
            t.label = text_at(names, records + 128 * i + 64, 64);
        } else {
            t.name = "#" + number;
        }
    }
    return true;
}

bool nub_load(const std::string& path, const std::string& names_path, NubBank& bank, std::string* error) {
    const std::vector<uint8_t> file = read_file(path);
    std::vector<uint8_t> names;
    // The names file only matters for a bank that can be read at all.
    if (file.size() >= 32) names = read_file(names_path.empty() ? nub_names_path(path) : names_path);
    return nub_parse(file, names, path, bank, error);
}

float tone_gain(const Tone& tone) { return std::pow(10.0f, (tone.level_db - 10.0f) / 20.0f); }

uint64_t pcm_fnv1a64(const Tone& tone) {
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](uint8_t byte) {
        h ^= byte;
        h *= 0x100000001b3ull;
    };
    for (int16_t s : tone.pcm) {
        const auto u = static_cast<uint16_t>(s);
        if (tone.bits == 8) {
            // Undoes the flip made on loading: a stored 0x80 became sample 0 and is hashed as 0x80
            // again.
            mix(static_cast<uint8_t>((u >> 8) ^ 0x80));
        } else {
            // Shifts fix the low byte first on any machine, the reverse of the bank's own order.
            mix(static_cast<uint8_t>(u & 0xff));
            mix(static_cast<uint8_t>(u >> 8));
        }
    }
    return h;
}

}  // namespace vl::audio
