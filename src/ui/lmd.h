// Layout movies: an LMD file is an XMD container whose first entry is an LMB tag stream; the textures its
// shapes use lie in a NUT file of the same stem beside it. lmd_load reads one into the in-memory model
// vl::Lmd, which is not changed afterwards.
//
// The reader is strict about structure and lenient about tables: a broken tag structure stops the load
// with one message, while a table of the wrong size, an unknown top-level tag or a bad graphic is skipped
// and noted in `warnings`.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vl {

// Colours: as a fill 255 is full intensity; as a colour-transform multiplier or addition 256 is 1.0.
struct LmdColor {
    int16_t r = 0, g = 0, b = 0, a = 0;
};

// (x, y) maps to (a·x + c·y + tx, b·x + d·y + ty).
struct LmdMatrix {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

struct LmdPosition {
    float x = 0, y = 0;
};

struct LmdBounds {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// The i-th atlas names the i-th texture of the movie's NUT file.
struct LmdAtlas {
    uint32_t id = 0;
    uint32_t name = 0;  // string index
    float width = 0, height = 0;
};

struct LmdVertex {
    float x = 0, y = 0, u = 0, v = 0;
};

enum LmdFill : uint16_t { kLmdFillSolid = 0, kLmdFillRepeat = 64 };  // any other value: clamped texture

// One textured or coloured triangle list of a shape.
struct LmdGraphic {
    uint32_t atlas = 0;  // textured: position in the movie's texture list; solid: index into `colors`
    uint16_t fill = 0;
    std::vector<LmdVertex> vertices;
    std::vector<uint16_t> indices;  // three per triangle, each below the vertex count
};

enum LmdChildKind : uint8_t { kLmdPlace = 0, kLmdRemove = 1, kLmdAction = 2 };

struct LmdClipAction {
    uint32_t action = 0;  // index into `actions`
    uint8_t event = 0;    // 0 load, 2 enter frame (others are kept but not used)
};

// One timeline operation.
struct LmdFrameChild {
    uint8_t kind = kLmdPlace;
    uint32_t character = 0;
    uint32_t placement_id = 0;
    uint32_t name = 0;        // string index
    uint16_t mode = 0;        // 2 move, 3 replace the character, else a new placement
    uint16_t blend = 0;
    uint16_t depth = 0;       // script-visible depth + 16383
    uint16_t clip_depth = 0;  // nonzero: a mask over the depths up to this one
    int32_t transform = 0;    // -1 keep; top bit set: entry of `positions`; else entry of `transforms`
    int32_t color_mul = 0;    // -1 keep, else index into `colors`
    int32_t color_add = 0;
    uint32_t action = 0;      // index into `actions` (action)
    uint8_t init = 0;         // action: nonzero runs once at once, zero queues with the frame's others
    std::vector<LmdClipAction> clip_actions;
};

struct LmdFrame {
    uint32_t id = 0;
    std::vector<LmdFrameChild> children;
};

struct LmdLabel {
    uint32_t name = 0;  // string index
    uint32_t frame = 0;
};

enum LmdKind : uint8_t {
    kLmdShape = 0,
    kLmdSprite = 1,
    kLmdTextField = 2,
    kLmdStaticText = 3,
    kLmdButton = 4,
};

struct LmdCharacter {
    uint8_t kind = kLmdShape;
    uint32_t id = 0;
    uint32_t bounds_index = 0;  // text field: its box in `bounds`; shapes and static texts keep a tag word
    std::vector<LmdGraphic> graphics;  // shapes
    uint32_t class_name = 0;           // sprites: string index of a script class name
    std::vector<LmdLabel> labels;
    std::vector<LmdFrame> frames;
    std::vector<LmdFrame> keyframes;
    uint32_t initial_text = 0;  // text fields: string index, also the key of text overrides
    float font_size = 0;
    uint8_t alignment = 0;  // 0 left, 1 right, 2 centred
};

struct Lmd {
    std::vector<std::string> strings;
    std::vector<LmdColor> colors;
    std::vector<LmdMatrix> transforms;
    std::vector<LmdPosition> positions;
    std::vector<LmdBounds> bounds;
    std::vector<LmdAtlas> atlases;
    std::vector<std::vector<uint8_t>> actions;  // action byte-code blocks
    uint32_t root = 0;                          // id of the main timeline's sprite
    float frame_rate = 60;
    float stage_width = 1360, stage_height = 768;
    std::unordered_map<uint32_t, LmdCharacter> characters;
    std::vector<std::string> warnings;  // in the order met
    std::string nut_path;               // empty when no texture file was found
    uint64_t lmb_size = 0;              // set once the stream's magic was found

    const LmdCharacter* find(uint32_t id) const;
};

// Reads an LMD file (a real path) into an empty model. False with a one-line message in `error`.
bool lmd_load(const std::string& path, Lmd& lmd, std::string& error);

// Reads one LMB stream into an empty model (it appends to what the model holds). Same convention; what the
// model received before a failure stays in it, and the caller discards it.
bool lmb_parse(const uint8_t* data, size_t size, Lmd& lmd, std::string& error);

}  // namespace vl
