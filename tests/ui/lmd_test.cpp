/*
 * Builds small LMB streams tag by tag, damages some of them and checks what the reader returns.
 * Most tests parse the bytes in memory; those about files wrap the stream in its container, write
 * it to a temporary folder and load it from there. Two outcomes are kept apart throughout: an
 * error ends the parse with one message, while a warning lets it go on without the damaged part.
 * Expected messages are compared as whole strings, so a change of wording in the reader has to be
 * made here too.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "fixtures/lmb_writer.h"
#include "fixtures/temp_dir.h"
#include "ui/lmd.h"

namespace {

using namespace vl::test;

// Built from the range and not from a C string, so zero bytes in the middle of a file are kept.
std::string as_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The movie is kept even when ok is false, because the header test looks at what a refused stream
// has already set.
struct Parsed {
    bool ok = false;
    std::string error;
    vl::Lmd lmd;
};

// Each call starts with a new Lmd, so no table or warning carries over from an earlier case.
Parsed parse(const Bytes& lmb) {
    Parsed p;
    p.ok = vl::lmb_parse(lmb.data(), lmb.size(), p.lmd, p.error);
    return p;
}

// Uses the writer's default header; the header test calls lmb_stream with its own words instead.
Parsed parse_tags(const LmbTags& tags) { return parse(lmb_stream(tags)); }

// A sprite with one empty frame: the smallest valid root.
LmbTags root_sprite(uint32_t id = 1) { return lmb_sprite({id, 0, {{}}, {}, {}}); }

// Puts the given tags first, then a content block with the characters, then End. The root sprite
// is added after the characters and its id is the one the properties name, so a caller must not
// use that id for a character of its own unless it wants the "character defined twice" warning.
LmbTags with_root(LmbTags before, const std::vector<LmbTags>& characters, uint32_t root = 1) {
    std::vector<LmbTags> all = characters;
    all.push_back(root_sprite(root));
    for (const LmbTag& t : lmb_content({root}, all)) before.push_back(t);
    before.push_back(lmb_end());
    return before;
}

// Spells the reader's message for a tag in the wrong place. The type is padded to four digits and
// the offset is not: type 0x1234 at byte 64 under "Shape" gives "Shape: unexpected tag 0x1234 at
// 0x40".
std::string hex_message(const char* owner, uint32_t type, uint64_t at) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s: unexpected tag 0x%04x at 0x%zx", owner, type, static_cast<size_t>(at));
    return buf;
}

// The values differ from one another wherever a mix-up of neighbouring fields could go unnoticed,
// and the loaded movie must come back without a warning.
TEST(LmdReader, ReadsEveryTableAndCharacter) {
    LmbMovie m;
    // Other tags name these by index: the place uses 2 (btn_a), the text field 3, the sprite's
    // class name and its label 4. The non-ASCII entry checks that the bytes come back unchanged.
    m.strings = {"root", "", "btn_a", "日本", "label1"};
    // Colour parts are signed and wider than a byte: -1 and 256 must both survive the reading.
    m.colors = {{255, 128, -1, 256}, {1, 2, 3, 4}};
    m.transforms = {{1, 0.5f, -0.5f, 2, 10, 20}};
    m.positions = {{3.5f, -4}};
    m.bounds = {{0, 1, 100, 50}, {-5, -6, 7, 8}};
    m.atlases = {{7, 2, 256, 128}, {9, 4, 64, 32}};
    m.actions = {{0x07, 0x00}, {}, {0x96, 0x02, 0x00, 0x05, 0x01, 0x00}};
    m.props = {1, 30, 640, 480};
    // The order is atlas, fill, vertices (x, y, u, v) and indices. This one is a single triangle,
    // the next a quad made of two.
    LmbGraphic solid{1, 0, {{0, 0, 0, 0}, {10, 0, 1, 0}, {10, 10, 1, 1}}, {0, 1, 2}};
    LmbGraphic tex{0, 64, {{0, 0, 0, 0}, {5, 0, 1, 0}, {5, 5, 1, 1}, {0, 5, 0, 1}}, {0, 1, 2, 0, 2, 3}};
    m.characters.push_back(lmb_shape(5, {solid, tex}, 0x1234, 2));
    LmbPlace place;
    place.character = 5;
    place.placement_id = 77;
    place.name = 2;
    place.mode = 3;
    place.blend = 8;
    place.depth = 16384;
    place.clip_depth = 16390;
    // Only the top bit is set, the lowest 32-bit value; it must come back as it is and not be
    // taken for a plain index or for -1.
    place.transform = int32_t(0x80000000u);
    place.color_mul = 1;
    place.color_add = -1;
    // Each pair is an action and an event. The two pairs mirror each other, so swapping the fields
    // would show in the checks below.
    place.clip_actions = {{2, 0}, {0, 2}};
    place.skipped = 1;
    LmbSprite s;
    s.id = 1;
    s.class_name = 4;
    s.frames = {{lmb_place(place), {lmb_do_action(0, 1)}}, {{lmb_remove(16384)}}};
    s.keyframes = {{{lmb_do_action(2, 0)}}};
    s.labels = {{4, 1}};
    m.characters.push_back(lmb_sprite(s));
    m.characters.push_back({lmb_text_field(9, 3, 1, 2, 18.5f)});
    m.characters.push_back(lmb_static_text(10, 0xAA, 2));
    m.characters.push_back(lmb_button(11, 1, 2));

    TempDir dir;
    const std::string path = dir.file("MOVIE.LMD");
    const Bytes lmb = make_lmb(m);
    // The container gets a second entry of 16 filler bytes. The size check below shows that only
    // the first entry is read as the movie.
    write_text(path, as_text(lmd_file(lmb, {Bytes(16, 0xEE)})));
    // The content is no texture at all: loading the movie only finds this file by name and stores
    // its path.
    write_text(dir.file("MOVIE.nut"), "x");

    vl::Lmd lmd;
    std::string error;
    ASSERT_TRUE(vl::lmd_load(path, lmd, error)) << error;
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(lmd.warnings.empty()) << lmd.warnings.front();
    EXPECT_EQ(lmd.lmb_size, lmb.size());
    EXPECT_EQ(lmd.strings, m.strings);
    ASSERT_EQ(lmd.colors.size(), 2u);
    EXPECT_EQ(lmd.colors[0].r, 255);
    EXPECT_EQ(lmd.colors[0].b, -1);
    EXPECT_EQ(lmd.colors[0].a, 256);
    EXPECT_EQ(lmd.colors[1].g, 2);
    ASSERT_EQ(lmd.transforms.size(), 1u);
    EXPECT_EQ(lmd.transforms[0].c, -0.5f);
    EXPECT_EQ(lmd.transforms[0].ty, 20);
    ASSERT_EQ(lmd.positions.size(), 1u);
    EXPECT_EQ(lmd.positions[0].y, -4);
    ASSERT_EQ(lmd.bounds.size(), 2u);
    EXPECT_EQ(lmd.bounds[1].left, -5);
    ASSERT_EQ(lmd.atlases.size(), 2u);
    EXPECT_EQ(lmd.atlases[1].id, 9u);
    EXPECT_EQ(lmd.atlases[1].name, 4u);
    EXPECT_EQ(lmd.atlases[0].width, 256);
    ASSERT_EQ(lmd.actions.size(), 3u);
    EXPECT_EQ(lmd.actions[0], (std::vector<uint8_t>{0x07, 0x00}));
    EXPECT_TRUE(lmd.actions[1].empty());
    EXPECT_EQ(lmd.actions[2].size(), 6u);
    EXPECT_EQ(lmd.root, 1u);
    EXPECT_EQ(lmd.frame_rate, 30);
    EXPECT_EQ(lmd.stage_width, 640);
    EXPECT_EQ(lmd.stage_height, 480);
    EXPECT_EQ(lmd.nut_path, dir.file("MOVIE.nut"));
    ASSERT_EQ(lmd.characters.size(), 5u);

    const vl::LmdCharacter* shape = lmd.find(5);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->kind, vl::kLmdShape);
    // The movie has only two bounds, yet the index comes back as written, with no error or
    // warning: whoever uses bounds_index has to check its range. The same holds for 0xAA in the
    // static text below.
    EXPECT_EQ(shape->bounds_index, 0x1234u);
    ASSERT_EQ(shape->graphics.size(), 2u);
    EXPECT_EQ(shape->graphics[0].atlas, 1u);
    EXPECT_EQ(shape->graphics[0].fill, 0);
    EXPECT_EQ(shape->graphics[0].indices.size(), 3u);
    EXPECT_EQ(shape->graphics[1].fill, 64);
    ASSERT_EQ(shape->graphics[1].vertices.size(), 4u);
    EXPECT_EQ(shape->graphics[1].vertices[2].x, 5);
    EXPECT_EQ(shape->graphics[1].vertices[3].v, 1);
    EXPECT_EQ(shape->graphics[1].indices[5], 3);

    const vl::LmdCharacter* sprite = lmd.find(1);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->kind, vl::kLmdSprite);
    EXPECT_EQ(sprite->class_name, 4u);
    ASSERT_EQ(sprite->labels.size(), 1u);
    EXPECT_EQ(sprite->labels[0].name, 4u);
    EXPECT_EQ(sprite->labels[0].frame, 1u);
    ASSERT_EQ(sprite->frames.size(), 2u);
    // The place and the action only: neither the place's clip actions nor its skipped sub-tag
    // become children of the frame.
    ASSERT_EQ(sprite->frames[0].children.size(), 2u);
    const vl::LmdFrameChild& p = sprite->frames[0].children[0];
    EXPECT_EQ(p.kind, vl::kLmdPlace);
    EXPECT_EQ(p.character, 5u);
    EXPECT_EQ(p.placement_id, 77u);
    EXPECT_EQ(p.name, 2u);
    EXPECT_EQ(p.mode, 3);
    EXPECT_EQ(p.blend, 8);
    EXPECT_EQ(p.depth, 16384);
    EXPECT_EQ(p.clip_depth, 16390);
    // The comparison is made on the signed type, as the top bit makes this value negative.
    EXPECT_EQ(p.transform, int32_t(0x80000000u));
    EXPECT_EQ(p.color_mul, 1);
    EXPECT_EQ(p.color_add, -1);
    ASSERT_EQ(p.clip_actions.size(), 2u);
    EXPECT_EQ(p.clip_actions[0].action, 2u);
    EXPECT_EQ(p.clip_actions[1].event, 2);
    const vl::LmdFrameChild& a = sprite->frames[0].children[1];
    EXPECT_EQ(a.kind, vl::kLmdAction);
    EXPECT_EQ(a.action, 0u);
    EXPECT_EQ(a.init, 1);
    ASSERT_EQ(sprite->frames[1].children.size(), 1u);
    EXPECT_EQ(sprite->frames[1].children[0].kind, vl::kLmdRemove);
    EXPECT_EQ(sprite->frames[1].children[0].depth, 16384);
    EXPECT_EQ(sprite->frames[1].id, 1u);
    // Keyframes have a list of their own and do not add to the two frames counted above.
    ASSERT_EQ(sprite->keyframes.size(), 1u);
    EXPECT_EQ(sprite->keyframes[0].children[0].action, 2u);
    EXPECT_EQ(sprite->keyframes[0].children[0].init, 0);

    const vl::LmdCharacter* field = lmd.find(9);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->kind, vl::kLmdTextField);
    EXPECT_EQ(field->initial_text, 3u);
    EXPECT_EQ(field->bounds_index, 1u);
    EXPECT_EQ(field->alignment, 2);
    EXPECT_EQ(field->font_size, 18.5f);
    EXPECT_EQ(lmd.find(10)->kind, vl::kLmdStaticText);
    EXPECT_EQ(lmd.find(10)->bounds_index, 0xAAu);
    EXPECT_EQ(lmd.find(11)->kind, vl::kLmdButton);
    // An id that no character has gives null, so callers must check the result before using it.
    EXPECT_EQ(lmd.find(12), nullptr);
}

// An empty file and a missing one give the same message with the path in it; the messages about
// the content carry no path.
TEST(LmdReader, FileErrors) {
    TempDir dir;
    vl::Lmd lmd;
    std::string error;
    write_text(dir.file("empty.LMD"), "");
    EXPECT_FALSE(vl::lmd_load(dir.file("empty.LMD"), lmd, error));
    EXPECT_EQ(error, "cannot read " + dir.file("empty.LMD"));
    EXPECT_FALSE(vl::lmd_load(dir.file("missing.LMD"), lmd, error));
    EXPECT_EQ(error, "cannot read " + dir.file("missing.LMD"));
    write_text(dir.file("text.LMD"), "this is no container at all");
    EXPECT_FALSE(vl::lmd_load(dir.file("text.LMD"), lmd, error));
    EXPECT_EQ(error, "not an XMD container");
    // An entry that is no LMB stream fails with the stream's message.
    write_text(dir.file("odd.LMD"), as_text(lmd_file(Bytes(80, 1))));
    EXPECT_FALSE(vl::lmd_load(dir.file("odd.LMD"), lmd, error));
    EXPECT_EQ(error, "not an LMB");
}

// Needs a file system that tells upper from lower case; elsewhere menu.nut and MENU.NUT would be
// one file.
TEST(LmdReader, TextureFileIsTheLastSameStemNut) {
    TempDir dir;
    const Bytes file = lmd_file(lmb_stream(with_root({}, {})));
    write_text(dir.file("MENU.LMD"), as_text(file));
    write_text(dir.file("menu.nut"), "x");      // stem differs in case: no match
    write_text(dir.file("MENU.NUT"), "x");      // extension in upper case: a match
    write_text(dir.file("MENU.nut.bak"), "x");  // another extension
    vl::Lmd lmd;
    std::string error;
    ASSERT_TRUE(vl::lmd_load(dir.file("MENU.LMD"), lmd, error)) << error;
    EXPECT_EQ(lmd.nut_path, dir.file("MENU.NUT"));

    // The folder still holds MENU.NUT, but another movie's texture file must not be taken: the
    // path stays empty and the load succeeds.
    write_text(dir.file("solo.LMD"), as_text(file));
    vl::Lmd none;
    ASSERT_TRUE(vl::lmd_load(dir.file("solo.LMD"), none, error));
    EXPECT_EQ(none.nut_path, "");
}

TEST(LmdReader, HeaderChecks) {
    Bytes good = lmb_stream(with_root({}, {}));
    // One byte less than the 64-byte header. The refusal comes before the size is stored, unlike
    // the rejected header words below.
    Bytes short_magic(good.begin(), good.begin() + 63);
    Parsed p = parse(short_magic);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, "not an LMB");
    EXPECT_EQ(p.lmd.lmb_size, 0u);

    Bytes bad_magic = good;
    bad_magic[3] = 'X';
    EXPECT_EQ(parse(bad_magic).error, "not an LMB");

    // The first header word is one higher than the 0x10010200 used in the accepted case below.
    p = parse(lmb_stream(with_root({}, {}), {0x10010201, 2}));
    EXPECT_EQ(p.error, "LMB header rejected");
    EXPECT_EQ(p.lmd.lmb_size, good.size());  // set even though refused
    // Here the second word is at fault: 0x0102 has bit 8 set and the next line's 0x0003 has bit 0
    // set. 0xFFFF00F2 still passes with bits 4 to 7 and 16 to 31 set.
    EXPECT_EQ(parse(lmb_stream(with_root({}, {}), {0x10010200, 0x0102})).error, "LMB header rejected");
    EXPECT_EQ(parse(lmb_stream(with_root({}, {}), {0x10010200, 0x0003})).error, "LMB header rejected");
    EXPECT_TRUE(parse(lmb_stream(with_root({}, {}), {0x10010200, 0xFFFF00F2})).ok);  // masked bits ignored
}

// Where a case names an owner, the offending tag must be the last in its list: the expected type
// and offset are taken from there. Tags put after it would make the test look for the wrong
// message.
TEST(LmdReader, StructureFailures) {
    // A type the reader does not expect in any of the places where it is put below.
    const LmbTag junk{0x1234, Bytes(4, 0)};
    LmbTags content_bad{{0xF00B, {}}, junk};
    LmbTags props_bad{{0xF00B, {}}, lmb_properties({1}), junk};
    LmbTags defines_bad = lmb_content({1}, {});
    // The count now announces one definition, and the junk tag stands where it should be.
    defines_bad.back().data[0] = 1;
    defines_bad.push_back(junk);
    LmbTags shape_bad = lmb_content({1}, {lmb_shape(2, {}, 0, 1)});
    shape_bad.back() = junk;  // in place of the 0xF023
    LmbTags shape_graphic_bad = lmb_content({1}, {lmb_shape(2, {LmbGraphic{}})});
    shape_graphic_bad.back().type = 0xF023;  // a graphic slot holding another type
    LmbTags sprite_bad = lmb_content({1}, {lmb_sprite({1, 0, {{}}, {}, {}})});
    sprite_bad.back() = junk;
    LmbTags static_bad = lmb_content({1}, {lmb_static_text(3, 0, 1)});
    static_bad.back() = junk;
    LmbTags button_bad = lmb_content({1}, {lmb_button(3, 1, 0)});
    // The type is a known one this time, but not the one a button must be followed by.
    button_bad.back() = {0xF00E, {}};
    LmbTags out_of_tags = lmb_content({1}, {lmb_sprite({1, 0, {{}, {}}, {}, {}})});
    out_of_tags.pop_back();  // the second frame is missing
    // The place announces three further sub-tags and the last is taken away, so the stream ends
    // while the reader is still counting them.
    LmbTags place_out = lmb_content({1}, {lmb_sprite({1, 0, {{lmb_place({.character = 1, .skipped = 3})}}, {}, {}})});
    place_out.pop_back();

    struct Case {
        const char* what;
        LmbTags tags;
        std::string message;  // empty: computed from the last tag's offset
        const char* owner = nullptr;
    } cases[] = {
        {"no tags", {}, "ran out of tags"},
        {"no End", {lmb_strings({"a"})}, "ran out of tags"},
        {"content", content_bad, "", "Content"},
        {"properties", props_bad, "", "Properties"},
        {"defines", defines_bad, "", "Defines"},
        {"shape", shape_bad, "", "Shape"},
        {"shape graphic", shape_graphic_bad, "", "Shape"},
        {"sprite", sprite_bad, "", "Sprite"},
        {"static text", static_bad, "", "StaticText"},
        {"button", button_bad, "", "Button"},
        {"sprite out of tags", out_of_tags, "ran out of tags"},
        {"place sub-tags out of tags", place_out, "ran out of tags"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse_tags(c.tags);
        EXPECT_FALSE(p.ok) << c.what;
        std::string want = c.message;
        // Recomputed from the tags themselves, so a case can change its contents without a new
        // offset being worked out by hand.
        if (c.owner) want = hex_message(c.owner, c.tags.back().type, lmb_tag_offsets(c.tags).back());
        EXPECT_EQ(p.error, want) << c.what;
    }

    // Tag framing and string tables.
    Bytes header_cut = lmb_stream({lmb_strings({"a"})});
    // Four bytes cannot hold a tag's type and its length, which take four bytes each.
    header_cut.resize(header_cut.size() + 4, 0);
    EXPECT_EQ(parse(header_cut).error, "tag header outside the LMB");
    Bytes past = lmb_stream({});
    put32(past, 64, 0xF001);
    // The length counts 32-bit words, so 100 announces 400 bytes, far more than follow.
    put32(past, 68, 100);
    past.resize(past.size() + 16, 0);
    EXPECT_EQ(parse(past).error, "tag runs past the LMB");
    LmbTag entry_out = lmb_strings({"ab"});
    put32(entry_out.data, 0, 2);  // two entries announced, one present
    EXPECT_EQ(parse_tags({entry_out, lmb_end()}).error, "string table entry outside its tag");
    LmbTag string_out = lmb_strings({"ab"});
    put32(string_out.data, 4, 9);  // longer than the tag
    EXPECT_EQ(parse_tags({string_out, lmb_end()}).error, "string outside its tag");
    LmbTag action_out = lmb_actions({{1, 2, 3}});
    put32(action_out.data, 4, 0xFFFFFFFF);  // would wrap in 32-bit arithmetic
    EXPECT_EQ(parse_tags({action_out, lmb_end()}).error, "string outside its tag");
}

// Every stream here must parse to the end. The damaged part is dropped or cut down, and the list
// of warnings must match exactly, with nothing extra.
TEST(LmdReader, WarningsKeepReading) {
    // Four bytes more than the one colour needs. The strings below get the same treatment.
    LmbTag colors_long = lmb_colors({{1, 2, 3, 4}});
    colors_long.data.resize(colors_long.data.size() + 4, 0);
    LmbTag strings_long = lmb_strings({"a"});
    strings_long.data.resize(strings_long.data.size() + 4, 0);
    // No data at all, not even the count.
    LmbTag strings_short{0xF001, {}};
    // The count is zero but four more bytes follow it, so the size does not match an empty table.
    LmbTag empty_with_tail{0xF005, Bytes(8, 0)};
    LmbGraphic g{0, 1, {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}}, {0, 1, 2, 0, 2, 3}};
    LmbTags big_graphic = lmb_shape(2, {g});
    // Six indices and four vertices take 88 bytes, so 92 is one word too many.
    big_graphic.back().data.resize(92, 0);
    LmbGraphic five = g;
    // Five indices do not make whole triangles.
    five.indices = {0, 1, 2, 0, 2};
    LmbGraphic out_of_range = g;
    // With four vertices the highest valid index is 3.
    out_of_range.indices = {0, 1, 4};
    LmbSprite extra{3, 0, {{}, {}}, {{0, 0}}, {}};
    LmbTags sprite_extra = lmb_sprite(extra);
    put32(sprite_extra[0].data, 16, 1);  // header says 1 frame; 2 frames come before the label
    // The unknown child comes first, so the action after it shows that the reader goes on within
    // the same frame.
    LmbSprite odd_child{4, 0, {{{LmbTag{0x0099, Bytes(4, 0)}}, {lmb_do_action(0)}}}, {}, {}};

    struct Case {
        const char* what;
        LmbTags before;
        std::vector<LmbTags> characters;
        std::vector<std::string> warnings;
    } cases[] = {
        {"colours", {colors_long}, {}, {"table size mismatch"}},
        {"strings long", {strings_long}, {}, {"string table size mismatch"}},
        {"strings short", {strings_short}, {}, {"string table size mismatch"}},
        {"no blocks but bytes", {empty_with_tail}, {}, {"string table size mismatch"}},
        {"top-level", {LmbTag{0x0027, Bytes(8, 0)}}, {}, {"unexpected top-level tag"}},
        {"graphic size", {}, {big_graphic}, {"graphic size does not match its vertex/index counts"}},
        {"index count", {}, {lmb_shape(2, {five})}, {"graphic with bad indices"}},
        {"index range", {}, {lmb_shape(2, {out_of_range, g})}, {"graphic with bad indices"}},
        {"sprite counts", {}, {sprite_extra}, {"sprite label/frame/keyframe counts differ from its header"}},
        {"frame child", {}, {lmb_sprite(odd_child)}, {"unexpected frame child tag"}},
        {"twice", {}, {root_sprite(1), root_sprite(1)}, {"character defined twice", "character defined twice"}},
    };
    // with_root adds a further sprite with id 1 to every case. For "twice" that makes three
    // definitions of the same id, hence two warnings.
    for (const Case& c : cases) {
        const Parsed p = parse_tags(with_root(c.before, c.characters));
        EXPECT_TRUE(p.ok) << c.what << ": " << p.error;
        // Whole lists are compared, so a warning too many fails like a missing one.
        EXPECT_EQ(p.lmd.warnings, c.warnings) << c.what;
    }
    // The skipped graphic leaves the good one that follows.
    const Parsed p = parse_tags(with_root({}, {lmb_shape(2, {out_of_range, g})}));
    ASSERT_EQ(p.lmd.find(2)->graphics.size(), 1u);
    EXPECT_EQ(p.lmd.find(2)->graphics[0].indices.size(), 6u);
    // The colour table stays empty rather than half-read.
    EXPECT_TRUE(parse_tags(with_root({colors_long}, {})).lmd.colors.empty());
    // A sprite's frame list keeps both frames; the unknown child adds nothing but counts as a child.
    const Parsed q = parse_tags(with_root({}, {sprite_extra, lmb_sprite(odd_child)}));
    // Both frames are kept although the header announces one, and the label after them is still
    // found.
    EXPECT_EQ(q.lmd.find(3)->frames.size(), 2u);
    EXPECT_EQ(q.lmd.find(3)->labels.size(), 1u);
    ASSERT_EQ(q.lmd.find(4)->frames.size(), 1u);
    EXPECT_EQ(q.lmd.find(4)->frames[0].children.size(), 1u);
    EXPECT_EQ(q.lmd.find(4)->frames[0].children[0].kind, vl::kLmdAction);
}

// The size must fit the counts, rounded up to whole words. Four vertices of four floats take 64
// bytes, an index takes 2. Six indices fit 22 words: 88 - 64 - 12 leaves 12 bytes for the other
// fields. With three indices 12 + 64 + 6 = 82 bytes round up to 84, so 21 words pass and 20 do
// not.
TEST(LmdReader, GraphicSizesAreExact) {
    const std::array<float, 4> v{0, 0, 0, 0};
    struct Case {
        int indices, words;
        bool accepted;
    };
    for (auto [indices, words, accepted] : {Case{6, 22, true}, Case{6, 23, false}, Case{3, 21, true}, Case{3, 20, false}}) {
        LmbGraphic g{0, 1, {v, v, v, v}, {}};
        // The values stay between 0 and 2 and both counts are multiples of three, so the indices
        // are valid and only the size can get the graphic refused.
        for (int i = 0; i < indices; ++i) g.indices.push_back(static_cast<uint16_t>(i % 3));
        LmbTags shape = lmb_shape(2, {g});
        // The length in the tag and the data are set together, so the tag framing stays correct
        // and the test reaches the graphic's own check.
        shape.back().words = words;
        shape.back().data.resize(static_cast<size_t>(words) * 4, 0);
        const Parsed p = parse_tags(with_root({}, {shape}));
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.lmd.find(2)->graphics.size(), accepted ? 1u : 0u) << indices << " indices, " << words * 4;
    }
}

TEST(LmdReader, ShortTagsReadZeros) {
    // A 16-byte Properties tag sets the root and zeroes frame rate and stage size.
    LmbTags tags{{0xF00B, {}}, {0xF00C, Bytes(16, 0)}, {0xF00D, Bytes(4, 0)}, lmb_end()};
    // The root id is the last of the four words, at byte 12; the fields after it lie beyond the
    // tag.
    put32(tags[1].data, 12, 42);
    Parsed p = parse_tags(tags);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.lmd.root, 42u);
    EXPECT_EQ(p.lmd.frame_rate, 0);
    EXPECT_EQ(p.lmd.stage_width, 0);
    EXPECT_EQ(p.lmd.stage_height, 0);
    // No character has the id 42, so the root is kept as read and only a warning tells of it.
    EXPECT_EQ(p.lmd.warnings, std::vector<std::string>{"no root sprite"});

    // A 24-byte place tag: transform and colours are entry 0, not -1.
    LmbTags place = lmb_place({.character = 2, .depth = 5});
    // The depth lies within the first 24 bytes and is still read as 5; the fields cut off come out
    // as 0, which is a valid table index.
    place[0].data.resize(24);
    const Parsed q = parse_tags(with_root({}, {lmb_sprite({3, 0, {{place}}, {}, {}})}));
    ASSERT_TRUE(q.ok) << q.error;
    const vl::LmdFrameChild& c = q.lmd.find(3)->frames[0].children[0];
    EXPECT_EQ(c.depth, 5);
    EXPECT_EQ(c.transform, 0);
    EXPECT_EQ(c.color_mul, 0);
    EXPECT_EQ(c.color_add, 0);

    // Defaults stand until a Properties tag sets them.
    vl::Lmd fresh;
    // These differ from the zeros above: a short properties tag overwrites the defaults, while a
    // missing one would leave them.
    EXPECT_EQ(fresh.frame_rate, 60);
    EXPECT_EQ(fresh.stage_width, 1360);
}

TEST(LmdReader, EndStopsTheScanAndRootIsChecked) {
    Bytes b = lmb_stream(with_root({}, {}));
    // Three bytes are less than a tag header, so a scan going past End would fail with "tag header
    // outside the LMB".
    b.insert(b.end(), {1, 2, 3});  // garbage after End, not even a tag header
    EXPECT_TRUE(parse(b).ok);

    // Root missing, or naming a shape.
    LmbTags missing = lmb_content({9}, {root_sprite(1)});
    missing.push_back(lmb_end());
    EXPECT_EQ(parse_tags(missing).lmd.warnings, std::vector<std::string>{"no root sprite"});
    // The id exists here but belongs to a shape, which counts as no root, just like an id that is
    // missing.
    LmbTags shape_root = lmb_content({2}, {lmb_shape(2, {})});
    shape_root.push_back(lmb_end());
    const Parsed p = parse_tags(shape_root);
    // A movie without a usable root still parses, so callers must not take success as proof that
    // the root can be found and is a sprite.
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.lmd.warnings, std::vector<std::string>{"no root sprite"});
}

TEST(LmdReader, AtlasCountBeyondTheTagIsBounded) {
    LmbTag t = lmb_atlases({{1, 2, 3, 4}});
    // The count claims over four billion entries while the tag holds one. The reader must stop at
    // the end of the data and must not reserve memory by the count.
    put32(t.data, 0, 0xFFFFFFFF);
    const Parsed p = parse_tags(with_root({t}, {}));
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.lmd.atlases.size(), 1u);
    EXPECT_EQ(p.lmd.atlases[0].width, 3);
    LmbTag half = lmb_atlases({{1, 2, 3, 4}});
    // The count, the id and the name take four bytes each. An entry cut off in the middle is still
    // kept.
    half.data.resize(12);  // id and name only: the sizes read as 0
    const Parsed q = parse_tags(with_root({half}, {}));
    ASSERT_EQ(q.lmd.atlases.size(), 1u);
    EXPECT_EQ(q.lmd.atlases[0].name, 2u);
    EXPECT_EQ(q.lmd.atlases[0].width, 0);
    // A count of zero gives an empty list.
    EXPECT_TRUE(parse_tags(with_root({LmbTag{0xF007, Bytes(4, 0)}}, {})).lmd.atlases.empty());
}

}  // namespace
