/*
 * Finds CJK font files and turns their glyphs into plain coverage bitmaps or into RGBA glyphs with
 * a dark halo. The bold and medium faces are searched for at first use and kept for the run, a
 * failed search included. Halo glyphs are drawn enlarged by the supersampling factor, spread by
 * halo_texels, uploaded as textures and cached by size, code and factor. Plain bitmaps go back to
 * the caller uncached. The halo cache is a map without a lock, so its callers must not overlap.
 */
#include "base/switches.h"
#include "overlay/ttf_glyphs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>

#include "config/config.h"
#include "data/files.h"
#include "data/folders.h"
#include "gpu/arena.h"
#include "gpu/texture.h"
#include "overlay/ttf_face.h"

namespace vl {

namespace {

// At this limit one RGBA buffer takes 4096 x 4096 x 4 bytes, or 64 MiB; ttf_halo_glyph refuses
// larger glyphs before allocating.
constexpr int kMaxHaloTexels = 4096;  // a side
constexpr const char* kSystemFonts = "/usr/share/fonts/opentype/noto/";

// Halves away from zero.
long nearest(double v) { return std::lround(v); }

// The system collection that stands in for a face.
std::string system_file(const std::string& name) {
    // These are collections, so the face within them is picked by TtfFace::load. Any name but the
    // two known ones has no system file.
    if (name == kCjkBoldFile) return std::string(kSystemFonts) + "NotoSansCJK-Bold.ttc";
    if (name == kCjkMediumFile) return std::string(kSystemFonts) + "NotoSansCJK-Regular.ttc";
    return {};
}

struct Face {
    TtfFace face;
    bool loaded = false;
};

const TtfFace* bold_face() {
    // The static runs the search once, and a failure is kept too, so the message below appears at
    // most once.
    static const Face* face = [] {
        auto* f = new Face;  // kept for the run: the halo glyphs of the UI fonts point into its cache
        std::string path;
        f->loaded = load_cjk_face(cjk_font_candidates(kCjkBoldFile, true), f->face, path);
        if (f->loaded)
            std::fprintf(stderr, "lang: CJK fallback font %s\n", path.c_str());
        else
            std::fprintf(stderr, "lang: no CJK fallback font (%s; install fonts-noto-cjk or set VL_CJK_FONT_FILE)\n",
                         kCjkBoldFile);
        return f;
    }();
    return face->loaded ? &face->face : nullptr;
}

const TtfFace* medium_face() {
    static const Face* face = [] {
        auto* f = new Face;
        std::string path;
        // Neither the environment variable nor a message applies here, since ui_ttf_glyph falls
        // back to the bold face.
        f->loaded = load_cjk_face(cjk_font_candidates(kCjkMediumFile, false), f->face, path);
        return f;
    }();
    return face->loaded ? &face->face : nullptr;
}

// One cached halo glyph: the record handed out points at the texture beside it.
struct Made {
    // glyph.texture points at the member below, so a Made must stay at its address; the cache
    // holds it by unique_ptr for that reason.
    UiGlyph glyph;
    GpuTexture texture;
    bool ok = false;
};

}  // namespace

// The order is the priority, because load_cjk_face takes the first file that loads. Paths are
// listed without testing that they exist.
std::vector<std::string> cjk_font_candidates(const std::string& name, bool allow_env) {
    std::vector<std::string> out;
    if (allow_env) {
        if (std::string env = env_text("VL_CJK_FONT_FILE"); !env.empty()) out.push_back(std::move(env));
    }
    out.push_back(install_dir() + "/fonts/" + name);
    const std::string exe = exe_dir();
    out.push_back(exe + "/fonts/" + name);
    out.push_back(exe + "/../Resources/fonts/" + name);
#ifdef VL_FONTS_DIR
    out.push_back(std::string(VL_FONTS_DIR) + "/" + name);
#endif
    const std::string system = system_file(name);
    if (!system.empty()) out.push_back(system);
    return out;
}

// Files that are empty, unreadable or refused as fonts are passed over. When none loads, face and
// path keep their old values.
bool load_cjk_face(const std::vector<std::string>& candidates, TtfFace& face, std::string& path) {
    for (const std::string& c : candidates) {
        std::vector<uint8_t> bytes = read_file(c);
        if (bytes.empty()) continue;
        TtfFace f;
        if (!f.load(std::move(bytes))) continue;
        face = std::move(f);
        path = c;
        return true;
    }
    return false;
}

// False means that the face has no such glyph. True with w and h of 0 means that only the advance
// counts, as for a space.
bool ttf_plain_glyph(const TtfFace& face, int px, uint32_t code, TtfBitmap& out) {
    out = TtfBitmap{};
    if (px <= 0 || !face.loaded()) return false;
    const int g = face.glyph_index(code);
    // Index 0 is what glyph_index returns for a missing code, so it is never drawn.
    if (g <= 0) return false;
    const float k = face.scale_for_em(static_cast<float>(px));
    out.advance = static_cast<float>(face.advance(g)) * k;
    int x0, y0, x1, y1;
    if (!face.box(g, k, x0, y0, x1, y1) || x1 <= x0 || y1 <= y0) return true;
    // A bitmap this large is never drawn (the overlay draws at most 2045 pixels a side); its advance
    // still counts, and nothing is allocated for it.
    if (int64_t(x1) - x0 > 8192 || int64_t(y1) - y0 > 8192) return true;
    out.w = x1 - x0;
    out.h = y1 - y0;
    out.left = static_cast<float>(x0);
    // Box coordinates grow downwards, so the sign turns: y0 of -20 gives a top 20 pixels above the
    // baseline.
    out.top = static_cast<float>(-y0);
    out.pixels.assign(static_cast<size_t>(out.w) * out.h, 0);
    face.render(g, k, out.pixels.data(), out.w, out.h, out.w);
    return true;
}

bool ui_ttf_glyph(bool bold, int px, uint32_t code, TtfBitmap& out) {
    const TtfFace* face = bold ? bold_face() : medium_face();
    if (!face) face = bold_face();
    if (!face) {
        out = TtfBitmap{};
        return false;
    }
    return ttf_plain_glyph(*face, px, code, out);
}

// Fills w x h RGBA texels from coverage: alpha is the glyph grown by its halo, and the colour is
// chosen so that colour times alpha gives the coverage back. Texels only the halo reaches
// therefore come out black.
void halo_texels(const uint8_t* cov, int w, int h, double R, int r, uint8_t* rgba) {
    // The weights of the square of offsets, kept where they count (the disc inside R).
    struct Tap {
        int dx, dy;
        double weight;
    };
    std::vector<Tap> taps;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            // The weight is 1 inside and fades out over the last texel: with R 2.5, distance 1
            // gives 1, distance 2 gives 0.5 and distance 3 gives 0.
            const double wgt = std::clamp(R - std::sqrt(double(dx * dx + dy * dy)), 0.0, 1.0);
            if (wgt > 0) taps.push_back({dx, dy, wgt});
        }
    // o of a texel is a maximum over its neighbours' products, so each covered texel spreads its products
    // to the texels around it (the same products, fewer of them: blank texels spread nothing).
    std::vector<double> o(static_cast<size_t>(w) * h, 0.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t c = cov[size_t(y) * w + x];
            if (!c) continue;
            const double v = c / 255.0;
            for (const Tap& t : taps) {
                const int tx = x - t.dx, ty = y - t.dy;
                if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
                double& slot = o[size_t(ty) * w + tx];
                slot = std::max(slot, t.weight * v);
            }
        }
    for (size_t i = 0; i < o.size(); ++i) {
        // Taking at least the texel's own coverage keeps the quotient at 1 or below. Coverage 128
        // beside a full texel, with oi at 1, gives colour 128 and alpha 255.
        const double c0 = cov[i] / 255.0, oi = std::max(c0, o[i]);
        uint8_t* px = rgba + 4 * i;
        const uint8_t colour = oi > 0 ? static_cast<uint8_t>(nearest(c0 / oi * 255)) : 0;
        px[0] = px[1] = px[2] = colour;
        px[3] = static_cast<uint8_t>(nearest(oi * 255));
    }
}

bool ttf_halo_glyph(const TtfFace& face, int p, uint32_t code, int n, HaloGlyph& out) {
    out = HaloGlyph{};
    if (!face.loaded() || p < 1) return false;
    const int g = face.glyph_index(code);
    if (g <= 0) return false;
    const double upem = face.units_per_em();
    const float k = face.scale_for_em(static_cast<float>(p) * n);
    // The halo is a fourteenth of the size but at least one pixel, in enlarged texels: p 28 with n
    // 2 gives 4, p 10 with n 2 gives 2.
    const double spread = std::max(p / 14.0, 1.0) * n;
    const int r = static_cast<int>(std::ceil(spread));
    // One texel more than the halo reaches, so a blank border remains on each side.
    const int m = r + 1;
    int x0, y0, x1, y1;
    if (!face.box(g, k, x0, y0, x1, y1)) return false;
    const int64_t gw = int64_t(x1) - x0, gh = int64_t(y1) - y0;
    const int64_t W = gw > 0 ? gw + 2 * m : 0, H = gh > 0 ? gh + 2 * m : 0;
    if (W > kMaxHaloTexels || H > kMaxHaloTexels) return false;
    out.scale = static_cast<float>(n);
    // Codes from 0x2E80 up advance by the full size. Others are rounded to whole pixels: 500 of
    // 1000 units at p 21 is 10.5, which becomes 11.
    out.advance = code >= 0x2E80 ? static_cast<float>(p)
                                 : static_cast<float>(nearest(face.advance(g) * static_cast<double>(p) / upem));
    if (W < 1 || H < 1) return true;  // no outline: an advance only
    out.w = static_cast<int32_t>(W);
    out.h = static_cast<int32_t>(H);
    std::vector<uint8_t> cov(size_t(W) * H, 0);
    // Starts m rows down and m texels in, with W as pitch, so the margin stays blank for the halo
    // to grow into.
    face.render(g, k, cov.data() + size_t(m) * W + m, int(gw), int(gh), int(W));
    out.rgba.assign(size_t(W) * H * 4, 0);
    halo_texels(cov.data(), out.w, out.h, spread + 0.5, r, out.rgba.data());
    out.x_offset = static_cast<float>(double(x0 - m) / n);
    // Offsets are divided by n to return to unenlarged pixels. Codes from 0x2E80 up are also
    // raised by 0.12 of the size, 6 pixels at p 50.
    out.y_offset = static_cast<float>(double(m - y0) / n + (code >= 0x2E80 ? 0.12 * p : 0.0));
    return true;
}

const UiGlyph* cjk_ttf_glyph(int p, uint32_t code, int supersampling) {
    // Clamped before the key is built, so out-of-range factors share the entry of the nearest
    // allowed one.
    const int n = std::clamp(supersampling, 1, 8);
    static auto* cache = new std::map<std::tuple<int, uint32_t, int>, std::unique_ptr<Made>>;  // kept for the run
    auto& slot = (*cache)[{p, code, n}];
    // An empty slot means never tried. A glyph that cannot be made leaves an entry with ok false,
    // so it is not tried again.
    if (!slot) {
        slot = std::make_unique<Made>();
        Made& made = *slot;
        const TtfFace* face = bold_face();
        HaloGlyph h;
        if (face && ttf_halo_glyph(*face, p, code, n, h)) {
            made.glyph.advance = h.advance;
            // A glyph without an outline keeps its advance and gets no texture, yet still counts
            // as found.
            if (h.w >= 1 && h.h >= 1) {
                made.glyph.scale = h.scale;
                made.glyph.x_offset = h.x_offset;
                made.glyph.y_offset = h.y_offset;
                GpuKeep keep;  // outlives race arenas
                made.texture = make_texture_rgba(h.w, h.h, h.rgba.data());
                made.glyph.texture = &made.texture;
                made.glyph.width = static_cast<uint32_t>(h.w);
                made.glyph.height = static_cast<uint32_t>(h.h);
            }
            made.ok = true;
        }
    }
    return slot->ok ? &slot->glyph : nullptr;
}

bool cjk_ttf_available() { return bold_face() != nullptr; }

}  // namespace vl
