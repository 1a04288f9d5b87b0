// The screens after a linked versus race: the winner's wait for the other cabinets' decision
// ("versus_win_wait"), the star change ("versus_star") and the rank rise with its aura motif
// ("versus_class_up"). The result they show is the context's versus result, filled by the race's end.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/sys_sound.h"
#include "data/folders.h"
#include "data/msgdb.h"
#include "data/nut.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_car.h"
#include "flow/driver/menu_layer.h"
#include "gpu/arena.h"
#include "gpu/texture.h"
#include "net/versus_messages.h"
#include "screens/post_race/after_race.h"
#include "screens/ghost/ghost_logos.h"
#include "screens/screen_kit.h"
#include "screens/versus/versus.h"

namespace vl {

namespace {

// The first number of an aura motif's item entry; the second is the rank, as grant stores it.
constexpr int kAuraMotifItem = 14;

// Fills two numbers into a picture name of at most 95 characters. A format with one number gets a
// second argument that printf formatting ignores.
std::string formatted(const char* format, int a, int b) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Keeps a rank inside the range the picture names are built from: -2 becomes 0 and 50 becomes 45.
int clamped_level(int before) { return std::clamp(before, 0, 45); }

// The selected car as the 3D view shows it on these screens: no plate, no window sticker.
FlowCar shown_car_of(const FlowContext& ctx) {
    // A copy, so clearing the plate and the sticker leaves the card's own car as it was.
    FlowCar car = *ctx.selected_car();
    car.plate.clear();
    car.window_sticker.clear();
    return car;
}

}  // namespace

// Three ranks share the first number and the second counts inside the three: 7 gives txt02_01, and
// negative ranks give txt00_00. From 45 on the name is empty, and enter makes the same test before
// it asks.
std::string vs_rank_picture(int before) {
    if (before > 44) return {};
    const int f = clamped_level(before);
    return formatted("b091_21_01_rank_txt%02d_%02d.nut", f / 3, f % 3);
}

// Number 10 is kept for rank 45 and above, so the ranks from 30 to 44 skip it: 29 gives img09_02,
// 30 gives img11_00, 44 gives img15_02 and 45 gives img10_00.
std::string vs_aura_picture(int before) {
    const int f = clamped_level(before);
    if (before <= 29) return formatted("cmn_car_aura_img%02d_%02d.nut", f / 3, f % 3);
    if (f <= 44) return formatted("cmn_car_aura_img%02d_%02d.nut", f / 3 + 1, f % 3);
    return formatted("cmn_car_aura_img10_%02d.nut", f - 45, 0);
}

// Up to 44 the numbering is that of the rank pictures, so 44 gives txt14_02; 45 and above take
// txt00_00 of the b091_21_02 set.
std::string vs_message_picture(int before) {
    const int f = clamped_level(before);
    if (before <= 44) return formatted("b091_21_01_get_mes_txt%02d_%02d.nut", f / 3, f % 3);
    return formatted("b091_21_02_get_mes_txt00_%02d.nut", f - 45, 0);
}

// Asks the link for the state bits of this race's rivals. Their nodes form a mask, so rivals at 0
// and 2 ask with 5. Without a node from 0 to 3, or without the hook that takes a mask, the
// unfiltered hook answers; without either the result is 0, which the win wait reads as nobody left
// to wait for.
int race_peek(const Flow& flow) {
    uint32_t rivals = 0;
    for (const FlowVersusOpponent& o : flow.context.race_records_c) {
        const int node = o.words[FlowVersusOpponent::kNode];
        if (node >= 0 && node <= 3) rivals |= 1u << node;
    }
    if (rivals && flow.versus_peek_nodes_hook) return flow.versus_peek_nodes_hook(rivals);
    return flow.versus_peek_hook ? flow.versus_peek_hook() : 0;
}

namespace {

// --- The winner's wait ---

class VersusWinWaitScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&wait_layer}); }

private:
    // Ticks since the wait layer was told to leave; it counts only once next_screen is set.
    int counter = -1;
    // Set on the first attempt, so a layer that fails to load is not tried again on each tick.
    bool wait_loaded = false;
    // Empty while undecided. Once set, tick stops asking the link and only waits for the layer to
    // go.
    std::string next_screen;
    MenuLayer wait_layer;
    double since = -1;  // flow_seconds() of the first undecided tick
};

std::string VersusWinWaitScreen::tick(Flow& flow, const FlowInput&) {
    FlowContext& ctx = flow.context;
    if (wait_layer.loaded()) wait_layer.tick();
    // The decision is made and only the layer's way out remains. It ends on the layer's flag, or
    // at the 40th such tick, when the old count is 39, so a movie that never raises the flag
    // cannot hold the flow.
    if (!next_screen.empty()) {
        const int old = counter++;
        if (old <= 38 && !layer_flag(wait_layer, "get_scene_flag_out")) return {};
        return next_screen;
    }
    // Only the rivals of this race count: another cabinet's result or a match of others is not this one's.
    const int p = race_peek(flow);
    const uint32_t bits = p > 0 ? uint32_t(p) : 0u;
    // The limit below runs in seconds from this first tick, not in frames, so a slow picture rate
    // does not stretch it.
    if (since < 0) since = flow_seconds();
    // Bit 16 or 18 keeps the winner waiting. Bit 17 or the matching bit, while one of those
    // stands, sends it on to versus_wait, and the time limit then does not apply.
    bool waiting = (bits & (1u << 16)) || (bits & (1u << 18));
    const bool continues = (bits & (1u << 17)) || (bits & (1u << net::kPeekMatching));
    // A rival whose result and continue question stand longer than they do with their countdowns running (its
    // player walked away, or its status is all that is left of it) decides nothing more.
    if (waiting && !continues && flow_seconds() - since > result_wait_seconds()) {
        std::fprintf(stderr, "flow: frame %d: versus winner: no rival decided within %.0f s\n", flow.frame,
                     result_wait_seconds());
        waiting = false;
    }
    if (!waiting) {
        // With a card in, step 3 makes versus_presence_wanted true, so the car is announced from
        // here on.
        ctx.vs_presence = 3;
        audio::sys_sound().bgm(0, 1000);
        ctx.accept_challenges = true;
        ctx.mode = 0;
        std::fprintf(stderr, "flow: frame %d: versus winner: RESULT_WIN_TO_ENTRY (sync_id 3): mode select\n", flow.frame);
        next_screen = "mode_select";
    } else if (continues) {
        // A member continues: it waits at 24 or matches anew. A member at 21 only (bit 18 alone) is still
        // racing the versus just run (its race can end well after the winner's, under load): the winner
        // waits for its decision below, as for one that shows its result.
        ctx.vs_presence = 24;
        std::fprintf(stderr,
                     "flow: frame %d: versus winner: a member continues: RESULT_WIN_CONTINE (WaitRetry, sync_id 24)\n",
                     flow.frame);
        next_screen = "versus_wait";
    } else {
        if (!wait_layer.loaded() && !wait_loaded) {
            wait_loaded = true;
            if (wait_layer.load("DRIVE/cmn/CMN_PLEASE_WAIT00", 14)) wait_layer.in();
            std::fprintf(stderr, "flow: frame %d: versus winner: WaitContinueSelect (B051_14, CMN_PLEASE_WAIT00)\n",
                         flow.frame);
        }
        return {};
    }
    // Without a layer there is no way out to play, so the next screen follows at once.
    if (!wait_layer.loaded()) return next_screen;
    wait_layer.out();
    counter = 0;
    return {};
}

// --- Stars ---

class VersusStarScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&star_layer}); }
    void offscreen() override {
        if (car_view_shown) car_view.render();
    }

private:
    int enter_frame = 0;
    int out_frame = -1;
    bool car_view_shown = false;
    MenuLayer star_layer;
    // Declared before car_view, which is opened with its address, so it outlives the view.
    FlowCar shown_car;
    MenuCar3D car_view;
};

void VersusStarScreen::enter(Flow& flow) {
    const FlowContext& ctx = flow.context;
    enter_frame = flow.frame;
    // Returning early leaves star_layer unloaded, and tick then goes on to the next screen at
    // once.
    if (!ctx.result.versus) return;
    if (!star_layer.load("DRIVE/battle_mode/B091_08_VS_STAR", 10)) return;
    const FlowCar* card_car = ctx.card_car();
    const int current = card_car ? card_car->vs.star_count : 0;
    star_layer.set("get_star_num", double(ctx.result.vs_star_change));
    star_layer.set("current_star_num", double(current));
    shown_car = shown_car_of(ctx);
    if (car_view.open({&shown_car}, "data/motion/TuningRotationHeight02.MED", true, 1360, 768, 0)) {
        car_view.put(star_layer, "b091_08_car_dummy00.tga", false);
        car_view_shown = true;
    }
    if (const GpuTexture* logo = car_logo(shown_car.player_car, true))
        star_layer.replace_atlas("cmn_car_logo_l000.tga", *logo);
    star_layer.set_text("mode_name00", msgdb("B091_21_0"));
    star_layer.in();
    std::fprintf(stderr, "flow: frame %d: versus stars (B091_08): %+d, now %d\n", flow.frame, ctx.result.vs_star_change,
                 current);
}

std::string VersusStarScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    if (!star_layer.loaded()) return levelup_and_honor_next(ctx);
    const int t = flow.frame - enter_frame;
    if (car_view_shown) car_view.tick();
    star_layer.tick();
    if (out_frame == -1) {
        // The layer leaves by itself from frame 180, or from frame 60 when gas is pressed, but in
        // both cases only after its way in has ended. A layer that never reports that end is given
        // up at frame 600.
        if (layer_flag(star_layer, "get_scene_flag_in") && (t > 179 || (t >= 60 && key_pressed(in, FlowKey::gas)))) {
            star_layer.out();
            out_frame = t;
        } else if (t < 600) {
            return {};
        } else {
            return levelup_and_honor_next(ctx);
        }
    }
    // Gas at frame 70 starts the way out there, and frame 130 ends it at the latest.
    if (layer_flag(star_layer, "get_scene_flag_out") || t - out_frame >= 60 || t >= 600)
        return levelup_and_honor_next(ctx);
    return {};
}

// --- Class up ---

class VersusClassUpScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& list) override {
        if (class_state > 2) list_loaded(list, {&motif_layer});
        list_loaded(list, {&promote_layer});
    }
    void offscreen() override {
        if (car_view_shown && class_state > 2) car_view.render();
    }

private:
    static const GpuTexture* picture(const std::string& folder, const std::string& file);
    static void grant(Flow& flow);
    void put_picture(MenuLayer& layer, const char* folder, const std::string& file, const char* atlas,
                     const char* movie);
    // The star screen follows only when the race changed the stars, so of the two the class up is
    // shown first.
    static std::string leave_to(FlowContext& ctx) {
        return ctx.result.vs_stars_changed ? std::string("versus_star") : levelup_and_honor_next(ctx);
    }

    int enter_frame = 0;
    int motif_frame = 0;
    int out_frame = -1;
    // 0 shows the promotion, 1 fades it, 2 starts the motif, 3 shows the motif and 4 waits for the
    // way out. The motif layer is ticked, listed and rendered only above 2.
    int class_state = 0;
    bool car_view_shown = false;
    MenuLayer promote_layer, motif_layer;
    FlowCar shown_car;
    MenuCar3D car_view;
};

const GpuTexture* VersusClassUpScreen::picture(const std::string& folder, const std::string& file) {
    const std::string path = game_root() + "/data_jp/menu/menuTex/" + folder + "/" + file;
    if (!gfx::is_valid()) return nullptr;
    return run_picture(path, "flow: versus class up: no " + path, true);
}

void VersusClassUpScreen::put_picture(MenuLayer& layer, const char* folder, const std::string& file,
                                      const char* atlas, const char* movie) {
    const GpuTexture* texture = picture(folder, file);
    if (texture && !layer.replace_atlas(atlas, *texture))
        std::fprintf(stderr, "flow: versus class up: %s lacks %s\n", movie, atlas);
}

void VersusClassUpScreen::grant(Flow& flow) {
    FlowContext& ctx = flow.context;
    FlowCar* car = ctx.card_car();
    const int after = ctx.result.vs_rank_after;
    if (!car || after <= 0) return;
    // A motif the car has already is not added twice, but it can still become the current one.
    const bool had = car->has_item(kAuraMotifItem, after);
    if (!had) car->items.emplace_back(kAuraMotifItem, after);
    const bool follow = car->aura_motif_auto;
    if (follow) car->vs.aura_motif = after;
    std::fprintf(stderr, "flow: versus class up: aura motif %d%s%s\n", after, had ? " (had it)" : " (new item)",
                 follow ? ", now the car's" : "");
}

void VersusClassUpScreen::enter(Flow& flow) {
    const FlowContext& ctx = flow.context;
    enter_frame = flow.frame;
    if (!promote_layer.load("DRIVE/battle_mode/B091_21_01_PROMOTE00", 15)) return;
    const int before = ctx.result.vs_rank_before, after = ctx.result.vs_rank_after;
    const int row = clamped_level(before) + 1;
    promote_layer.set("flg_promote00", 0.0);
    if (before <= 44) put_picture(promote_layer, "rank_txt", vs_rank_picture(before), "b091_21_01_rank_txt00_00.tga",
                                  "B091_21_01");
    // Every third rank opens a class: before 3 makes row 4, and 4 % 3 is 1. Rank 0 has row 1,
    // which would match too, so the first test keeps it out.
    const bool new_class = before >= 2 && row % 3 == 1;
    if (new_class) promote_layer.set("flg_promote00", 1.0);
    promote_layer.in();
    std::fprintf(stderr, "flow: frame %d: versus class up (B091_21_01): rank %d -> %d (picture row %d)%s\n", flow.frame,
                 before, after, row, new_class ? ", a new class" : "");
    // If this load fails, state 2 finds no motif layer, skips state 3 and still grants the motif.
    if (!motif_layer.load("DRIVE/battle_mode/B091_21_02_GETMOTIF00", 16)) return;
    motif_layer.set("flg_bg00", 0.0);
    motif_layer.set_text("motif_info00", msgdb("B091_24_4"));
    const std::string aura = vs_aura_picture(before), message = vs_message_picture(before);
    put_picture(motif_layer, "Auramotif", aura, "cmn_car_aura_img00_00.tga", "B091_21_02");
    put_picture(motif_layer, "get_mes", message, "b091_21_02_get_mes_txt00_00.tga", "B091_21_02");
    shown_car = shown_car_of(ctx);
    if (car_view.open({&shown_car}, "data_jp/flash/MOTION/AroundCam02.MED", true, 1360, 768, 0)) {
        car_view.show_frame(60);
        car_view.put(motif_layer, "b071_10_car_dummy00.tga", false);
        car_view_shown = true;
    }
    std::fprintf(stderr, "flow: versus class up: B091_21_02 k %d (%s, %s)\n", row, aura.c_str(), message.c_str());
}

std::string VersusClassUpScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    if (!promote_layer.loaded()) return leave_to(ctx);
    const int t = flow.frame - enter_frame;
    promote_layer.tick();
    if (class_state > 2 && motif_layer.loaded()) motif_layer.tick();
    if (car_view_shown) car_view.tick();
    const bool gas = key_pressed(in, FlowKey::gas);
    switch (class_state) {
        case 0:
            if (t >= 300 || (t >= 120 && gas)) class_state = 1;
            break;
        case 1:
            promote_layer.set("flg_fadeout00", 1.0);
            class_state = 2;
            break;
        case 2:
            if (motif_layer.loaded()) {
                motif_layer.in();
                motif_frame = t;
                class_state = 3;
            } else {
                promote_layer.out();
                out_frame = t;
                class_state = 4;
                grant(flow);
            }
            break;
        case 3:
            if (layer_flag(motif_layer, "get_scene_flag_in") && (t - motif_frame >= 300 || (t - motif_frame >= 60 && gas))) {
                promote_layer.out();
                motif_layer.out();
                out_frame = t;
                class_state = 4;
                grant(flow);
            }
            break;
        default:
            // Both layers must report their end, unless the motif was not loaded; 60 frames after
            // the way out began the screen leaves anyway.
            if ((layer_flag(promote_layer, "get_scene_flag_out") &&
                 (!motif_layer.loaded() || layer_flag(motif_layer, "get_scene_flag_out"))) ||
                t - out_frame >= 60)
                return leave_to(ctx);
            break;
    }
    if (t >= 1200) return leave_to(ctx);
    return {};
}

// Screens hand over to each other by these names: leave_to returns versus_star, which must match
// the name registered here.
const FlowScreenRegistrar g_win_wait("versus_win_wait", [] { return std::make_unique<VersusWinWaitScreen>(); });
const FlowScreenRegistrar g_star("versus_star", [] { return std::make_unique<VersusStarScreen>(); });
const FlowScreenRegistrar g_class_up("versus_class_up", [] { return std::make_unique<VersusClassUpScreen>(); });

}  // namespace

}  // namespace vl
