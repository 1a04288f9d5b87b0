/*
 * Loading works in two passes. The first cuts the LMB stream into a flat list of tags and checks
 * that each lies inside the buffer; the second walks that list with one cursor and fills the
 * model. Nesting is not stored in the list: it follows from counts in the parent tags, so a
 * handler has to consume every tag its counts announce, even those it ignores, or later tags are
 * read in the wrong place. Structural trouble passes up as false with a message, while recoverable
 * trouble becomes a warning and the walk goes on.
 */
#include "ui/lmd.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/text.h"
#include "data/files.h"
#include "data/overlay.h"
#include "data/xmd.h"

namespace vl {

// The pointer leads into the map, so it holds only while that character's entry stays there. An
// unknown id gives null.
const LmdCharacter* Lmd::find(uint32_t id) const {
    auto it = characters.find(id);
    return it == characters.end() ? nullptr : &it->second;
}

namespace {

// Stream bytes are copied straight into these structs, so their sizes must equal the entry sizes
// in the file. Field order matters just as much but is not checked here. LmdAtlas is read field by
// field and needs no such check.
static_assert(sizeof(LmdColor) == 8 && sizeof(LmdMatrix) == 24 && sizeof(LmdPosition) == 8 &&
              sizeof(LmdBounds) == 16 && sizeof(LmdVertex) == 16);

// Ends the collecting of tags in lmb_parse and is the one tag on which Reader::run succeeds.
constexpr uint32_t kTagEnd = 0xFF00;

// A view of one tag. `data` points into the caller's buffer, so a Tag must not outlive it.
struct Tag {
    uint32_t type = 0;
    uint64_t offset = 0;  // of the header in the stream
    const uint8_t* data = nullptr;
    uint64_t size = 0;  // data bytes

    // Fields whose bytes lie beyond the tag read as 0.
    uint32_t u32(uint64_t at) const {
        // With a size of 8, a read at 4 is the last that fits and a read at 5 gives 0. The bytes
        // go through memcpy because nothing promises their alignment.
        if (at + 4 > size) return 0;
        uint32_t v;
        std::memcpy(&v, data + at, 4);
        return v;
    }
    uint16_t u16(uint64_t at) const {
        if (at + 2 > size) return 0;
        uint16_t v;
        std::memcpy(&v, data + at, 2);
        return v;
    }
    uint8_t u8(uint64_t at) const { return at < size ? data[at] : 0; }
    int32_t i32(uint64_t at) const { return static_cast<int32_t>(u32(at)); }
    float f32(uint64_t at) const {
        uint32_t bits = u32(at);
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
};

// Walks the tag list once, front to back. All handlers share the cursor `at_`, so the order in
// which they call next() is the grammar of the stream.
class Reader {
public:
    Reader(std::vector<Tag> tags, Lmd& lmd) : tags_(std::move(tags)), lmd_(lmd) {}

    bool run(std::string& error);

private:
    // The next tag of the table, or null after "ran out of tags".
    const Tag* next() {
        if (at_ >= tags_.size()) {
            fail("ran out of tags");
            return nullptr;
        }
        return &tags_[at_++];
    }
    void fail(const std::string& text) {
        // Only the first message is kept, as it is the one nearest to the cause.
        if (error_.empty()) error_ = text;
    }
    void unexpected(const char* owner, const Tag& t) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s: unexpected tag 0x%04x at 0x%zx", owner, t.type,
                      static_cast<size_t>(t.offset));
        fail(buf);
    }
    void warn(const char* text) { lmd_.warnings.emplace_back(text); }

    bool strings(const Tag& t, bool symbols);
    template <class T>
    void table(const Tag& t, uint64_t entry, std::vector<T>& out);
    void atlases(const Tag& t);
    bool content();
    bool define(const Tag& t);
    bool shape(const Tag& t, LmdCharacter& c);
    bool sprite(const Tag& t, LmdCharacter& c);
    bool frame(const Tag& t, LmdFrame& f);
    bool skip(uint64_t count, const char* owner, uint32_t type_a, uint32_t type_b);

    std::vector<Tag> tags_;
    size_t at_ = 0;
    Lmd& lmd_;
    std::string error_;
};

// String tables: a count, then entries of a length word and the bytes, padded to a multiple of 4 (symbol
// strings also carry a NUL inside that padding).
bool Reader::strings(const Tag& t, bool symbols) {
    // Entries are appended in stream order because the rest of the model refers to strings and
    // actions by index.
    const uint32_t n = t.u32(0);
    uint64_t off = 4;
    for (uint32_t i = 0; i < n; ++i) {
        if (off + 4 > t.size) {
            fail("string table entry outside its tag");
            return false;
        }
        const uint64_t len = t.u32(off);
        if (off + 4 + len > t.size) {
            fail("string outside its tag");
            return false;
        }
        const char* p = reinterpret_cast<const char*>(t.data + off + 4);
        if (symbols)
            lmd_.strings.emplace_back(p, len);
        else
            lmd_.actions.emplace_back(t.data + off + 4, t.data + off + 4 + len);
        // Symbols reserve room for the NUL: a symbol of 4 bytes takes 4 + 8 = 12 bytes, an action
        // block of 4 bytes takes 4 + 4 = 8. With 3 bytes both take 8.
        off += 4 + (symbols ? ((len + 4) & ~uint64_t{3}) : ((len + 3) & ~uint64_t{3}));
    }
    if (off != t.size || t.size < 4) warn("string table size mismatch");
    return true;
}

// Copies a whole table at once; `entry` must be sizeof(T). The size check comes before the resize,
// so a wild count cannot allocate: 3 entries of 8 bytes need a tag of exactly 28. On a mismatch
// `out` stays as it was.
template <class T>
void Reader::table(const Tag& t, uint64_t entry, std::vector<T>& out) {
    const uint64_t n = t.u32(0);
    if (t.size != 4 + entry * n) {
        warn("table size mismatch");
        return;
    }
    out.resize(n);
    if (n) std::memcpy(out.data(), t.data + 4, n * entry);
}

void Reader::atlases(const Tag& t) {
    if (t.size < 4) return;
    // Entries that start past the tag would read as all zeros; a count far beyond the tag is not trusted
    // to allocate them.
    const uint64_t room = (t.size - 4 + 15) / 16;
    // A tag of 24 bytes has 20 after the count, and (20 + 15) / 16 = 2 entries start inside it;
    // the missing fields of the second read as 0.
    const uint64_t n = std::min<uint64_t>(t.u32(0), room);
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t at = 4 + 16 * i;
        lmd_.atlases.push_back({t.u32(at), t.u32(at + 4), t.f32(at + 8), t.f32(at + 12)});
    }
}

// Moves the cursor past child tags whose content the model does not keep, while still checking
// their types. An oversized count ends with the list, where next() fails.
bool Reader::skip(uint64_t count, const char* owner, uint32_t type_a, uint32_t type_b) {
    for (uint64_t i = 0; i < count; ++i) {
        const Tag* t = next();
        if (!t) return false;
        if (t->type != type_a && t->type != type_b) {
            unexpected(owner, *t);
            return false;
        }
    }
    return true;
}

bool Reader::shape(const Tag& t, LmdCharacter& c) {
    c.bounds_index = t.u32(8);
    if (!skip(t.u32(12), "Shape", 0xF023, 0xF023)) return false;
    const uint32_t count = t.u32(16);
    for (uint32_t i = 0; i < count; ++i) {
        const Tag* g = next();
        if (!g) return false;
        if (g->type != 0xF024) {
            unexpected("Shape", *g);
            return false;
        }
        const uint16_t nv = g->u16(6);
        const uint64_t ni = g->u32(8);
        // Twelve bytes of header, 16 per vertex and 2 per index, rounded up to a multiple of 4: 3
        // vertices and 3 indices make 12 + 48 + 6 = 66, so 68 bytes. The sum is 64-bit and is
        // checked before any vector is sized from the counts.
        const uint64_t want = (12 + 16 * uint64_t{nv} + 2 * ni + 3) & ~uint64_t{3};
        if (g->size != want) {
            warn("graphic size does not match its vertex/index counts");
            // The tag has already been consumed, so dropping this graphic leaves the cursor right
            // for the next one.
            continue;
        }
        LmdGraphic gr;
        gr.atlas = g->u32(0);
        gr.fill = g->u16(4);
        gr.vertices.resize(nv);
        if (nv) std::memcpy(gr.vertices.data(), g->data + 12, 16 * uint64_t{nv});
        gr.indices.resize(ni);
        if (ni) std::memcpy(gr.indices.data(), g->data + 12 + 16 * uint64_t{nv}, 2 * ni);
        // This upholds the promise of LmdGraphic that the indices form whole triangles and stay
        // below the vertex count.
        bool good = ni % 3 == 0;
        for (uint16_t x : gr.indices) good = good && x < nv;
        if (!good) {
            warn("graphic with bad indices");
            continue;
        }
        c.graphics.push_back(std::move(gr));
    }
    return true;
}

// The frame's operations follow it as separate tags, and a place operation brings further tags of
// its own, which must be consumed before the next child is read.
bool Reader::frame(const Tag& t, LmdFrame& f) {
    f.id = t.u32(0);
    const uint32_t count = t.u32(4);
    for (uint32_t i = 0; i < count; ++i) {
        const Tag* ct = next();
        if (!ct) return false;
        const Tag& c = *ct;
        LmdFrameChild ch;
        switch (c.type) {
        case 0x0004: {
            ch.kind = kLmdPlace;
            ch.character = c.u32(0);
            ch.placement_id = c.u32(4);
            ch.name = c.u32(12);
            ch.mode = c.u16(16);
            ch.blend = c.u16(18);
            ch.depth = c.u16(20);
            ch.clip_depth = c.u16(22);
            // These three are read as signed so that a stored 0xFFFFFFFF becomes the -1 that means
            // "keep".
            ch.transform = c.i32(28);
            ch.color_mul = c.i32(32);
            ch.color_add = c.i32(36);
            const uint32_t skipped = c.u32(40), events = c.u32(44);
            // The skipped tags come before the event tags and may be of any type.
            for (uint32_t k = 0; k < skipped; ++k)
                if (!next()) return false;
            for (uint32_t e = 0; e < events; ++e) {
                const Tag* ev = next();
                if (!ev) return false;
                // An event tag of another type or too short is left out, but it still counts as
                // one of `events`.
                if (ev->type == 0xF014 && ev->size >= 8) ch.clip_actions.push_back({ev->u32(0), ev->u8(4)});
            }
            break;
        }
        case 0x0005:
            ch.kind = kLmdRemove;
            ch.depth = static_cast<uint16_t>(c.u32(4));
            break;
        case 0x000C:
            ch.kind = kLmdAction;
            ch.action = c.u32(0);
            ch.init = static_cast<uint8_t>(c.u32(4));
            break;
        default:
            // The stray tag uses up one of the frame's children and adds none to the model.
            warn("unexpected frame child tag");
            continue;
        }
        f.children.push_back(std::move(ch));
    }
    return true;
}

bool Reader::sprite(const Tag& t, LmdCharacter& c) {
    c.class_name = t.u32(8);
    const uint64_t want_labels = t.u32(12), want_frames = t.u32(16), want_keys = t.u32(20);
    // Labels, frames and keyframes may come in any order, so reading goes on until all three
    // counts are reached. One list can overshoot meanwhile: with 1 label and 2 frames announced,
    // label, label, frame, frame leaves 2 labels, which are kept with a warning.
    while (c.labels.size() < want_labels || c.frames.size() < want_frames || c.keyframes.size() < want_keys) {
        const Tag* s = next();
        if (!s) return false;
        if (s->type == 0x0001 || s->type == 0xF105) {
            LmdFrame f;
            if (!frame(*s, f)) return false;
            (s->type == 0x0001 ? c.frames : c.keyframes).push_back(std::move(f));
        } else if (s->type == 0x002B) {
            c.labels.push_back({s->u32(0), s->u32(4)});
        } else {
            unexpected("Sprite", *s);
            return false;
        }
    }
    if (c.labels.size() > want_labels || c.frames.size() > want_frames || c.keyframes.size() > want_keys)
        warn("sprite label/frame/keyframe counts differ from its header");
    return true;
}

// Builds one character together with the child tags that belong to it. An unknown type stops the
// load, since the number of its child tags would be unknown too.
bool Reader::define(const Tag& t) {
    LmdCharacter c;
    c.id = t.u32(0);
    switch (t.type) {
    case 0xF022:
        c.kind = kLmdShape;
        if (!shape(t, c)) return false;
        break;
    case 0x0027:
        c.kind = kLmdSprite;
        if (!sprite(t, c)) return false;
        break;
    case 0x0025:
        c.kind = kLmdTextField;
        c.initial_text = t.u32(8);
        c.bounds_index = t.u32(20);
        c.alignment = t.u8(32);
        c.font_size = t.f32(44);
        break;
    case 0x000B:
        c.kind = kLmdStaticText;
        c.bounds_index = t.u32(12);
        if (!skip(t.u32(16), "StaticText", 0xF00E, 0xF00E)) return false;
        break;
    case 0x0007:
        c.kind = kLmdButton;
        // One operand is widened first, so that the sum of two 32-bit counts cannot wrap.
        if (!skip(uint64_t{t.u32(20)} + t.u32(24), "Button", 0xF018, 0xF019)) return false;
        break;
    default:
        unexpected("Defines", t);
        return false;
    }
    // A later definition of the same id replaces the earlier one completely.
    auto [it, fresh] = lmd_.characters.try_emplace(c.id);
    if (!fresh) warn("character defined twice");
    it->second = std::move(c);
    return true;
}

bool Reader::content() {
    const Tag* props = next();
    if (!props) return false;
    if (props->type != 0xF00C) {
        unexpected("Content", *props);
        return false;
    }
    lmd_.root = props->u32(12);
    lmd_.frame_rate = props->f32(28);
    lmd_.stage_width = props->f32(32);
    lmd_.stage_height = props->f32(36);
    const Tag* defines = next();
    if (!defines) return false;
    if (defines->type != 0xF00D) {
        unexpected("Properties", *defines);
        return false;
    }
    uint64_t count = 0;
    // Five counts lie side by side at offsets 0 to 16. Only their sum is used, as define() goes by
    // the type of each tag.
    for (int i = 0; i < 5; ++i) count += defines->u32(4 * i);
    for (uint64_t i = 0; i < count; ++i) {
        const Tag* d = next();
        if (!d || !define(*d)) return false;
    }
    return true;
}

// Success needs the end tag: a list that runs out first leaves the message of next() as the error.
bool Reader::run(std::string& error) {
    for (;;) {
        const Tag* t = next();
        if (!t) break;
        bool ok = true;
        switch (t->type) {
        // Known tags whose content is not kept; they pass without a warning.
        case 0x000A:
        case 0xF008:
        case 0xF009:
        case 0xF00A:
            break;
        case 0xF001: ok = strings(*t, true); break;
        case 0xF005: ok = strings(*t, false); break;
        case 0xF002: table(*t, 8, lmd_.colors); break;
        case 0xF003: table(*t, 24, lmd_.transforms); break;
        case 0xF004: table(*t, 16, lmd_.bounds); break;
        case 0xF103: table(*t, 8, lmd_.positions); break;
        case 0xF007: atlases(*t); break;
        case 0xF00B: ok = content(); break;
        case kTagEnd: {
            // Checked only at the end, when the root id and all characters have been read. A
            // missing root does not fail the load.
            const LmdCharacter* r = lmd_.find(lmd_.root);
            if (!r || r->kind != kLmdSprite) warn("no root sprite");
            return true;
        }
        default: warn("unexpected top-level tag"); break;
        }
        if (!ok) break;
    }
    error = error_;
    return false;
}

}  // namespace

bool lmb_parse(const uint8_t* data, size_t size, Lmd& lmd, std::string& error) {
    // The size test comes first because the header fields below are read without further checks.
    if (size < 64 || std::memcmp(data, "LMB\0", 4) != 0) {
        error = "not an LMB";
        return false;
    }
    lmd.lmb_size = size;
    uint32_t version, flags;
    std::memcpy(&version, data + 8, 4);
    std::memcpy(&flags, data + 16, 4);
    // Bits 4 to 7 and everything above bit 15 are ignored in the flags: 0x12 passes as 2, 0x102
    // does not.
    if (version != 0x10010200u || (flags & 0xFF0Fu) != 2) {
        error = "LMB header rejected";
        return false;
    }
    std::vector<Tag> tags;
    uint64_t pos = 64;
    while (pos < size) {
        if (pos + 8 > size) {
            error = "tag header outside the LMB";
            return false;
        }
        Tag t;
        uint32_t words;
        std::memcpy(&t.type, data + pos, 4);
        std::memcpy(&words, data + pos + 4, 4);
        t.offset = pos;
        // Widened before multiplying: a word count of 0x40000000 gives 4 GiB, which the next check
        // refuses, where 32-bit arithmetic would give 0.
        t.size = uint64_t{words} * 4;
        if (pos + 8 + t.size > size) {
            error = "tag runs past the LMB";
            return false;
        }
        t.data = data + pos + 8;
        tags.push_back(t);
        // Bytes after the end tag are not looked at.
        if (t.type == kTagEnd) break;
        pos += 8 + t.size;
    }
    return Reader(std::move(tags), lmd).run(error);
}

bool lmd_load(const std::string& path, Lmd& lmd, std::string& error) {
    const std::vector<uint8_t> bytes = load(path);
    const std::vector<XmdEntry> entries = xmd_entries(bytes);
    if (entries.empty()) {
        error = bytes.empty() ? "cannot read " + path : "not an XMD container";
        return false;
    }
    const XmdEntry& first = entries.front();
    if (!lmb_parse(bytes.data() + first.offset, first.size, lmd, error)) return false;

    namespace fs = std::filesystem;
    const fs::path p(path);
    const std::string stem = p.stem().string();
    std::string folder = p.parent_path().string();
    // A bare file name has an empty parent path, which means the current folder.
    if (folder.empty()) folder = ".";
    for (const std::string& name : game_dir_names(folder)) {
        const fs::path candidate = fs::path(folder) / name;
        const std::string ext = ascii_lower(candidate.extension().string());
        // The extension matches in any case, the stem only exactly: for "a.lmd", "a.NUT" fits and
        // "A.nut" does not. If several names fit, the last one listed wins; if none does, the load
        // still succeeds.
        if (ext == ".nut" && candidate.stem().string() == stem) lmd.nut_path = candidate.string();
    }
    return true;
}

}  // namespace vl
