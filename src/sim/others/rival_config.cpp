/*
 * Turns the two story texts and the constant tables of the module image into the setup record of a
 * rival. rival_setup runs the chain: rival_setup_car writes course, defaults and car, then
 * rival_load_config parses a character entry, clamps it and converts it over those defaults, and
 * last the goal goes in. The steps overwrite each other's fields on purpose, so their order is
 * part of the result. The parsers fill the defaults first and scan into variables preset with the
 * current values, so a failed open or a short line leaves something usable. rival_parse_series and
 * rival_start_config stand beside that chain and share the same line reader and name tables.
 */
#include "sim/others/rival_config.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/files/work_files.h"
#include "sim/frame/numerics.h"

namespace vl::sim {

namespace {

// One km/h in thousandths of a metre per second (1,000,000 / 3600), matching the distances, which
// the parsers multiply by 1000. The default speed below is 120 times this.
constexpr float kKmh = 277.77777f;
constexpr float kDefaultSpeed = 33333.332f;

// Both gain tables are indexed straight by entry fields, +0x14 for the first and +0x18 for the
// second, so their length must match the 0..4 limits in rival_config_clamp.
constexpr float kGainA[5] = {1e-7f, 3.3333333e-7f, 1e-6f, 1.4285714e-6f, 2.5e-6f};
constexpr float kGainB[5] = {1e-7f, 3.3333333e-7f, 1.4285714e-6f, 2.2222223e-6f, 3.3333333e-6f};
// The fifth step is 0, as the module has it, not a larger one.
constexpr float kShift[5] = {0.0f, 15000.0f, 30000.0f, 60000.0f, 0.0f};

constexpr size_t kLine = 384;  // a line of at most 383 bytes and its NUL; words never outgrow it
// The width is a literal because a scanf format cannot take the constant; it must stay kLine - 1,
// or a long word would run past the buffers.
#define VL_WORD "%383s"

// One text file in memory with the module's line reader: a cursor, the line buffer and two word buffers that
// keep their content when a read or scan finds nothing.
class TextFile {
public:
    // The file is opened in binary and the text-mode rules are applied by hand, so the result is
    // the same on every platform: CR LF becomes LF, a lone CR stays, and a 0x1A byte ends the
    // text. An empty file still counts as opened.
    explicit TextFile(const char* path) {
        FILE* f = work_fopen(path, "rb");
        if (!f) return;
        opened_ = true;
        std::string raw;
        char piece[4096];
        size_t n;
        while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) raw.append(piece, n);
        std::fclose(f);
        text_.reserve(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            const char ch = raw[i];
            if (ch == 0x1A) break;
            if (ch == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
            text_.push_back(ch);
        }
    }
    bool opened() const { return opened_; }
    bool at_end() const { return cursor_ >= text_.size(); }

    // The next line (up to and including LF, at most limit bytes) into the line buffer, with ",{}" made
    // blanks; at the end of the text the buffer keeps what it held.
    void read(size_t limit = kLine - 1) {
        // The limit leaves room for the NUL. A line longer than the limit is not skipped: its
        // remainder comes back as the next line.
        if (cursor_ < text_.size()) {
            size_t n = 0;
            while (n < limit && cursor_ < text_.size()) {
                const char ch = text_[cursor_++];
                line_[n++] = ch;
                if (ch == '\n') break;
            }
            line_[n] = '\0';
        }
        for (char* p = line_; *p; ++p)
            if (*p == ',' || *p == '{' || *p == '}') *p = ' ';
    }
    // Reads lines until one holds the name; when none does the cursor ends at the end of the text.
    void seek(const char* name) {
        // The search starts at the cursor and never goes back, so calling it again with the same
        // name finds the next occurrence. It is a substring test, so other text may stand around
        // the name. After a miss the line buffer still holds the last line read, and a caller who
        // needs to know must test the line itself.
        while (cursor_ < text_.size()) {
            read(kLine - 2);
            if (std::strstr(line_, name)) return;
        }
    }
    const char* line() const { return line_; }
    // One or two words of the next line into the word buffers.
    void words1() {
        read();
        std::sscanf(line_, VL_WORD, w1);
    }
    void words2() {
        read();
        std::sscanf(line_, VL_WORD VL_WORD, w1, w2);
    }

    char w1[kLine] = {};
    char w2[kLine] = {};

private:
    std::string text_;
    size_t cursor_ = 0;
    bool opened_ = false;
    char line_[kLine] = {};
};

// The NUL-terminated text a module pointer names ("" for a null pointer).
const char* text_at(Obj p) { return p ? p.as<const char>() : ""; }
const char* name_at(Obj image, uint32_t table, int index) { return text_at(image.ptr(table + 8 * index)); }

bool contains(const char* s, const char* part) { return std::strstr(s, part) != nullptr; }

// The scanned value of one line, or the field's current value when the scan does not reach it.
int32_t scan_int(const char* line, int32_t current) {
    // sscanf writes nothing on a failed conversion, so the preset value survives.
    int v = current;
    std::sscanf(line, "%d", &v);
    return v;
}

// An unknown name gives 0, the same answer as the first character in the table.
int32_t character_index(Obj image, const char* word) {
    for (int i = 0; i < kRivalCharacters; ++i)
        if (std::strcmp(name_at(image, rival_rva::kCharacterNames, i), word) == 0) return i;
    return 0;
}

int32_t clamp_i(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The rva is used as a plain offset from the image's start, so the image has to be laid out as it
// is when loaded.
void copy_image(Obj record, int off, Obj image, uint32_t rva, size_t n) {
    std::memcpy(record.data() + off, image.data() + rva, n);
}

// A shift-table step with the sign of the index.
float shift_of(int32_t index) {
    // The index must lie in -4..4, which rival_config_clamp ensures. For example -2 gives -30000
    // and 3 gives 60000, while both ends give zero.
    const float s = kShift[index < 0 ? -index : index];
    return index < 0 ? -s : s;
}

// The first word of a field line, when it reads as a float that is not finite (as "%f" reads it).
bool non_finite_first(const char* line, std::string& word) {
    // The line is scanned twice: once as a word, to report the text as written, and once as a
    // float, which also accepts spellings such as "nan" and "inf".
    char text[kLine] = {};
    float v = 0.0f;
    if (std::sscanf(line, VL_WORD, text) != 1 || std::sscanf(line, "%f", &v) != 1 || std::isfinite(v)) return false;
    word = text;
    return true;
}

std::string trimmed(const char* line) {
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    const size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b);
}

}  // namespace

std::string rival_text_fault(const char* path) {
    TextFile t(path ? path : "");
    if (!t.opened()) return {};
    // The lines of an entry as rival_parse_text reads them after its section line.
    while (!t.at_end()) {
        // seek also returns at the end of the text without a match, so the line is tested again
        // before it is taken for an entry.
        t.seek("ECharacter_");
        if (!std::strstr(t.line(), "ECharacter_")) break;
        const std::string entry = trimmed(t.line());
        std::string word;
        // Skips the label, tests the level line, skips the line of ten integers and tests the line
        // that starts with +0x34. This must follow the line order of rival_parse_text; a line
        // added there has to be added here too.
        t.words1();
        t.read();
        if (non_finite_first(t.line(), word)) return entry + ": " + word;
        t.read();
        t.read();
        if (non_finite_first(t.line(), word)) return entry + ": " + word;
    }
    return {};
}

void rival_parse_text(Obj e, const char* path, int32_t c, int32_t second, Obj image) {
    // These defaults stand when the index is out of range or the file does not open. +0x38 is
    // later a divisor, so it must not stay at the caller's zero.
    e.set_i32(0x38, 100000);
    e.set_i32(0x3C, 101000);
    e.set_i32(0x40, 1012000);
    e.set_i32(0x44, 1013000);
    e.set_i32(0x48, 1014000);
    e.set_f32(0x6C, kDefaultSpeed);
    e.set_f32(0x7C, FLT_MAX);
    if (c < 0 || c >= kRivalCharacters) return;
    char section[128];
    std::snprintf(section, sizeof section, "ECharacter_%s", name_at(image, rival_rva::kCharacterNames, c));
    TextFile t(path ? path : "");
    if (!t.opened()) return;
    t.seek(section);
    // The cursor is already past the first section line, so the same search now stops at the
    // second section of that character.
    if (second >= 1) t.seek(section);

    t.words1();  // the label
    t.read();
    {
        // Each block loads the current fields, scans over them and stores them back, so numbers
        // absent from the line keep their earlier values.
        float level = e.f32(0x04);
        int cls = e.i32(0x08);
        std::sscanf(t.line(), "%f%d", &level, &cls);
        e.set_f32(0x04, level);
        e.set_i32(0x08, cls);
    }
    t.read();
    {
        int v[10];
        for (int i = 0; i < 10; ++i) v[i] = e.i32(0x0C + 4 * i);
        std::sscanf(t.line(), "%d%d%d%d%d%d%d%d%d%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                    &v[9]);
        for (int i = 0; i < 10; ++i) e.set_i32(0x0C + 4 * i, v[i]);
    }
    t.read();
    {
        float f = e.f32(0x34);
        int v[5];
        for (int i = 0; i < 5; ++i) v[i] = e.i32(0x38 + 4 * i);
        std::sscanf(t.line(), "%f%d%d%d%d%d", &f, &v[0], &v[1], &v[2], &v[3], &v[4]);
        e.set_f32(0x34, f);
        for (int i = 0; i < 5; ++i) e.set_i32(0x38 + 4 * i, v[i]);
    }
    t.words1();  // a label
    t.read();
    {
        int v[5];
        for (int i = 0; i < 5; ++i) v[i] = e.i32(0x4C + 4 * i);
        std::sscanf(t.line(), "%d%d%d%d%d" VL_WORD, &v[0], &v[1], &v[2], &v[3], &v[4], t.w1);
        for (int i = 0; i < 5; ++i) e.set_i32(0x4C + 4 * i, v[i]);
        if (contains(t.w1, "true")) e.set_u8(0x60, 1);
    }
    // Start place.
    t.words2();
    // DEFAULT has no value line after it, any other word has one. The extra read must stay inside
    // the branch, or every later field would be taken from the wrong line. A speed of 120 in the
    // text is stored as about 33333.3.
    if (contains(t.w2, "DEFAULT")) {
        e.set_u8(0x61, 0);
    } else {
        e.set_u8(0x61, 1);
        t.read();
        int a = 0, b = 0, s = 0;
        std::sscanf(t.line(), "%d%d%d", &a, &b, &s);
        e.set_f32(0x64, static_cast<float>(a) * 1000.0f);
        e.set_i32(0x68, b);
        e.set_f32(0x6C, static_cast<float>(s) * kKmh);
    }
    // Pattern.
    t.words2();
    // As with the start place, the distance line is read only when the word is not NONE. With NONE
    // the type and distance stay at the caller's zero.
    if (!contains(t.w2, "NONE")) {
        if (contains(t.w2, "Ambush")) e.set_i32(0x70, 1);
        if (contains(t.w2, "Chase")) e.set_i32(0x70, 2);
        if (contains(t.w2, "Wait")) e.set_i32(0x70, 3);
        t.read();
        e.set_f32(0x74, static_cast<float>(scan_int(t.line(), 0)) * 1000.0f);
    }
    // Failure; the tests run in this order so that "HalfSpin" (which also holds "Spin") ends as 4.
    t.words2();
    // With NONE, +0x7C keeps FLT_MAX, a distance that is never reached.
    if (!contains(t.w2, "NONE")) {
        if (contains(t.w2, "Dropout")) e.set_i32(0x78, 1);
        if (contains(t.w2, "Blow")) e.set_i32(0x78, 2);
        if (contains(t.w2, "Spin")) e.set_i32(0x78, 3);
        if (contains(t.w2, "HalfSpin")) e.set_i32(0x78, 4);
        t.read();
        e.set_f32(0x7C, static_cast<float>(scan_int(t.line(), 0)) * 1000.0f);
    }
    // Written last, so after an early return the index is still what the caller put there.
    e.set_i32(0x00, c);
}

void rival_parse_series(Obj s, const char* path, int32_t, int32_t n, Obj image) {
    // Unlike the character entry, this one is zeroed here, so the caller need not prepare it.
    s.clear(0, kSeriesEntryBytes);
    s.set_f32(0x0C, 100000000.0f);
    s.set_f32(0x24, kDefaultSpeed);
    s.set_f32(0x28, FLT_MAX);
    s.set_f32(0x30, 300.0f);
    if (n < 0 || n >= kSeriesPositions) return;
    char section[128];
    std::snprintf(section, sizeof section, "Series_%s", name_at(image, rival_rva::kEpisodeNames, n));
    TextFile t(path ? path : "");
    if (!t.opened()) return;
    t.seek(section);

    t.words2();
    // The word picks the layout of the next line. ByRamp gives field, ramp name, length and last,
    // with area and start taken from the ramp table; otherwise the line gives field, area name,
    // start, length and last.
    const bool by_ramp = contains(t.w2, "ByRamp");
    t.read();
    char ignored[kLine] = {};
    int start_i = 0, length = 0, last = 0;
    float start = 0.0f;
    int32_t area = 0;
    if (by_ramp) {
        std::sscanf(t.line(), VL_WORD VL_WORD "%d%d" VL_WORD, t.w1, t.w2, &length, &last, ignored);
        // A ramp name that is not found falls back to row 0, and the first match wins.
        int found = 0;
        for (int i = 0; i < 76; ++i)
            if (std::strcmp(text_at(image.ptr(rival_rva::kRamps + 32 * i)), t.w2) == 0) {
                found = i;
                break;
            }
        area = image.i32(rival_rva::kRamps + 32 * found + 8);
        start = image.f32(rival_rva::kRamps + 32 * found + 0xC);
    } else {
        std::sscanf(t.line(), VL_WORD VL_WORD "%d%d%d" VL_WORD, t.w1, t.w2, &start_i, &length, &last, ignored);
        // Null pointers in the table are skipped; with no match the area stays 0.
        for (int i = 0; i < 150; ++i) {
            const Obj rec = image.ptr(rival_rva::kAreas + 8 * i);
            if (rec && std::strcmp(text_at(rec.ptr(8)), t.w2) == 0) {
                area = rec.i32(0);
                break;
            }
        }
        start = static_cast<float>(start_i) * 1000.0f;
    }
    int32_t field = 0;
    for (int i = 0; i < 305; ++i)
        if (std::strcmp(text_at(image.ptr(rival_rva::kRaceFields + 24 * i)), t.w1) == 0) {
            field = i;
            break;
        }
    s.set_i32(0x00, field);
    s.set_i32(0x04, area);
    s.set_f32(0x08, start);
    // The end is start plus length: a start of 12 and a length of 8 in the text give 12000 and
    // 20000.
    s.set_f32(0x0C, fp::add(start, static_cast<float>(length) * 1000.0f));
    s.set_f32(0x10, static_cast<float>(last));

    t.words1();
    t.read();
    s.set_i32(0x14, scan_int(t.line(), s.i32(0x14)));
    for (int k = 0; k < 3; ++k) {
        t.words1();
        s.set_i32(0x18 + 4 * k, character_index(image, t.w1));
    }
    t.words2();
    int v = 0;
    // A word that is not a number leaves the default speed set at the top.
    if (std::sscanf(t.w2, "%d", &v) == 1) s.set_f32(0x24, static_cast<float>(v) * kKmh);
    t.read();
    {
        unsigned limit = 0;
        std::sscanf(t.line(), VL_WORD "%u" VL_WORD, t.w1, &limit, t.w2);
        // The limit is counted from the start of the stretch: with a start of 12000, a limit of 5
        // gives 17000. Zero means no limit and is stored as FLT_MAX.
        s.set_f32(0x28, limit >= 1 ? fp::add(static_cast<float>(limit) * 1000.0f, s.f32(0x08)) : FLT_MAX);
        s.set_u8(0x2C, contains(t.w2, "true") ? 1 : 0);
    }
    t.words2();
    // The 300 set at the top is for an entry that was not read; once the text has been read the
    // fallback is 369.
    s.set_f32(0x30, 369.0f);
    if (std::sscanf(t.w2, "%d", &v) == 1) s.set_f32(0x30, static_cast<float>(v));
}

// Must run before rival_load_config uses the entry: +0x14, +0x18, +0x1C, +0x20 and +0x4C..+0x58
// become table indices there, and +0x38 becomes a divisor, which the lower limit of 100 keeps away
// from zero. A limit and the length of its table must change together.
void rival_config_clamp(Obj e) {
    e.set_f32(0x04, fp::clamp(e.f32(0x04), -2.0f, 2.0f));
    e.set_i32(0x08, clamp_i(e.i32(0x08), 0, 2));
    e.set_i32(0x14, clamp_i(e.i32(0x14), 0, 4));
    e.set_i32(0x18, clamp_i(e.i32(0x18), 0, 4));
    e.set_i32(0x1C, clamp_i(e.i32(0x1C), -4, 4));
    e.set_i32(0x20, clamp_i(e.i32(0x20), -4, 4));
    e.set_i32(0x5C, e.i32(0x5C) > 0 ? 1 : 0);
    e.set_f32(0x34, fp::clamp(e.f32(0x34), -1.0f, 1.0f));
    e.set_i32(0x38, clamp_i(e.i32(0x38), 100, 999998));
    e.set_i32(0x4C, clamp_i(e.i32(0x4C), 0, 4));
    e.set_i32(0x50, clamp_i(e.i32(0x50), 0, 4));
    e.set_i32(0x54, clamp_i(e.i32(0x54), 0, 2));
    e.set_i32(0x58, clamp_i(e.i32(0x58), 0, 2));
    // Each threshold at least one above the one before (an overflowing +1 wraps as the module's does).
    auto above = [](int32_t v, int32_t before, int32_t cap) {
        return v > before ? (v < cap ? v : cap) : static_cast<int32_t>(static_cast<uint32_t>(before) + 1u);
    };
    // Each line compares with the value just stored, so the order matters: 5000, 4000, 4500
    // becomes 5000, 5001, 5002. The parser's defaults 1012000, 1013000 and 1014000 are above the
    // caps and become 999996, 999997 and 999998.
    e.set_i32(0x40, above(e.i32(0x40), e.i32(0x3C), 999996));
    e.set_i32(0x44, above(e.i32(0x44), e.i32(0x40), 999997));
    e.set_i32(0x48, above(e.i32(0x48), e.i32(0x44), 999998));
}

// Leaves +0x00..+0x08 alone; rival_setup_car owns those. Everything specific to a car or character
// has to be written after this call, since the copies cover the same ranges.
void rival_config_defaults(Obj r, Obj image) {
    copy_image(r, 0x00C, image, 0x5B390, 16);
    copy_image(r, 0x01C, image, 0x5AA58, 16);
    copy_image(r, 0x02C, image, 0x5ABE8, 56);
    // Car type 0 serves as the fallback and is replaced in rival_setup_car when the real type has
    // a record.
    const Obj car0 = image.ptr(rival_rva::kCarRecords);
    if (car0) std::memcpy(r.data() + 0x064, car0.data(), 80);
    copy_image(r, 0x0B4, image, 0x5AE50, 556);
    copy_image(r, 0x2E0, image, 0x59698, 20);
    copy_image(r, 0x2F8, image, 0x5B370, 32);
    r.set_f32(0x318, 1.0f);
    // Three equal blocks of 88 bytes, at +0x31C, +0x374 and +0x3CC. rival_load_config later
    // changes only the first.
    for (int k = 0; k < 3; ++k) {
        copy_image(r, 0x31C + 88 * k, image, 0x603A0, 80);
        copy_image(r, 0x31C + 88 * k + 80, image, 0x603F0, 8);
    }
    r.set_f32(0x428, image.f32(0x60340));
    r.set_i32(0x424, 0);
    copy_image(r, 0x42C, image, 0x60344, 16);
    copy_image(r, 0x43C, image, 0x60358, 20);
    copy_image(r, 0x450, image, 0x60370, 12);
    copy_image(r, 0x45C, image, 0x60398, 8);
    copy_image(r, 0x464, image, 0x5A8FC, 20);
    r.clear(0x478, 16);
    r.set_u8(0x488, 1);
    r.set_u8(0x489, 0);
    r.clear(0x48C, 12);
    r.set_f32(0x498, FLT_MAX);
    r.set_i32(0x49C, 0);
    r.set_u8(0x4A0, 0);
    r.set_f32(0x4A4, FLT_MAX);
}

void rival_config_level(Obj r, Obj image, float level) {
    r.set_f32(0x464, 1.0f);
    // Reads the course row from the record, so +0x04 must be set before this call.
    const uint32_t row = 20u * static_cast<uint32_t>(r.i32(0x04) ? 1 : 0);
    for (int k = 0; k < 4; ++k) {
        const float lo = image.f32(rival_rva::kLevelLo + row + 4 * k);
        const float hi = image.f32(rival_rva::kLevelHi + row + 4 * k);
        // The level is not held to 0..1, so this also extrapolates: with lo 1.0 and hi 1.2, level
        // 0 gives 1.0, level 2 gives 1.4 and level -1 gives 0.8.
        r.set_f32(0x468 + 4 * k, fp::add(lo, fp::mul(level, fp::sub(hi, lo))));
    }
}

void rival_load_config(Obj r, int32_t c, int32_t second, int32_t level_row, int32_t alt, float start_offset,
                       Obj image) {
    // The level adjustment table T[3][4][3]; 0x27CAA0 is copied twice and 0x27CA90 lands sixth.
    int32_t T[36];
    const uint32_t blocks[9] = {0x27CA60, 0x27CA70, 0x27CA80, 0x27CAA0, 0x27CAB0, 0x27CA90, 0x27CAA0, 0x27CAD0, 0x27CAC0};
    // Nine blocks of four integers fill the 36 places, but the table is read in rows of three, so
    // a row can span two blocks. The block order therefore decides the values.
    for (int i = 0; i < 9; ++i) std::memcpy(&T[4 * i], image.data() + blocks[i], 16);

    alignas(8) uint8_t entry[kRivalEntryBytes] = {};
    const Obj a(static_cast<void*>(entry));
    rival_parse_text(a, kRivalText, c, second, image);
    if (alt >= 1) {
        alignas(8) uint8_t other[kRivalEntryBytes] = {};
        rival_parse_text(Obj(static_cast<void*>(other)), kRivalText, alt == 1 ? 205 : (alt == 2 ? 206 : 207), 0, image);
        // Only +0x04..+0x5F is taken over. The character keeps its own index, the flag at +0x60,
        // start place, pattern and failure. The clamp comes after this, so borrowed values are
        // clamped too.
        std::memcpy(entry + 0x04, other + 0x04, 0x60 - 0x04);
    }
    rival_config_clamp(a);

    r.set_f32(0x318, 1.0f);
    r.set_f32(0x348, kGainA[a.i32(0x14)]);
    r.set_i32(0x424, 1);
    // The fields are percentages around 1: a 5 gives 1.05 and a -5 gives 0.95. +0x10 feeds the
    // first of each pair and +0x0C the second.
    const float pa = fp::add(1.0f, static_cast<float>(a.i32(0x10)) * 0.01f);
    const float pb = fp::add(1.0f, static_cast<float>(a.i32(0x0C)) * 0.01f);
    r.set_f32(0x324, pa);
    r.set_f32(0x338, pa);
    r.set_f32(0x328, pb);
    r.set_f32(0x33C, pb);
    r.set_f32(0x334, kGainB[a.i32(0x18)]);
    const float s1 = shift_of(a.i32(0x1C)), s2 = shift_of(a.i32(0x20));
    r.set_f32(0x344, s1);
    r.set_f32(0x330, s2);
    copy_image(r, 0x34C, image, 0x60380, 20);
    r.set_f32(0x31C, 3.0f);
    copy_image(r, 0x360, image, 0x5AA68, 20);
    r.set_f32(0x428, 1.0f);
    // Grows with the distance between the two shifts: -30000 and 60000 are 90000 apart, which
    // gives 9 + 2 = 11.
    r.set_f32(0x320, std::fabs(s2 - s1) * 1e-4f + 2.0f);
    r.set_f32(0x43C, a.f32(0x34));
    // The four thresholds are stored as multiples of +0x38: 101000 over 100000 gives 1.01.
    const float inv = 1.0f / static_cast<float>(a.i32(0x38));
    for (int k = 0; k < 4; ++k) r.set_f32(0x440 + 4 * k, static_cast<float>(a.i32(0x3C + 4 * k)) * inv);
    // Class times four plus the level row: class 1 and level row 2 give row 6, so the three
    // adjustments are T[18] to T[20].
    const int row = clamp_i(a.i32(0x08), 0, 2) * 4 + clamp_i(level_row, 0, 3);
    r.set_f32(0x42C, static_cast<float>(a.i32(0x24)) * 0.01f + 1.0f);
    for (int j = 0; j < 3; ++j)
        r.set_f32(0x430 + 4 * j,
                  static_cast<float>(a.i32(0x28 + 4 * j)) * 0.01f + static_cast<float>(T[3 * row + j]) * 0.01f);
    copy_image(r, 0x450, image, 0x60370, 8);
    copy_image(r, 0x458, image, 0x60378, 4);
    copy_image(r, 0x45C, image, 0x60398, 8);
    // The level is within -2..2 after the clamp, so the linear values below have fixed ranges;
    // +0x2F0, for one, runs from 0 at -2 through 7840 at 0 to 15680 at 2.
    const float L = a.f32(0x04);
    r.set_f32(0x478, L);
    r.set_f32(0x2E0, fp::add(fp::mul(0.0f, L), 6860.0f));
    r.set_f32(0x2E4, fp::add(fp::mul(46277776.0f, L), 122500000.0f));
    r.set_f32(0x2E8, fp::add(fp::mul(27777.781f, L), 66666.664f));
    r.set_f32(0x2EC, 0.0f);
    r.set_f32(0x2F0, fp::add(fp::mul(L, 3920.0f), 7840.0f));
    rival_config_level(r, image, L);
    // These two words are the last eight bytes of the 80-byte car record at +0x64, so
    // rival_setup_car must have copied that record already; copying it later would undo this
    // choice.
    r.set_u32(0xAC, image.u32(0x5AA80 + 4 * a.i32(0x4C)));
    r.set_u32(0xB0, image.u32(0x5AA80 + 4 * a.i32(0x4C)));
    r.set_u32(0x47C, image.u32(0x5AA98 + 4 * a.i32(0x50)));
    r.set_u32(0x480, image.u32(0x5AAB0 + 4 * a.i32(0x54)));
    r.set_u32(0x484, image.u32(0x5AAC0 + 4 * a.i32(0x58)));
    r.set_u8(0x488, a.i32(0x5C) != 0 ? 1 : 0);
    r.set_u8(0x489, a.i32(0x54) > 1 ? 1 : 0);
    // Moves pattern, its distance, failure and its distance together to +0x48C..+0x49B, so the
    // entry and the record must keep the same order for these four fields.
    std::memcpy(r.data() + 0x48C, entry + 0x70, 16);
    r.set_i32(0x49C, a.i32(0x80));
    // Shifts both trigger distances by the start offset. Without a failure +0x498 is FLT_MAX, and
    // an offset of ordinary size is lost in rounding, so it stays FLT_MAX.
    r.set_f32(0x490, fp::add(r.f32(0x490), start_offset));
    r.set_f32(0x498, fp::add(r.f32(0x498), start_offset));
    r.set_u8(0x4A0, a.u8(0x60));
}

void rival_setup_car(Obj r, int32_t field_code, int32_t area_course, int32_t car_type, const uint32_t* d, Obj image) {
    r.set_i32(0x000, field_code);
    r.set_i32(0x004, area_course != 1 ? 1 : 0);
    r.set_i32(0x008, 0);
    // Has to come before the dimensions, because the defaults fill +0x2C..+0x63, where the
    // dimensions go.
    rival_config_defaults(r, image);
    // The dimension words are raw bits: most are floats, but the seventh is an integer, so each is
    // converted or copied according to its use.
    const auto f = [&](int i) { return fp::from_bits(d[i]); };
    r.set_f32(0x2C, 2.0f * f(0));
    r.set_f32(0x30, 2.0f * f(3));
    r.set_u32(0x34, d[2]);
    r.set_f32(0x38, -f(5));
    r.set_u32(0x3C, d[1]);
    r.set_u32(0x58, d[1]);
    r.set_u32(0x5C, d[1]);
    const int32_t wheels = static_cast<int32_t>(d[6]);
    // At least 1, also when the word is zero or negative.
    r.set_i32(0x60, wheels > 1 ? wheels : 1);
    r.set_i32(0x008, car_type);
    // A negative type or a null pointer keeps the record of car type 0 from the defaults. Any
    // other type must lie inside the table.
    const Obj car = car_type >= 0 ? image.ptr(rival_rva::kCarRecords + 8 * static_cast<uint32_t>(car_type)) : Obj();
    if (car) std::memcpy(r.data() + 0x064, car.data(), 80);
}

Obj rival_setup(Obj r, int32_t field_code, int32_t area_course, int32_t car_type, int32_t c, int32_t second,
                const uint32_t* d, int32_t level_row, float goal, float start_offset, int32_t alt, Obj image) {
    rival_setup_car(r, field_code, area_course, car_type, d, image);
    rival_load_config(r, c, second, level_row, alt, start_offset, image);
    // Written last because the defaults put FLT_MAX here.
    r.set_f32(0x4A4, goal);
    return r.at(8);
}

void rival_start_config(float* out, int32_t slot, int32_t count, int32_t c, int32_t second, const char* path,
                        Obj image) {
    alignas(8) uint8_t entry[kRivalEntryBytes] = {};
    const Obj e(static_cast<void*>(entry));
    rival_parse_text(e, path, c, second, image);
    // The flag is zero both for DEFAULT in the text and for an entry that could not be read, so
    // both cases take the place from the image table.
    if (e.u8(0x61)) {
        out[0] = e.f32(0x64);
        std::memcpy(&out[1], entry + 0x68, 4);  // the integer's bits, read as a float by the caller
        out[2] = e.f32(0x6C);
        return;
    }
    out[2] = kDefaultSpeed;
    // The table holds eight rows of four places; a count or slot beyond it would read other tables.
    const uint32_t row = static_cast<uint32_t>(clamp_i(count, 0, 7)), col = static_cast<uint32_t>(clamp_i(slot, 0, 3));
    // Copies offset and lateral in one go. Count 3 and slot 2, for example, read at 32 * 3 + 8 * 2
    // = 112 bytes into the table.
    std::memcpy(out, image.data() + rival_rva::kStartPlaces + 32 * row + 8 * col, 8);
}

}  // namespace vl::sim
