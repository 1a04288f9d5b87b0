// The crown, trophy and crown-locked screens (see screens_ghost_crown.h).
#include "screens/ghost/ghost_crown.h"

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "data/nut.h"
#include "data/folders.h"
#include "flow/driver/aura_values.h"
#include "flow/card/card_in.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_car.h"
#include "flow/driver/menu_layer.h"
#include "gpu/arena.h"
#include "gpu/texture.h"
#include "screens/post_race/after_race.h"
#include "screens/ghost/ghost_logos.h"
#include "screens/screen_kit.h"
#include "screens/modes/dressup.h"

namespace vl {

namespace {

// Pages run from 0 to 14, the range ghost_crown_page() returns, so this also sizes the held[]
// table in GhostCrownScreen::enter.
constexpr int kCrownPages = 15;
constexpr int kCrownAutoOut = 600;     // the screen ends the crown movie itself after this
constexpr int kTrophyShot = 300;       // the best-shot moment after the in animation
constexpr int kMessageLimit = 600;     // a tutorial message goes out by itself
constexpr int kTrophyOutLimit = 300;
// Compared with >, so without a key press the message is sent out on frame 662 after enter().
constexpr int kLockedTimeUp = 661;
constexpr int kLockedOutLimit = 90;
constexpr int kTrophyTutorial = 49;

// The selected car, without plate and sticker, held on the turntable in the layout's car place.
void open_turntable(MenuCar3D& view, FlowCar& shown, const FlowCar& car, MenuLayer& layer) {
    // The copy lets the plate and sticker be cleared without touching the card's car. Callers pass
    // a member of their screen, so the pointer handed to open() stays valid as long as the screen
    // does.
    shown = car;
    shown.plate.clear();
    shown.window_sticker.clear();
    if (!view.open({&shown}, "data/motion/TuningRotationHeight02.MED", true, 1360, 768, 0)) return;
    view.show_frame(20);
    view.put(layer, "cmn_car_dummy00.tga", false);
}

// Shows the crown just won among those already held. The movie mostly runs itself: tick() starts
// it, notes when its in flag comes, asks it to go out if it lingers, and leaves when the out flag
// is up. A layout that did not load leaves the screen on its first tick.
class GhostCrownScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer}); }
    void offscreen() override { car_view.render(); }

private:
    ScreenClock clock;
    // Both hold the clock value at which the movie first raised the flag, -1 until then, so each
    // moment is recorded once.
    int in_at = -1, shot_at = -1;
    bool out_asked = false;
    int aura = 0;
    MenuLayer layer;
    FlowCar shown_car;
    MenuCar3D car_view;
};

void GhostCrownScreen::enter(Flow& flow) {
    const FlowContext& ctx = flow.context;
    // Returning here leaves the layer unloaded, which tick() takes as the sign to go straight on.
    if (!layer.load("DRIVE/ghost_battle/B071_16_GETCROWN00", 14)) return;
    const int area = ctx.pick.crown;
    const int page = ghost_crown_page(area);
    int held[kCrownPages] = {};
    // The card's bits are numbered by area but the movie by page, so each bit is moved over: bit
    // 11 marks page 12 and bit 18 marks page 11. Areas 14 to 17 have no page, and the p >= 0 test
    // keeps their -1 from indexing the array.
    for (int a = 0; a <= 18; ++a) {
        const int p = ghost_crown_page(a);
        if (p >= 0 && (ctx.crowns_held >> a) & 1u) held[p] = 1;
    }
    for (int p = 0; p < kCrownPages; ++p) {
        char key[32];
        std::snprintf(key, sizeof key, "screen_select%02d", p);
        // A page gets 2 for the crown just won, 1 for one already held and 0 for the rest. The new
        // crown wins over its own held bit. An area without a page gives -1, and then no page gets
        // the 2.
        layer.set(key, p == page ? 2 : held[p]);
    }
    layer.set("update_select00", 0.0);
    // The selected car is dereferenced here and below, so the screen must be entered with a car
    // selected.
    open_turntable(car_view, shown_car, *ctx.selected_car(), layer);
    aura = ctx.selected_car()->aura;
    write_aura_globals(layer, aura, 0);
    car_view.set_aura(0, aura);
    // The range test comes before the shift because shifting by a negative count or by 32 and more
    // is undefined.
    const uint32_t others = area >= 0 && area < 32 ? ctx.crowns_held & ~(1u << area) : ctx.crowns_held;
    std::fprintf(stderr, "flow: ghost crown: B071_16, area %d (page %d), other crowns 0x%x\n", area, page, others);
}

std::string GhostCrownScreen::tick(Flow& flow, const FlowInput&) {
    FlowContext& ctx = flow.context;
    if (!layer.loaded()) return levelup_and_honor_next(ctx);
    clock.tick(flow);
    const int t = clock.elapsed;
    if (t == 1) layer.in();
    if (in_at == -1 && layer_flag(layer, "get_scene_flag_in")) in_at = t;
    if (shot_at == -1 && layer_flag(layer, "best_shot_timing00")) {
        shot_at = t;
        std::fprintf(stderr, "flow: ghost crown: best shot at t %d (Play/4 SaveScreenshot not sent)\n", t);
    }
    // The wait counts from the in flag, not from the screen's start: in at t 40 means out is asked
    // at t 640. out_asked keeps out() from being called again on the ticks that follow.
    if (in_at >= 0 && !out_asked && !layer_flag(layer, "get_scene_flag_out") && t - in_at >= kCrownAutoOut) {
        layer.out();
        out_asked = true;
    }
    if (t >= 1) car_view.tick();
    if (aura_level(aura) != 0) layer.set("aura_alpha00", aura_alpha_value(aura));
    // Only the flag is tested, so a movie that ends by itself leaves the same way as one sent out.
    // Waiting for t 2 gives it its in() and one tick first.
    if (t >= 2 && layer_flag(layer, "get_scene_flag_out")) {
        std::fprintf(stderr, "flow: ghost crown: out at t %d (in at %d%s)\n", t, in_at, out_asked ? ", out asked" : "");
        return ghost_after_crown_next(ctx);
    }
    // Ticked last, so the movie sees the values set above in the same tick.
    layer.tick();
    return {};
}

// Shows the trophies a race earned over the wallpaper of the trophy grade. After the in animation
// and the shot moment, tick() plays the two-part tutorial when the card lacks it, then sends the
// movie out. The steps depend on each other through in_at, shot_at, tutorial_state and out_at.
class GhostTrophyScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer, &message}); }
    void offscreen() override { car_view.render(); }
    void put_wallpaper(const char* atlas, int grade);

private:
    ScreenClock clock;
    int in_at = -1, shot_at = -1;
    // 0 waits for the shot moment, 1 and 2 show the first and second text, 3 means the tutorial is
    // over or not needed and the movie may go out.
    int tutorial_state = 0;
    // msg_at is when the current text was sent in and restarts for the second one; out_at is when
    // the main movie was sent out.
    int msg_at = 0, out_at = 0;
    bool show_tutorial = false;
    bool msg_out_asked = false, out_asked = false;
    int aura = 0;
    MenuLayer layer, message;
    FlowCar shown_car;
    MenuCar3D car_view;
};

void GhostTrophyScreen::enter(Flow& flow) {
    const FlowContext& ctx = flow.context;
    if (!layer.load("DRIVE/ghost_battle/B071_18_GETTROPHY00", 14)) return;
    const int points = ctx.result.trophies_gained, total = ctx.result.trophies;
    const int stars = ghost_trophy_stars(points);
    layer.set("get_star_num", stars);
    layer.set("current_star_num", total);
    layer.set("achievement_trophy00", 0.0);
    // The total already includes this race's points, so subtracting them gives the grade before
    // it.
    const int grade = trophy_grade(total), old_grade = trophy_grade(total - points);
    layer.set("flg_new_bg00", grade != old_grade ? 1.0 : 0.0);
    const FlowCar& car = *ctx.selected_car();
    open_turntable(car_view, shown_car, car, layer);
    aura = car.aura;
    write_aura_globals(layer, aura, 0);
    car_view.set_aura(0, aura);
    if (const GpuTexture* logo = car_logo(car.player_car, true)) layer.replace_atlas("cmn_car_logo_l000.tga", *logo);
    // After a grade change picture 00 holds the new wallpaper and picture 01 the old one.
    // Otherwise both get the same grade, so neither keeps the picture the layout came with.
    if (grade != old_grade) {
        put_wallpaper("b071_18_bg_img00.tga", grade);
        put_wallpaper("b071_18_bg_img01.tga", old_grade);
    } else {
        put_wallpaper("b071_18_bg_img01.tga", grade);
        put_wallpaper("b071_18_bg_img00.tga", grade);
    }
    show_tutorial = !tutorial_confirmed(ctx, kTrophyTutorial);
    std::fprintf(stderr, "flow: ghost trophy: B071_18, %d trophies (star %d), total %d, grade %d -> %d%s\n", points,
                 stars, total, old_grade, grade, show_tutorial ? ", tutorial 49" : "");
}

void GhostTrophyScreen::put_wallpaper(const char* atlas, int grade) {
    const std::string path = game_root() + "/data_jp/menu/menuTex/trophy_wallpaper/" + ghost_trophy_wallpaper(grade);
    // Kept for the whole run; a file that did not load is tried again on the next visit.
    static std::map<int, GpuTexture> cache;
    // Map nodes do not move when other grades are added, so a texture already handed to a layer
    // keeps its address.
    auto it = cache.find(grade);
    if (it == cache.end()) {
        std::vector<NutFile> files;
        if (!nut_load_all(path, files) || files.empty() || files.front().textures.empty()) {
            std::fprintf(stderr, "flow: ghost trophy: no wallpaper %s\n", path.c_str());
            return;
        }
        // Puts the texture outside the race arenas, which a cache kept across visits needs.
        GpuKeep keep;
        it = cache.emplace(grade, make_texture(files.front().textures.front())).first;
    }
    if (!layer.replace_atlas(atlas, it->second))
        std::fprintf(stderr, "flow: ghost trophy: B071_18 lacks %s\n", atlas);
}

std::string GhostTrophyScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    if (!layer.loaded()) return levelup_and_honor_next(ctx);
    clock.tick(flow);
    const int t = clock.elapsed;
    if (t == 1)
        layer.in();
    else if (in_at == -1 && t > 1 && layer_flag(layer, "get_scene_flag_in"))
        in_at = t;
    if (t >= 1) car_view.tick();
    if (aura_level(aura) != 0) layer.set("aura_alpha00", aura_alpha_value(aura));
    if (in_at >= 0 && shot_at == -1 && t - in_at >= kTrophyShot) {
        shot_at = t;
        std::fprintf(stderr, "flow: ghost trophy: screenshot SS_GHOST_TROPHY at t %d (not taken)\n", t);
    }
    // Runs once, three ticks after the shot: in at t 50 gives the shot at 350 and this step at
    // 353.
    if (shot_at >= 0 && tutorial_state == 0 && t == shot_at + 3) {
        // State 3 is set first and replaced by 1 only when the message really loaded, so a
        // confirmed tutorial or a missing layout goes straight to the out step.
        tutorial_state = 3;
        if (show_tutorial && message.load("DRIVE/ghost_battle/B071_18_01_TUTORIAL_MSG00", 15)) {
            message.set("msg_select00", 0.0);
            message.in();
            tutorial_state = 1;
            msg_at = t;
        }
    }
    // The key and the time limit count from the third tick after a text came in, and no longer
    // once it was asked to go out.
    if ((tutorial_state == 1 || tutorial_state == 2) && t > msg_at + 2 && !msg_out_asked) {
        if (key_pressed(in, FlowKey::gas)) {
            menu_tone(kToneDecide);
            message.out();
            msg_out_asked = true;
        } else if (t - msg_at > kMessageLimit) {
            message.out();
            msg_out_asked = true;
        }
    }
    // The same layer serves both texts: when the first has gone out it is sent in again with the
    // second, with its time and out request reset.
    if (msg_out_asked && layer_flag(message, "get_scene_flag_out")) {
        if (tutorial_state == 1) {
            message.set("msg_select00", 1.0);
            message.in();
            tutorial_state = 2;
            msg_at = t;
            msg_out_asked = false;
        } else if (tutorial_state == 2) {
            tutorial_state = 3;
            msg_out_asked = false;
            // Confirmed only after the second text has gone out. The test keeps the id from being
            // entered twice.
            if (!tutorial_confirmed(ctx, kTrophyTutorial)) ctx.card.confirmed_tutorials.push_back(kTrophyTutorial);
            std::fprintf(stderr, "flow: ghost trophy: tutorial 49 confirmed\n");
        }
    }
    // Not an else branch, so the movie goes out in the same tick in which the tutorial ends.
    if (tutorial_state == 3 && !out_asked) {
        layer.out();
        out_asked = true;
        out_at = t;
    }
    // The limit ends the screen even if the out flag never comes.
    if (out_asked && t > out_at + 1 && (layer_flag(layer, "get_scene_flag_out") || t - out_at > kTrophyOutLimit)) {
        std::fprintf(stderr, "flow: ghost trophy: out at t %d (in at %d)\n", t, in_at);
        return levelup_and_honor_next(ctx);
    }
    layer.tick();
    if (message.loaded()) message.tick();
    return {};
}

// Tells the player that the crown is already locked, then returns to the ghost battle menu. It
// counts from flow.frame at enter(), and a layout that failed to load still passes through the out
// step.
class GhostCrownLockedScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer}); }

private:
    int first_frame = 0;
    // -1 until the message is sent out, then the ticks spent waiting for its out flag.
    int out_count = -1;
    MenuLayer layer;
};

void GhostCrownLockedScreen::enter(Flow& flow) {
    first_frame = flow.frame;
    if (!flow.background_shown) flow.background_in();
    if (layer.load("DRIVE/cmn/CMN_MSG_GVB00", 14)) layer.set("msg_select00", 0.0);
    std::fprintf(stderr, "flow: frame %d: crown already locked (B071_7, CMN_MSG_GVB00 0)\n", flow.frame);
}

std::string GhostCrownLockedScreen::tick(Flow& flow, const FlowInput& in) {
    const int t = flow.frame - first_frame;
    if (t == 2) layer.in();
    if (t >= 3 && out_count == -1) {
        // Gas counts only once the message is fully in; an earlier press is ignored.
        if (key_pressed(in, FlowKey::gas) && layer_flag(layer, "get_scene_flag_in")) {
            menu_tone(kToneDecide);
            layer.out();
            out_count = 0;
            std::fprintf(stderr, "flow: crown locked message out at t %d%s\n", t, "");
        } else if (t > kLockedTimeUp || !layer.loaded()) {
            layer.out();
            out_count = 0;
            std::fprintf(stderr, "flow: crown locked message out at t %d%s\n", t, " (time up)");
        }
    }
    if (out_count >= 0) {
        if (!layer_flag(layer, "get_scene_flag_out") && out_count < kLockedOutLimit) {
            ++out_count;
        } else {
            FlowContext& ctx = flow.context;
            // The crown state is cleared on leaving, so the menu does not carry this attempt into
            // the next choice.
            ctx.crown_race = false;
            ctx.crown_locked = false;
            ctx.crown_lock_failed = false;
            return "ghost_battle";
        }
    }
    if (layer.loaded()) layer.tick();
    return {};
}

// The names are the strings other screens return from tick() to get here; ghost_list, for one,
// returns "ghost_crown_locked".
const FlowScreenRegistrar kCrown("ghost_crown", [] { return std::make_unique<GhostCrownScreen>(); });
const FlowScreenRegistrar kTrophy("ghost_trophy", [] { return std::make_unique<GhostTrophyScreen>(); });
const FlowScreenRegistrar kCrownLocked("ghost_crown_locked", [] { return std::make_unique<GhostCrownLockedScreen>(); });

}  // namespace

int ghost_crown_page(int area) {
    if (area < 0 || area > 18) return -1;
    if (area <= 10) return area;
    if (area >= 14 && area <= 17) return -1;
    // Area 18 takes page 11 and pushes areas 11 to 13 one up, so the fifteen areas with a page
    // fill pages 0 to 14 without a gap or a clash.
    return area == 18 ? 11 : area + 1;  // 11 -> 12, 12 -> 13, 13 -> 14
}

int ghost_trophy_stars(int points) {
    if (points == 5) return 4;
    if (points == 10) return 5;
    return points;
}

std::string ghost_trophy_wallpaper(int grade) {
    if (grade < 1) return "cmn_challenge_bg_img00.nut";
    char name[40];
    // Grades count from 1 and the files from 00: grade 1 gives b071_18_bg_img00.nut, grade 12
    // gives b071_18_bg_img11.nut.
    std::snprintf(name, sizeof name, "b071_18_bg_img%02d.nut", grade - 1);
    return name;
}

}  // namespace vl
