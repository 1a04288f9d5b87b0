// The course's extra models, outside every section: the keep-out barriers of expressway entrances and exits
// (chosen per frame by an index behind and ahead), the junction selector boards (two per junction type,
// scaled and turned along a line) and the stage gimmick models (posed by the stage gimmicks).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/switches.h"
#include "data/folders.h"
#include "data/workers.h"
#include "gpu/prefetch.h"
#include "models/course.h"

namespace vl {

namespace {

// An entry's position is its index as used by keepout_name and set_keepout, so moving or removing
// a name changes which barrier an index shows. Slot 0 is a placeholder that is never shown. The
// upper limit 148 is written out in keepout_name, keepout_shown and set_keepout and must change
// together with the array size. Each name has to equal the model name load_keepout stores in the
// item, because the two are compared as text.
const char* const kKeepoutNames[149] = {
    "NONE",
    "OsChuo_Entrance", "OsChuo_Exit", "OsHonmachi_Entrance", "OsNanba_Entrance", "OsNanba_Exit",
    "OsEbisu_Entrance", "OsEbisu_Exit", "OsAwaza_Exit", "KgHeiwa_Up_Entrance", "KgHeiwa_Up_Exit",
    "KgHeiwa_Down_Exit", "KgShowa_Up_Entrance", "KgShowa_Up_Exit", "KgShowa_Down_Entrance", "KgShowa_Down_Exit",
    "KgAirport_In_Exit", "KgAirport_Out_Entrance", "KgFutou_AirportToBridge_Entrance",
    "KgFutou_AirportToBridge_Exit", "KgFutou_AirportToDaikoku_Entrance", "KgFutou_AirportToDaikoku_Exit",
    "KgFutou_BridgeToAirport_Entrance", "KgFutou_BridgeToAirport_Exit", "KgFutou_BridgeToDaikoku_Entrance",
    "KgFutou_BridgeToDaikoku_Exit", "KgFutou_DaikokuToAirport_Entrance", "KgFutou_DaikokuToAirport_Exit",
    "KgFutou_DaikokuToBridge_Entrance", "KgFutou_DaikokuToBridge_Exit", "KgMugi_DaikokuToK1_Entrance",
    "KgMugi_DaikokuToK1_Exit", "KgMugi_DaikokuToYokohama_Entrance", "KgMugi_DaikokuToYokohama_Exit",
    "KgMugi_K1ToDaikoku_Entrance", "KgMugi_K1ToDaikoku_Exit", "KgMugi_K1ToYokohama_Entrance",
    "KgMugi_K1ToYokohama_Exit", "KgMugi_YokohamaToDaikoku_Entrance", "KgMugi_YokohamaToDaikoku_Exit",
    "KgMugi_YokohamaToK1_Entrance", "KgMugi_YokohamaToK1_Exit", "TkAri_N9ToOoi_Entrance", "TkAri_N9ToOoi_Exit",
    "TkAri_N9ToRainbow_Entrance", "TkAri_N9ToRainbow_Exit", "TkAri_OoiToN9_Entrance", "TkAri_OoiToN9_Exit",
    "TkAri_OoiToRainbow_Entrance", "TkAri_OoiToRainbow_Exit", "TkAri_RainbowToN9_Entrance",
    "TkAri_RainbowToN9_Exit", "TkAri_RainbowToOoi_Entrance", "TkAri_RainbowToOoi_Exit", "TkEdo_C1ToGinza_Entrance",
    "TkEdo_C1ToGinza_Exit", "TkEdo_C1ToN9_Entrance", "TkEdo_C1ToN9_Exit", "TkEdo_GinzaToC1_Entrance",
    "TkEdo_GinzaToC1_Exit", "TkEdo_GinzaToN9_Entrance", "TkEdo_GinzaToN9_Exit", "TkEdo_N9ToC1_Entrance",
    "TkEdo_N9ToC1_Exit", "TkEdo_N9ToGinza_Entrance", "TkEdo_N9ToGinza_Exit", "TkHama_C1ToGinza_Entrance",
    "TkHama_C1ToGinza_Exit", "TkHama_C1ToShiba_Entrance", "TkHama_C1ToShiba_Exit", "TkHama_GinzaToC1_Entrance",
    "TkHama_GinzaToC1_Exit", "TkHama_GinzaToShiba_Entrance", "TkHama_GinzaToShiba_Exit",
    "TkHama_ShibaToC1_Entrance", "TkHama_ShibaToC1_Exit", "TkHama_ShibaToGinza_Entrance",
    "TkHama_ShibaToGinza_Exit", "TkOoi_Down_Entrance", "TkOoi_North_Entrance", "TkOoi_North_Exit",
    "TkOoi_South_Entrance", "TkOoi_South_Exit", "TkOoi_West_Exit", "TkRainbow_Out_Exit", "TkRainbow_In_Entrance",
    "TkKandabashi_In_Exit", "TkKandabashi_Out_Entrance", "TkGinza_Up_Entrance", "TkGinza_Up_Exit",
    "TkGinza_Down_Entrance", "TkGinza_Down_Exit", "TkShinbashi_Up_Entrance", "TkShinbashi_Down_Exit",
    "TkKyobashi_Up_Entrance", "TkKyobashi_Up_Exit", "TkKyobashi_Down_Entrance", "TkKyobashi_Down_Exit",
    "TkYaesu_Up_Entrance", "TkYaesu_Up_Exit", "TkYaesu_Down_Entrance", "TkYaesu_Down_Exit",
    "TkTennouzu_Down_Entrance", "TkTennouzu_Up_Exit", "TkTokyokou_Up_Entrance", "HkForToBack_Entrance",
    "HkForToBack_Exit", "HkBackToFor_Entrance", "HkBackToFor_Exit", "WtKuma_L5ToNorth_Entrance",
    "WtKuma_L5ToNorth_Exit", "WtKuma_L5ToNakano_Entrance", "WtKuma_L5ToNakano_Exit", "WtKuma_NakanoToL5_Entrance",
    "WtKuma_NakanoToL5_Exit", "WtKuma_NakanoToNorth_Entrance", "WtKuma_NakanoToNorth_Exit",
    "WtKuma_NorthToL5_Entrance", "WtKuma_NorthToL5_Exit", "WtKuma_NorthToNakano_Entrance",
    "WtKuma_NorthToNakano_Exit", "WtShinjyuku_NakanoToHatsu_Entrance", "WtShinjyuku_NakanoToHatsu_Exit",
    "WtShinjyuku_NakanoToL4_Entrance", "WtShinjyuku_NakanoToL4_Exit", "WtShinjyuku_L4ToHatsu_Entrance",
    "WtShinjyuku_L4ToHatsu_Exit", "WtShinjyuku_L4ToNakano_Entrance", "WtShinjyuku_L4ToNakano_Exit",
    "WtShinjyuku_HatsuToL4_Entrance", "WtShinjyuku_HatsuToL4_Exit", "WtShinjyuku_HatsuToNakano_Entrance",
    "WtShinjyuku_HatsuToNakano_Exit", "WtMiyake_KasumiToL4_Entrance", "WtMiyake_KasumiToL4_Exit",
    "WtMiyake_KasumiToDaikan_Entrance", "WtMiyake_KasumiToDaikan_Exit", "WtMiyake_L4ToKasumi_Entrance",
    "WtMiyake_L4ToKasumi_Exit", "WtMiyake_L4ToDaikan_Entrance", "WtMiyake_L4ToDaikan_Exit",
    "WtMiyake_DaikanToKasumi_Entrance", "WtMiyake_DaikanToKasumi_Exit", "WtMiyake_DaikanToL4_Entrance",
    "WtMiyake_DaikanToL4_Exit", "TpUpToDown_Entrance", "TpUpToDown_Exit", "TpDownToUp_Entrance",
    "TpDownToUp_Exit",
};

// Selector board names per junction type: "JctSelector_" and these suffixes.
const char* const kJunctionBoards[6][2] = {
    {"JctSelector_Str_Left", "JctSelector_Crv_Right"}, {"JctSelector_Crv_Left", "JctSelector_Str_Right"},
    {"JctSelector_Crv_Left", "JctSelector_Crv_Right"}, {"JctSelector_Str_Left", "JctSelector_Str_Right"},
    {"JctSelector_Str_Left", "JctSelector_Crv_Left"},  {"JctSelector_Crv_Right", "JctSelector_Str_Right"},
};

// (state, key, key2) rows: the junction type the logic's junction record stands for.
const int kJunctionStates[35][3] = {
    {0, 58, 57},  {1, 62, 61},  {2, 59, 60},   {0, 68, 67},   {2, 65, 66},   {1, 69, 70},   {1, 78, 81},
    {2, 41, 42},  {1, 38, 37},  {1, 40, 39},   {1, 74, 73},   {1, 75, 84},   {1, 16, 20},   {1, 15, 9},
    {1, 35, 36},  {1, 33, 34},  {2, 32, 31},   {2, 30, 29},   {1, 28, 27},   {1, 26, 25},   {0, 46, 52},
    {0, 63, 50},  {0, 51, 49},  {1, 53, 64},   {0, 3, 2},     {0, 6, 5},     {2, 106, 107}, {0, 111, 110},
    {2, 108, 109}, {1, 127, 126}, {0, 128, 129}, {0, 124, 125}, {1, 99, 100},  {0, 98, 97},   {2, 96, 95},
};

// The switch is read on the first call and kept in a static, so changing it later in the run has
// no effect.
bool keepout_log() {
    static const bool on = switch_set("VL_KEEPOUT_LOG");
    return on;
}

bool junction_log() {
    static const bool on = switch_set("VL_JUNCTION_LOG");
    return on;
}

// The stage with its first "_DAY_" and then its first "_NGT_" made "_": day and night share keep-outs.
std::string keepout_folder(std::string stage) {
    // Both marks are five characters long, and the fixed length in the replace relies on that. A
    // stage named "A_DAY_B" or "A_NGT_B" becomes "A_B", so both find the same folder.
    for (const char* mark : {"_DAY_", "_NGT_"})
        if (const size_t at = stage.find(mark); at != std::string::npos) stage.replace(at, 5, "_");
    return stage;
}

std::string keepout_base() { return game_root() + "/data/effect/stage_effect/keepout/"; }

// Transforms a point by a column-major matrix, with the translation in elements 12 to 14. Only the
// first three values of `p` are used; in a bounding sphere the fourth is the radius, which the
// caller scales itself.
Vec3 place(const Mat4& m, const std::array<float, 4>& p) {
    return Vec3{m.m[0] * p[0] + m.m[4] * p[1] + m.m[8] * p[2] + m.m[12],
                m.m[1] * p[0] + m.m[5] * p[1] + m.m[9] * p[2] + m.m[13],
                m.m[2] * p[0] + m.m[6] * p[1] + m.m[10] * p[2] + m.m[14]};
}

// Poses an item: world = pose x rest, its sphere follows with the radius scaled by `scale`.
void pose(Course::Item& it, const Mat4& m, float scale) {
    // The new world matrix has to be stored first, since the sphere centre below is computed from
    // it. Starting from `rest` rather than the previous world keeps repeated calls from adding up.
    it.world = mat_mul(m, it.rest);
    const Vec3 c = place(it.world, it.model_sphere);
    it.sphere = {c.x, c.y, c.z, it.model_sphere[3] * scale};
}

}  // namespace

// Index 0 gives "NONE" here, although keepout_shown never matches it. An index outside 0 to 148
// gives a null pointer, which callers must check before using it as text.
const char* keepout_name(int index) { return index >= 0 && index <= 148 ? kKeepoutNames[index] : nullptr; }

// True when the model is named by either index of the pair. The order of the two doesn't matter,
// and both may be the same.
bool keepout_shown(const std::string& model, const int32_t pair[2]) {
    for (int k = 0; k < 2; ++k) {
        const int i = pair[k];
        // The range test comes first because it guards the table access. Index 0 or any value out
        // of range means no barrier for that side, and an empty table entry can't match an item
        // whose model name is empty.
        if (i >= 1 && i <= 148 && kKeepoutNames[i][0] != '\0' && model == kKeepoutNames[i]) return true;
    }
    return false;
}

// Hands the files load_keepout will need to the prefetch functions. Its paths must stay in step
// with that method: textures directly in the base folder, models under the stage's own "model"
// folder. Without workers, a stage name or models it does nothing, and load_keepout doesn't depend
// on it having run.
void Course::prefetch_keepout(const std::string& stage_name) {
    if (worker_count() == 0 || stage_name.empty()) return;
    const std::vector<std::string> models = files_in(keepout_base() + keepout_folder(stage_name) + "/model", ".gz");
    if (models.empty()) return;
    prefetch_textures(files_in(keepout_base(), ".gz"));
    prefetch_draw_items(models, course_keep);
}

// Adds one group of items per model file and returns how many files gave at least one draw item. A
// stage without a keep-out folder returns 0 before any texture is added.
int Course::load_keepout() {
    const std::string folder = keepout_folder(stage);
    const std::vector<std::string> models = files_in(keepout_base() + folder + "/model", ".gz");
    if (models.empty()) return 0;
    // The textures go into the library before the models that are added below.
    for (const std::string& path : files_in(keepout_base(), ".gz")) lib.add_file(path);
    const size_t before = items.size();
    int count = 0;
    for (const std::string& path : models) {
        const size_t first = items.size();
        const size_t added = add_models(path, Vec3{}, -1, nullptr);
        const std::string name = model_file_name(path);
        // One file may add several draw items, so the whole range from `first` on gets the same
        // name and is switched as one barrier. They start hidden until set_keepout picks them.
        for (size_t i = first; i < items.size(); ++i) {
            items[i].is_keepout = true;
            items[i].model = name;
            items[i].shown = false;
        }
        if (keepout_log()) std::fprintf(stderr, "keepout: load %s: %zu draw items\n", name.c_str(), added);
        if (added > 0) ++count;
    }
    // `before` was taken ahead of the loop, so it is the index of the first new item, and one call
    // covers all models added here.
    if (before > 0) fix_cube_slots(before);
    std::fprintf(stderr, "keepout: %d models from %s\n", count, folder.c_str());
    return count;
}

// Makes exactly the barriers named by the two indices visible and hides the other keep-out items.
// Items of other kinds are left alone. For example, (1, 0) shows only "OsChuo_Entrance".
void Course::set_keepout(int behind, int ahead) {
    const int32_t pair[2] = {behind, ahead};
    // The comparison uses the previous pair, so it has to come before the new one is stored. It
    // limits the log to changes, where a per-frame call would otherwise repeat it.
    if ((behind != keepout[0] || ahead != keepout[1]) && keepout_log()) {
        auto name = [](int i) { return i >= 1 && i <= 148 ? kKeepoutNames[i] : ""; };
        std::fprintf(stderr, "keepout: behind %d %s, ahead %d %s\n", behind, name(behind), ahead, name(ahead));
        for (const Item& it : items)
            if (it.is_keepout && keepout_shown(it.model, pair))
                std::fprintf(stderr, "keepout:   %s %s sphere %.0f,%.0f,%.0f r %.0f\n", it.model.c_str(),
                             it.name.c_str(), double{it.sphere[0]}, double{it.sphere[1]}, double{it.sphere[2]},
                             double{it.sphere[3]});
    }
    keepout[0] = behind;
    keepout[1] = ahead;
    for (Item& it : items)
        if (it.is_keepout) it.shown = keepout_shown(it.model, keepout);
}

// Loads the boards for all junction types at once, hidden. Textures and models share one folder,
// so the list is walked twice: first the ".nut" files into the library, then the ".nud" files as
// items.
int Course::load_junction() {
    const std::vector<std::string> files = files_in(game_root() + "/data/effect/stage_effect/junction/model/", ".gz");
    for (const std::string& path : files)
        if (path.find(".nut") != std::string::npos) lib.add_file(path);
    const size_t before = items.size();
    int count = 0;
    for (const std::string& path : files) {
        if (path.find(".nud") == std::string::npos) continue;
        const size_t first = items.size();
        const size_t added = add_models(path, Vec3{}, -1, nullptr);
        const std::string name = model_file_name(path);
        for (size_t i = first; i < items.size(); ++i) {
            items[i].is_junction = true;
            items[i].model = name;
            items[i].shown = false;
            // Keeps the matrix as loaded. set_junction multiplies each new pose with it, so a
            // board can be placed again for another junction without carrying over the last scale
            // and turn.
            items[i].rest = items[i].world;
        }
        if (added > 0) ++count;
    }
    if (before > 0 && items.size() > before) fix_cube_slots(before);
    std::fprintf(stderr, "junction: %d models\n", count);
    return count;
}

// Looks up the junction type for a pair of keys, and their order counts: (58, 57) gives 0, while
// (57, 58) is in no row.
int Course::jct_select_state(int key, int key2) {
    for (const auto& row : kJunctionStates)
        if (row[1] == key && row[2] == key2) return row[0];
    // 6 is one past the last board row, so passing it on to set_junction hides all boards.
    return 6;
}

// `line` must hold at least nine floats: the far end in 0 to 2 and the origin in 6 to 8; 3 to 5
// are not read. Both boards of the type get the same pose, placed at the origin end.
void Course::set_junction(int type, const float* line) {
    // Hiding comes before the checks, so a type outside 0 to 5, a null line or one of zero length
    // leaves no board visible.
    for (Item& it : items)
        if (it.is_junction) it.shown = false;
    if (type < 0 || type > 5 || !line) return;
    const float dx = line[0] - line[6], dy = line[1] - line[7], dz = line[2] - line[8];
    const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Written as a negation so that a NaN length also returns, and the division below never sees
    // zero.
    if (!(len > 0)) return;
    const float theta = std::acos(std::clamp(dx / len, -1.0f, 1.0f));
    // acos only covers half a turn, so the sign of dz picks the other half. For dx 0, dy 0 and dz
    // -200, the angle is a quarter turn; for dz +200 it is three quarters.
    const float phi = dz <= 0 ? theta : 6.2831855f - theta;
    const float s = len / 100, c = s * std::cos(phi), n = s * std::sin(phi);
    Mat4 t;
    t.m[0] = c;
    t.m[2] = -n;
    t.m[5] = s;
    t.m[8] = n;
    t.m[10] = c;
    t.m[12] = line[6];
    t.m[13] = line[7];
    t.m[14] = line[8];
    t.m[15] = 1;
    for (const char* board : kJunctionBoards[type])
        for (Item& it : items) {
            if (!it.is_junction || it.model != board) continue;
            it.shown = true;
            pose(it, t, s);
            if (junction_log())
                std::fprintf(stderr, "junction: type %d %s %s at %.0f,%.0f,%.0f r %.0f\n", type, board, it.name.c_str(),
                             double{it.sphere[0]}, double{it.sphere[1]}, double{it.sphere[2]}, double{it.sphere[3]});
        }
}

// Adds a separate set of items for `id`, even when the same file is already in use, so each
// gimmick can be posed by itself. Returns the number of draw items added.
size_t Course::add_gimmick_model(const std::string& path, int id) {
    auto cached = model_cache.find(path);
    // The file's draw items are loaded once per path and reused for later gimmicks with the same
    // model.
    if (cached == model_cache.end()) cached = model_cache.emplace(path, load_draw_items(path, course_keep)).first;
    const size_t before = items.size();
    const size_t added = add_models(path, Vec3{}, -1, &cached->second);
    const std::string name = model_file_name(path);
    for (size_t i = before; i < items.size(); ++i) {
        items[i].gimmick = id;
        items[i].model = name;
        items[i].shown = false;
        items[i].rest = items[i].world;
    }
    if (before > 0 && added > 0) fix_cube_slots(before);
    return added;
}

// Shows and poses, or hides, all items of one gimmick. `id` must not be -1, the value that marks
// items belonging to no gimmick.
void Course::set_gimmick(int id, bool shown, const std::vector<Mat4>& matrices) {
    for (Item& it : items) {
        if (it.gimmick != id) continue;
        if (!shown) {
            it.shown = false;
            continue;
        }
        // Without a matrix there is no pose to draw with, so the item stays hidden and keeps its
        // last world matrix.
        it.shown = !matrices.empty();
        if (matrices.empty()) continue;
        const int k = it.object_bone;
        // Each item follows the matrix of its own bone. A negative bone, or one beyond the list,
        // falls back to the first matrix, which exists because the empty list was handled above.
        const Mat4& m = k >= 0 && static_cast<size_t>(k) < matrices.size() ? matrices[k] : matrices[0];
        it.world = mat_mul(m, it.rest);
        const Vec3 c = place(it.world, it.model_sphere);
        // A pose may stretch the axes differently, so the radius grows by the longest column of
        // the world matrix. Column lengths 1, 2 and 1 turn a model radius of 5 into 10.
        float scale = 0;
        for (int col = 0; col < 3; ++col) {
            const float* v = &it.world.m[4 * col];
            scale = std::max(scale, std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
        }
        it.sphere = {c.x, c.y, c.z, it.model_sphere[3] * scale};
    }
}

bool Course::effect_item_visible(const Item& item) const {
    // Boards and gimmicks rely on the flag their setters leave. Anything else is treated as a
    // keep-out and tested against the stored pair.
    if (item.is_junction || item.gimmick != -1) return item.shown;
    return keepout_shown(item.model, keepout);
}

}  // namespace vl
