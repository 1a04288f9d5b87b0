/*
 * Builds a car's number plate and window sticker as two square textures, one of colour and one of
 * specular values. The parse functions turn option text into a PlateConfig, Plate::load() turns
 * that into source textures and character codes, and composite() draws them into the targets. In
 * both targets the upper half is the plate and the lower half belongs to the window sticker.
 * Pipelines are shared by all plates and come from init_pipelines(), which has to run before
 * composite() can draw anything. Sticker letters come through the global font source, which has to
 * be filled before load().
 */
#include "models/plate.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>
#include <vector>

#include "base/text.h"
#include "data/car_ids.h"
#include "data/car_path.h"
#include "data/files.h"
#include "data/nut.h"
#include "data/xmd.h"
#include "gpu/pass_kit.h"
#include "gpu/samplers.h"
#include "models/blend.h"
#include "models/sticker_font.h"

namespace vl {

// Shared by all plates. Its functions may be unset, and each use here tests for that. load()
// converts the text to codes, so a source filled later takes effect only at the next load().
StickerFontSource g_sticker_font;

// A result of 0 means that the font cannot be used; load() then drops the text.
int32_t sticker_font_size(int32_t font_id) { return g_sticker_font.size ? g_sticker_font.size(font_id) : 0; }

namespace {

// Signs, spaces and empty text all fail, so a tail such as -1 is not read as a number.
bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A frame given by name or by its index in decimal; -1 when it is neither.
int frame_of(const std::string& text) {
    // Names are tried before numbers, so a frame whose name is made of digits would win over an
    // index.
    for (int i = 0; i < kFrameCount; ++i)
        if (text == kFrame[i]) return i;
    // Two digits at most, which keeps atoi far from overflow and still accepts a form such as 07.
    if (all_digits(text) && text.size() <= 2) {
        const int index = std::atoi(text.c_str());
        if (index < kFrameCount) return index;
    }
    return -1;
}

}  // namespace

// The form is place, number, frame and frame colour, where all but the place may be left out.
// Tokyo,1234,0,2 gives plate 1234 with frame 0 and colour 2. Nothing is written to the config
// until each check has passed. The place name itself is not checked here; Plate::load() rejects an
// unknown one.
bool parse_plate(const std::string& text, PlateConfig& plate) {
    if (text == "off") {
        plate.place = "ARG";
        plate.number = 0;
        plate.frame = 0;
        plate.frame_color = 0;
        plate.plate_off = true;
        return true;
    }
    const std::vector<std::string> parts = split_commas(text);
    // Relies on split_commas() giving at least one part, even for empty text.
    const std::string& place = parts[0];
    const int number = parts.size() >= 2 ? saturated_atoi(parts[1]) : 0;
    int frame = 0;
    if (parts.size() >= 3) {
        frame = frame_of(parts[2]);
        if (frame < 0) return false;
    }
    const int frame_color = parts.size() >= 4 ? saturated_atoi(parts[3]) : 0;
    if (place.empty() || number < 0 || number > 9999 || frame_color < 0) return false;
    plate.place = place;
    plate.number = number;
    plate.frame = frame;
    plate.frame_color = frame_color;
    plate.plate_off = false;
    return true;
}

// The form is text, font and team sticker, where the numbers are optional and the text may itself
// contain commas. That is why they are taken from the end. A,B,2,15 gives the text A,B with font 2
// and team sticker 15, while Hello,3 gives font 3 and no team sticker.
bool parse_window_sticker(const std::string& text, PlateConfig& plate) {
    if (text == "off") {
        plate.sticker_on = false;
        plate.sticker_text.clear();
        plate.sticker_font = 0;
        plate.team_sticker = 0;
        return true;
    }
    std::string rest = text;
    long numbers[2];
    int count = 0;
    for (int k = 0; k < 2; ++k) {
        const size_t comma = rest.rfind(',');
        if (comma == std::string::npos) break;
        const std::string tail = rest.substr(comma + 1);
        // The first tail that is not a number ends the search and stays part of the text.
        if (!all_digits(tail)) break;
        // More digits than any accepted value are simply out of range.
        numbers[count++] = tail.size() > 6 ? 1000000 : std::atol(tail.c_str());
        rest.resize(comma);
    }
    // Taken off the end, so the last number read is the first one written.
    const long font = count == 0 ? 0 : numbers[count - 1];
    const long team = count == 2 ? numbers[0] : 0;
    // Text that ends in a comma and a large number, such as Hi,2020, is refused here and not kept
    // whole; the config is still untouched at this point.
    if (font > 4 || team > 60) return false;
    plate.sticker_on = true;
    plate.sticker_text = rest;
    plate.sticker_font = static_cast<int32_t>(font);
    plate.team_sticker = static_cast<int32_t>(team);
    return true;
}

// These names are both the accepted spellings and a part of the file names, so an entry has to
// match its texture file exactly.
const char* const kJapan[48] = {
    "CLEAR",    "Hokkaido", "Aomori",   "Iwate",     "Miyagi",   "Akita",     "Yamagata", "Fukushima",
    "Ibaraki",  "Tochigi",  "Gunma",    "Saitama",   "Chiba",    "Tokyo",     "Kanagawa", "Niigata",
    "Toyama",   "Ishikawa", "Fukui",    "Yamanashi", "Nagano",   "Gifu",      "Shizuoka", "Aichi",
    "Mie",      "Shiga",    "Kyoto",    "Osaka",     "Hyogo",    "Nara",      "Wakayama", "Tottori",
    "Shimane",  "Okayama",  "Hiroshima", "Yamaguchi", "Tokushima", "Kagawa",  "Ehime",    "Kochi",
    "Fukuoka",  "Saga",     "Nagasaki", "Kumamoto",  "Oita",     "Miyazaki",  "Kagoshima", "Okinawa"};
// As above, but looked up in the place_us folder. Both tables have 48 entries because load() walks
// them with one index.
const char* const kCountry[48] = {
    "OTHER", "ARG", "AUS", "AUT", "BHR", "BEL", "BRA", "BRN", "CAN", "KHM", "CHN", "DNK", "FIN", "FRA", "DEU", "HKG",
    "HUN",   "IND", "IDN", "ITA", "JPN", "KOR", "MAC", "MYS", "MEX", "NLD", "NZL", "OMN", "PRY", "PER", "PHL", "QAT",
    "RUS",   "SAU", "SGP", "ZAF", "ESP", "LKA", "CHE", "TWN", "THA", "TUR", "ARE", "GBR", "USA", "URY", "VNM", "OCR"};
// Indexed by the values of plate_digit_slots(): 0..9 are the digits, 10 gives the name 11 and 11
// gives the name 22.
const char* const kNumberName[12] = {"00", "01", "02", "03", "04", "05", "06", "07", "08", "09", "11", "22"};

// Slots run from the units upwards. 1234 gives 4, 3, 2, 1, -1 and 57 gives 7, 5, 10, 10, 11, where
// 10 fills the places above the leading digit and 11 marks a number under four digits. Zero and
// numbers outside 1..9999 leave all five at -1, which means no picture.
void plate_digit_slots(int n, int out[5]) {
    for (int i = 0; i < 5; ++i) out[i] = -1;
    if (n <= 0 || n > 9999) return;
    out[0] = n % 10;
    out[1] = n >= 10 ? n / 10 % 10 : 10;
    out[2] = n >= 100 ? n / 100 % 10 : 10;
    out[3] = n >= 1000 ? n / 1000 : 10;
    out[4] = n >= 1000 ? -1 : 11;
}

// The result goes into the place and digit file names. Cars in neither set get the first colour.
const char* plate_colour(const std::string& car) {
    static const std::set<std::string> green = {"PLC_ZR1T",      "PLC_UCF10T",    "PLC_UCF10T_V1",
                                                "PLC_UCF10T_V2", "PLC_UCF10T_V3", "PLC_UCF10T_V4",
                                                "PLC_JZS161T",   "PLC_CAMAROT",   "PLC_R172P"};
    static const std::set<std::string> yellow = {"PLC_RC2", "PLC_JW5"};
    return green.count(car) ? kColorName[1] : yellow.count(car) ? kColorName[2] : kColorName[0];
}

// Only the first file inside the container is used. Passing null for second means that one texture
// is enough; otherwise a file with a single texture is an error. The early failures leave both
// outputs as they were.
bool load_nut(const std::string& path, GpuTexture& first, GpuTexture* second) {
    std::vector<NutFile> files;
    if (!nut_load_all(path, files) || files.empty() || files[0].textures.empty()) {
        std::fprintf(stderr, "plate: missing %s\n", path.c_str());
        return false;
    }
    const std::vector<NutTexture>& t = files[0].textures;
    if (second && t.size() < 2) {
        std::fprintf(stderr, "plate: %s has no texture 1\n", path.c_str());
        return false;
    }
    first = make_texture(t[0]);
    if (second) *second = make_texture(t[1]);
    return !first.empty();
}

namespace {

constexpr int kSide = 256;

// Left, top, right, bottom. Used for places on the target and for picture rectangles on a font
// page.
struct Rect {
    float x0, y0, x1, y1;
};

// Every plate program places a quad given as a rectangle in 0..1 target coordinates (y downwards).
const char* kQuadVs = R"(#version 330
layout(std140) uniform quad_params { vec4 rect; vec4 color; };
out vec2 v_uv;
void main() {
    vec2 c = vec2(gl_VertexID & 1, (gl_VertexID >> 1) & 1);
    v_uv = c;
    vec2 p = mix(rect.xy, rect.zw, c);
    gl_Position = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, 0.0, 1.0);
}
)";

// The quad covers the upper half of the target, so v is halved to read just the upper half of the
// base texture. The place and the third texture are laid over it by their own alpha, and the
// base's alpha is kept.
const char* kColorFs = R"(#version 330
layout(std140) uniform quad_params { vec4 rect; vec4 color; };
uniform sampler2D t0;
uniform sampler2D t1;
uniform sampler2D t2;
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
void main() {
    vec4 base = texture(t0, vec2(v_uv.x, v_uv.y * 0.5));
    vec4 place = texture(t1, v_uv);
    vec4 top = texture(t2, v_uv);
    vec3 c = mix(base.rgb, place.rgb, place.a);
    c = mix(c, top.rgb, top.a);
    o_color = vec4(c, base.a);
}
)";

// The specular pictures are cut out by the alpha of the matching colour pictures, t3 for the place
// and t4 for the frame, so both targets show the same outlines.
const char* kSpecFs = R"(#version 330
layout(std140) uniform quad_params { vec4 rect; vec4 color; };
uniform sampler2D t0;
uniform sampler2D t1;
uniform sampler2D t2;
uniform sampler2D t3;
uniform sampler2D t4;
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
void main() {
    vec4 base = texture(t0, vec2(v_uv.x, v_uv.y * 0.5));
    vec3 c = mix(base.rgb, texture(t1, v_uv).rgb, texture(t3, v_uv).a);
    c = mix(c, texture(t2, v_uv).rgb, texture(t4, v_uv).a);
    o_color = vec4(c, base.a);
}
)";

// A white colour leaves the picture unchanged.
const char* kSpriteFs = R"(#version 330
layout(std140) uniform quad_params { vec4 rect; vec4 color; };
uniform sampler2D t0;
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
void main() { o_color = texture(t0, v_uv) * color; }
)";

const char* kFillFs = R"(#version 330
layout(std140) uniform quad_params { vec4 rect; vec4 color; };
layout(location = 0) out vec4 o_color;
void main() { o_color = color; }
)";

// A glyph quad carries its own picture rectangle on the font's page.
const char* kGlyphVs = R"(#version 330
layout(std140) uniform glyph_params { vec4 rect; vec4 letter; vec4 shadow; vec4 uv; };
out vec2 v_uv;
void main() {
    vec2 c = vec2(gl_VertexID & 1, (gl_VertexID >> 1) & 1);
    v_uv = mix(uv.xy, uv.zw, c);
    vec2 p = mix(rect.xy, rect.zw, c);
    gl_Position = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, 0.0, 1.0);
}
)";

// The glyph's red channel mixes shadow and letter; its alpha is the letter's coverage.
const char* kGlyphFs = R"(#version 330
layout(std140) uniform glyph_params { vec4 rect; vec4 letter; vec4 shadow; vec4 uv; };
uniform sampler2D t0;
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
void main() {
    vec4 g = texture(t0, v_uv);
    o_color = vec4(shadow.rgb + (letter.rgb - shadow.rgb) * g.r, (g.a * letter.a + shadow.a) * 256.0 / 255.0);
}
)";

// kPipes stays last, as it is the size of the array below.
enum PlatePipe { kColorPipe, kSpecPipe, kSpriteOpaque, kSprite, kFill, kFont, kPipes };
// Filled by init_pipelines(). Until then the pipelines are not valid, and quad() and glyph_quad()
// skip their draws.
gfx::Pipeline g_pipes[kPipes];

// A quad program into one rgba8 paint target (no depth, one sample): the vertex stage, its uniform block of
// `block_size` bytes, and `textures` textures t0.. sharing one sampler.
gfx::Pipeline make_quad_pipe(const char* label, const char* vs, const char* fs, const char* block,
                             uint32_t block_size, int textures, const gfx::BlendState& blend) {
    gfx::ShaderDesc d;
    d.vertex_source = vs;
    d.fragment_source = fs;
    d.label = label;
    d.uniform_blocks[0] = {gfx::Stage::vertex, block_size, block};
    static const char* names[5] = {"t0", "t1", "t2", "t3", "t4"};
    // A program without textures declares no sampler, and quad() binds none for an empty list; the
    // two have to agree.
    if (textures) d.samplers[0] = {gfx::Stage::fragment};
    for (int i = 0; i < textures; ++i) {
        d.textures[i] = {gfx::Stage::fragment};
        d.texture_samplers[i] = {gfx::Stage::fragment, i, 0, names[i]};
    }
    gfx::PipelineDesc p;
    p.shader = gfx::make_shader(d);
    p.primitive_type = gfx::PrimitiveType::triangle_strip;
    p.depth.format = gfx::PixelFormat::none;
    // Must match the targets made in Plate::load().
    p.colors[0].format = gfx::PixelFormat::rgba8;
    p.colors[0].blend = blend;
    p.sample_count = 1;
    p.label = label;
    return gfx::make_pipeline(p);
}

// The 32 bytes are the two vec4 of quad_params, the same size as the eight floats that quad()
// uploads.
gfx::Pipeline make_pipe(const char* label, const char* fs, int textures, bool blend) {
    return make_quad_pipe(label, kQuadVs, fs, "quad_params", 32, textures,
                          blend ? nu_blend(33).blend : gfx::BlendState{});
}

gfx::Pipeline make_font_pipe() {
    // The letters replace the colour and cover the alpha beneath them.
    gfx::BlendState b;
    b.enabled = true;
    b.src_factor_rgb = gfx::BlendFactor::one;
    b.dst_factor_rgb = gfx::BlendFactor::zero;
    b.op_rgb = gfx::BlendOp::add;
    b.src_factor_alpha = gfx::BlendFactor::one;
    // Alpha gathers as new + old * (1 - new), so 0.5 over 0.5 gives 0.75 and overlapping glyphs do
    // not cut holes in each other.
    b.dst_factor_alpha = gfx::BlendFactor::one_minus_src_alpha;
    b.op_alpha = gfx::BlendOp::add;
    // The 64 bytes are the four vec4 of glyph_params, which glyph_quad() fills in the same order.
    return make_quad_pipe("plate_font_shader", kGlyphVs, kGlyphFs, "glyph_params", 64, 1, b);
}

// Call it between begin() and end_pass(). The textures go to t0, t1 and so on in list order, and
// their number must be the one the pipeline was made with. Without a colour, white is used.
void quad(PlatePipe which, const Rect& r, std::initializer_list<const GpuTexture*> textures,
          const float colour[4] = nullptr) {
    const gfx::Pipeline pip = g_pipes[which];
    if (gfx::query_pipeline_state(pip) != gfx::State::valid) return;
    gfx::apply_pipeline(pip);
    gfx::Bindings b;
    int i = 0;
    for (const GpuTexture* t : textures) b.textures[i++] = t->view;
    if (i) b.samplers[0] = sampler_clamp_linear();
    gfx::apply_bindings(b);
    float u[8] = {r.x0, r.y0, r.x1, r.y1, 1, 1, 1, 1};
    if (colour) std::memcpy(u + 4, colour, 4 * sizeof(float));
    gfx::apply_uniforms(0, {u, sizeof u});
    gfx::draw(0, 4, 1);
}

void glyph_quad(const Rect& r, const GpuTexture& page, const Rect& uv, const float letter[4], const float shadow[4]) {
    const gfx::Pipeline pip = g_pipes[kFont];
    if (gfx::query_pipeline_state(pip) != gfx::State::valid) return;
    gfx::apply_pipeline(pip);
    gfx::Bindings b;
    b.textures[0] = page.view;
    b.samplers[0] = sampler_clamp_linear();
    gfx::apply_bindings(b);
    // The order is rectangle, letter, shadow, picture rectangle, as the shader's block declares
    // them.
    float u[16] = {r.x0, r.y0, r.x1, r.y1};
    std::memcpy(u + 4, letter, 4 * sizeof(float));
    std::memcpy(u + 8, shadow, 4 * sizeof(float));
    const float q[4] = {uv.x0, uv.y0, uv.x1, uv.y1};
    std::memcpy(u + 12, q, sizeof q);
    gfx::apply_uniforms(0, {u, sizeof u});
    gfx::draw(0, 4, 1);
}

// On false no pass has been opened, so the caller must not draw or call end_pass().
bool begin(const RenderTarget& t) {
    if (gfx::query_view_state(t.color_view) != gfx::State::valid) return false;
    gfx::PassAction a;
    for (int k = 0; k < 4; ++k) a.colors[0].clear_value[k] = 0;
    gfx::begin_pass(render_target_pass(t, a));
    return true;
}

// The base colour and specular pictures: the first two textures of the car file's NUT entry id 9.
bool base_textures(const std::string& file, GpuTexture& colour, GpuTexture& spec) {
    const std::vector<uint8_t> bytes = read_file(file);
    for (const XmdEntry& e : xmd_entries(bytes)) {
        if (e.id != 9) continue;
        NutFile nut;
        std::vector<uint8_t> entry(bytes.begin() + long(e.offset), bytes.begin() + long(e.offset + e.size));
        // An entry that does not parse or has fewer than two textures is passed over, and a later
        // one with the same id may still serve.
        if (!nut_parse(gunzip_if_needed(std::move(entry)), nut) || nut.textures.size() < 2) continue;
        colour = make_texture(nut.textures[0]);
        spec = make_texture(nut.textures[1]);
        return !colour.empty() && !spec.empty();
    }
    return false;
}

}  // namespace

// The base, place, frame and digit pictures are required, and a missing one fails the load. The
// illumination, the sticker text and the team sticker are optional and are simply left empty.
bool Plate::load(const std::string& car, const std::string& body_texture_file, const PlateConfig& cfg) {
    // Set again only at the very end. After a failed load some textures may already be new ones,
    // and composite() then does nothing.
    loaded = false;
    if (!base_textures(body_texture_file, base_color, base_spec)) {
        std::fprintf(stderr, "plate: %s has no plate texture (XMD id 9)\n", body_texture_file.c_str());
        return false;
    }
    if (!load_nut(car_path("blend/blend_system.nut"), blend_system, nullptr)) return false;
    const std::string folder = car_path("numberPlate") + "/";
    const std::string colour = plate_colour(car);
    std::string place;
    // Both tables are tried at each index, and the loop ends at the first match.
    for (int i = 0; i < 48 && place.empty(); ++i) {
        if (cfg.place == kJapan[i]) place = folder + "place/place_" + colour + "_" + kJapan[i] + ".nut";
        else if (cfg.place == kCountry[i]) place = folder + "place_us/place_" + colour + "_" + kCountry[i] + ".nut";
    }
    if (place.empty()) {
        std::fprintf(stderr, "plate: unknown place %s\n", cfg.place.c_str());
        return false;
    }
    if (!load_nut(place, place_color, &place_spec)) return false;
    if (cfg.frame < 0 || cfg.frame >= kFrameCount) return false;
    const std::string frame = kFrame[cfg.frame];
    // File numbers start at 1, so colour 0 is c1. The illumination1 frame uses c1 for its own
    // picture whatever the colour, which selects the illumination instead: colour 2 loads the
    // frame's c1 and the illumination's c3.
    const int n = frame == "illumination1" ? 1 : cfg.frame_color + 1;
    if (!load_nut(folder + "flame/flame_" + frame + "_c" + std::to_string(n) + ".nut", frame_color, &frame_spec))
        return false;
    // Emptied first, so that a plate loaded again with another frame does not keep the old one.
    illumination = GpuTexture{};
    if (frame == "luxury1" || frame == "illumination1") {
        GpuTexture lit;
        if (load_nut(folder + "illumination/illumination_" + frame + "_c" + std::to_string(cfg.frame_color + 1) + ".nut",
                     lit, nullptr))
            illumination = lit;
    }
    int slots[5];
    plate_digit_slots(cfg.number, slots);
    for (int i = 0; i < 5; ++i) {
        // Cleared for unused slots too, since composite() tells by emptiness which digits to
        // replace.
        digits[i] = GpuTexture{};
        if (slots[i] < 0) continue;
        if (!load_nut(folder + "number/number_" + colour + "_" + kNumberName[slots[i]] + ".nut", digits[i], nullptr))
            return false;
    }
    sticker_text.clear();
    const int id = car_id_of(car);
    // Other car ids get no window text, whatever the config says.
    if (cfg.sticker_on && id >= 0 && id <= 148) {
        if (g_sticker_font.codes) sticker_text = g_sticker_font.codes(cfg.sticker_text);
        // A line feed right after a carriage return is the same line break.
        for (size_t i = 1; i < sticker_text.size();)
            if (sticker_text[i] == '\n' && sticker_text[i - 1] == '\r') sticker_text.erase(sticker_text.begin() + long(i));
            else ++i;
        // Config fonts 0..4 are font ids 9..13, so 3 becomes 12; a value outside that range falls
        // back to 9.
        sticker_font_id = cfg.sticker_font >= 0 && cfg.sticker_font <= 4 ? 9 + cfg.sticker_font : 9;
        // Without a usable font the text is dropped, so composite() takes its path for an empty
        // sticker.
        if (!sticker_text.empty() && sticker_font_size(sticker_font_id) <= 0) sticker_text.clear();
    }
    team_sticker = GpuTexture{};
    // 0 means no team sticker. The number is also the entry id in the file.
    if (cfg.team_sticker >= 1 && cfg.team_sticker <= 60) {
        const std::string file = car_path("texture/team_sticker_data.tex");
        const std::vector<uint8_t> bytes = read_file(file);
        for (const XmdEntry& e : xmd_entries(bytes)) {
            if (e.id != uint32_t(cfg.team_sticker)) continue;
            NutFile nut;
            std::vector<uint8_t> entry(bytes.begin() + long(e.offset), bytes.begin() + long(e.offset + e.size));
            if (nut_parse(gunzip_if_needed(std::move(entry)), nut) && !nut.textures.empty())
                team_sticker = make_texture(nut.textures[0]);
            // Just the first entry with the id is tried, and if it gives no picture the plate
            // still loads with a message.
            break;
        }
        if (team_sticker.empty()) std::fprintf(stderr, "plate: no team sticker %d in %s\n", cfg.team_sticker, file.c_str());
    }
    // Made at the first load and kept for later ones, so a reload draws into the same targets.
    if (color_target.width != kSide) color_target = make_render_target(kSide, kSide, gfx::PixelFormat::rgba8, false, 1);
    if (spec_target.width != kSide) spec_target = make_render_target(kSide, kSide, gfx::PixelFormat::rgba8, false, 1);
    loaded = true;
    return true;
}

// Layers go down in a fixed order, each over the one before: the base with its place, the digits,
// the fifth slot, the frame, then the sticker half. It can be repeated, because begin() clears the
// target each time.
void Plate::composite() {
    if (!loaded) return;
    const float white[4] = {1, 1, 1, 1};
    const Rect top{0, 0, 1, 0.5f};
    if (begin(color_target)) {
        quad(kColorPipe, top, {&base_color, &place_color, &blend_system});
        // Digits are stored units first but drawn from the left. For 1234 the 1 goes at pixel 0,
        // the 2 at 42, the 3 at 110 and the 4 at 151. Each picture is as wide as the target and
        // only shifted, so what passes the right edge is cut off.
        const int order[4] = {3, 2, 1, 0};
        const float at[4] = {0, 42, 110, 151};
        for (int k = 0; k < 4; ++k) {
            // An absent digit is drawn with the blend_system picture in its place.
            const GpuTexture& d = digits[order[k]].empty() ? blend_system : digits[order[k]];
            quad(kSprite, {at[k] / kSide, 0, (at[k] + kSide) / kSide, 0.5f}, {&d}, white);
        }
        quad(kSprite, top, {digits[4].empty() ? &blend_system : &digits[4]}, white);
        quad(kSprite, top, {&frame_color}, white);
        // Without text the opaque program overwrites the whole lower half; with text the letters
        // go onto the cleared, transparent half.
        if (sticker_text.empty()) quad(kSpriteOpaque, {0, 0.5f, 1, 1}, {&blend_system}, white);
        else draw_text();
        // Pixel rows 239 to 255, drawn after the text and so over it.
        if (!team_sticker.empty()) quad(kSprite, {0, 0.93359375f, 1, 0.99609375f}, {&team_sticker}, white);
        gfx::end_pass();
    }
    if (begin(spec_target)) {
        // The order must follow kSpecFs: three specular pictures, then the two colour pictures
        // whose alpha serves as masks.
        quad(kSpecPipe, top, {&base_spec, &place_spec, &frame_spec, &place_color, &frame_color});
        // The sticker half gets one flat specular value, so neither the text nor the team sticker
        // changes it.
        const float fill[4] = {173 / 255.0f, 173 / 255.0f, 0, 1};
        quad(kFill, {0, 0.5f, 1, 1}, {}, fill);
        gfx::end_pass();
    }
}

// Runs inside the colour pass that composite() has opened. It walks the codes twice, first to
// measure and then to draw, and both walks must advance by the same rules or the text goes off
// centre: a space is half the font size wide, the wide space 0x3000 and an unknown glyph a full
// one.
void Plate::draw_text() {
    const int32_t line = sticker_font_size(sticker_font_id);
    if (line <= 0 || !g_sticker_font.glyph) return;
    const auto line_break = [](uint32_t c) { return c == '\r' || c == '\n'; };
    // Measure: the widest line and the glyphs' extent above and below their lines.
    float x = 0, widest = 0, top = 0, bottom = 0, offset = 0;
    // The first glyph sets the extent outright, so the zeros that top and bottom start with do not
    // count.
    bool any = false;
    for (const uint32_t c : sticker_text) {
        StickerGlyph g;
        if (line_break(c)) {
            x = 0;
            offset += float(line);
            continue;
        }
        if (c == ' ') x += float(line) / 2;
        else if (c == 0x3000) x += float(line);
        else if (g_sticker_font.glyph(sticker_font_id, c, g)) {
            x += g.advance;
            // Scale converts the glyph's picture size to layout pixels, and 0 or less counts as 1.
            // Bearings and advance are used as given.
            const float t = offset - g.bearing_y, b = t + g.height / (g.scale > 0 ? g.scale : 1);
            top = any ? std::min(top, t) : t;
            bottom = any ? std::max(bottom, b) : b;
            any = true;
        } else {
            x += float(line);
        }
        widest = std::max(widest, x);
    }
    // Centred by the widest line: 100 pixels start at 78. Shorter lines begin at the same left
    // edge.
    const float start = 128 - widest / 2;
    const float white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 0};
    // The first baseline. A single line of glyphs 20 high that stand on it gives 234, so they fill
    // rows 214 to 234 around 224, the middle of the sticker half.
    float pen = start, y = 224 + (bottom - top) / 2;
    for (const uint32_t c : sticker_text) {
        StickerGlyph g;
        if (line_break(c)) {
            pen = start;
            y += float(line);
            continue;
        }
        if (c == ' ') {
            pen += float(line) / 2;
            continue;
        }
        if (c == 0x3000 || !g_sticker_font.glyph(sticker_font_id, c, g)) {
            pen += float(line);
            continue;
        }
        // A glyph without a picture draws nothing but still moves the pen below.
        if (g.width > 0 && g.height > 0 && g.page && !g.page->empty()) {
            const float s = g.scale > 0 ? g.scale : 1;
            const float x0 = pen + g.bearing_x, y0 = y - g.bearing_y;
            glyph_quad({x0 / kSide, y0 / kSide, (x0 + g.width / s) / kSide, (y0 + g.height / s) / kSide}, *g.page,
                       {g.u0, g.v0, g.u1, g.v1}, white, none);
        }
        pen += g.advance;
    }
}

// The texture counts must equal the lists that composite() and glyph_quad() bind. The two sprite
// pipelines share a shader and differ only in blending.
void Plate::init_pipelines() {
    g_pipes[kColorPipe] = make_pipe("plate_color_shader", kColorFs, 3, false);
    g_pipes[kSpecPipe] = make_pipe("plate_spec_shader", kSpecFs, 5, false);
    g_pipes[kSpriteOpaque] = make_pipe("plate_sprite_opaque_shader", kSpriteFs, 1, false);
    g_pipes[kSprite] = make_pipe("plate_sprite_shader", kSpriteFs, 1, true);
    g_pipes[kFill] = make_pipe("plate_fill_shader", kFillFs, 0, false);
    g_pipes[kFont] = make_font_pipe();
}

}  // namespace vl
