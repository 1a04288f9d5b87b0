// The expedition's one-page explanations, each tied to a tutorial number of the card: the promotion at card
// entry, wanted cars before the map and after the race, and the board rewards before the roulette.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "flow/card/card_in.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_layer.h"
#include "flow/card/menu_session.h"
#include "flow/driver/screen_registry.h"
#include "flow/server/server_events.h"
#include "flow/server/server_expedition.h"
#include "screens/screen_kit.h"
#include "screens/events/expedition.h"
#include "screens/ghost/ghost.h"

namespace vl {

namespace {

// Counted from the frame the out animation began; the comparison is strict, so a page that began
// to leave at frame 200 with no out flag goes on at 291.
constexpr int kOutLimit = 90;

// A loaded layer is the sign that there is a page to show: enter() loads the movie only when due()
// agrees, and tick() passes straight to next() when nothing was loaded. Subclasses give the movie,
// the tutorial number and the following screen, and may replace due().
class ExpeditionTutorialScreen : public FlowScreen {
public:
    ExpeditionTutorialScreen(const char* movie, int tutorial, int tutorial_sel)
        : movie(movie), tutorial(tutorial), tutorial_sel(tutorial_sel) {}
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer}); }
    // Whether the page has anything to show, and the screen after it.
    virtual bool due(FlowContext& ctx) { return !tutorial_confirmed(ctx, tutorial); }
    virtual std::string next(FlowContext& ctx) = 0;

protected:
    const char* const movie;
    const int tutorial;
    const int tutorial_sel;  // -1: the movie's own choice

private:
    void close(Flow& flow, int e, const char* why);

    // -1 while the page is still up, else the clock value at which close() ran.
    int out_at = -1;
    bool skipped = false;
    ScreenClock clock;
    MenuLayer layer;
};

void ExpeditionTutorialScreen::enter(Flow& flow) {
    FlowContext& ctx = flow.context;
    if (!due(ctx)) return;
    if (!flow.background_shown) flow.background_in();
    // A movie that fails to load leaves the tutorial unconfirmed, since only close() confirms it
    // and tick() calls that only for a loaded page.
    if (!layer.load(movie, 14)) return;
    if (tutorial_sel >= 0) layer.set("tutorial_sel00", tutorial_sel);
    if (tutorial == 36) layer.set_text("shop_name00", net_place_name());
    std::fprintf(stderr, "flow: expedition tutorial %d (%s)\n", tutorial, movie);
}

// Confirms when the out animation starts, not when it ends. tick() calls this only while out_at is
// -1, so it runs once per screen.
void ExpeditionTutorialScreen::close(Flow& flow, int e, const char* why) {
    layer.out();
    out_at = e;
    ghost_confirm_tutorial(flow.context, tutorial);
    std::fprintf(stderr, "flow: frame %d: expedition tutorial %d confirmed (%s)\n", flow.frame, tutorial, why);
}

std::string ExpeditionTutorialScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    clock.tick(flow);
    const int e = clock.elapsed;
    if (!layer.loaded()) {
        // With no movie loaded, a page that is still due waits while the clock reads 0; otherwise
        // the flow moves on at once.
        if (e == 0 && due(ctx)) return {};
        return next(ctx);
    }
    if (e == 1) layer.in();
    if (e >= 3 && out_at == -1) {
        if (key_pressed(in, FlowKey::gas)) {
            menu_tone(kToneDecide);
            // The first press only asks the movie to skip its animation; closing takes a second
            // one.
            if (!skipped) {
                layer.set("anime_skip00", 1.0);
                skipped = true;
            } else {
                close(flow, e, "gas");
            }
        } else if (layer_flag(layer, "get_scene_flag_out") || layer_flag(layer, "out_flg")) {
            // The movie can end the page without a press. A press in the same frame is handled
            // first, and the flags are then read a frame later.
            close(flow, e, "its end");
        }
    } else if (out_at >= 0 && e > out_at && (layer_flag(layer, "get_scene_flag_out") || e - out_at > kOutLimit)) {
        // Reached at the earliest one frame after close(), because the closing frame took the
        // branch above.
        return next(ctx);
    }
    layer.tick();
    return {};
}

class ExpeditionPromotionScreen : public ExpeditionTutorialScreen {
public:
    ExpeditionPromotionScreen() : ExpeditionTutorialScreen("DRIVE/ghost_battle/B171_02_TUTORIAL", 36, -1) {}
    // The entry road names it only while it is due.
    bool due(FlowContext&) override { return true; }
    std::string next(FlowContext& ctx) override { return card_check(ctx); }
};

// Stands before the map and leads to it whether or not its page is shown.
class ExpeditionWantedTutorialScreen : public ExpeditionTutorialScreen {
public:
    ExpeditionWantedTutorialScreen() : ExpeditionTutorialScreen("DRIVE/ghost_battle/B171_04_TUTORIAL", 37, 0) {}
    bool due(FlowContext& ctx) override {
        // due() is asked by enter() and again by tick() when no movie is loaded; this flag keeps
        // the map request to one per screen object.
        if (!map_fetched) {
            map_fetched = true;
            net_expedition_map(ctx);
            // The map screen that follows uses this answer instead of asking again.
            ctx.expedition_map_fresh = true;
            // One nonzero entry in expedition_wanted is enough for the page; with all entries zero
            // it is skipped, though the fetched map still counts as fresh.
            wanted_present = false;
            for (uint32_t bits : ctx.expedition_wanted) wanted_present = wanted_present || bits != 0;
        }
        return wanted_present && !tutorial_confirmed(ctx, tutorial);
    }
    std::string next(FlowContext&) override { return "ghost_expedition_map"; }

private:
    bool map_fetched = false, wanted_present = false;
};

// Uses the same movie as the page before the map, told apart by tutorial_sel00 being 1 instead of
// 0. It keeps the base due(), so only the confirmation decides whether it shows.
class ExpeditionWanted2TutorialScreen : public ExpeditionTutorialScreen {
public:
    ExpeditionWanted2TutorialScreen() : ExpeditionTutorialScreen("DRIVE/ghost_battle/B171_04_TUTORIAL", 38, 1) {}
    std::string next(FlowContext& ctx) override { return expedition_after_next(ctx, "expedition_wanted_tutorial2"); }
};

class ExpeditionRewardTutorialScreen : public ExpeditionTutorialScreen {
public:
    ExpeditionRewardTutorialScreen() : ExpeditionTutorialScreen("DRIVE/ghost_battle/B171_07_08_TUTORIAL", 39, -1) {}
    std::string next(FlowContext& ctx) override { return expedition_after_next(ctx, "expedition_reward_tutorial"); }
};

// The names registered here are the ones other screens return from tick() to get here. The
// function builds a new object, so skipped and out_at start afresh.
const FlowScreenRegistrar kPromotion("expedition_promotion",
                                     [] { return std::make_unique<ExpeditionPromotionScreen>(); });
const FlowScreenRegistrar kWantedTutorial("expedition_wanted_tutorial",
                                          [] { return std::make_unique<ExpeditionWantedTutorialScreen>(); });
const FlowScreenRegistrar kWanted2Tutorial("expedition_wanted_tutorial2",
                                           [] { return std::make_unique<ExpeditionWanted2TutorialScreen>(); });
const FlowScreenRegistrar kRewardTutorial("expedition_reward_tutorial",
                                          [] { return std::make_unique<ExpeditionRewardTutorialScreen>(); });

}  // namespace

}  // namespace vl
