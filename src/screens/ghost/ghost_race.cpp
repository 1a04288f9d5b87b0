// The last two screens before a ghost battle: the course loading picture of the start ramp, then the VS
// intro with one panel per car, which hands over to the race.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/sound_tables.h"
#include "base/switches.h"
#include "base/text.h"
#include "data/folders.h"
#include "data/nut.h"
#include "data/region.h"
#include "flow/driver/aura_values.h"
#include "flow/card/card_strings.h"
#include "flow/driver/flow.h"
#include "flow/card/ghost_files.h"
#include "flow/results/ghost_ramps.h"
#include "flow/driver/menu_car.h"
#include "flow/driver/menu_header.h"
#include "flow/server/server_ghosts.h"
#include "gpu/arena.h"
#include "screens/ghost/ghost_logos.h"
#include "screens/screen_kit.h"
#include "screens/ghost/ghost.h"

namespace vl {

namespace {

// Carries the picked ghosts from the menu to the race in two screens that run as phase machines,
// one step per tick. The loading screen ends on a black picture, and the VS intro's set_up fades
// in from it, so the two must run in this order. Most phase changes wait for flow.fade_state, the
// others for frame counts. The picks, night flag, ghost mode and crown flag come from
// flow.context, which both screens read when they set up their layouts.
constexpr int kFadeCovered = 3;  // Flow::fade_state: the picture is black
constexpr int kFadeNone = 1;

// The course number the loading movie shows for a ramp row.
int loading_course_number(int r) {
    if (r <= 28) return r;
    if (r <= 36) return r + 2;
    return r == 37 ? 29 : 30;
}

// "ghost_loading": fades to black, prepares the race's ghost files, shows the start ramp's picture and the
// race music, then fades to black again for the VS intro.
class GhostLoadingScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput&) override {
        FlowContext& ctx = flow.context;
        clock.tick(flow);
        const int elapsed = clock.elapsed;
        std::string next;
        // The preparation is spread over frames 0, 1 and 6 while the fade to black runs: ghost
        // files first, then the optional preload hook, then the movie.
        if (elapsed == 0) {
            if (flow.net_icon_layer) flow.net_icon_layer->out();
            flow.fade_out(0.5f, false);
            ghost_race_prepare(ctx);
        } else if (elapsed == 1) {
            if (flow.preload_hook) flow.preload_hook(ctx, std::string(), {}, std::string());
        } else if (elapsed == 6) {
            set_up(ctx);
        }
        if (elapsed >= 7) {
            // Black may be reached early, but the picture is not uncovered before frame 7, so the
            // movie loaded at frame 6 is in place by then.
            if (phase == 0 && flow.fade_state == kFadeCovered) {
                phase = 1;
                flow.fade_in(0.5f);
                main_layer.in();
            } else if (elapsed >= kShownUntil && phase == 1) {
                phase = 2;
                flow.fade_out(0.5f, false);
            }
        }
        // Moving to phase 3 keeps this from running again, so ghost_vs is returned a single time.
        if (phase == 2 && flow.fade_state == kFadeCovered) {
            phase = 3;
            main_layer.out();
            std::fprintf(stderr, "flow: frame %d: ghost course loading out, the VS intro (%s)\n", flow.frame,
                         ctx.pick.ramp.c_str());
            next = "ghost_vs";
        }
        main_layer.tick();
        return next;
    }

    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&main_layer}); }

    // The start ramp's loading picture for the time of day; null when the game has none (tried again on
    // the next visit).
    static const GpuTexture* load_picture(int ramp, bool night) {
        // Indexed by ramp row, so the order must match the ramp table. Row 5 at night gives
        // cmn_loading_img_n01_01.nut; a row out of range uses the picture of row 0.
        static const char* const kSuffix[kGhostRamps] = {
            "00_00", "00_01", "00_02", "00_03", "01_00", "01_01", "02_04", "15_00", "02_02", "02_03",
            "03_00", "03_01", "03_02", "03_03", "04_00", "04_01", "04_02", "04_03", "05_00", "05_01",
            "05_02", "06_00", "06_01", "06_02", "06_03", "07_00", "08_00", "16_00", "16_01", "09_00",
            "09_01", "09_02", "09_03", "10_00", "10_01", "11_00", "11_01", "17_00", "17_01",
        };
        const std::string path = std::string("/data_jp/menu/raceTex/Battle/cmn_loading_img_") + (night ? "n" : "d") +
                                 kSuffix[ramp >= 0 && ramp < kGhostRamps ? ramp : 0] + ".nut";
        return run_picture(game_root() + path, "flow: no ghost course loading picture " + path, true);
    }

private:
    void set_up(const FlowContext& ctx) {
        // The phases in tick do not depend on the movie, so a failed load still leads on to the VS
        // intro.
        if (!main_layer.load("DRIVE/ghost_battle/B071_09_COURSE_LOADING00", 10)) return;
        const bool night = ctx.night == 1;
        const int index = ghost_ramp_index(ctx.pick.ramp);
        const int r = index < 0 ? 0 : index;
        const int bgm = ctx.race_bgm_id();
        main_layer.set("loadwait00", 1.0);
        main_layer.set("time_zone", night ? 0.0 : 1.0);
        main_layer.set("sound_track_id", audio::sound_track_id(bgm));
        main_layer.set("course_name", loading_course_number(r));
        main_layer.set("adb_color", 0.0);
        main_layer.set("mode_id", 0.0);
        main_layer.set("mode_jaepo00", 0.0);
        // For a negative id or 140 the song name stays as the movie has it, although
        // sound_track_id has been set by then.
        if (bgm >= 0 && bgm != 140)
            main_layer.set("text_song_name", as::Value::string("\xE2\x99\xAA" + audio::bgm_title(bgm)));
        if (const GpuTexture* picture = load_picture(r, night)) {
            // The atlas entry has this one name for every ramp and for day as well as night; just
            // the picture put into it changes. Without a picture the movie keeps its own.
            if (!main_layer.replace_atlas("cmn_loading_img_n00_00.tga", *picture))
                std::fprintf(stderr, "flow: B071_09 lacks cmn_loading_img_n00_00.tga\n");
        }
    }

    static constexpr int kShownUntil = 235;
    ScreenClock clock;
    int phase = 0;  // 0 waiting for black, 1 shown, 2 fading out, 3 done
    MenuLayer main_layer;
};

// "ghost_vs": the VS intro of the player's car and one to three ghosts, then the race.
class GhostVsScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput&) override {
        FlowContext& ctx = flow.context;
        // The setup happens on the first tick and the same tick then goes on into phase 0, so
        // picks, car_count and the layers are ready for the code below.
        if (clock.tick(flow)) set_up(flow);
        const int elapsed = clock.elapsed;
        std::string next;
        switch (phase) {
        case 0:
            // The start is fixed on the first pass, at frame 1 or later, while the fade in may
            // still be running. The time spent fading therefore counts towards anim_len.
            if (anim_start < 0) anim_start = elapsed < 1 ? 1 : elapsed;
            if (flow.fade_state == kFadeNone) {
                vs_layer.set("get_scene_inout", 1.0);
                phase = 1;
            }
            break;
        case 1:
            // With a start at frame 1 and the default length of 300, this turns to phase 2 at
            // frame 301, and the cars' second scene starts one tick later.
            if (elapsed - anim_start >= anim_len) phase = 2;
            break;
        case 2:
            phase = 3;
            countdown = kHold;
            vs_layer.set("get_scene_inout", 2.0);
            if (bg_layer.loaded()) {
                for (int i = 0; i < car_count; ++i) {
                    if (aura_level(auras[i]) == 0) continue;
                    // The layout numbers auras by panel, 0 for the player and 1 to 3 for the
                    // rivals, while the 3D view numbers them by slot. Both come from the same i,
                    // and ghost_vs_view_slot turns one into the other.
                    write_aura_globals(bg_layer, auras[i], i);
                    car_view.set_aura(ghost_vs_view_slot(i, car_count), auras[i]);
                }
                bg_layer.set("get_scene_inout", 2.0);
            }
            std::fprintf(stderr, "flow: frame %d: ghost VS intro anim\n", flow.frame);
            break;
        case 3:
            // The countdown was filled in the tick before, so the fade out starts 155 ticks after
            // the scene change.
            if (--countdown <= 0) {
                phase = 4;
                flow.fade_out(0.5f, true);
            }
            break;
        case 4:
            if (flow.fade_state == kFadeCovered) {
                vs_layer.set("get_scene_inout", 3.0);
                bg_layer.set("get_scene_inout", 3.0);
                phase = 5;
                out_frame = elapsed;
            }
            break;
        case 5: {
            // A layer that never loaded counts as finished; it could not raise its flag.
            const bool vs_out = !vs_layer.loaded() || layer_flag(vs_layer, "get_scene_flag_out");
            const bool bg_out = !bg_layer.loaded() || layer_flag(bg_layer, "get_scene_flag_out");
            // The frame limit makes sure the race starts even when a movie does not report its
            // end: at most 60 frames after out_frame.
            if ((vs_out && bg_out) || elapsed - out_frame >= kOutMax) {
                phase = 6;
                std::fprintf(stderr, "flow: frame %d: ghost VS intro done, the race (%s)\n", flow.frame,
                             ctx.pick.ramp.c_str());
                next = "race";
            }
            break;
        }
        default:
            break;
        }
        // The car motion begins on the frame after anim_start, so it shares its starting point
        // with the anim_len wait in phase 1.
        if (anim_start >= 0 && elapsed > anim_start) car_view.tick();
        if (elapsed >= 1 && bg_layer.loaded())
            for (int i = 0; i < car_count; ++i)
                if (aura_level(auras[i]) != 0) bg_layer.set("aura_alpha0" + std::to_string(i), aura_alpha_value(auras[i]));
        bg_layer.tick();
        vs_layer.tick();
        return next;
    }

    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&bg_layer, &vs_layer}); }
    void offscreen() override { car_view.render(); }

private:
    // Scene type by the kind of battle (VL_GHOST_VS_SCENE overrides it for checking the layouts).
    int scene_of(const FlowContext& ctx) const {
        // atoi reads the leading number and stops at a colon, so "2:12" forces scene 2, and
        // crown_textures takes the 12 as its crown area. Text without a leading number gives scene
        // 0.
        if (const std::string forced = env_text("VL_GHOST_VS_SCENE"); !forced.empty()) return std::atoi(forced.c_str());
        switch (ctx.ghost_mode) {
        case 4: return 4;
        case 5: return 13;
        case 6: return 6;
        case 7: return 7;
        case 8: return 5;
        default: break;
        }
        // For the other modes the type is built from two facts: revenge adds 1 and a crown race
        // adds 2. That gives 0 plain, 1 revenge, 2 crown and 3 crown with revenge. One challenger
        // among several rivals is enough for revenge.
        int r = 0;
        for (const FlowGhostPick& p : picks) {
            NetTargetRecord record;
            // A car among the selected car's past battles makes the intro a revenge.
            if (net_target_record(ctx, p.car_id, record) && record.challenger) r = 1;
        }
        return ctx.crown_race ? 2 + r : r;
    }

    void set_up(Flow& flow) {
        FlowContext& ctx = flow.context;
        // The list counts from two rivals up; otherwise the single pick is used. Either way picks
        // is not empty afterwards, which crown_textures relies on when it takes the first one.
        if (ctx.picks.size() >= 2)
            picks = ctx.picks;
        else
            picks = {ctx.pick};
        // Three rivals are the limit of rival_cars, and together with the player they fill the
        // four auras.
        if (picks.size() > 3) picks.resize(3);
        const int n = static_cast<int>(picks.size());
        car_count = n + 1;
        // The layouts are numbered by rivals less one: one rival loads VS_BG00 and VS00, three
        // load VS_BG02 and VS02.
        bg_layer.load("DRIVE/ghost_battle/B071_10_VS_BG0" + std::to_string(n - 1), 9);
        vs_layer.load("DRIVE/ghost_battle/B071_10_VS0" + std::to_string(n - 1), 10);
        scene_type = scene_of(ctx);
        const int t = scene_type;
        // Types 4 to 7 use the animations of type 0. The log further down still prints the
        // unreduced type.
        const int tp = t >= 4 && t <= 7 ? 0 : t;
        const int bg_anime = tp >= 1 && tp <= 3 && car_count == 2 ? tp : 0;
        // With two cars, types 1, 2 and 3 keep their number and 13 becomes 11. With more cars, 1
        // stays 1, 2 and 3 fall back to 0, and 13 becomes 3.
        int vs_anime = 0;
        if (tp == 2 || tp == 3)
            vs_anime = car_count == 2 ? t : 0;
        else if (tp == 1)
            vs_anime = 1;
        else if (tp == 13)
            vs_anime = car_count == 2 ? 11 : 3;
        if (bg_layer.loaded()) bg_layer.set("anime_type_sel00", bg_anime);
        if (vs_layer.loaded()) {
            vs_layer.set("anime_type_sel00", vs_anime);
            fill_panels(ctx, tp);
        }
        const FlowCar& c0 = *ctx.selected_car();
        if (bg_layer.loaded()) {
            // Rivals count from 1 in auras and in the panels, because 0 is the player, but from 0
            // in picks and rival_cars. The cars must be filled in before car_scene, which passes
            // their addresses on.
            for (int k = 1; k <= n; ++k) {
                const FlowGhostPick& p = picks[size_t(k - 1)];
                rival_cars[size_t(k - 1)] = ghost_shown_car(p, c0);
                auras[k] = p.aura;
            }
            auras[0] = c0.aura;
            car_scene(c0, n);
            bg_layer.in();
        }
        // Done even when a layout is missing: phase 0 waits for the fade to end, and without this
        // call the black left by the loading screen would stay.
        flow.fade_in(0.5f);
        std::fprintf(stderr, "flow: frame %d: ghost VS intro, %d cars, scene type %d (anime_type_sel00 %d / BG %d)%s\n",
                     flow.frame, car_count, scene_type, vs_anime, bg_anime,
                     bg_layer.loaded() && vs_layer.loaded() ? "" : " (layouts missing)");
    }

    // The player's car and the rivals driving in (with four cars the first two rivals change places).
    void car_scene(const FlowCar& c0, int n) {
        std::vector<const FlowCar*> cars(size_t(n) + 1);
        cars[0] = &c0;
        // The slot comes from the same function that tick uses for set_aura, so a car and its aura
        // stay together even where rivals change places.
        for (int k = 1; k <= n; ++k) cars[size_t(ghost_vs_view_slot(k, n + 1))] = &rival_cars[size_t(k - 1)];
        const char* motion = cars.size() == 2   ? "data/motion/Introduction_GhostBattle.MED"
                             : cars.size() == 3 ? "data/motion/rannyuu_1vs2.MED"
                                                : "data/motion/rannyuu_1vs3.MED";
        if (!car_view.open(cars, motion, false, 1360, 768, 0)) return;
        car_view.set_vs(true);
        car_view.put(bg_layer, "b071_10_car_dummy00.tga", false);
        // With two cars anim_len keeps its default whatever the motion's length; with three or
        // four it follows the motion, unless that reports no frames.
        if (cars.size() >= 3 && car_view.frames() >= 1) anim_len = car_view.frames();
    }

    void fill_panels(const FlowContext& ctx, int tp) {
        if (tp == 2 || tp == 3) crown_textures();
        const FlowCar& c0 = *ctx.selected_car();
        // The selected car's own driver name comes first, and the card's name stands in when it is
        // empty.
        car(0, c0.driver.empty() ? ctx.card.driver : c0.driver, c0.title, c0.status, c0.level, c0.player_car,
            region_text(c0));
        for (int k = 1; k <= static_cast<int>(picks.size()); ++k) {
            const FlowGhostPick& p = picks[size_t(k - 1)];
            const std::string nn = two_digits(k);
            // A rival without a model of its own gets the player's, so the panel still has a car
            // to look a logo up for.
            car(k, p.driver, p.title, p.status, p.level, p.player_car.empty() ? c0.player_car : p.player_car,
                region_text(p.region_id, p.country));
            NetTargetRecord record;
            // car() has just set the revenge mark and stamp to 0, so this must follow it. A rival
            // without a record keeps the zeros.
            if (net_target_record(ctx, p.car_id, record)) {
                const int mark = net_revenge_mark(record);
                // Zero stays 0 and other values move up by one: a challenge value of 1 gives stamp
                // 2, and 3 gives 4.
                const int stamp = record.challenge_value != 0 ? static_cast<int>(record.challenge_value) + 1 : 0;
                vs_layer.set("revenge_select" + nn, mark);
                vs_layer.set("stamp_select" + nn, stamp);
                std::fprintf(stderr, "flow: VS rival %u: revenge_select%s %d, stamp_select%s %d\n", p.car_id, nn.c_str(),
                             mark, nn.c_str(), stamp);
            }
            // In this mode the zeros written by car() are replaced; a bingo number of 0 or less is
            // sent as 100.
            if (ctx.ghost_mode == 5) {
                vs_layer.set("bingo_type" + nn, p.bingo_kind == 1 ? 3.0 : 1.0);
                vs_layer.set("bingo_num" + nn, p.bingo_number > 0 ? p.bingo_number : 100);
            }
        }
    }

    // One car's panel on the foreground layout.
    void car(int index, const std::string& driver, const std::string& title, const std::string& status, int level,
             const std::string& model, const std::string& region) {
        const std::string nn = two_digits(index);
        vs_layer.set("info_select" + nn, index);
        vs_layer.set("class_select00_" + nn, car_class(level));
        vs_layer.set("class_select01_" + nn, car_class_step(level));
        vs_layer.set_text("user_name" + nn, driver);
        vs_layer.set_text("user_car_status" + nn, status);
        vs_layer.set_text("play_date" + nn, "");
        vs_layer.set_text("shop_name" + nn, "");
        vs_layer.set_text("administrative_divisions" + nn, region);
        set_title_text(vs_layer, "user_shogo" + nn, title, " ");
        vs_layer.set("bingo_type" + nn, 0.0);
        vs_layer.set("bingo_num" + nn, 0.0);
        vs_layer.set("cf_select" + nn, 0.0);
        // The player's panel, index 0, gets no revenge or stamp value.
        if (index >= 1) {
            vs_layer.set("revenge_select" + nn, 0.0);
            vs_layer.set("stamp_select" + nn, 0.0);
        }
        const GpuTexture logo = flow_car_logo_small(model);
        // Without a logo texture the layout keeps the picture it came with.
        if (logo.width >= 1) vs_layer.replace_atlas("cmn_car_logo_s0" + nn + ".tga", logo);
    }

    // The crown pictures of the first rival's crown area.
    void crown_textures() {
        // Maps a crown area to the number in the picture file names: area 10 gives 14, so the
        // second file is cmn_crown_l14.nut. Areas 14 to 17 share number 0 and area 18 has 15.
        static constexpr int kIndex[19] = {0, 1, 12, 13, 3, 4, 5, 6, 7, 8, 14, 9, 10, 11, 0, 0, 0, 0, 15};
        static constexpr const char* kFile[4] = {"b071_10_05_vs_title00_", "cmn_crown_l", "cmn_crown_effect_l00_",
                                                 "cmn_crown_effect_l02_"};
        // Entry i is the atlas picture that file i replaces, so both lists must keep the same
        // order.
        static constexpr const char* kAtlas[4] = {"b071_10_05_vs_title00_00.tga", "cmn_crown_l00.tga",
                                                  "cmn_crown_effect_l00_00.tga", "cmn_crown_effect_l02_00.tga"};
        const FlowGhostPick& first = picks.front();
        int a = first.crown;
        // A negative crown means no area was given, and the area of the first rival's ramp is
        // used; an unknown ramp counts as row 0.
        if (a < 0) {
            const int g = ghost_ramp_index(first.ramp);
            a = ghost_ramp_area(g < 0 ? 0 : g);
        }
        if (const std::string forced = env_text("VL_GHOST_VS_SCENE"); !forced.empty()) {
            if (const char* colon = std::strchr(forced.c_str(), ':')) {
                char* end = nullptr;
                const long v = std::strtol(colon + 1, &end, 10);
                // The end pointer shows whether any digit was read, so "2:" or a negative number
                // leaves the area as it was.
                if (end != colon + 1 && v >= 0) a = static_cast<int>(v);
            }
        }
        const int m = a >= 0 && a <= 18 ? kIndex[a] : 0;
        for (int i = 0; i < 4; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "%s%02d.nut", kFile[i], m);
            if (const GpuTexture* t = run_picture(game_root() + "/data_jp/menu/menuTex/crown/" + name,
                                                  std::string("flow: ghost VS intro: no menuTex/crown/") + name))
                vs_layer.replace_atlas(kAtlas[i], *t);
        }
    }

    static constexpr int kHold = 155;
    static constexpr int kOutMax = 60;
    ScreenClock clock;
    int phase = 0;
    int anim_start = -1;
    int countdown = 0;
    int out_frame = 0;
    MenuLayer bg_layer;
    MenuLayer vs_layer;
    std::vector<FlowGhostPick> picks;
    int car_count = 2;
    int anim_len = 300;  // the car scene's motion; without the 3D scene its default
    // Indexed like the panels: the player at 0, the rivals at 1 to 3. A level of 0 keeps a car out
    // of the aura updates.
    int auras[4] = {};
    int scene_type = 0;
    FlowCar rival_cars[3];
    MenuCar3D car_view;
};

const FlowScreenRegistrar kLoading("ghost_loading", [] { return std::make_unique<GhostLoadingScreen>(); });
const FlowScreenRegistrar kVs("ghost_vs", [] { return std::make_unique<GhostVsScreen>(); });

}  // namespace

}  // namespace vl
