// The expedition's recent winners (the player's own entry last) and the wanted-car submission that shows
// the car a beaten wanted car held.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "data/msgdb.h"
#include "flow/card/card.h"
#include "flow/card/card_strings.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_layer.h"
#include "flow/card/menu_session.h"
#include "flow/driver/screen_registry.h"
#include "flow/server/server_events.h"
#include "flow/results/titles.h"
#include "screens/ghost/ghost_logos.h"
#include "screens/screen_kit.h"
#include "screens/events/expedition.h"
#include "screens/ghost/ghost.h"
#include "ui/as_value.h"

namespace vl {

namespace {

constexpr int kInLimit = 90;
constexpr int kOutLimit = 60;
constexpr int kShown = 360;       // the list goes out by itself this long after it came in
constexpr int kSubmitShown = 600; // the submission goes out by itself from this frame
// Five recent winners at most, plus the player's own row.
constexpr size_t kRows = 6;

// The format must hold exactly one int conversion; "txt_title%02d_01" with 3 gives
// "txt_title03_01". A result longer than 47 characters is cut.
std::string numbered(const char* format, int i) {
    char key[48];
    std::snprintf(key, sizeof key, format, i);
    return key;
}

// The name on the selected car wins; the card's name stands in when that is empty.
std::string driver_name(const FlowContext& ctx) {
    const std::string& own = ctx.selected_car()->driver;
    return own.empty() ? ctx.card.driver : own;
}

// A title into a one-line field or, for two lines or more, into its two-line pair.
void put_title(MenuLayer& layer, const std::string& one, const std::string& two_a, const std::string& two_b,
               const std::string& title) {
    // All three fields are written whatever the line count, so the unused form is blanked. No
    // lines clears everything, and lines past the second are dropped.
    const std::vector<std::string> lines = title_lines(title);
    layer.set_text(one, lines.size() == 1 ? lines[0] : std::string());
    layer.set_text(two_a, lines.size() >= 2 ? lines[0] : std::string());
    layer.set_text(two_b, lines.size() >= 2 ? lines[1] : std::string());
}

// enter() fills the whole list once and tick() only runs the page's timing. A movie that did not
// load makes tick() go on to the following screen.
class ExpeditionWinnerListScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer}); }

private:
    ScreenClock clock;
    // Both start at -1 and are handed to shown_page_step; nothing else in this class touches them.
    int in_at = -1, out_at = -1;
    MenuLayer layer;
};

void ExpeditionWinnerListScreen::enter(Flow& flow) {
    FlowContext& ctx = flow.context;
    if (!flow.background_shown) flow.background_in();
    if (!layer.load("DRIVE/ghost_battle/B171_06_WINNER_LIST00", 10)) return;
    // A copy, so adding the player's row and dropping old ones leaves the context's winners as
    // they were.
    std::vector<FlowExpeditionWinner> rows = ctx.expedition_winners;
    FlowExpeditionWinner own;
    own.driver = driver_name(ctx);
    // Without a card car the title, level and car keep their default values, but the row is still
    // added with name and score.
    if (const FlowCar* car = ctx.card_car()) {
        own.title = car->title;
        own.level = car->level;
        own.player_car = car->player_car;
    }
    own.shoot = ctx.expedition_score;
    // Must come before the trim below, which cuts from the front. With 8 winners there are 9 rows;
    // the first 3 go, leaving winners 4 to 8 and the player.
    rows.push_back(own);
    // The newest winners and the player's own entry, which is always last.
    if (rows.size() > kRows) rows.erase(rows.begin(), rows.end() - kRows);
    layer.set_text("txt_store_name00", net_place_name());
    // The index of the last row rather than the row count: 6 rows give 5. The player's row is
    // there in any case, so the lowest value is 0.
    layer.set("player_num00", int(rows.size()) - 1);
    // Held to seven digits and to zero or more; the scores below are capped only at the top, at
    // 999999.
    layer.set("store_all_win_num00", std::clamp(ctx.expedition_shop, 0, 9999999));
    std::string classes;
    for (int i = 0; i < int(rows.size()); ++i) {
        const FlowExpeditionWinner& w = rows[size_t(i)];
        layer.set_text(numbered("txt_name%02d", i), w.driver);
        layer.set_text(numbered("txt_shoot%02d", i), std::to_string(std::min(w.shoot, 999999)));
        put_title(layer, numbered("txt_title%02d", i), numbered("txt_title%02d_00", i),
                  numbered("txt_title%02d_01", i), w.title);
        put_row_logo(layer, i, w.player_car);
        // One item per row, each followed by a comma, the last included. The movie takes them as a
        // single string, so it is set after the loop.
        classes += class_state_item(i, w.level) + ',';
    }
    layer.set("class_states", as::Value::string(classes));
    std::fprintf(stderr, "flow: expedition winner list: %zu cars (%zu recent winners), shop %d\n", rows.size(),
                 ctx.expedition_winners.size(), ctx.expedition_shop);
}

std::string ExpeditionWinnerListScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    if (!layer.loaded()) return expedition_after_next(ctx, "expedition_winner_list");
    clock.tick(flow);
    const int e = clock.elapsed;
    // False keeps the screen up. This tick() makes no in(), out() or tick() call on the layer
    // itself; it leaves the whole page step to the helper.
    if (!shown_page_step(layer, in, e, in_at, out_at, kShown, kInLimit, kOutLimit)) return {};
    std::fprintf(stderr, "flow: frame %d: expedition winner list: out\n", flow.frame);
    return expedition_after_next(ctx, "expedition_winner_list");
}

// Shows one car taken from ctx.pick.wanted_car. Without a hostage or a movie the layer stays
// unloaded and tick() passes straight on; otherwise the page leaves by a gas press or by time.
class ExpeditionWantedSubmitScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer}); }

private:
    ScreenClock clock;
    int out_at = -1;
    bool skipped = false;
    MenuLayer layer;
};

void ExpeditionWantedSubmitScreen::enter(Flow& flow) {
    FlowContext& ctx = flow.context;
    if (!flow.background_shown) flow.background_in();
    // The wanted record's hostage: the first car the wanted car holds; its id field carries how many.
    const FlowCarEntry& hostage = ctx.pick.wanted_car;
    const int hostages = hostage.car_id;
    // An empty driver name means there is no hostage to show.
    if (hostage.driver.empty()) return;
    if (!layer.load("DRIVE/ghost_battle/B171_05_02_SUBMIT_WANTED00", 10)) return;
    layer.set("anime_type00", 1.0);
    layer.set("submit_state00", 2.0);
    // The line about the others needs a score of at least 1 and a second hostage. It leaves out
    // the one shown: 5 hostages read as 4, and anything from 100 up reads as 99.
    if (ctx.pick.wanted_score >= 1 && hostages >= 2) {
        layer.set("send_player_num00", 1.0);
        layer.set_text("other_friend_num00", msgdb("B171_50200_1", {std::to_string(std::min(hostages - 1, 99))}));
    }
    layer.set("class_select00", car_class(hostage.level));
    layer.set("class_select01", car_class_step(hostage.level));
    layer.set_text("user_name00", hostage.driver);
    layer.set_text("user_name01", hostage.driver);
    // A one-line title goes to user_shogo01, a longer one to the _00 and _01 pair.
    put_title(layer, "user_shogo01", "user_shogo01_00", "user_shogo01_01", hostage.title);
    // Without a car name, or when car_logo gives no texture, the movie keeps the logo image it
    // came with.
    if (!hostage.player_car.empty())
        if (const GpuTexture* logo = car_logo(hostage.player_car, false))
            layer.replace_atlas("cmn_car_logo_s001.tga", *logo);
    std::fprintf(stderr, "flow: expedition wanted submit (B171_5_2): hostage %s (%s, level %d), %d hostages\n",
                 hostage.driver.c_str(), hostage.player_car.c_str(), hostage.level, hostages);
}

std::string ExpeditionWantedSubmitScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    if (!layer.loaded()) return expedition_after_next(ctx, "expedition_wanted_submit");
    clock.tick(flow);
    const int e = clock.elapsed;
    if (e == 1) layer.in();
    // Input and the time limit count only until out_at is set, so out() below runs once.
    if (e >= 2 && out_at == -1) {
        if (key_pressed(in, FlowKey::gas)) {
            // Gas closes the page only when flg_Anime is 2 or the time is up. Before that it can
            // only skip, once, and only after the movie raises flg_skip_ok00; other presses do
            // nothing.
            if (layer_int(layer, "flg_Anime") == 2 || e >= kSubmitShown) {
                menu_tone(kToneDecide);
                out_at = e;
            } else if (layer_flag(layer, "flg_skip_ok00") && !skipped) {
                layer.set("anime_skip00", 1.0);
                skipped = true;
            }
        } else if (e >= kSubmitShown) {
            // Leaving by time plays no decide tone.
            out_at = e;
        }
        if (out_at >= 0) layer.out();
    }
    // Waits for at least one frame after out(). Without the movie's flag, a page that began to
    // leave at 600 goes on at 660.
    if (out_at >= 0 && e > out_at && (layer_flag(layer, "get_scene_flag_out") || e - out_at >= kOutLimit)) {
        std::fprintf(stderr, "flow: frame %d: expedition wanted submit: out\n", flow.frame);
        return expedition_after_next(ctx, "expedition_wanted_submit");
    }
    layer.tick();
    return {};
}

const FlowScreenRegistrar kWinnerList("expedition_winner_list",
                                      [] { return std::make_unique<ExpeditionWinnerListScreen>(); });
const FlowScreenRegistrar kWantedSubmit("expedition_wanted_submit",
                                        [] { return std::make_unique<ExpeditionWantedSubmitScreen>(); });

}  // namespace

}  // namespace vl
