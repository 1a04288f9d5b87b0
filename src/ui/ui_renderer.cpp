/*
 * Turns lists of UiDraw items into GPU draws for one movie. Loading fills the model and its
 * textures from a finished prefetch or from disk. A movie frame, a blitted texture and a plain
 * fill all end in draw_items, which fits the stage to the target, batches the items into vertices
 * and commands, uploads the vertices and plays the commands in one pass. Samplers and depth
 * attachments are shared by all renderers and start afresh with a new GPU generation, while vertex
 * buffers and loaded textures belong to one renderer.
 */
#include "ui/ui_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "config/render_res.h"
#include "data/nut.h"
#include "gpu/arena.h"
#include "gpu/pass_kit.h"
#include "gpu/redraw.h"
#include "ui/text_filter.h"
#include "ui/ui_prefetch.h"

namespace vl {

namespace {

constexpr float kStageW = 1360, kStageH = 768;
constexpr uint64_t kFirstBufferBytes = 16384;
constexpr int kDepthEntries = 8;
constexpr int32_t kDepthKeepFrames = 120;

// ---------------------------------------------------------------------------------------------------------
// Process-wide objects of all renderers, made again when the GPU layer was set up anew.
struct DepthEntry {
    int32_t width = 0, height = 0, samples = 1;
    gfx::Image image;
    gfx::View view;
    // The value of Shared::stamp at the last use; the lowest one marks the slot to replace.
    uint64_t stamp = 0;
    // The GPU frame of the last use, from which the entry's idle time is measured.
    int32_t frame = 0;
};

struct Shared {
    uint32_t generation = 0;
    gfx::Sampler samplers[4];  // by repeat | exact << 1
    DepthEntry depth[kDepthEntries];
    uint64_t stamp = 0;
};

Shared& shared() {
    static auto* s = new Shared;  // lives for the run
    const uint32_t now = gpu_generation();
    if (s->generation != now) {
        *s = Shared{};
        // Handles of the old generation are forgotten, not destroyed, since they mean nothing to
        // the new one.
        s->generation = now;
    }
    return *s;
}

gfx::Sampler sampler(int index) {
    gfx::Sampler& s = shared().samplers[index & 3];
    if (s.id != 0) return s;
    const bool repeat = index & 1, exact = index & 2;
    gfx::SamplerDesc d;
    d.min_filter = d.mag_filter = exact ? gfx::Filter::linear : gfx::Filter::nearest;
    d.mipmap_filter = gfx::MipFilter::nearest;
    // Together with the nearest mip filter this holds sampling to the base level.
    d.max_lod = 0.0001f;
    d.wrap_u = d.wrap_v = repeat ? gfx::Wrap::repeat : gfx::Wrap::clamp_to_edge;
    d.label = "ui";
    s = gfx::make_sampler(d);
    return s;
}

void destroy_depth(DepthEntry& e) {
    gfx::destroy_view(e.view);
    gfx::destroy_image(e.image);
    // The stamp returns to 0, below that of any slot in use, so this slot is among the first to be
    // filled again.
    e = DepthEntry{};
}

// The depth-stencil attachment for a target of this size, from the cache.
gfx::View depth_attachment(const RenderTarget& target) {
    Shared& s = shared();
    const int32_t frame = static_cast<int32_t>(gfx::frame_index());
    for (DepthEntry& e : s.depth) {
        // An entry of another size or sample count is freed once it has gone unused for more than
        // 120 frames. One that fits the target is spared, as it is about to be used.
        const bool other = e.width != target.width || e.height != target.height || e.samples != target.samples;
        if (e.image.id != 0 && other && frame - e.frame > kDepthKeepFrames) destroy_depth(e);
    }
    DepthEntry* use = nullptr;
    for (DepthEntry& e : s.depth) {
        // The state check passes over an entry whose image is no longer valid, and a new image is
        // made instead.
        if (e.width == target.width && e.height == target.height && e.samples == target.samples &&
            gfx::query_image_state(e.image) == gfx::State::valid) {
            use = &e;
            break;
        }
    }
    if (!use) {
        // Without a match the slot used longest ago is replaced. Empty slots have stamp 0 and go
        // first, so something is evicted only when all eight are taken.
        use = &s.depth[0];
        for (DepthEntry& e : s.depth)
            if (e.stamp < use->stamp) use = &e;
        destroy_depth(*use);
        const GpuKeep keep;  // lives for the run, not for whichever arena records now
        gfx::ImageDesc d;
        d.depth_stencil_attachment = true;
        d.width = target.width;
        d.height = target.height;
        d.format = gfx::PixelFormat::depth_stencil;
        d.sample_count = target.samples;
        d.label = "ui depth";
        use->image = gfx::make_image(d);
        use->view = gfx::make_view({gfx::ViewType::depth_stencil_attachment, use->image});
        use->width = target.width;
        use->height = target.height;
        use->samples = target.samples;
    }
    use->stamp = s.stamp;
    use->frame = frame;
    return use->view;
}

float clamp1(float v) { return std::clamp(v, -1.0f, 1.0f); }

void map_point(const std::array<float, 6>& m, float x, float y, UiVertex& v) {
    // The matrix is stored by columns with the translation last: {2, 0, 0, 2, 10, 20} takes the
    // point (3, 4) to (16, 28).
    v.pos[0] = m[0] * x + m[2] * y + m[4];
    v.pos[1] = m[1] * x + m[3] * y + m[5];
}

// Starts a new command unless the last one can take the item's vertices.
UiCommand& command_for(UiBatch& out, const UiCommand& want, bool quad) {
    if (!out.commands.empty()) {
        // Just the last command is considered: joining an earlier one would draw the item before
        // those that came between and change the blending.
        UiCommand& last = out.commands.back();
        const bool same = last.blend == want.blend && last.stencil == want.stencil &&
                          last.stencil_ref == want.stencil_ref && last.view.id == want.view.id &&
                          last.sampler == want.sampler && last.multiply == want.multiply &&
                          last.alpha_test == want.alpha_test;
        // Quads must agree on text colouring and crisp mode. A graphic uses neither, so it can
        // join any command, even a quad's, that has both off.
        const bool text_ok = quad ? last.text == want.text && last.crisp == want.crisp
                                  : last.text == 0 && last.crisp <= 0;
        if (same && text_ok) return last;
    }
    UiCommand c = want;
    // A command covers one unbroken run of vertices starting here; the caller raises count as it
    // appends. The returned reference holds until the next command is added.
    c.first = static_cast<uint32_t>(out.vertices.size());
    c.count = 0;
    out.commands.push_back(c);
    return out.commands.back();
}

// Appends a graphic's vertices; false when it is not drawn.
bool batch_graphic(const UiRenderer& self, const UiDraw& item, bool exact, UiBatch& out) {
    const LmdGraphic& g = *item.graphic;
    // Atlas and colour indices refer to the movie the item came from, which may belong to another
    // renderer.
    const UiRenderer& r = item.source ? *item.source : self;
    const bool textured = g.fill != kLmdFillSolid;
    // A solid fill samples the white texture, so its colour comes from the tint alone and it needs
    // no shader of its own.
    const GpuTexture* tex = &self.white;
    float tint[4] = {1, 1, 1, 1};
    if (textured) {
        if (g.atlas >= r.textures.size()) return false;
        tex = &r.textures[g.atlas];
        if (tex->empty() || tex->cube) return false;  // a cube map cannot be drawn flat
    } else if (g.atlas < r.movie.colors.size()) {
        const LmdColor& c = r.movie.colors[g.atlas];
        tint[0] = c.r / 255.0f;
        tint[1] = c.g / 255.0f;
        tint[2] = c.b / 255.0f;
        tint[3] = c.a / 255.0f;
    }
    UiVertex proto;
    for (int k = 0; k < 4; ++k) {
        // In the transform 256 stands for 1.0, so 128 halves a channel and 512 doubles it. Exact
        // mode then limits both parts to -1..1, which turns that 512 into 1.0.
        float mul = item.cxform[k] / 256.0f, add = item.cxform[4 + k] / 256.0f;
        if (exact) {
            mul = clamp1(mul);
            add = clamp1(add);
        }
        // A textured mask multiplies colour by 0 and alpha by 1, so the item's own multipliers
        // cannot fade the shape that is cut out.
        proto.mult[k] = textured && item.blend == UiBlend::mask ? (k == 3 ? 1.0f : 0.0f) : mul * tint[k];
        proto.add[k] = add;
    }
    UiCommand want;
    want.blend = item.blend;
    want.stencil = item.stencil;
    want.stencil_ref = item.stencil_ref;
    want.view = tex->view;
    // Bit 0 selects repeat and bit 1 linear filtering, as sampler() reads them: a repeating fill
    // in exact mode gives 3.
    want.sampler = (g.fill == kLmdFillRepeat ? 1 : 0) | (exact ? 2 : 0);
    want.multiply = item.blend == UiBlend::multiply;
    want.alpha_test = exact && item.blend != UiBlend::opaque;
    UiCommand& cmd = command_for(out, want, false);
    auto put = [&](uint16_t i) {
        const LmdVertex& lv = g.vertices[i];
        UiVertex v = proto;
        map_point(item.matrix, lv.x, lv.y, v);
        v.uv[0] = lv.u;
        v.uv[1] = lv.v;
        out.vertices.push_back(v);
        ++cmd.count;
    };
    const std::vector<uint16_t>& ix = g.indices;
    // Exact mode builds two triangles from the first four index entries, 2-1-3 and 1-3-0, which
    // share the edge 1-3. The other path takes the index list as a plain triangle list.
    if (exact && ix.size() >= 4) {
        for (int k : {2, 1, 3, 1, 3, 0}) put(ix[k]);
    } else {
        for (uint16_t i : ix) put(i);
    }
    return true;
}

bool batch_quad(const UiDraw& item, bool exact, float crisp_mode, UiBatch& out) {
    if (!item.texture || item.texture->empty()) return false;
    UiVertex proto;
    for (int k = 0; k < 4; ++k) {
        const float mul = item.cxform[k] / 256.0f;
        // Text keeps its multipliers unclamped and uses the additions. Other quads are limited to
        // -1..1 and add nothing, so a value of 512 gives 2.0 for text and 1.0 for a picture.
        proto.mult[k] = item.text ? mul : clamp1(mul);
        proto.add[k] = item.text ? item.cxform[4 + k] / 256.0f : 0.0f;
    }
    UiCommand want;
    want.blend = UiBlend::normal;
    want.stencil = item.stencil;
    want.stencil_ref = item.stencil_ref;
    want.view = item.texture->view;
    want.sampler = exact ? 2 : 0;
    want.text = item.text;
    want.crisp = item.text ? crisp_mode : 0.0f;
    // Corners 0 and 2 are opposite, so their minimum and maximum give the glyph's texture
    // rectangle even when the quad is mirrored. With crisp mode off the rectangle stays zero.
    if (want.crisp > 0) {
        const UiCorner &a = item.corners[0], &b = item.corners[2];
        proto.rect[0] = std::min(a.u, b.u);
        proto.rect[1] = std::min(a.v, b.v);
        proto.rect[2] = std::max(a.u, b.u);
        proto.rect[3] = std::max(a.v, b.v);
    }
    UiCommand& cmd = command_for(out, want, true);
    // The corners run round the quad, so both triangles share the diagonal 0-2.
    for (int k : {0, 1, 2, 0, 2, 3}) {
        const UiCorner& c = item.corners[k];
        UiVertex v = proto;
        map_point(item.matrix, c.x, c.y, v);
        v.uv[0] = c.u;
        v.uv[1] = c.v;
        out.vertices.push_back(v);
        ++cmd.count;
    }
    return true;
}

// Full-width items reach the screen's edges: vertices on the stage's left and right edges move into the
// side margins.
void stretch(UiVertex* first, UiVertex* end, float stage_w, const UiStageFit& fit) {
    if (first == end) return;
    float lo = first->pos[0], hi = first->pos[0];
    for (UiVertex* v = first; v != end; ++v) {
        lo = std::min(lo, v->pos[0]);
        hi = std::max(hi, v->pos[0]);
    }
    // The item has to reach both stage edges, within half a unit; one that touches a single side
    // stays where it is.
    if (lo > 0.5f || hi < stage_w - 0.5f) return;
    // With margins of 680 on a 1360 stage, a vertex at 0 moves to -680 and one at 1360 to 2040,
    // while those in between keep their place. Texture coordinates are not changed, so the picture
    // widens with the shape.
    for (UiVertex* v = first; v != end; ++v) {
        if (v->pos[0] <= 0.5f)
            v->pos[0] -= fit.left;
        else if (v->pos[0] >= stage_w - 0.5f)
            v->pos[0] += fit.right;
    }
}

// The model and prepared textures of an announced read, when one is usable.
std::unique_ptr<PreparedLmd> take_ready(const std::string& path, const Lmd& movie) {
    // A renderer that already holds a movie reads for itself and leaves the announced entry in the
    // cache.
    if (movie.lmb_size != 0 || !movie.strings.empty() || !movie.characters.empty()) return nullptr;
    std::unique_ptr<PreparedLmd> got = take_prefetched_lmd(path);
    // A failed read is dropped here, so load reads the file again and reports the error itself.
    if (got && !got->ok) got.reset();
    return got;
}

}  // namespace

UiStageFit ui_stage_fit(float stage_w, float stage_h, int w, int h) {
    UiStageFit f;
    if (stage_w <= 0 || stage_h <= 0) return f;
    // Stage units become clip space, which is 2 wide and 2 high; the y scale is negative because
    // stage y runs downwards.
    f.scale[0] = 2 / stage_w;
    f.scale[1] = -2 / stage_h;
    // The constant is 1360 / 768. A stage of that shape keeps its proportions on a target of
    // another shape; any other stage is stretched to fill the target.
    if (std::fabs(stage_w / stage_h - 1.7708334f) < 0.01f && w > 0 && h > 0 && !is_stage_aspect(w, h)) {
        // The smaller ratio lets the whole stage fit. On a 2720 x 768 target s is 1, the stage
        // covers the middle 1360 pixels, scale[0] is 1 / 1360 and offset[0] is -1 + 1360 / 2720 =
        // -0.5.
        const float s = std::min(w / kStageW, h / kStageH);
        const float fw = kStageW * s, fh = kStageH * s;
        f.scale[0] = fw * 2 / (stage_w * w);
        f.scale[1] = fh * -2 / (stage_h * h);
        f.offset[0] = -1 + (w - fw) / w;
        f.offset[1] = 1 - (h - fh) / h;
    }
    // An x offset above -1 means there is room at the sides. The margins are in stage units: in
    // the example above, left is 0.5 * 1360 = 680 and right is the same.
    if (f.scale[0] > 0 && f.offset[0] > -0.99999f) {
        f.left = (f.offset[0] + 1) / f.scale[0];
        f.right = (1 - (f.scale[0] * stage_w + f.offset[0])) / f.scale[0];
    }
    return f;
}

void ui_batch(const UiRenderer& self, const std::vector<UiDraw>& items, bool exact, const UiStageFit& fit,
              float crisp_mode, UiBatch& out) {
    out.vertices.clear();
    out.commands.clear();
    const float stage_w = self.movie.stage_width;
    for (const UiDraw& item : items) {
        // An index rather than a pointer, because appending may move the vertex storage. Several
        // items can share one command, so the stretch is limited to the vertices this item added.
        const size_t before = out.vertices.size();
        const bool drawn = item.graphic ? batch_graphic(self, item, exact, out)
                                        : batch_quad(item, exact, crisp_mode, out);
        if (drawn && fit.stretch())
            stretch(out.vertices.data() + before, out.vertices.data() + out.vertices.size(), stage_w, fit);
    }
}

// ---------------------------------------------------------------------------------------------------------
UiRenderer::~UiRenderer() {
    // A renderer may outlive the GPU layer, and its handles can then no longer be given back.
    if (gfx::is_valid()) release();
}

UiRenderer::UiRenderer(UiRenderer&& o) noexcept
    : movie(std::move(o.movie)),
      textures(std::move(o.textures)),
      owned(std::move(o.owned)),
      white(o.white),
      vertex_buffers(std::move(o.vertex_buffers)),
      pool_frame(o.pool_frame),
      pool_used(o.pool_used) {
    // The handles were copied, so the source has to forget them; otherwise its destructor would
    // destroy textures and buffers that now belong here.
    o.movie = Lmd{};
    o.textures.clear();
    o.owned.clear();
    o.white = GpuTexture{};
    o.vertex_buffers.clear();
    o.pool_frame = -1;
    o.pool_used = 0;
}

UiRenderer& UiRenderer::operator=(UiRenderer&& o) noexcept {
    if (this == &o) return *this;
    // This renderer's own GPU objects go first, before their handles are overwritten.
    if (gfx::is_valid()) release();
    movie = std::move(o.movie);
    textures = std::move(o.textures);
    owned = std::move(o.owned);
    white = o.white;
    vertex_buffers = std::move(o.vertex_buffers);
    pool_frame = o.pool_frame;
    pool_used = o.pool_used;
    o.movie = Lmd{};
    o.textures.clear();
    o.owned.clear();
    o.white = GpuTexture{};
    o.vertex_buffers.clear();
    o.pool_frame = -1;
    o.pool_used = 0;
    return *this;
}

bool UiRenderer::load(const std::string& path) {
    // This must come before the model is reset, since take_ready looks at whether the renderer is
    // still empty.
    std::unique_ptr<PreparedLmd> ready = take_ready(path, movie);
    if (ready) {
        movie = std::move(ready->model);
    } else {
        movie = Lmd{};  // the reader appends to what a model holds: start afresh
        std::string error;
        if (!lmd_load(path, movie, error)) {
            std::fprintf(stderr, "ui: %s: %s\n", path.c_str(), error.c_str());
            movie = Lmd{};
            return false;
        }
    }
    for (const std::string& w : movie.warnings) std::fprintf(stderr, "ui: %s: %s\n", path.c_str(), w.c_str());

    // The old textures are destroyed only once the new model has been read; a failed read returns
    // before this point.
    for (const GpuTexture& t : owned) destroy_texture(t);
    owned.clear();
    textures.clear();
    destroy_texture(white);
    white = make_solid(255, 255, 255, 255);

    if (!movie.atlases.empty()) {
        // A prefetched movie uses just the textures its worker prepared. The .nut is opened here
        // only when load also read the model itself.
        if (ready && !movie.nut_path.empty() && ready->nut && ready->nut->ok) {
            for (const auto& [id, prepared] : ready->nut->textures) owned.push_back(make_prepared_texture(prepared));
        } else if (std::vector<NutFile> files; !ready && !movie.nut_path.empty() && nut_load_all(movie.nut_path, files)) {
            for (const NutFile& f : files)
                for (const NutTexture& t : f.textures) owned.push_back(make_texture(t));
        } else {
            std::fprintf(stderr, "ui: no .nut for %zu atlases\n", movie.atlases.size());
        }
        // Both lists hold the same handles at first: owned is what gets destroyed, textures is
        // what draws look up, so a slot can be replaced without losing track of the original.
        textures = owned;
        // A differing count is reported but not fatal: batch_graphic skips a graphic whose atlas
        // has no texture.
        if (!owned.empty() && owned.size() != movie.atlases.size())
            std::fprintf(stderr, "ui: %zu atlases, the .nut has %zu textures\n", movie.atlases.size(), owned.size());
    }
    const LmdCharacter* root = movie.find(movie.root);
    std::fprintf(stderr, "ui: %s: %zu characters, %zu atlases, root %u (%zu frames), %g fps, stage %gx%g\n",
                 path.c_str(), movie.characters.size(), movie.atlases.size(), movie.root,
                 root ? root->frames.size() : size_t{0}, double(movie.frame_rate), double(movie.stage_width),
                 double(movie.stage_height));
    return true;
}

namespace {

// The index of the atlas of that name that has a texture slot; -1 when there is none.
int atlas_slot(const Lmd& movie, size_t slots, const std::string& name) {
    // Atlas i uses texture slot i, so the search stops at the shorter of the two lists. The first
    // atlas of that name wins.
    for (size_t i = 0; i < movie.atlases.size() && i < slots; ++i) {
        const uint32_t s = movie.atlases[i].name;
        if (s < movie.strings.size() && movie.strings[s] == name) return int(i);
    }
    return -1;
}

}  // namespace

bool UiRenderer::replace_atlas(const std::string& name, const GpuTexture& texture) {
    const int i = atlas_slot(movie, textures.size(), name);
    if (i < 0) return false;
    // The slot only borrows the new texture, so whoever supplied it must keep it alive while it is
    // drawn. The one it replaces stays in owned until the next load or release.
    textures[size_t(i)] = texture;
    return true;
}

bool UiRenderer::has_atlas(const std::string& name) const { return atlas_slot(movie, textures.size(), name) >= 0; }

void UiRenderer::draw_items(const RenderTarget& target, const std::vector<UiDraw>& list, bool clear, bool exact) {
    const UiStageFit fit = ui_stage_fit(movie.stage_width, movie.stage_height, target.width, target.height);
    // Clip space is 2 units across, hence the half: the larger of the two values is the pixels per
    // stage unit. A 1360 stage filling 2720 pixels gives 2720 * (2 / 1360) * 0.5 = 2.
    const float crisp = ui_text_crisp_mode(
        std::max(target.width * fit.scale[0], -fit.scale[1] * target.height) * 0.5f);
    static thread_local UiBatch batch;  // reused: its vectors keep their capacity between pictures
    ui_batch(*this, list, exact, fit, crisp, batch);
    last_draw_calls = 0;

    Shared& s = shared();
    // Raised before the depth lookup, so an entry used by this draw ranks as newer than those of
    // earlier draws.
    ++s.stamp;
    if (s.generation == 0) return;  // no GPU layer
    const gfx::View depth = depth_attachment(target);

    gfx::Buffer buffer;
    const uint64_t bytes = batch.vertices.size() * sizeof(UiVertex);
    if (bytes > 0) {
        const int32_t frame = static_cast<int32_t>(gfx::frame_index());
        // Each call in a frame takes the next buffer of the pool, so it does not overwrite
        // vertices an earlier call has handed over. A new frame starts again at the first buffer.
        if (frame != pool_frame) {
            pool_used = 0;
            pool_frame = frame;
        }
        if (pool_used >= vertex_buffers.size()) vertex_buffers.push_back({});
        PoolBuffer& pb = vertex_buffers[pool_used++];
        buffer.id = pb.id;
        if (pb.capacity < bytes || gfx::query_buffer_state(buffer) != gfx::State::valid) {
            gfx::destroy_buffer(buffer);
            // Capacity doubles from 16384 until the data fits, so 40000 bytes get 65536 and small
            // changes in size need no new buffer.
            uint64_t capacity = kFirstBufferBytes;
            while (capacity < bytes) capacity *= 2;
            gfx::BufferDesc d;
            d.size = capacity;
            d.usage = gfx::Usage::stream;
            d.label = "ui vertices";
            buffer = gfx::make_buffer(d);
            // A failed buffer is recorded with capacity 0, which makes the next use of this slot
            // try again.
            pb = {buffer.id, buffer.id ? capacity : 0};
        }
        gfx::write_buffer(buffer, 0, {batch.vertices.data(), bytes});
    }

    gfx::PassAction action;
    action.colors[0].load = clear ? gfx::LoadAction::clear : gfx::LoadAction::load;
    for (float& v : action.colors[0].clear_value) v = 0;
    // No draw reads or writes depth; the stencil starts from zeros for the masks, and a pass without masks
    // leaves it as it is.
    const bool masks = std::any_of(batch.commands.begin(), batch.commands.end(),
                                   [](const UiCommand& c) { return c.count > 0 && c.stencil != UiStencil::off; });
    const gfx::LoadAction depth_load = masks || full_redraw() ? gfx::LoadAction::clear : gfx::LoadAction::dont_care;
    action.depth.load = depth_load;
    action.depth.clear_value = 1.0f;
    action.stencil.load = depth_load;
    action.stencil.clear_value = 0;
    gfx::Pass pass = render_target_pass(target, action);
    // The pipelines are declared with a depth-stencil format, so the pass carries this attachment
    // even when nothing is masked.
    pass.attachments.depth_stencil = depth;
    pass.label = "ui";
    gfx::begin_pass(pass);
    const UiVsParams vs{{fit.scale[0], fit.scale[1], fit.offset[0], fit.offset[1]}};
    for (const UiCommand& c : batch.commands) {
        // The pass itself still runs when no command has vertices, so a requested clear takes
        // effect for an empty list too.
        if (c.count == 0) continue;
        gfx::apply_pipeline(ui_pipeline(c.blend, c.stencil, c.stencil_ref, target.samples));
        gfx::Bindings b;
        b.vertex_buffers[0] = buffer;
        b.textures[0] = c.view;
        b.samplers[0] = sampler(c.sampler);
        gfx::apply_bindings(b);
        gfx::apply_uniforms(kUiVsSlot, {&vs, sizeof vs});
        const UiFsParams fs{{float(c.multiply), exact ? 1.0f : 0.0f, float(c.alpha_test), c.text ? 1.0f : 0.0f},
                            {c.crisp, 0, 0, 0}};
        gfx::apply_uniforms(kUiFsSlot, {&fs, sizeof fs});
        gfx::draw(static_cast<int>(c.first), static_cast<int>(c.count), 1);
        ++last_draw_calls;
    }
    gfx::end_pass();
}

void UiRenderer::draw(const RenderTarget& target, int64_t frame, bool clear, bool exact) {
    items.clear();
    ui_collect(movie, frame, exact, items);
    draw_items(target, items, clear, exact);
}

void UiRenderer::blit(const RenderTarget& target, const GpuTexture& texture, const std::array<float, 4>& color) {
    // Without a movie the stage takes the target's size and keeps it. The quad below spans the
    // same stage size, so it still covers a later target of another size. take_ready does not look
    // at these fields, so a fill before load does not rule out a prefetched movie.
    if (movie.stage_width <= 0 || movie.stage_height <= 0) {
        movie.stage_width = static_cast<float>(target.width);
        movie.stage_height = static_cast<float>(target.height);
    }
    const float w = movie.stage_width, h = movie.stage_height;
    UiDraw q;
    q.matrix = {1, 0, 0, 1, 0, 0};
    q.texture = &texture;
    q.corners = {UiCorner{0, 0, 0, 0}, UiCorner{w, 0, 1, 0}, UiCorner{w, h, 1, 1}, UiCorner{0, h, 0, 1}};
    // The inverse of the division in batch_quad: a colour of 0.5 becomes 128 and is read back as
    // 0.5. Values outside -1..1 are clamped there.
    for (int k = 0; k < 4; ++k) q.cxform[k] = color[k] * 256;
    std::vector<UiDraw> one{q};
    // Drawn over what the target already holds, with the exact rules, which select linear
    // filtering here.
    draw_items(target, one, false, true);
}

void UiRenderer::fill(const RenderTarget& target, const std::array<float, 4>& color) {
    if (white.empty()) {
        // The renderer's own (release() ends it), not the screen's or race's whose recorder runs at the first
        // fill: a renderer that outlives them would draw with a texture they destroyed.
        const GpuKeep keep;
        white = make_solid(255, 255, 255, 255);
    }
    blit(target, white, color);
}

void UiRenderer::release() {
    // Walks owned and not textures, because a replaced slot holds a texture that belongs to
    // someone else.
    for (const GpuTexture& t : owned) destroy_texture(t);
    owned.clear();
    textures.clear();
    destroy_texture(white);
    // An empty handle lets fill make a new white texture, so the renderer can be used again after
    // a release.
    white = GpuTexture{};
    for (const PoolBuffer& b : vertex_buffers) gfx::destroy_buffer({b.id});
    vertex_buffers.clear();
    pool_frame = -1;
    pool_used = 0;
}

int ui_depth_cache_live() {
    int n = 0;
    // Counts images that are really usable; empty slots and failed images add nothing.
    for (const DepthEntry& e : shared().depth) n += gfx::query_image_state(e.image) == gfx::State::valid;
    return n;
}

}  // namespace vl
