/*
 * Checks a font file's bytes, then serves glyph lookup, metrics, boxes and coverage from them
 * through stb_truetype. Loading fills a fresh private state in a fixed order: pick the face, read
 * its table directory, check the tables, start the rasteriser, and for CFF outlines trim its
 * buffers. The object takes that state over only when each step has succeeded. TrueType outlines
 * are checked at first use and the result is kept per glyph, so const calls can write to shared
 * state and one face needs outside locking between threads. Boxes and rendering pass through that
 * same check before the rasteriser sees a glyph.
 */
#include "overlay/ttf_face.h"

#include <algorithm>
#include <cstring>

// The rasteriser's own checks are assertions that end the program on a bad file; every structure it reads
// is checked here before it reads it, so its assertions are compiled out.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STBTT_STATIC
// The header falls back to the standard assert unless this is already defined, so it has to stand
// above the include.
#define STBTT_assert(x) ((void)0)
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace vl {

namespace {

// Parts of a composite may lie this many levels below the glyph asked for. The limit also ends a
// glyph that contains itself, because a verdict is stored only after the parts have been checked.
constexpr int kMaxCompositeDepth = 8;

// The high byte comes first in font files: bytes 01 02 give 258. Neither reader checks bounds, so
// the caller must have done so.
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Compares before subtracting, so nothing can wrap. With size 100 and off 90, a len of 10 fits and
// 11 does not; off 101 fails before size - off is computed.
bool fits(uint64_t size, uint64_t off, uint64_t len) { return off <= size && len <= size - off; }

// Offsets count from the start of the file, also for a face inside a collection.
struct Table {
    uint32_t off = 0, len = 0;
    bool found = false;
};

// A bounded reader with the rasteriser's CFF semantics: reads past the end give 0.
struct Cur {
    const uint8_t* p = nullptr;
    uint32_t size = 0, at = 0;
    // At the end the position stays put, so a loop over a Cur must test at against size; waiting
    // for a certain byte could run forever.
    uint32_t get8() { return at < size ? p[at++] : 0; }
    uint32_t get(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | get8();
        return v;
    }
    uint32_t peek8() const { return at < size ? p[at] : 0; }
};

// A dictionary operand as the rasteriser reads it.
uint32_t cff_int(Cur& c) {
    const uint32_t b0 = c.get8();
    // Negative results wrap in the unsigned type: byte 100 gives -39, held as 0xFFFFFFD9. Used as
    // an offset, such a value is huge and fails the bounds checks.
    if (b0 >= 32 && b0 <= 246) return b0 - 139;
    // Two bytes cover 108 to 1131: 247 0 gives 108, and 250 255 gives 3 * 256 + 255 + 108 = 1131.
    // The next case mirrors this for -108 to -1131.
    if (b0 >= 247 && b0 <= 250) return (b0 - 247) * 256 + c.get8() + 108;
    if (b0 >= 251 && b0 <= 254) return uint32_t(-int32_t((b0 - 251) * 256) - int32_t(c.get8()) - 108);
    if (b0 == 28) return c.get(2);
    if (b0 == 29) return c.get(4);
    return 0;
}

// Steps over one operand without keeping its value. Byte 30 opens a real number packed as
// half-bytes, which ends with the first byte that holds a half-byte of 0xF; other operands go
// through cff_int so that both agree on the length.
void cff_skip_operand(Cur& c) {
    const uint32_t b0 = c.peek8();
    if (b0 == 30) {
        ++c.at;
        while (c.at < c.size) {
            const uint32_t v = c.get8();
            if ((v & 0xF) == 0xF || (v >> 4) == 0xF) break;
        }
    } else {
        cff_int(c);
    }
}

// The operands of `key` in a dictionary, read as integers (at most `count`); zeros when absent.
void dict_ints(const uint8_t* p, uint32_t size, uint32_t key, int count, uint32_t* out) {
    for (int i = 0; i < count; ++i) out[i] = 0;
    Cur c{p, size, 0};
    while (c.at < c.size) {
        // Operands stand before their operator, so their range is remembered here and read again
        // only if the operator turns out to be the wanted one.
        const uint32_t start = c.at;
        while (c.peek8() >= 28 && c.at < c.size) cff_skip_operand(c);
        const uint32_t end = c.at;
        uint32_t op = c.get8();
        // Byte 12 announces a two-byte operator. Setting 0x100 keeps these apart from the one-byte
        // ones: 12 followed by 36 becomes 0x100 | 36.
        if (op == 12) op = c.get8() | 0x100;
        if (op == key) {
            Cur o{p + start, end - start, 0};
            for (int i = 0; i < count && o.at < o.size; ++i) out[i] = cff_int(o);
            // The first occurrence of the key wins; later ones are not looked at.
            return;
        }
    }
}

// A CFF INDEX at `pos` of the table: its element count and the table offsets of its data and end.
struct CffIndex {
    // Stored offsets count from 1, so data is the position one byte before the first element and
    // can be added to an offset directly.
    uint32_t count = 0, offsize = 0, offsets_at = 0, data = 0, end = 0;
};

// Decodes the INDEX and proves its offsets and data lie within the table. On success ix.end is
// where a following structure starts, which lets check_cff walk from one to the next.
bool cff_index(const uint8_t* t, uint32_t len, uint32_t pos, CffIndex& ix) {
    if (!fits(len, pos, 2)) return false;
    ix = {};
    ix.count = be16(t + pos);
    // An empty INDEX consists of its count alone, with no offset size or offsets after it.
    if (ix.count == 0) {
        ix.end = pos + 2;
        return true;
    }
    if (!fits(len, pos, 3)) return false;
    ix.offsize = t[pos + 2];
    if (ix.offsize < 1 || ix.offsize > 4) return false;
    ix.offsets_at = pos + 3;
    // There is one offset more than there are elements, the last marking the end of the data: 3
    // elements with 2-byte offsets take 8 bytes.
    const uint64_t table = uint64_t(ix.count + 1) * ix.offsize;
    if (!fits(len, ix.offsets_at, table)) return false;
    // Offsets must start at 1 or above and never fall, otherwise an element's end could lie before
    // its beginning. After the loop prev holds the last and largest, so a single check covers the
    // data of all elements.
    uint32_t prev = 1;
    for (uint32_t i = 0; i <= ix.count; ++i) {
        Cur c{t + ix.offsets_at + i * ix.offsize, ix.offsize, 0};
        const uint32_t o = c.get(int(ix.offsize));
        if (o < prev) return false;
        prev = o;
    }
    // For pos 100 with 2 elements, 1-byte offsets and the values 1, 5, 9: offsets_at is 103, data
    // is 105, the elements span 106 to 110 and 110 to 114, and end is 114.
    ix.data = uint32_t(ix.offsets_at + table - 1);
    if (!fits(len, ix.data, prev)) return false;
    ix.end = ix.data + prev;
    return true;
}

// Element i's range (table offsets) of a checked INDEX.
void cff_element(const uint8_t* t, const CffIndex& ix, uint32_t i, uint32_t& begin, uint32_t& end) {
    // An element runs from its own offset to the next one, so i must be below ix.count.
    Cur a{t + ix.offsets_at + i * ix.offsize, ix.offsize, 0};
    Cur b{t + ix.offsets_at + (i + 1) * ix.offsize, ix.offsize, 0};
    begin = ix.data + a.get(int(ix.offsize));
    end = ix.data + b.get(int(ix.offsize));
}

// A dictionary's private dictionary and its local subroutines lie within the table.
bool cff_private_ok(const uint8_t* t, uint32_t len, const uint8_t* dict, uint32_t dict_size) {
    uint32_t loc[2];
    // The size comes first and the offset second: loc[0] is the length and loc[1] the place within
    // the table.
    dict_ints(dict, dict_size, 18, 2, loc);
    if (!loc[0] || !loc[1]) return true;  // no private dictionary: no subroutines
    if (!fits(len, loc[1], loc[0])) return false;
    uint32_t subrs = 0;
    // This offset counts from the start of the private dictionary, not of the table, hence the sum
    // below.
    dict_ints(t + loc[1], loc[0], 19, 1, &subrs);
    if (!subrs) return true;
    CffIndex ix;
    // The sum is tested in 64 bits because cff_index takes a 32-bit position, and a wrapped sum
    // would check the wrong place.
    return uint64_t(loc[1]) + subrs <= 0xFFFFFFFFu && cff_index(t, len, loc[1] + subrs, ix);
}

}  // namespace

// State of one face, filled by load in order: bytes, face, directory, table values, info, verdict.
// The glyph checks rely on the table checks having passed.
struct TtfFace::Impl {
    // info keeps pointers into this buffer, so it must not be resized or replaced once the
    // rasteriser is started. Moving a TtfFace hands over the Impl itself and leaves the buffer
    // where it is.
    std::vector<uint8_t> bytes;
    stbtt_fontinfo info{};
    bool loaded = false;
    int face = 0;
    uint32_t start = 0;
    Table cmap, head, hhea, hmtx, maxp, loca, glyf, cff, name;
    int num_glyphs = 0, upem = 0, loc_format = 0, nlhm = 0;
    uint32_t map = 0;        // the character map subtable the rasteriser would pick (file offset)
    uint32_t map_end = 0;    // end of the cmap table
    bool is_cff = false;
    // Number of outlines in the CFF table. It can differ from num_glyphs, so a CFF glyph has to be
    // below both.
    uint32_t cff_glyphs = 0;
    mutable std::vector<uint8_t> verdict;  // per glyph: 0 not checked, 1 good, 2 bad

    const uint8_t* at(uint32_t off) const { return bytes.data() + off; }
    bool read_directory(uint32_t font, std::string& error);
    bool has_word_sc(uint32_t font) const;
    bool check_tables(std::string& error);
    bool check_cff(std::string& error);
    void clamp_cff_buffers();
    bool glyph_range(int g, uint32_t& off, uint32_t& len) const;
    bool check_glyph(int g, int depth) const;
};

// Finds the needed tables of the face whose directory starts at font and checks that each lies
// within the file. A table that is absent is not an error here; check_tables decides what is
// required.
bool TtfFace::Impl::read_directory(uint32_t font, std::string& error) {
    const uint64_t size = bytes.size();
    if (!fits(size, font, 12)) {
        error = "no table directory";
        return false;
    }
    const uint32_t n = be16(at(font + 4));
    if (!fits(size, font + 12, uint64_t(n) * 16)) {
        error = "table directory past the end of the file";
        return false;
    }
    start = font;
    // Both arrays run in the same order and are matched by position, so an entry must be added to
    // both. The CFF tag ends in a space since tags are four bytes long.
    Table* wanted[] = {&cmap, &head, &hhea, &hmtx, &maxp, &loca, &glyf, &cff, &name};
    const char* tags[] = {"cmap", "head", "hhea", "hmtx", "maxp", "loca", "glyf", "CFF ", "name"};
    for (Table* t : wanted) *t = {};
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* rec = at(font + 12 + 16 * i);
        for (size_t k = 0; k < std::size(tags); ++k) {
            // The first record of a tag counts and repeats are ignored, which is also how the
            // rasteriser searches; the range checked is then the range it reads.
            if (wanted[k]->found || std::memcmp(rec, tags[k], 4) != 0) continue;
            wanted[k]->found = true;
            wanted[k]->off = be32(rec + 8);
            wanted[k]->len = be32(rec + 12);
            if (!fits(size, wanted[k]->off, wanted[k]->len)) {
                error = std::string("table ") + tags[k] + " past the end of the file";
                return false;
            }
        }
    }
    return true;
}

// Whether the face's family name (name ids 1 and 16) has the word "SC".
bool TtfFace::Impl::has_word_sc(uint32_t font) const {
    // The face's name table, found without disturbing this face's tables.
    const uint64_t size = bytes.size();
    // This runs on the faces of a collection before any has been chosen, so it makes its own
    // bounds checks. A broken name table only means that the face is not preferred.
    if (!fits(size, font, 12)) return false;
    const uint32_t n = be16(at(font + 4));
    if (!fits(size, font + 12, uint64_t(n) * 16)) return false;
    Table nm;
    for (uint32_t i = 0; i < n && !nm.found; ++i) {
        const uint8_t* rec = at(font + 12 + 16 * i);
        if (std::memcmp(rec, "name", 4) == 0) nm = {be32(rec + 8), be32(rec + 12), true};
    }
    if (!nm.found || !fits(size, nm.off, nm.len) || nm.len < 6) return false;
    const uint8_t* t = at(nm.off);
    const uint32_t count = be16(t + 2), strings = be16(t + 4);
    for (uint32_t i = 0; i < count; ++i) {
        // A record outside the table ends the search, as those after it would lie further out. A
        // string outside the table only skips its own record.
        if (!fits(nm.len, 6 + 12 * uint64_t(i), 12)) return false;
        const uint8_t* r = t + 6 + 12 * i;
        const uint32_t platform = be16(r), id = be16(r + 6), length = be16(r + 8), offset = be16(r + 10);
        if (id != 1 && id != 16) continue;
        if (!fits(nm.len, uint64_t(strings) + offset, length)) continue;
        const uint8_t* s = t + strings + offset;
        std::string text;
        if (platform == 0 || platform == 3) {
            // These platforms store two bytes per character, high byte first. ASCII is kept and
            // anything else becomes a question mark, enough to find the word; an odd last byte is
            // dropped.
            for (uint32_t k = 0; k + 1 < length; k += 2) text += s[k] == 0 && s[k + 1] < 0x80 ? char(s[k + 1]) : '?';
        } else {
            text.assign(reinterpret_cast<const char*>(s), length);
        }
        // The added spaces let the word match at either end: "Sans SC" becomes " Sans SC " and
        // matches, while "SCRIPT" does not.
        text = " " + text + " ";
        if (text.find(" SC ") != std::string::npos) return true;
    }
    return false;
}

// Reads the numbers that later calls depend on and settles the character map and the outline kind.
// It needs the table ranges from read_directory.
bool TtfFace::Impl::check_tables(std::string& error) {
    if (!cmap.found || !head.found || !hhea.found || !hmtx.found || !maxp.found) {
        error = "a required table is missing";
        return false;
    }
    // Each minimum reaches past the last field read below: the two bytes at 34 of hhea need a
    // length of 36, and the two at 4 of maxp need 6.
    if (head.len < 54 || hhea.len < 36 || maxp.len < 6 || cmap.len < 4) {
        error = "a required table is too short";
        return false;
    }
    upem = be16(at(head.off + 18));
    nlhm = be16(at(hhea.off + 34));
    num_glyphs = be16(at(maxp.off + 4));
    loc_format = be16(at(head.off + 50));
    // Scaling divides by upem, and glyphs beyond the full metric entries reuse the last of them,
    // so zero is refused for both.
    if (upem == 0 || nlhm == 0 || num_glyphs == 0) {
        error = "no units per em, metrics or glyphs";
        return false;
    }
    // The first nlhm glyphs have 4 bytes each and the remaining ones 2: with nlhm 3 and 10 glyphs
    // that makes 12 + 14 = 26. The max keeps the difference from going negative when there are
    // more entries than glyphs.
    const uint64_t hmtx_need = 4 * uint64_t(nlhm) + 2 * uint64_t(std::max(0, num_glyphs - nlhm));
    if (hmtx.len < hmtx_need) {
        error = "horizontal metrics shorter than the glyph count";
        return false;
    }
    // The character map: the subtable the rasteriser would pick (the last usable record).
    const uint32_t records = be16(at(cmap.off + 2));
    if (!fits(cmap.len, 4, uint64_t(records) * 8)) {
        error = "character map records past the table";
        return false;
    }
    map = 0;
    map_end = cmap.off + cmap.len;
    for (uint32_t i = 0; i < records; ++i) {
        const uint8_t* r = at(cmap.off + 4 + 8 * i);
        const uint32_t platform = be16(r), encoding = be16(r + 2);
        if ((platform == 3 && (encoding == 1 || encoding == 10)) || platform == 0) {
            const uint32_t o = be32(r + 4);
            // Each matching record overwrites the earlier choice, and one whose offset is out of
            // range puts map back to 0. Only the two format bytes are checked here; glyph_index
            // checks the rest as it reads.
            map = fits(cmap.len, o, 2) ? cmap.off + o : 0;
        }
    }
    if (map == 0) {
        error = "no Unicode character map";
        return false;
    }
    // A glyf table decides for TrueType outlines even when a CFF table is there too, the same
    // preference the rasteriser has.
    if (glyf.found) {
        is_cff = false;
        if (!loca.found || loc_format > 1) {
            error = "no glyph locations";
            return false;
        }
        // One location more than there are glyphs is needed, because a glyph ends where the next
        // begins.
        if (loca.len < uint64_t(num_glyphs + 1) * (loc_format ? 4 : 2)) {
            error = "glyph locations shorter than the glyph count";
            return false;
        }
        return true;
    }
    is_cff = true;
    return check_cff(error);
}

bool TtfFace::Impl::check_cff(std::string& error) {
    // Set before any check so that each early return already carries the reason; it is cleared at
    // the end.
    error = "CFF outlines out of bounds";
    if (!cff.found || cff.len < 4) return false;
    const uint8_t* t = at(cff.off);
    const uint32_t len = cff.len;
    CffIndex names, tops, strings, gsubrs;
    // The four structures stand back to back after the header, whose size is byte 2, so each can
    // be located only once the one before it has been checked.
    if (!cff_index(t, len, t[2], names) || !cff_index(t, len, names.end, tops) || tops.count < 1 ||
        !cff_index(t, len, tops.end, strings) || !cff_index(t, len, strings.end, gsubrs))
        return false;
    uint32_t tb, te;
    cff_element(t, tops, 0, tb, te);
    const uint8_t* top = t + tb;
    const uint32_t top_size = te - tb;
    uint32_t charstrings = 0, cstype = 2, fdarray = 0, fdselect = 0;
    dict_ints(top, top_size, 17, 1, &charstrings);
    // dict_ints writes 0 for an absent key, so the initial 2 does not survive and is restored
    // after these reads.
    dict_ints(top, top_size, 0x100 | 6, 1, &cstype);
    dict_ints(top, top_size, 0x100 | 36, 1, &fdarray);
    dict_ints(top, top_size, 0x100 | 37, 1, &fdselect);
    if (cstype == 0) cstype = 2;  // absent means Type 2
    CffIndex chars;
    if (cstype != 2 || charstrings == 0 || !cff_index(t, len, charstrings, chars)) return false;
    cff_glyphs = chars.count;
    if (!cff_private_ok(t, len, top, top_size)) return false;
    // Such a font has several font dictionaries, each able to name its own private dictionary and
    // subroutines, so each is checked like the top one.
    if (fdarray) {
        CffIndex fds;
        // For fdselect only the start is tested here; clamp_cff_buffers holds its end to the
        // table.
        if (!fdselect || fdselect >= len || !cff_index(t, len, fdarray, fds)) return false;
        for (uint32_t i = 0; i < fds.count; ++i) {
            uint32_t b, e;
            cff_element(t, fds, i, b, e);
            if (!cff_private_ok(t, len, t + b, e - b)) return false;
        }
    }
    error.clear();
    return true;
}

// The rasteriser sizes its CFF buffers by a fixed bound rather than the table; hold them to the table.
void TtfFace::Impl::clamp_cff_buffers() {
    const unsigned char* begin = at(cff.off);
    const unsigned char* end = begin + cff.len;
    // These are filled by stbtt_InitFont, so the trimming has to run after it and before any glyph
    // is read.
    stbtt__buf* bufs[] = {&info.cff, &info.charstrings, &info.gsubrs, &info.subrs, &info.fontdicts, &info.fdselect};
    for (stbtt__buf* b : bufs) {
        if (!b->data || b->size <= 0) continue;
        if (b->data < begin || b->data > end) {
            *b = stbtt__new_buf(nullptr, 0);
            continue;
        }
        // A buffer that starts 300 bytes before the table's end is cut to at most 300; one that
        // starts exactly at the end is left with 0.
        const long room = static_cast<long>(end - b->data);
        if (b->size > room) b->size = static_cast<int>(room);
        if (b->cursor > b->size) b->cursor = b->size;
    }
}

// Gives a glyph's file range from entries g and g + 1, so g must be below num_glyphs. Equal
// entries are valid and mean a glyph without an outline.
bool TtfFace::Impl::glyph_range(int g, uint32_t& off, uint32_t& len) const {
    const uint8_t* l = at(loca.off);
    uint32_t a, b;
    if (loc_format == 0) {
        // The short format stores half the offset: a stored 50 stands for byte 100.
        a = 2u * be16(l + 2 * g);
        b = 2u * be16(l + 2 * g + 2);
    } else {
        a = be32(l + 4 * g);
        b = be32(l + 4 * g + 4);
    }
    if (a > b || b > glyf.len) return false;
    off = glyf.off + a;
    len = b - a;
    return true;
}

// A TrueType glyph's outline data is complete within its range; composites only of readable glyphs.
bool TtfFace::Impl::check_glyph(int g, int depth) const {
    if (g < 0 || g >= num_glyphs || depth > kMaxCompositeDepth) return false;
    // Refusals are remembered as well, so a glyph shared by many composites is walked once.
    if (verdict[g]) return verdict[g] == 1;
    bool ok = false;
    uint32_t off, len;
    if (glyph_range(g, off, len)) {
        const uint8_t* p = at(off);
        if (len == 0) {
            ok = true;
        } else if (len >= 10) {
            // The count is signed, and a negative one marks a composite. The 10 header bytes are
            // this count and four 2-byte box edges.
            const int contours = static_cast<int16_t>(be16(p));
            if (contours == 0) {
                ok = true;
            } else if (contours > 0) {
                // Position of the instruction length, after the header and one 2-byte end point
                // per contour: 14 for two contours, so the range must hold at least 16 bytes.
                uint64_t pos = 10 + 2 * uint64_t(contours);
                ok = pos + 2 <= len;
                int last = -1, before_last = -1;
                for (int c = 0; ok && c < contours; ++c) {
                    const int e = be16(p + 10 + 2 * c);
                    ok = e > last;  // the rasteriser counts contours by these; they must rise
                    before_last = last;
                    last = e;
                }
                if (ok) {
                    pos += 2 + be16(p + pos);  // instructions
                    // End points are zero-based indices, so contours ending at 3 and 7 make 8
                    // points.
                    const uint32_t points = uint32_t(last) + 1;
                    uint64_t xs = 0, ys = 0;
                    uint8_t last_flag = 0;
                    for (uint32_t i = 0; ok && i < points;) {
                        if (pos >= len) {
                            ok = false;
                            break;
                        }
                        const uint8_t flag = p[pos++];
                        uint32_t repeat = 1;
                        // With this bit set, the next byte says how many further points share the
                        // flag.
                        if (flag & 8) {
                            if (pos >= len) {
                                ok = false;
                                break;
                            }
                            repeat += p[pos++];
                        }
                        // A run longer than the points left is cut, so surplus repeats do not
                        // count towards the coordinate bytes.
                        repeat = std::min(repeat, points - i);
                        // An x takes 1 byte when short, none when it repeats the previous value,
                        // else 2; y follows the same rule with its own bits. Flag 0x10 thus costs
                        // 0 bytes for x and 2 for y.
                        xs += repeat * uint64_t((flag & 2) ? 1 : (flag & 16) ? 0 : 2);
                        ys += repeat * uint64_t((flag & 4) ? 1 : (flag & 32) ? 0 : 2);
                        i += repeat;
                        last_flag = flag;
                    }
                    // All x bytes follow the flags, then all y bytes. Spare bytes after them are
                    // allowed.
                    ok = ok && pos + xs + ys <= len;
                    // A last contour of one off-curve point sends the rasteriser to the point after it,
                    // past its array.
                    ok = ok && !(last == before_last + 1 && !(last_flag & 1));
                }
            } else {
                uint64_t pos = 10;
                ok = true;
                for (bool more = true; ok && more;) {
                    if (pos + 4 > len) {
                        ok = false;
                        break;
                    }
                    const uint32_t flags = be16(p + pos), part = be16(p + pos + 2);
                    pos += 4;
                    // Offsets given as point numbers are not supported by the rasteriser.
                    if (!(flags & 2) || part >= uint32_t(num_glyphs)) {
                        ok = false;
                        break;
                    }
                    // The part's offsets take two words or two bytes, then come 0, 1, 2 or 4 scale
                    // values of 2 bytes. Flags 0x23 mean word offsets, no scale and another part
                    // to follow: 8 bytes with the flags and index.
                    pos += (flags & 1) ? 4 : 2;
                    pos += (flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
                    // The record's length is tested before descending, and one refused part
                    // refuses the whole composite.
                    ok = pos <= len && check_glyph(int(part), depth + 1);
                    more = flags & 0x20;
                }
            }
        }
    }
    verdict[g] = ok ? 1 : 2;
    return ok;
}

TtfFace::TtfFace() : impl_(std::make_unique<Impl>()) {}
// Defined here, like the moves, because Impl is an incomplete type in the header and unique_ptr
// needs the full type to delete it.
TtfFace::~TtfFace() = default;
// The source is left without an Impl. Until it is assigned to or loaded successfully again, its
// queries must not be called, as they dereference the pointer untested.
TtfFace::TtfFace(TtfFace&&) noexcept = default;
TtfFace& TtfFace::operator=(TtfFace&&) noexcept = default;

// Works on a separate Impl, so a failed load leaves the previously loaded font in use.
bool TtfFace::load(std::vector<uint8_t> bytes, std::string* error) {
    auto impl = std::make_unique<Impl>();
    Impl& f = *impl;
    f.bytes = std::move(bytes);
    std::string why;
    const uint64_t size = f.bytes.size();
    std::vector<uint32_t> faces;
    // A collection has its face count at byte 8 and one 4-byte directory offset per face from byte
    // 12. The offsets themselves are tested where they are used.
    if (size >= 12 && std::memcmp(f.bytes.data(), "ttcf", 4) == 0) {
        const uint32_t n = be32(f.at(8));
        if (n == 0 || !fits(size, 12, uint64_t(n) * 4)) why = "font collection without faces";
        for (uint32_t i = 0; why.empty() && i < n; ++i) faces.push_back(be32(f.at(12 + 4 * i)));
    } else {
        faces.push_back(0);
    }
    if (why.empty()) {
        f.face = 0;
        for (size_t i = 0; faces.size() > 1 && i < faces.size(); ++i) {
            if (f.has_word_sc(faces[i])) {
                f.face = int(i);
                break;
            }
        }
        // The order matters: check_tables reads through the ranges that read_directory has
        // checked, and the rasteriser starts only after both.
        if (f.read_directory(faces[size_t(f.face)], why) && f.check_tables(why)) {
            if (!stbtt_InitFont(&f.info, f.bytes.data(), int(f.start))) {
                why = "the font's tables could not be read";
            } else {
                if (f.is_cff) f.clamp_cff_buffers();
                f.verdict.assign(size_t(f.num_glyphs), 0);
                f.loaded = true;
            }
        }
    }
    // On success this stores an empty string, clearing any older message of the caller.
    if (error) *error = why;
    if (!f.loaded) return false;
    impl_ = std::move(impl);
    return true;
}

bool TtfFace::loaded() const { return impl_->loaded; }
int TtfFace::face_index() const { return impl_->face; }
int TtfFace::glyph_count() const { return impl_->num_glyphs; }
int TtfFace::units_per_em() const { return impl_->upem; }

int TtfFace::glyph_index(uint32_t code) const {
    const Impl& f = *impl_;
    if (!f.loaded) return 0;
    const uint8_t* base = f.bytes.data();
    const uint32_t m = f.map, end = f.map_end;
    // Offsets are 64-bit so that sums with values from the file cannot wrap. The limit is the end
    // of the whole cmap table, not the length the subtable states.
    auto u16 = [&](uint64_t off, uint32_t& v) {
        if (off + 2 > end) return false;
        v = be16(base + off);
        return true;
    };
    auto u32 = [&](uint64_t off, uint32_t& v) {
        if (off + 4 > end) return false;
        v = be32(base + off);
        return true;
    };
    uint32_t format = 0, glyph = 0;
    if (!u16(m, format)) return 0;
    if (format == 0) {
        uint32_t bytes = 0;
        // The stated length includes a 6-byte header, so 262 bytes map the codes 0 to 255, one
        // byte each.
        if (!u16(m + 2, bytes) || bytes < 6 || code >= bytes - 6 || m + 6 + uint64_t(code) >= end) return 0;
        glyph = base[m + 6 + code];
    } else if (format == 6) {
        uint32_t first = 0, count = 0;
        if (!u16(m + 6, first) || !u16(m + 8, count)) return 0;
        // One unbroken run of codes: with first 32 and count 95, codes 32 to 126 have entries.
        if (code < first || code >= first + count || !u16(m + 10 + 2 * uint64_t(code - first), glyph)) return 0;
    } else if (format == 4) {
        uint32_t seg2 = 0;
        if (code > 0xFFFF || !u16(m + 6, seg2)) return 0;
        const uint32_t segs = seg2 >> 1;
        // The extra 2 skips a padding word between the ends and the starts. With 2 segments the
        // four arrays begin at m + 14, m + 20, m + 24 and m + 28.
        const uint64_t ends = m + 14, starts = ends + 2 * uint64_t(segs) + 2;
        const uint64_t deltas = starts + 2 * uint64_t(segs), ranges = deltas + 2 * uint64_t(segs);
        // This covers all four arrays at once, which is why the search below reads them without
        // further checks.
        if (segs == 0 || ranges + 2 * uint64_t(segs) > end) return 0;
        uint32_t lo = 0, hi = segs;  // the first segment whose end is at or above the code
        while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            if (be16(base + ends + 2 * mid) < code) lo = mid + 1;
            else hi = mid;
        }
        if (lo >= segs) return 0;
        const uint32_t first = be16(base + starts + 2 * lo);
        // The code falls in the gap before this segment and has no glyph.
        if (code < first) return 0;
        const uint32_t range = be16(base + ranges + 2 * lo);
        if (range == 0) {
            // The delta is added modulo 65536, so it can also lower the code: 0x41 with delta
            // 0xFFE4 gives 0x10025, cut to glyph 0x25.
            glyph = (code + be16(base + deltas + 2 * lo)) & 0xFFFF;
        } else {
            // range is a distance in bytes from its own entry in the ranges array to the glyph of
            // the segment's first code. It comes from the file, so this read is checked.
            if (!u16(ranges + 2 * lo + range + 2 * uint64_t(code - first), glyph)) return 0;
            if (glyph != 0) glyph = (glyph + be16(base + deltas + 2 * lo)) & 0xFFFF;
        }
    } else if (format == 12 || format == 13) {
        uint32_t groups = 0;
        if (!u32(m + 12, groups)) return 0;
        const uint64_t first_group = m + 16;
        // The stated count is cut to the 12-byte groups that fit before the end of the table; the
        // inner min keeps the subtraction from wrapping when the header itself reaches past it.
        groups = uint32_t(std::min<uint64_t>(groups, (end - std::min<uint64_t>(end, first_group)) / 12));
        uint32_t lo = 0, hi = groups;
        while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            const uint8_t* gp = base + first_group + 12 * uint64_t(mid);
            // The search expects groups in rising order. Unsorted ones can make it miss a code but
            // not read outside the table.
            if (code < be32(gp)) hi = mid;
            else if (code > be32(gp + 4)) lo = mid + 1;
            else {
                // Format 12 counts up through a group, format 13 gives one glyph to all of it. For
                // a group from 0x4E00 with glyph 100, code 0x4E03 yields 103 or 100.
                glyph = format == 12 ? be32(gp + 8) + (code - be32(gp)) : be32(gp + 8);
                break;
            }
        }
    } else {
        return 0;
    }
    if (glyph >= uint32_t(f.num_glyphs)) return 0;
    if (f.is_cff && glyph >= f.cff_glyphs) return 0;
    return int(glyph);
}

float TtfFace::scale_for_em(float pixels) const {
    return impl_->loaded ? stbtt_ScaleForMappingEmToPixels(&impl_->info, pixels) : 0.0f;
}

int TtfFace::advance(int glyph) const {
    if (!impl_->loaded || glyph < 0 || glyph >= impl_->num_glyphs) return 0;
    int adv = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&impl_->info, glyph, &adv, &lsb);
    return adv;
}

bool TtfFace::outline_ok(int glyph) const {
    const Impl& f = *impl_;
    if (!f.loaded || glyph < 0 || glyph >= f.num_glyphs) return false;
    // The CFF structures were checked as a whole on loading, so the index alone decides; TrueType
    // glyphs are checked one at a time.
    if (f.is_cff) return uint32_t(glyph) < f.cff_glyphs;
    return f.check_glyph(glyph, 0);
}

bool TtfFace::box(int glyph, float scale, int& x0, int& y0, int& x1, int& y1) const {
    x0 = y0 = x1 = y1 = 0;
    if (!outline_ok(glyph)) return false;
    stbtt_GetGlyphBitmapBoxSubpixel(&impl_->info, glyph, scale, scale, 0, 0, &x0, &y0, &x1, &y1);
    return true;
}

void TtfFace::render(int glyph, float scale, uint8_t* out, int w, int h, int pitch) const {
    // On refusal out is left as it was, so the caller should clear it first. Otherwise it must
    // hold h rows at the given pitch, with w and h taken from box at the same scale.
    if (!outline_ok(glyph) || w <= 0 || h <= 0) return;
    stbtt_MakeGlyphBitmap(&impl_->info, out, w, h, pitch, scale, scale, glyph);
}

}  // namespace vl
