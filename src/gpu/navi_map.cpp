/*
 * Draws a small map of the roads around the car into two square images, one for white pieces and
 * one for grey ones. init reads the course's parameters and loads the piece models, and has to run
 * first. update then takes the car's position, heading, road area and junctions, sets up the view
 * from above and sorts piece numbers into the white and the grey list with the help of static
 * tables. render draws those lists, but returns early while the camera is not valid or when
 * nothing it depends on has changed since its last drawing.
 */
#include "gpu/navi_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/render_res.h"
#include "data/folders.h"
#include "data/lua_params.h"
#include "stage/stage_areas.h"
#include "gpu/env_map.h"
#include "gpu/navi_tables.h"
#include "gpu/pass_kit.h"
#include "gpu/redraw.h"
#include "gpu/resolution.h"
#include "gpu/samplers.h"

namespace vl {

using namespace navi;

namespace {

struct Pipes {
    uint32_t generation = 0;
    gfx::Pipeline cull[3];  // none, front, back
};

// The three pipelines are shared by all maps and belong to one GPU generation. When the number
// changes the old handles are forgotten and all three are made again.
const Pipes& pipes() {
    static Pipes p;
    const uint32_t g = gpu_generation();
    if (p.generation == g) return p;
    p = Pipes{};
    p.generation = g;
    for (int c = 0; c < 3; ++c) {
        gfx::PipelineDesc d;
        d.shader = envrefl_shader();
        d.layout = model_vertex_layout(4);
        d.index_type = gfx::IndexType::uint32;
        d.depth.format = gfx::PixelFormat::depth_stencil;
        d.depth.compare = gfx::CompareFunc::less_equal;
        d.depth.write_enabled = true;
        // The index order is a contract with render, which picks 1 for front and 2 for back
        // culling.
        d.cull_mode = c == 1 ? gfx::CullMode::front : c == 2 ? gfx::CullMode::back : gfx::CullMode::none;
        d.colors[0].format = gfx::PixelFormat::rgba8;
        d.label = "navimap";
        p.cull[c] = gfx::make_pipeline(d);
    }
    return p;
}

bool contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

bool in_areas(int a, std::initializer_list<int> areas) { return std::find(areas.begin(), areas.end(), a) != areas.end(); }

// The two junction fields that name an area of the tables.
std::vector<int> junctions(const NaviInput& in) {
    // Callers index the junction tables with these values unchecked, so the range test here
    // protects them. junction_b comes before junction_a on purpose: update gives the last entry of
    // its lists a special role.
    std::vector<int> j;
    for (int v : {in.junction_b, in.junction_a})
        if (v >= 0 && v <= 148) j.push_back(v);
    return j;
}

// Some junction field is an exit junction (entrance flag 0) whose piece is `piece`.
bool exit_junction_to(const NaviInput& in, int piece) {
    for (int j : junctions(in))
        if (kJctToNavi[j] == piece && kJctEntrance[j] == 0) return true;
    return false;
}

// Some junction field is area 111 or 112 as an exit junction.
bool exit_junction_111(const NaviInput& in) {
    for (int j : junctions(in))
        if ((j == 111 || j == 112) && kJctEntrance[j] == 0) return true;
    return false;
}

}  // namespace

int navi_piece_count(int region) { return region >= 0 && region <= 9 ? kNaviCount[region] : 0; }

// The region needs no test of its own: an unknown one has 0 pieces, so no piece number passes and
// the name table is not touched.
const char* navi_piece_name(int region, int piece) {
    return piece >= 0 && piece < navi_piece_count(region) ? kNaviNames[region][piece] : "";
}

int navi_side(int w, int h) {
    int64_t side;
    // Adding 384, half of 768, rounds to nearest: a height of 900 gives 337.5 and so 338. Other
    // shapes use the tighter of the two scales, so 1024x768 in the second branch gives 0.753 *
    // 288, or 217. A height of 0 ends as 1 through the clamp.
    if (w < 1 || h < 1 || is_stage_aspect(w, h))
        side = (int64_t(h) * 288 + 384) / 768;
    else
        side = std::llround(std::min(double(h) / 768.0, double(w) / 1360.0) * 288.0);
    return static_cast<int>(std::clamp<int64_t>(side, 1, 1 << 15));
}

// The pieces connected with a piece, in two lists. The special cases come first because their
// answer depends on the car's position, road area or junctions; the rest is a table row chosen by
// direction. A negative piece or one without a row gives two empty lists.
NaviRelation NaviMap::relation(int piece, const NaviInput& in) const {
    NaviRelation r;
    if (piece < 0) return r;
    const float px = in.position.x, py = in.position.y;
    // The border belongs to the upper side: x = 250 gives {2, 10} and {0}, x = 249 gives {10} and
    // {3, 0}.
    if (region == 3 && piece == 4) {
        r = px >= 250 ? NaviRelation{{2, 10}, {0}} : NaviRelation{{10}, {3, 0}};
        return r;
    }
    if (region == 3 && piece == 7) {
        r = px >= 1500 ? NaviRelation{{11}, {13, 15, 10}} : NaviRelation{{14, 11}, {15, 10}};
        return r;
    }
    if ((region == 5 || region == 6) && (piece == 6 || piece == 8)) {
        r = piece == 6 ? NaviRelation{{11, 25}, {7, 18}} : NaviRelation{{10, 16}, {9, 26}};
        // Piece 17 is added unless an exit junction already points to the piece being asked about.
        if (!exit_junction_to(in, piece)) r.b.push_back(17);
        return r;
    }
    if ((region == 5 || region == 6) && piece == 17) {
        // Piece 17 has connections only in these two areas, and the height decides which list is
        // filled: a from 220 upwards, b below. Below 220, a junction_a of piece 7 gives b = {7, 9,
        // 8, 16, 26}.
        if (in.road_area != 66 && in.road_area != 103) return r;
        if (py >= 220) return NaviRelation{{10, 11, 16, 25}, {}};
        r.b = {7, 9};
        const int ja = in.junction_a;
        if (ja >= 0 && ja <= 148 && kJctToNavi[ja] == 7) r.b.insert(r.b.end(), {8, 16, 26});
        else if (ja >= 0 && ja <= 148 && kJctToNavi[ja] == 9) r.b.insert(r.b.end(), {6, 18, 25});
        return r;
    }
    const int dir = reverse ? 1 : 0;
    for (int i = 0; i < kRelCount; ++i) {
        const RelEntry& e = kRelIndex[i];
        if (e.region != region || e.piece != piece || e.direction != dir) continue;
        // Both lists lie end to end in the data: offset 10 with counts 2 and 3 puts entries 10 and
        // 11 in a, and 12 to 14 in b.
        r.a.assign(kRelData + e.offset, kRelData + e.offset + e.count_a);
        r.b.assign(kRelData + e.offset + e.count_a, kRelData + e.offset + e.count_a + e.count_b);
        break;
    }
    return r;
}

std::string navi_rows_missing() {
    int rows = 0;  // two directions of every piece of every region: 390
    for (int r = 0; r < 10; ++r) rows += 2 * kNaviCount[r];
    std::string known;
    for (int i = 0; i < kRelCount; ++i) {
        const RelEntry& e = kRelIndex[i];
        known += " " + std::to_string(e.region) + "/" + std::to_string(e.piece) + "/" + std::to_string(e.direction);
    }
    return "relation rows known for " + std::to_string(kRelCount) + " of " + std::to_string(rows) +
           " (region/piece/direction):" + known +
           "; the other rows are missing, so their pieces show without what they lead to";
}

bool NaviMap::fit_render_res() {
    const RenderRes& r = render_res();
    const int side = navi_side(r.width, r.height);
    // Testing the white target is enough, as both targets are always made together with the same
    // side. New targets bring new image ids, which make render draw again.
    if (render_target_fits(white_target, side, side, 1)) return false;
    destroy_render_target(white_target);
    destroy_render_target(grey_target);
    white_target = make_render_target(side, side, gfx::PixelFormat::rgba8, true, 1);
    grey_target = make_render_target(side, side, gfx::PixelFormat::rgba8, true, 1);
    return true;
}

bool NaviMap::init(const std::string& course) {
    // Another course could give the same camera and the same piece numbers for different models,
    // so the record of the last drawing must go.
    drawn = Drawn{};
    pipes();
    fit_render_res();
    destroy_texture(white);
    const uint8_t px[4] = {255, 255, 255, 255};
    // One white pixel, bound wherever a piece has no usable flat texture.
    white = make_texture_rgba(1, 1, px);
    region = region_index(course);
    reverse = course.size() > 4 && course.ends_with("_EXT");

    const std::string root = game_root();
    const std::string param = root + "/data/course/parameter/navimap/NavimapParam.lua";
    float v = 0;
    // A missing or non-finite number leaves the member at the value it had.
    if (read_lua_number(param, "NAVIMAP_FIELD_OF_VIEW", v) && std::isfinite(v)) field_of_view = v;
    if (read_lua_number(param, "NAVIMAP_CENTER_TO_CAR", v) && std::isfinite(v)) centre_to_car = v;
    const std::vector<float> uses = read_lua_block(param, "NAVIMAP_USE");
    const bool known = region >= 0 && region <= 9 && static_cast<size_t>(region) < uses.size();
    const float entry = known ? uses[static_cast<size_t>(region)] : 0.0f;
    // Written as a negation so that NaN lands here too. The range test on the next line keeps the
    // conversion to an integer defined.
    if (!(entry >= 1)) {
        use = known && std::isfinite(entry) && std::fabs(entry) < 1e9f ? static_cast<int32_t>(entry) : 0;
        // Nothing of an earlier course may be drawn: update and render do nothing from here on.
        white_pieces.clear();
        grey_pieces.clear();
        white_list.clear();
        grey_list.clear();
        camera_valid = false;
        std::fprintf(stderr, "navimap: no mini map for %s\n", course.c_str());
        return false;
    }
    // Huge or infinite entries become 2, since converting them would be undefined.
    use = entry < 1e9f ? static_cast<int32_t>(entry) : 2;

    textures.add_file(root + "/data/course/navimap/nut/NAVI.nut");
    const DrawItemFilter all = [](uint32_t, const std::string&) { return true; };
    const std::string folder = root + "/data/course/navimap/nud/" + kDir[region];
    auto load = [&](std::vector<Piece>& pieces, const std::string& middle) {
        pieces.assign(static_cast<size_t>(kNaviCount[region]), Piece{});
        int count = 0;
        for (int i = 0; i < kNaviCount[region]; ++i) {
            // A piece that yields no items keeps its empty place, so positions go on matching the
            // piece numbers of the tables. Only the count leaves it out.
            pieces[size_t(i)] = load_draw_items(folder + middle + kPrefix[region] + kNaviNames[region][i] + ".nud", all);
            if (!pieces[size_t(i)].empty()) ++count;
        }
        return count;
    };
    const int white_count = load(white_pieces, "/white/NAVI_");
    int grey_count = 0;
    // Grey models are loaded only for use 2; update empties the grey list in the other cases to
    // match.
    if (use == 2) grey_count = load(grey_pieces, "/gray/NAVI_GRAY_");
    else grey_pieces.clear();
    static bool rows_told = false;
    // The table's gaps do not depend on the course, so they are told once per run.
    if (!rows_told) {
        rows_told = true;
        std::fprintf(stderr, "navimap: %s\n", navi_rows_missing().c_str());
    }
    std::fprintf(stderr, "navimap: %s: %d/%d white, %d grey pieces, view +-%g, centre %g ahead%s\n", kDir[region],
                 white_count, kNaviCount[region], grey_count, field_of_view, centre_to_car,
                 reverse ? ", reverse" : "");
    return true;
}

void NaviMap::update(const NaviInput& in) {
    // Cleared before the input is checked: with unusable input the camera stays invalid and render
    // leaves the images as they are.
    white_list.clear();
    grey_list.clear();
    camera_valid = false;
    if (use < 1 || in.valid != 1 || region < 0 || region > 9) return;

    // Only the horizontal direction counts. It is brought to length 1, and a zero heading is left
    // alone instead of being divided by 0.
    float hx = in.heading.x, hz = in.heading.z;
    const float hl = std::sqrt(hx * hx + hz * hz);
    if (hl > 0) {
        hx /= hl;
        hz /= hl;
    }
    // A field of view of 0 would divide every position by zero: no camera then.
    if (field_of_view > 0 && std::isfinite(field_of_view)) {
        // The view centres on a point ahead of the car. With the car at x 100, z 200, heading (0,
        // 1) and a distance of 50, the centre is (100, 250); with f = 200 a point at z 450 gets
        // screen y = 450/200 - 250/200 = 1, the edge of the picture.
        const double tx = in.position.x + double(hx) * centre_to_car, tz = in.position.z + double(hz) * centre_to_car;
        const double f = field_of_view;
        camera = DMat4{};
        double* m = camera.m;
        // Screen x along the right axis (-h.y, 0, h.x), screen y along the heading, depth from 5000 above.
        m[0] = -hz / f, m[8] = hx / f, m[12] = -(-hz * tx + hx * tz) / f;
        m[1] = hx / f, m[9] = hz / f, m[13] = -(hx * tx + hz * tz) / f;
        // Depth is 0.5 - 0.0001 * height: 5000 gives 0, 0 gives 0.5 and -5000 gives 1, so higher
        // roads cover lower ones.
        m[6] = -0.0001, m[14] = 0.5;
        m[15] = 1;
        camera_valid = true;
    }

    const int a = in.road_area;
    // The camera is valid by now, so with an area outside 1..148 render still runs and clears both
    // images to an empty map.
    if (a <= 0 || a > 148) return;
    const int p = kAreaToNavi[a];
    if (p >= kNaviCount[region]) return;

    const NaviRelation rp = relation(p, in);
    // Candidates are list a, then what b adds to it, then the car's own piece p. Only these can be
    // drawn; the junction lists below merely decide how.
    std::vector<int> cand = rp.a;
    for (int x : rp.b)
        if (!contains(cand, x)) cand.push_back(x);
    cand.push_back(p);

    std::vector<int> exits, entrances;
    for (int j : junctions(in)) {
        const int q = kJctToNavi[j];
        if (q < 0) continue;
        const NaviRelation rq = relation(q, in);
        // An exit junction contributes list b of its piece, an entrance junction list a. The piece
        // itself goes in last, so the back of a list is the piece of the last junction of that
        // kind.
        std::vector<int>& list = kJctEntrance[j] == 0 ? exits : entrances;
        const std::vector<int>& add = kJctEntrance[j] == 0 ? rq.b : rq.a;
        list.insert(list.end(), add.begin(), add.end());
        list.push_back(q);
    }
    // Driving the course in reverse swaps the roles of exits and entrances.
    const std::vector<int>& N = reverse ? entrances : exits;
    const std::vector<int>& O = reverse ? exits : entrances;
    const float y = in.position.y;

    for (int x : cand) {
        // A candidate no junction mentions is white, and so is the car's own piece even if one
        // does. One in O that is not the last of N turns grey. The others are left out. With p =
        // 5, candidates {6, 7, 5}, N = {8, 7} and O = {6}, piece 5 is white, 6 grey and 7 absent,
        // special cases aside.
        if ((!contains(N, x) && !contains(O, x)) || x == p) {
            bool grey = false;
            // In region 6 some of these pieces turn grey after all, depending on the car's piece,
            // the direction and an exit junction or the height 220. Forward on piece 17, piece 16
            // is grey at height 100 and white at 300.
            if (region == 6) {
                if (reverse) {
                    grey = (p == 26 && (x == 7 || x == 18) && exit_junction_to(in, 8)) ||
                           (p == 18 && (x == 9 || x == 26) && exit_junction_111(in)) ||
                           (p == 17 && y > 220 && (x == 6 || x == 8 || x == 18 || x == 26));
                } else {
                    grey = (p == 25 && (x == 16 || x == 10) && exit_junction_111(in)) ||
                           (p == 17 && y < 220 && (x == 6 || x == 8 || x == 16 || x == 25)) ||
                           (p == 16 && (x == 11 || x == 25) && exit_junction_to(in, 8));
                }
            }
            (grey ? grey_list : white_list).push_back(x);
        } else if ((!N.empty() && x == N.back()) || !contains(O, x)) {
            // False means the piece is not drawn at all, not that it is grey. The exceptions
            // depend on the road area: in region 0 forward, piece 24 shows in area 54 but not in
            // area 55.
            bool white = false;
            if (region == 0 && !reverse)
                white = (x == 24 && in_areas(a, {54, 133})) || (x == 37 && in_areas(a, {49, 105}));
            else if (region == 0)
                white = (x == 36 && in_areas(a, {50, 126})) || (x == 25 && in_areas(a, {53, 121}));
            else if (region == 6 && !reverse)
                white = (x == 17 && in_areas(a, {65, 101})) || (x == 16 && y > 220 && in_areas(a, {66, 103}));
            else if (region == 6)
                white = (x == 17 && in_areas(a, {67, 102})) || (x == 18 && y > 220 && in_areas(a, {66, 103}));
            if (white) white_list.push_back(x);
        } else {
            grey_list.push_back(x);
        }
    }
    if (use != 2) grey_list.clear();
}

void NaviMap::render() {
    if (!camera_valid) return;
    const uint32_t generation = gpu_generation();
    // The images keep their content between frames, so equal inputs need no new drawing. Comparing
    // the camera byte by byte can at worst cause a needless redraw.
    if (!full_redraw() && drawn.valid && drawn.generation == generation && drawn.white_image == white_target.color.id &&
        drawn.grey_image == grey_target.color.id && std::memcmp(drawn.camera.m, camera.m, sizeof camera.m) == 0 &&
        drawn.white_list == white_list && drawn.grey_list == grey_list)
        return;
    drawn = {true, generation, white_target.color.id, grey_target.color.id, camera, white_list, grey_list};
    const Pipes& pp = pipes();
    const Mat4 mvp = to_mat(camera);
    struct Layer {
        const RenderTarget* target;
        const std::vector<int32_t>* list;
        const std::vector<Piece>* pieces;
        float clear[3];
        const char* label;
    };
    const Layer layers[2] = {{&white_target, &white_list, &white_pieces, {1, 1, 1}, "mini map white"},
                             {&grey_target, &grey_list, &grey_pieces, {0.3f, 0.3f, 0.331f}, "mini map grey"}};
    for (const Layer& l : layers) {
        if (gfx::query_view_state(l.target->color_view) != gfx::State::valid) continue;
        gfx::PassAction action;
        for (int k = 0; k < 3; ++k) action.colors[0].clear_value[k] = l.clear[k];
        // The background has the layer's own colour and only its alpha is 0, so a filter reading
        // across the edge of a piece finds that colour and not black.
        action.colors[0].clear_value[3] = 0;
        action.depth.clear_value = 1;
        gfx::Pass pass = render_target_pass(*l.target, action);
        pass.label = l.label;
        gfx::begin_pass(pass);
        for (int32_t idx : *l.list) {
            // List entries come from tables and are not checked against the region's pieces
            // before, so numbers without a model are passed over here.
            if (idx < 0 || static_cast<size_t>(idx) >= l.pieces->size()) continue;
            for (const DrawItem& item : (*l.pieces)[size_t(idx)]) {
                const NudMaterial& m = item.material;
                const int w18 = mat_word18(m);
                const gfx::Pipeline pip = pp.cull[w18 == 2 ? 1 : w18 == 3 ? 2 : 0];
                if (gfx::query_pipeline_state(pip) != gfx::State::valid) continue;
                gfx::apply_pipeline(pip);
                const NudTexRef* ref = m.textures.empty() ? nullptr : &m.textures[0];
                const GpuTexture* tex = ref ? textures.get(ref->id) : nullptr;
                gfx::Bindings b = item_bindings(item);
                // A cube map cannot be bound where the shader expects a flat texture, so it is
                // replaced by white just like a missing one.
                b.textures[0] = tex && !tex->cube ? tex->view : white.view;
                b.samplers[0] = sampler_for(ref);
                gfx::apply_bindings(b);
                float vs[28] = {};
                put_mat(vs, mvp);
                vs[25] = 1;  // fog_param (0, 1, 0, 0): no fog
                gfx::apply_uniforms(0, {vs, sizeof vs});
                // The material's word is on a scale of 0 to 255 and the shader gets a fraction:
                // 128 becomes about 0.502.
                const float fs[12] = {0, 0, 0, 0, float(mat_word16(m)) / 255.0f, ref ? ref->scalar20 : 0.0f,
                                      mat_alpha_code(m), 1, 1, 0, 0, 0};
                gfx::apply_uniforms(1, {fs, sizeof fs});
                gfx::draw(0, item.index_count, 1);
            }
        }
        gfx::end_pass();
    }
}

GpuTexture NaviMap::as_texture(const RenderTarget& target) { return target_texture(target); }

std::string NaviMap::describe() const {
    std::string s = "white:";
    // Uses the same tables as the loading, and skips numbers that have no name in the region. Two
    // empty lists give "white: | grey:".
    auto names = [&](const std::vector<int32_t>& list) {
        for (int32_t i : list)
            if (i >= 0 && i < navi_piece_count(region)) s += std::string(" ") + kNaviNames[region][i];
    };
    names(white_list);
    s += " | grey:";
    names(grey_list);
    return s;
}

}  // namespace vl
