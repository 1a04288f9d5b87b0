// The ghost rival list and the rival screen (see screens_ghost_list.h).
#include "screens/ghost/ghost_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/text.h"
#include "data/lang.h"
#include "data/msgdb.h"
#include "data/region.h"
#include "flow/driver/aura_values.h"
#include "flow/card/card_in.h"
#include "flow/card/card_strings.h"
#include "flow/driver/flow.h"
#include "flow/driver/flow_race.h"
#include "flow/card/ghost_files.h"
#include "flow/results/ghost_ramps.h"
#include "flow/driver/menu_car.h"
#include "flow/driver/menu_header.h"
#include "flow/driver/net_wait.h"
#include "flow/driver/pointer_targets.h"
#include "flow/server/server_bingo.h"
#include "flow/server/server_crowns.h"
#include "flow/server/server_expedition.h"
#include "flow/server/server_ghosts.h"
#include "gpu/arena.h"
#include "screens/ghost/ghost_logos.h"
#include "screens/screen_kit.h"

namespace vl {

namespace {

// Indexed by the ghost mode; the constants below name the entries the code treats specially.
constexpr const char* kKinds[14] = {"area",     "recommend",  "revenge", "crown", "competition",
                                    "bingo",    "koshien",    "expedition", "opponent", "challenger",
                                    "shop",     "rival",      "registered", "name"};
constexpr int kRecommend = 1, kRevenge = 2, kCrown = 3, kBingo = 5, kExpedition = 7;
constexpr int kCountdownFrames = 1800;   // 30 s to choose
constexpr int kPopupCountdown = 5940;    // 99 s after each bingo popup
constexpr int kLeaveFrames = 40;         // layers going out before the next screen
constexpr int kCrownWaitFrames = 60;
constexpr int kPopupLimit = 600;         // a popup's scene flag that never comes
constexpr int kPopupFirstAfter = 605;    // the first popup starts even without the list's in flag
constexpr int kPopupShown = 120;
// Indexed by popup number. popup_shown, popup_layer_of() and the array in layers() use the same
// numbering, so a new popup must be added to all of them.
constexpr const char* kPopupNames[3] = {"B174_05 chance popup", "B174_05 tutorial (52)", "B174_05 tutorial (58)"};
constexpr const char* kDir = "DRIVE/ghost_battle/";

std::string movie(const char* name) { return std::string(kDir) + name; }

// The value of a movie function; `answered` tells whether it gave one.
double call_number(MenuLayer& layer, const char* fn, bool& answered, const std::vector<as::Value>& args = {}) {
    // A function that gives nothing yields NaN with answered false, so callers can tell silence
    // from a real 0.
    const as::Value v = layer.call(fn, args);
    answered = v.type != as::kUndefined;
    return answered ? as::to_number(v) : NAN;
}

// The ramp table row of a run's ramp; a ramp outside the table counts as row 0.
int ramp_row(const std::string& ramp) { return std::max(0, flow_ghost_ramp_gid(ramp)); }

void put_logo(MenuLayer& layer, const std::string& atlas, const std::string& model, bool large) {
    // A model without a logo leaves the atlas as it was.
    if (const GpuTexture* logo = car_logo(model, large)) layer.replace_atlas(atlas, *logo);
}

// A transparent picture for the car-icon atlases, made once outside every race arena.
const GpuTexture& clear_texture() {
    static const GpuTexture clear = [] {
        GpuKeep keep;
        return make_solid(0, 0, 0, 0);
    }();
    return clear;
}

// Lets the player choose up to three ghosts. enter() asks for them and build() fills the entries
// and layers once the answer is in. From then on tick() drives the screen: setup() on tick 6, then
// unlock animation, popups and input. Choices collect in chosen until the confirmation. decide()
// starts the out animations, and 40 ticks later finish() turns the choices into ctx.picks.
class GhostRivalListScreen : public FlowScreen {
public:
    // One row of the list. car and run point into the card or into the screen's ghosts vector and
    // are not owned, so neither may be changed in a way that moves its elements while entries is
    // in use.
    struct Entry {
        const FlowCar* car = nullptr;
        const FlowGhostRun* run = nullptr;
        std::string driver;
        uint32_t server_car_id = 0;
        int32_t crown_area = -1;
        bool default_holder = false;
        int32_t bingo_number = 0;
        // Null for a run from the card. Code that needs server data tests this first.
        const NetGhost* ghost = nullptr;
    };

    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override;
    bool has_back() const override { return true; }
    bool pointer(FlowPointerMap& map) override;
    void footer_extras(std::vector<FooterExtra>& out) override;
    void offscreen() override {
        for (MenuCar3D& view : car_views) view.render();
    }

private:
    void build(Flow& flow);
    void icon_step();
    void card_entries(const FlowContext& ctx);
    void order_server_entries(FlowContext& ctx);
    void fill_list(FlowContext& ctx);
    std::string icon_item(FlowContext& ctx, const Entry& e, int slot, const NetTargetRecord& record) const;
    void setup(Flow& flow);
    // Crown and expedition races have one rival, whatever the slot counts say.
    int limit() const { return kind == kCrown || kind == kExpedition ? 1 : to_choose; }
    int sel_icon() const { return layer_int(list_layer, "sel_select00"); }
    bool list_decidable();
    void input_step(Flow& flow, const FlowInput& in, bool enabled, int frame);
    void choose(Flow& flow, int frame);
    void brake_step(Flow& flow, int frame);
    void list_switch(Flow& flow, int frame);
    void layers_out();
    void sync_course_parts();
    void show_confirm(Flow& flow, int frame);
    void confirm_step(Flow& flow, const FlowInput& in, int frame);
    void decide(Flow& flow, int frame);
    std::string finish(Flow& flow);
    void unlock_step(Flow& flow);
    void queue_popups(FlowContext& ctx);
    void tick_bingo_tutorial(Flow& flow, int frame);
    MenuLayer& popup_layer_of(int popup);
    void tick_layers();

    std::vector<Entry> entries;
    // Set when net_crown_list() supplied the ghosts; tick() then plays the crown wait before
    // build().
    bool crown_listed = false;
    // The rival is chosen and the answer to net_crown_prepare() is still awaited.
    bool crown_pending = false;
    // -1 for no wait, otherwise the ticks waited so far. It stops at 60 until the flow's own wait
    // is over.
    int crown_wait = -1;
    // Holds the server's ghosts that the entries point to.
    std::vector<NetGhost> ghosts;
    std::shared_ptr<NetGhostSearch> search;
    bool searching = false;
    // Indexes into entries, not list slots, in the order of choosing. The first one becomes
    // ctx.pick and sets the stage for all.
    std::vector<int> chosen;
    int kind = 0;
    ScreenClock clock;
    bool going_back = false, confirming = false;
    // -1 while the player can still choose. Setting it stops input and countdown, and the next
    // screen follows kLeaveFrames later.
    int decided_at = -1;
    int cursor = 0;
    int confirm_at = -1;
    // 1 on the expedition list, where slot 0 switches between candidates and wanted cars; a slot
    // is then the entry's index plus one. 0 on every other list.
    int lead_slots = 0;
    int wanted_count = 0;
    bool wanted_list = false;
    bool switch_list = false;
    int countdown = kCountdownFrames;
    bool countdown_paused = false;
    MenuHeader header;
    MenuFooter footer;
    MenuLayer list_layer, confirm_layer, bg_layer, parts_layer, course_layer;
    // slots are shown, open are unlocked, to_choose is how many rivals may be taken. The crown
    // list never computes them and keeps these defaults.
    int slots = 3, open = 3, to_choose = 3;
    // How many choices the course parts movie shows now; sync_course_parts() brings it in line
    // with chosen.
    int filled = 0;
    // -1 when idle, 0 while waiting for the in flags, 1 while the unlock animation plays.
    int unlock_phase = -1;
    MenuLayer tutorial52_layer, popup_layer, tutorial58_layer;
    std::vector<int> popups;
    // -1 for none, 0 waiting to start, 1 coming in, 2 being shown, 3 going out. It always speaks
    // of the first popup in the queue.
    int popup_state = -1;
    int popup_at = 0;
    // Layers sent out stay drawn for their out animation.
    bool confirm_shown = false;
    bool popup_shown[3] = {};
    bool built = false;
    const char* source = "on the card";
    MenuCar3D car_views[10];
    int next_icon = -1;  // the entry whose car icon opens next; -1 none
};

void GhostRivalListScreen::enter(Flow& flow) {
    FlowContext& ctx = flow.context;
    entries.clear();
    ghosts.clear();
    chosen.clear();
    kind = ctx.ghost_mode;
    // Answers already in (the card's cars and their server ids) are applied before the search is asked.
    net_wait(ctx, false);
    // The crown list asks no ghost search. When net_crown_list() gives false, build() works from
    // the card's own runs instead.
    if (kind == kCrown) {
        crown_listed = net_crown_list(ctx, ghosts);
    } else {
        crown_listed = false;
        search = net_ghost_search(ctx, kind);
    }
    // If the answer is still out, building is left to tick(); without a search there is nothing to
    // wait for.
    searching = search && !net_wait(ctx, false);
    crown_wait = crown_listed ? 0 : -1;
    if (!searching && !crown_listed) build(flow);
}

void GhostRivalListScreen::card_entries(const FlowContext& ctx) {
    source = "on the card";
    if (!ctx.card_in) return;
    auto add = [&](const FlowCar& car, const FlowGhostRun& run) {
        Entry e;
        e.car = &car;
        e.run = &run;
        // A car without a driver name of its own belongs to the card's driver.
        e.driver = !car.driver.empty() ? car.driver : ctx.card.driver;
        entries.push_back(std::move(e));
    };
    // Each revenge note of the selected car names a model and a ramp. It yields at most one row,
    // from the first card car of that model with a run on that ramp; a matching car without such a
    // run is passed over.
    if (kind == kRevenge) {
        for (const auto& [model, ramp] : ctx.selected_car()->revenge) {
            for (const FlowCar& car : ctx.card.cars) {
                if (car.player_car != model) continue;
                if (const FlowGhostRun* run = car.ghost_run(ramp)) {
                    add(car, *run);
                    break;
                }
            }
        }
        return;
    }
    // The recommended list takes every run on the card, the others only runs whose ramp lies in
    // the chosen area.
    for (const FlowCar& car : ctx.card.cars)
        for (const FlowGhostRun& run : car.ghosts)
            if (kind == kRecommend || ghost_ramp_run_area(run.ramp) == ctx.search_choice) add(car, run);
}

// Arranges the rows after they are collected and before anything is drawn or indexed, because
// chosen and the list slots rely on the final order.
void GhostRivalListScreen::order_server_entries(FlowContext& ctx) {
    if (kind == kRevenge) {
        auto can_return = [&](const Entry& e) {
            NetTargetRecord record;
            // The stamp a challenger sent (its challenger entry's value) is what can still be returned.
            return e.ghost && net_target_record(ctx, e.server_car_id, record) && record.challenge_value != 0;
        };
        // Rows whose stamp can still be returned move to the front, and the server's order is kept
        // within both groups. The count that follows is therefore also where the second group
        // begins.
        std::stable_partition(entries.begin(), entries.end(), can_return);
        const int i = int(std::count_if(entries.begin(), entries.end(), can_return));
        const int r = int(entries.size()) - i;
        std::fprintf(stderr,
                     "flow: revenge list: %d can return a stamp (category 0), %d returned (category 1); the "
                     "exe's pages (scene types) %s%s\n",
                     i, r, ghost_revenge_pages(i, r).c_str(),
                     i == 0 ? "; category 0 is empty: the exe opens on category 1" : "");
    }
    if (kind == kExpedition) {
        auto wanted = [](const Entry& e) { return e.ghost && e.ghost->wanted != 0; };
        // Counted before the filter below, since the switch icon and list_switch() need the number
        // even while the candidates are shown.
        wanted_count = int(std::count_if(entries.begin(), entries.end(), wanted));
        wanted_list = ctx.expedition_wanted_list;
        // The request is bent so that a non-empty answer never gives an empty list: with 0 of 6
        // wanted the candidates are shown, with 6 of 6 the wanted cars, and with 2 of 6 the
        // request stands.
        if (wanted_list && wanted_count == 0) wanted_list = false;
        if (!wanted_list && wanted_count == int(entries.size())) wanted_list = true;
        // Written back so that the context agrees with the list really shown.
        ctx.expedition_wanted_list = wanted_list;
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const Entry& e) { return wanted(e) != wanted_list; }),
                      entries.end());
        lead_slots = 1;
        std::fprintf(stderr, "flow: ghost list (expedition): B071_3_3 type %d, %zu cars (%d wanted in all)\n",
                     wanted_list ? 11 : 10, entries.size(), wanted_count);
    }
}

void GhostRivalListScreen::build(Flow& flow) {
    FlowContext& ctx = flow.context;
    built = true;
    lead_slots = 0;
    // A search that came back without ok counts as no server, and the card's runs are listed
    // instead.
    const bool from_server = crown_listed || (search && search->ok);
    if (from_server) {
        // Copied before any pointer is taken, since the entries refer to this vector's elements.
        if (!crown_listed) ghosts = search->ghosts;
        source = "from the server";
        // Every ghost is listed, with its drive data or without: one without is raced against the race
        // logic's own target.
        for (const NetGhost& g : ghosts) {
            Entry e;
            e.car = &g.car;
            e.run = &g.run;
            e.driver = g.driver;
            e.server_car_id = g.car_id;
            e.crown_area = g.area;
            e.default_holder = g.default_holder != 0;
            e.bingo_number = g.bingo_number;
            e.ghost = &g;
            entries.push_back(std::move(e));
        }
        order_server_entries(ctx);
    } else {
        card_entries(ctx);
    }
    std::fprintf(stderr, "flow: ghost list (%s): area %d, %zu ghost%s %s\n", ghost_list_kind_name(kind),
                 ctx.search_choice, entries.size(), entries.size() == 1 ? "" : "s", source);
    // Nothing is loaded for an empty list; tick() sees it and moves on without showing the screen.
    if (entries.empty()) return;

    if (!flow.background_shown) flow.background_in();
    header.load(20);
    footer.load(20);
    // The crown list goes without background, parts and course slots. Code that uses those layers
    // later tests whether they are loaded.
    if (kind != kCrown) {
        if (bg_layer.load(movie("CMN_BG_GVB02"), 5)) {
            bg_layer.set("vs_select00", 1.0);
            bg_layer.set("place_select00", 0.0);
            bg_layer.set("bg_select00", 0.0);
        }
        if (parts_layer.load(movie("B071_GVB_RIVAL_PARTS00"), 9)) {
            parts_layer.set("vs_select00", 1.0);
            parts_layer.set("parts_select00", 0.0);
        }
        const GhostListSlots s =
            ghost_list_slots(ctx.unlock_states[1], ctx.unlock_states[2], tutorial_confirmed(ctx, 40),
                             tutorial_confirmed(ctx, 41), int(entries.size()));
        slots = s.slots;
        open = s.open;
        to_choose = s.to_choose;
        filled = 0;
        if (course_layer.load(movie("B071_RIVAL_COURSE_PARTS00"), 11)) {
            course_layer.set("selected_car_num00", 0.0);
            course_layer.set("select_anime00", 0.0);
            for (int i = 0; i < 3; ++i) course_layer.set("username_bg_select0" + std::to_string(i), i + 1);
            course_layer.set("select_car_max_num00", slots);
            // The locked slots are those shown but not yet open.
            course_layer.set("car_lock_num00", std::max(slots - open, 0));
        }
        std::fprintf(stderr, "flow: ghost list: %d slots, %d open, %d to choose\n", slots, open, to_choose);
    }
    if (list_layer.load(movie("B071_03_03_GVB_RIVAL_SEL00"), 10)) fill_list(ctx);
    confirm_layer.load(movie("B071_03_03_MSG_CONFIRM00"), 12);
}

// Builds the colon-separated record the list movie takes for one icon. The fields are positional,
// so their order and number must stay as they are.
std::string GhostRivalListScreen::icon_item(FlowContext& ctx, const Entry& e, int slot,
                                            const NetTargetRecord& record) const {
    const int32_t gap = record.lead;
    const int gap_kind = gap == 0 ? 0 : gap > 0 ? 1 : 2;
    // The large mark starts at 50 m either way, which is also where ghost_gap_text() stops
    // counting: a lead of -62000 gives kind 2 with large 1.
    const int large = (gap_kind == 1 && gap >= 50000) || (gap_kind == 2 && gap <= -50000) ? 1 : 0;
    const int level = e.car->level;
    const bool candidates = lead_slots == 1 && !wanted_list;
    int wanted = 0;
    // Scores below 10 are limited to 0 to 4 and 10 or more becomes 5, so a score of 7 shows as 4.
    // Among the candidates the mark stays 0.
    if (e.ghost && e.ghost->wanted != 0 && !candidates)
        wanted = e.ghost->wanted_score >= 10 ? 5 : std::clamp(e.ghost->wanted_score, 0, 4);
    const int after_event = e.ghost && net_expedition_afterevent_target(ctx, e.server_car_id) ? 1 : 0;
    const int ball_kind = kind == kBingo && e.ghost ? (e.ghost->bingo_kind == 1 ? 3 : 1) : 0;
    // A bingo ghost without a number is sent as 100, other lists as 0.
    const int ball_number = kind == kBingo && e.ghost ? (e.bingo_number > 0 ? e.bingo_number : 100) : 0;
    const int fields[18] = {slot,
                            0,
                            0,
                            net_revenge_mark(record),
                            0,
                            0,
                            crown_listed && !e.default_holder ? 1 : 0,
                            0,
                            ghost_area_flash_id(ghost_ramp_run_area(e.run->ramp)) + 1,
                            gap_kind,
                            large,
                            record.challenge_value != 0 ? int(record.challenge_value) + 1 : 0,
                            level,
                            level == ctx.selected_car()->level ? 1 : 0,
                            wanted,
                            after_event,
                            ball_kind,
                            ball_number};
    std::string item;
    for (int i = 0; i < 18; ++i) item += (i ? ":" : "") + std::to_string(fields[i]);
    return item;
}

// Hands the rows to the list movie. State strings cover every entry, while names, logos and other
// texts exist for slots 0 to 9 only.
void GhostRivalListScreen::fill_list(FlowContext& ctx) {
    list_layer.set("items_max", lead_slots + int(entries.size()));
    std::string icons, classes;
    const bool candidates = lead_slots == 1 && !wanted_list;
    // The switch icon of slot 0 leads the record string: 0 when there are wanted cars to switch
    // to, 2 when there are none, the case in which list_switch() does nothing.
    if (candidates) icons = std::string(wanted_count > 0 ? "0:" : "2:") + "0:0:0:0:0:0:0:0:0:0:0,";
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const int s = int(i) + lead_slots;
        NetTargetRecord record;
        // Reset on failure so that nothing a failed lookup may have written reaches the icon; the
        // row then shows no gap and no stamp.
        if (!e.ghost || !net_target_record(ctx, e.server_car_id, record)) record = NetTargetRecord{};
        icons += icon_item(ctx, e, s, record);
        classes += class_state_item(s, e.car->level);
        if (i + 1 < entries.size()) {
            icons += ",";
            classes += ",";
        }
        // Must come after the two strings have been extended, or entries past slot 9 would vanish
        // from them.
        if (s > 9) continue;
        const std::string nn = two_digits(s);
        list_layer.set_text("user_name" + nn, e.driver);
        list_layer.set_text("user_car_status00_" + nn, car_status_text(*e.car));
        list_layer.set_text("_sc_shop_name" + nn, "");
        list_layer.set_text("_sc_play_date" + nn, "");
        list_layer.set_text("administrative_divisions" + nn, region_text(*e.car));
        list_layer.set_text("adv_num" + nn, ghost_gap_text(record.lead));
        put_logo(list_layer, "cmn_car_logo_l0" + nn + ".tga", e.car->player_car, true);
    }
    list_layer.set("icon_states", as::Value::string(icons));
    list_layer.set("class_states", as::Value::string(classes));
    std::string wanted_states = "0:0:0:0:0:0";
    if (candidates) {
        const int area = ctx.search_choice;
        // The first digit tells whether anything is wanted in the area, the next five are bits 0
        // to 4. A mask of 5 gives "1:1:0:1:0:0".
        const uint32_t w = area >= 0 && area <= 18 ? ctx.expedition_wanted[area] : 0;
        wanted_states = w != 0 ? "1" : "0";
        for (int bit = 0; bit < 5; ++bit) wanted_states += (w >> bit) & 1 ? ":1" : ":0";
    }
    list_layer.set("wanted_states", as::Value::string(wanted_states));
    list_layer.set("flg_scr_skip", 0.0);
    // The wanted list opens with its first car under the cursor, the candidates on the switch
    // icon. Other lists have no switch, so 0 is their first car.
    list_layer.set("sel_select00", lead_slots == 1 ? (wanted_list ? 1.0 : 0.0) : 0.0);
    list_layer.set("srch_bg_select00", 0.0);
    // The stills arrive one by one later; until then a slot shows the transparent picture.
    for (int i = 0; i < 10; ++i) {
        char atlas[40];
        std::snprintf(atlas, sizeof atlas, "%s%02d.tga", "cmn_car_dummy03_", i);
        list_layer.replace_atlas(atlas, clear_texture());
    }
    next_icon = list_layer.loaded() ? 0 : -1;
}

// One car icon every second frame, list slots 0 to 9 only: a still of the entry's car.
void GhostRivalListScreen::icon_step() {
    // Spreads the cost of opening car models: eight entries take sixteen ticks.
    if (next_icon < 0 || clock.elapsed % 2 != 0 || !list_layer.loaded()) return;
    if (next_icon < int(entries.size())) {
        const int s = next_icon + lead_slots;
        if (s > 9) {
            next_icon = -1;
            return;
        }
        // Views are numbered by list slot like the atlases, so with a switch icon view 0 stays
        // unused.
        MenuCar3D& view = car_views[s];
        if (const FlowCar* car = entries[size_t(next_icon)].car;
            car && view.open({car}, "data/motion/car_Icon.MED", false, 400, 400, 1.0f)) {
            view.show_frame(0);
            view.render_once = true;
            char atlas[40];
            std::snprintf(atlas, sizeof atlas, "%s%02d.tga", "cmn_car_dummy03_", s);
            view.put(list_layer, atlas, false);
        }
        // Moves on even when the car could not be opened, so one bad model does not hold up the
        // others.
        ++next_icon;
    }
    if (next_icon >= int(entries.size())) next_icon = -1;
}

// The confirmation and the popups are listed only from when they first come in; the movies are
// loaded well before that.
void GhostRivalListScreen::layers(std::vector<MenuLayer*>& out) {
    list_loaded(out, {&bg_layer, &parts_layer, &list_layer, &course_layer, &header, &footer});
    if (confirming || confirm_shown) list_loaded(out, {&confirm_layer});
    MenuLayer* popup_layers[3] = {&popup_layer, &tutorial52_layer, &tutorial58_layer};
    for (int p = 0; p < 3; ++p) {
        // Between popups the state is 0, and the next one is not listed until it has been sent in.
        const bool front = popup_state >= 1 && !popups.empty() && popups.front() == p;
        if (front || popup_shown[p]) list_loaded(out, {popup_layers[p]});
    }
}

bool GhostRivalListScreen::pointer(FlowPointerMap& map) {
    // No list items are offered while a decision, the confirmation, the unlock animation or a
    // popup holds the list.
    if (decided_at >= 0 || confirming || unlock_phase >= 0 || popup_state >= 0) return true;
    return flow_pointer_script_items(map, list_layer);
}

void GhostRivalListScreen::footer_extras(std::vector<FooterExtra>& out) {
    // Follows brake_step(): brake goes back only when nothing is chosen and otherwise takes the
    // last choice away. View opens the confirmation, which needs at least one choice.
    if (chosen.empty()) {
        out.push_back({MenuAction::back, tr("Back")});
        return;
    }
    out.push_back({MenuAction::back, tr("Remove")});
    out.push_back({MenuAction::view, tr("Race")});
}

bool GhostRivalListScreen::list_decidable() {
    bool answered = false;
    const double v = call_number(list_layer, "isEnableDecisionID", answered, {as::Value::number(sel_icon())});
    // A layout that gives no answer allows the choice.
    return !answered || v == 1.0;
}

// Runs once, on tick 6, and starts the in animations, the unlock step and the popup queue.
void GhostRivalListScreen::setup(Flow& flow) {
    header.set("header_bg_color00", 0.0);
    header.set("header_color00", 2.0);
    header.set("title_txt00", 25.0);
    footer.in(4, {1, 2});
    // The qualified name calls the plain layer's in() rather than one of MenuHeader's own.
    header.MenuLayer::in();
    list_layer.in();
    for (MenuLayer* l : {&bg_layer, &parts_layer, &course_layer})
        if (l->loaded()) l->in();
    // Set for every kind; unlock_step() drops back to -1 itself when there is no course layer or
    // nothing to unlock.
    unlock_phase = 0;
    popups.clear();
    if (kind == kBingo) queue_popups(flow.context);
    popup_state = popups.empty() ? -1 : 0;
    countdown = kCountdownFrames;
    countdown_paused = false;
    header.set("time_countdown00", 30.0);
}

// Waits for the network first, then counts its own ticks. Until the list is built the clock stands
// still, so setup() comes on the sixth tick of the finished list however long the answer took.
std::string GhostRivalListScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    if (searching) {
        if (!net_wait_window(ctx, 1)) return {};
        searching = false;
        build(flow);
    }
    if (crown_wait >= 0) {
        // The wait layout is asked for on each of these 60 ticks, after which the list is built
        // once the flow's wait has ended.
        if (crown_wait < kCrownWaitFrames) {
            ctx.wait_layout = 1;
            if (crown_wait == 0) std::fprintf(stderr, "flow: frame %d: crown wait (B021_17)\n", flow.frame);
            ++crown_wait;
            return {};
        }
        if (flow.wait_state >= 0) return {};
        std::fprintf(stderr, "flow: frame %d: crown wait done, the crown list (B071_3_4)\n", flow.frame);
        crown_wait = -1;
        build(flow);
    }
    // With nothing to choose, kinds 10 to 13 report an empty search. The others let pick_rival()
    // choose and go straight to the rival screen.
    if (entries.empty()) {
        if (kind >= 10 && kind <= 13) return "ghost_search_none";
        pick_rival(ctx);
        return "ghost_rival";
    }
    clock.tick(flow);
    const int elapsed = clock.elapsed;
    const int frame = elapsed;

    icon_step();
    if (frame == 6) setup(flow);
    if (frame >= 7 && decided_at == -1) {
        if (menu_countdown_runs(header, countdown_paused) && countdown > 0) --countdown;
        menu_countdown_over_without(list_layer, countdown);
        // Rounds up, so the header reaches 0 only when the time is really over: 1741 to 1800
        // frames show 30, 1740 shows 29 and 1 shows 1.
        header.set("time_countdown00", (countdown + 59) / 60);
        bool answered = false;
        const double control = call_number(list_layer, "isEnableDeviceControl", answered);
        // The layout decides when it has an opinion; otherwise the end of its in animation opens
        // the input.
        bool enabled = answered ? control == 1.0 : list_layer.in_done();
        // The unlock animation goes before the popups, and both switch the input off. input_step()
        // is still called, so a countdown that ends meanwhile makes its choice.
        if (unlock_phase >= 0) {
            unlock_step(flow);
            enabled = false;
        } else if (popup_state >= 0) {
            tick_bingo_tutorial(flow, frame);
            enabled = false;
        }
        if (confirming)
            confirm_step(flow, in, frame);
        else
            input_step(flow, in, enabled, frame);
    }
    std::string next;
    // The equality makes finish() run exactly once. When it returns nothing because a crown
    // request is pending, the clock runs past this point and the block below takes over.
    if (decided_at >= 0 && elapsed - decided_at == kLeaveFrames) {
        if (switch_list)
            next = "ghost_list";
        else if (going_back)
            next = ghost_list_back(kind);
        else
            next = finish(flow);
    }
    // The answer decides between the race and the notice that someone else holds the lock.
    if (next.empty() && crown_pending && net_wait_window(ctx, 1)) {
        crown_pending = false;
        next = ctx.crown_lock_failed ? "ghost_crown_locked" : "ghost_rival";
    }
    tick_layers();
    return next;
}

void GhostRivalListScreen::tick_layers() {
    // The casts give the braced list one element type, which a range-for over it needs.
    for (MenuLayer* l : {static_cast<MenuLayer*>(&header), static_cast<MenuLayer*>(&footer), &list_layer,
                         &confirm_layer, &bg_layer, &parts_layer, &course_layer, &tutorial52_layer, &popup_layer,
                         &tutorial58_layer})
        if (l->loaded()) l->tick();
}

// Sorts out one tick of input. Gas beats brake, and the switch icon is tested before an ordinary
// choice. With the time up, every path but brake ends in choose().
void GhostRivalListScreen::input_step(Flow& flow, const FlowInput& in, bool enabled, int frame) {
    if (!enabled) {
        // Even while input is held back, the end of the countdown takes the entry under the
        // cursor.
        if (countdown <= 0) choose(flow, frame);
        return;
    }
    const bool gas = key_pressed(in, FlowKey::gas);
    if (key_pressed(in, FlowKey::left) || key_pressed(in, FlowKey::right)) {
        const double before = list_layer.number("sel_select00");
        list_layer.call(key_pressed(in, FlowKey::left) ? "Click_Handle_L" : "Click_Handle_R");
        const double after = list_layer.number("sel_select00");
        // The tone sounds only when the cursor moved. NaN never equals itself, so two missing
        // values are compared separately and count as no move.
        if (!(before == after || (std::isnan(before) && std::isnan(after)))) menu_tone(kToneCursor);
    }
    // With the time up, gas on the switch icon is no longer a switch: it falls through to
    // choose(), which takes the first entry.
    if (key_pressed(in, FlowKey::brake) && !gas) {
        brake_step(flow, frame);
    } else if (lead_slots == 1 && gas && countdown >= 1 && sel_icon() == 0) {
        list_switch(flow, frame);
    } else if (gas && list_decidable()) {
        choose(flow, frame);
    } else if (countdown >= 1) {
        if (key_pressed(in, FlowKey::view) && !chosen.empty()) {
            menu_tone(kToneDecide);
            show_confirm(flow, frame);
        }
    } else {
        choose(flow, frame);
    }
}

void GhostRivalListScreen::choose(Flow& flow, int frame) {
    // Tells the movie about the press before the slot is read back from it.
    list_layer.call("Click_Accel");
    const double sel = list_layer.number("sel_select00");
    const int n = int(entries.size());
    // Turns the slot into an entry index: slot 3 with a switch icon is entry 2. Slot 0 there would
    // give -1 and is raised to 0, and a missing value counts as 0. The list is never empty here,
    // because tick() leaves first.
    cursor = std::isnan(sel) ? 0 : std::clamp(int(sel) - lead_slots, 0, n - 1);
    menu_tone(kToneDecide);
    // Taking the same car again adds nothing; the list comes back in for another try.
    if (std::find(chosen.begin(), chosen.end(), cursor) == chosen.end()) chosen.push_back(cursor);
    std::fprintf(stderr, "flow: frame %d: ghost list: %d chosen (%zu)\n", flow.frame, cursor, chosen.size());
    sync_course_parts();
    // When the time is up the confirmation is filled and accepted in the same tick with whatever
    // has been chosen so far.
    if (countdown <= 0) {
        show_confirm(flow, frame);
        decide(flow, frame);
    } else if (int(chosen.size()) < limit() && int(chosen.size()) < n) {
        list_layer.in();
    } else {
        show_confirm(flow, frame);
    }
}

// Leaves out the confirmation, which is up only in some cases; decide() sends it out itself.
void GhostRivalListScreen::layers_out() {
    header.out();
    footer.out();
    list_layer.out();
    for (MenuLayer* l : {&bg_layer, &parts_layer, &course_layer})
        if (l->loaded()) l->out();
}

// Undoes one step: first the latest choice, then the wanted list in favour of the candidates, and
// only then the screen.
void GhostRivalListScreen::brake_step(Flow& flow, int frame) {
    menu_tone(kToneBack);
    if (!chosen.empty()) {
        chosen.pop_back();
        std::fprintf(stderr, "flow: frame %d: ghost list: %zu chosen\n", flow.frame, chosen.size());
        sync_course_parts();
        return;
    }
    if (lead_slots == 1 && wanted_list) {
        // The candidates are shown by opening ghost_list anew, so the wish is stored in the
        // context for the next enter().
        switch_list = true;
        flow.context.expedition_wanted_list = false;
    } else {
        going_back = true;
    }
    decided_at = frame;
    layers_out();
    sync_course_parts();
}

void GhostRivalListScreen::list_switch(Flow& flow, int frame) {
    // From the candidates a press does nothing when there are no wanted cars; from the wanted list
    // the switch always works.
    if (!wanted_list && wanted_count < 1) return;
    menu_tone(kToneDecide);
    switch_list = true;
    decided_at = frame;
    flow.context.expedition_wanted_list = !wanted_list;
    layers_out();
    std::fprintf(stderr, "flow: frame %d: ghost list: the %s list\n", flow.frame,
                 wanted_list ? "candidates'" : "wanted cars'");
}

// Brings the slots of the course movie in line with chosen, one at a time: with one slot filled
// and three chosen, rows 01 and 02 are written. Only the numbers are compared, so after a choice
// is removed this must run before another is added, or the old driver's name would stay.
void GhostRivalListScreen::sync_course_parts() {
    if (!course_layer.loaded()) return;
    while (filled <= 2 && filled < int(chosen.size())) {
        const Entry& e = entries[size_t(chosen[size_t(filled)])];
        const std::string nn = two_digits(filled);
        course_layer.set_text("user_name_pop" + nn, e.driver);
        course_layer.set_text("user_car_status_pop" + nn, car_status_text(*e.car));
        course_layer.set_text("play_date_pop" + nn, "");
        put_logo(course_layer, "cmn_car_logo_s0" + nn + ".tga", e.car->player_car, false);
        ++filled;
        course_layer.set("selected_car_num00", filled);
    }
    // Removing only lowers the count; the texts stay until the slot is filled again.
    while (filled >= 1 && filled > int(chosen.size())) {
        --filled;
        course_layer.set("selected_car_num00", filled);
    }
}

// Writes all choices anew each time, since the set may differ from the last confirmation. The
// movie was loaded in build().
void GhostRivalListScreen::show_confirm(Flow&, int frame) {
    // Guarantees at least one rival by taking the entry last pointed at.
    if (chosen.empty()) chosen.push_back(cursor);
    sync_course_parts();
    confirm_layer.set("selected_car_num00", double(chosen.size()));
    for (size_t i = 0; i < chosen.size(); ++i) {
        const Entry& e = entries[size_t(chosen[i])];
        const std::string nn = two_digits(int(i));
        confirm_layer.set_text("user_name_pop" + nn, e.driver);
        confirm_layer.set_text("user_car_status_pop" + nn, car_status_text(*e.car));
        confirm_layer.set_text("play_date_pop" + nn, "");
        put_logo(confirm_layer, "cmn_car_logo_s0" + nn + ".tga", e.car->player_car, false);
    }
    confirm_layer.set("key_assign_num00", 1.0);
    confirm_layer.in();
    confirm_shown = true;
    confirming = true;
    confirm_at = frame;
}

void GhostRivalListScreen::confirm_step(Flow& flow, const FlowInput& in, int frame) {
    // Keys count from the eleventh tick on, which keeps the press that opened the confirmation
    // from also answering it.
    if (confirm_at < 0 || clock.elapsed - confirm_at < 11) return;
    if (key_pressed(in, FlowKey::gas)) {
        menu_tone(kToneDecide);
        decide(flow, frame);
    } else if (key_pressed(in, FlowKey::brake)) {
        menu_tone(kToneBack);
        // A confirmation opened early with view keeps every choice.
        const int n = int(chosen.size());
        // A full set loses its last choice, so there is room to choose again: with a limit of 3,
        // three become two. Two of three confirmed early both stay.
        if (n >= limit() || n >= int(entries.size())) chosen.pop_back();
        sync_course_parts();
        confirm_layer.out();
        list_layer.in();
        // confirm_shown stays set, so the layer is still listed while it goes out.
        confirming = false;
        confirm_at = -1;
        std::fprintf(stderr, "flow: frame %d: ghost list: confirmation no\n", flow.frame);
    }
}

// Fixes the choice and starts the out animations. The context is not touched until finish().
void GhostRivalListScreen::decide(Flow& flow, int frame) {
    decided_at = frame;
    if (chosen.empty()) chosen.push_back(cursor);
    std::string names;
    for (size_t i = 0; i < chosen.size(); ++i) {
        const Entry& e = entries[size_t(chosen[i])];
        if (i) names += ", ";
        names += e.car->player_car + " from " + e.run->ramp;
    }
    std::fprintf(stderr, "flow: frame %d: ghost list: %zu of %zu (%s)%s\n", flow.frame, chosen.size(),
                 entries.size(), names.c_str(), countdown <= 0 ? " (time up)" : "");
    layers_out();
    if (confirming) confirm_layer.out();
}

// Copies what the race needs out of the entries, because their pointers end with this screen. A
// single rival goes to ctx.pick with ctx.picks empty; several stay in ctx.picks, with the first
// also in ctx.pick.
std::string GhostRivalListScreen::finish(Flow& flow) {
    FlowContext& ctx = flow.context;
    // Must be empty before the loop, since the stage below asks whether this is the first pick.
    ctx.picks.clear();
    for (int index : chosen) {
        const Entry& e = entries[size_t(index)];
        const FlowCar& car = *e.car;
        const FlowGhostRun& run = *e.run;
        FlowGhostPick pick;
        pick.ramp = run.ramp;
        // Every rival of one race runs on the first rival's target stage.
        pick.stage = flow_ghost_target_stage(ctx.picks.empty() ? pick.ramp : ctx.picks.front().ramp);
        pick.player_car = car.player_car;
        pick.car = car;
        pick.tune_power = run.tune_power;
        pick.tune_handling = run.tune_handling;
        pick.driver = e.driver;
        pick.title = car.title;
        pick.status = car_status_text(car);
        pick.level = car.level;
        pick.aura = car.aura;
        pick.region_id = car.region_id;
        pick.country = car.country;
        // An empty path marks a ghost without drive data.
        pick.ghost_path = run.file.empty() ? std::string() : ghost_path(ctx, run);
        pick.run_path = ghost_file_path(ctx, run.run);
        pick.habit_path = ghost_file_path(ctx, run.habit);
        pick.car_id = e.server_car_id;
        pick.crown = e.crown_area;
        pick.default_holder = e.default_holder;
        pick.bingo_number = e.bingo_number;
        // Ghosts from the card keep the pick's default values for these fields.
        if (e.ghost) {
            pick.bingo_kind = e.ghost->bingo_kind;
            pick.wanted = uint32_t(e.ghost->wanted);
            pick.wanted_score = e.ghost->wanted_score;
            pick.wanted_moves = e.ghost->wanted_moves;
            pick.wanted_car = e.ghost->wanted_car;
        }
        ctx.picks.push_back(std::move(pick));
    }
    // Called before the first pick is copied, so anything it writes there reaches ctx.pick too.
    if (kind == kBingo) bingo_draw(ctx, ctx.picks);
    ctx.pick = ctx.picks.front();
    if (ctx.picks.size() == 1) {
        // Readers such as the rival screen tell one rival from several by the size of picks. The
        // copy above must be made first.
        ctx.picks.clear();
        std::fprintf(stderr, "flow: ghost rival: %s from %s (Target.eStage %d), %s\n", ctx.pick.player_car.c_str(),
                     ctx.pick.ramp.c_str(), ctx.pick.stage,
                     ctx.pick.ghost_path.empty() ? "no sampling (the DLL's target)" : ctx.pick.ghost_path.c_str());
    } else {
        std::string models;
        for (const FlowGhostPick& p : ctx.picks) models += (models.empty() ? "" : ", ") + p.player_car;
        std::fprintf(stderr, "flow: ghost rivals: Phantom from %s (eStage %d): %s\n", ctx.pick.ramp.c_str(),
                     ctx.pick.stage, models.c_str());
    }
    // For a crown the empty answer keeps the screen alive while tick() waits for the lock.
    crown_pending = kind == kCrown && net_crown_prepare(ctx);
    return crown_pending ? std::string() : "ghost_rival";
}

// The slot-unlock animation of the course parts movie (holds the input back while it runs).
void GhostRivalListScreen::unlock_step(Flow& flow) {
    FlowContext& ctx = flow.context;
    const int a = ctx.unlock_states[1], b = ctx.unlock_states[2];
    // Asked again after each unlock; it reads the current open count and confirmations, not those
    // at the start.
    auto due = [&] {
        return ghost_list_unlock_due(a, b, tutorial_confirmed(ctx, 40), tutorial_confirmed(ctx, 41), slots, open);
    };
    if (unlock_phase == 0) {
        // Both movies must be fully in before the animation may start. A missing course layer or
        // nothing due ends the step and frees the input.
        if (!layer_flag(list_layer, "get_scene_flag_in")) return;
        if (!course_layer.loaded()) {
            unlock_phase = -1;
            return;
        }
        if (!layer_flag(course_layer, "get_scene_flag_in")) return;
        if (!due()) {
            unlock_phase = -1;
            return;
        }
        course_layer.set("select_anime01", 1.0);
        unlock_phase = 1;
        std::fprintf(stderr, "flow: frame %d: ghost list: unlock animation (%d open)\n", flow.frame, open);
        return;
    }
    // The movie reports the end of its animation with the value 2.
    if (layer_int(course_layer, "flg_Anime") != 2) return;
    course_layer.set("select_anime01", 0.0);
    std::vector<int32_t>& confirmed = ctx.card.confirmed_tutorials;
    // Confirming the tutorial is what opens the slot, as ghost_list_open() reads it. With both
    // unlock states at 0 and nothing confirmed, 40 takes open from 1 to 2, a second animation
    // follows, and 41 takes it to 3.
    if (open == 1 && !tutorial_confirmed(ctx, 40))
        confirmed.push_back(40);
    else if (open == 2 && !tutorial_confirmed(ctx, 41))
        confirmed.push_back(41);
    open = ghost_list_open(a, b, tutorial_confirmed(ctx, 40), tutorial_confirmed(ctx, 41));
    course_layer.set("car_lock_num00", slots - open);
    std::fprintf(stderr, "flow: frame %d: ghost list: unlocked, %d open\n", flow.frame, open);
    if (due())
        course_layer.set("select_anime01", 1.0);
    else
        unlock_phase = -1;
}

// Queues the popups in the order they appear: the chance, tutorial 52, tutorial 58. Each is queued
// only if its movie loaded, so the steps below never wait for one that is not there.
void GhostRivalListScreen::queue_popups(FlowContext& ctx) {
    if (ctx.bingo_chance_kind >= 0 && !ctx.bingo_chance_seen &&
        popup_layer.load(movie("B174_05_MSG_SEL00"), 12)) {
        popup_layer.set("popup_txt_select00", ctx.bingo_chance_kind);
        popup_layer.set("ball_states", as::Value::string(ghost_ball_states(ctx.bingo_chance_balls)));
        popups.push_back(0);
    }
    if (!tutorial_confirmed(ctx, 52) && tutorial52_layer.load(movie("B174_05_TUTORIAL"), 13)) {
        tutorial52_layer.set("tutorial_txt_select00", 0.0);
        popups.push_back(1);
    }
    // Uses the same movie as tutorial 52 with its other text, and needs a chance to explain.
    if (ctx.bingo_chance_kind >= 0 && !tutorial_confirmed(ctx, 58) &&
        tutorial58_layer.load(movie("B174_05_TUTORIAL"), 13)) {
        tutorial58_layer.set("tutorial_txt_select00", 1.0);
        popups.push_back(2);
    }
}

MenuLayer& GhostRivalListScreen::popup_layer_of(int popup) {
    return popup == 0 ? popup_layer : popup == 1 ? tutorial52_layer : tutorial58_layer;
}

// Plays the queued popups one after another without any key. popup_at is set at each change of
// state, so every limit counts from the start of its own step.
void GhostRivalListScreen::tick_bingo_tutorial(Flow& flow, int frame) {
    if (popups.empty()) {
        popup_state = -1;
        return;
    }
    const int popup = popups.front();
    MenuLayer& layer = popup_layer_of(popup);
    FlowContext& ctx = flow.context;
    switch (popup_state) {
    case 0:
        if (frame > kPopupFirstAfter || layer_flag(list_layer, "get_scene_flag_in")) {
            layer.in();
            popup_state = 1;
            popup_at = frame;
            std::fprintf(stderr, "flow: frame %d: ghost list: %s\n", flow.frame, kPopupNames[popup]);
        }
        break;
    case 1:
        // Goes on after 600 ticks even when the in flag never comes, since the popup holds back
        // the player's input.
        if (layer_flag(layer, "get_scene_flag_in") || frame - popup_at >= kPopupLimit) {
            popup_state = 2;
            popup_at = frame;
        }
        break;
    case 2:
        if (frame - popup_at >= kPopupShown) {
            layer.out();
            // Keeps the popup listed after it has left the queue.
            popup_shown[popup] = true;
            popup_state = 3;
            popup_at = frame;
        }
        break;
    default:
        if (!layer_flag(layer, "get_scene_flag_out") && frame - popup_at < kPopupLimit) break;
        // Recorded only when the popup has gone out, so one cut short by leaving the screen is
        // shown again.
        if (popup == 0) {
            ctx.bingo_chance_seen = true;
        } else {
            const int id = popup == 1 ? 52 : 58;
            if (!tutorial_confirmed(ctx, id)) ctx.card.confirmed_tutorials.push_back(id);
        }
        // Time spent on popups is given back: the countdown restarts at 99 s.
        countdown = kPopupCountdown;
        countdown_paused = false;
        popups.erase(popups.begin());
        // The next popup starts from the waiting state; the list's in flag normally lets it come
        // in on the next tick.
        popup_state = popups.empty() ? -1 : 0;
        if (popup == 0)
            std::fprintf(stderr, "flow: frame %d: ghost list: chance popup done\n", flow.frame);
        else
            std::fprintf(stderr, "flow: frame %d: ghost list: tutorial %d confirmed\n", flow.frame,
                         popup == 1 ? 52 : 58);
        break;
    }
}

// The rivals of the coming race: a panel each, the area and ramp, and the crown the last one holds.
class GhostRivalScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&main_layer, &header, &footer}); }
    void offscreen() override {
        for (int i = 0; i < rival_count; ++i) car_views[i].render();
    }

private:
    ScreenClock clock;
    int decided_at = -1;
    // Stays 0 when the main movie did not load; the loops over the rivals then do nothing, and the
    // screen still leaves by key or time.
    int rival_count = 0;
    int auras[3] = {};
    MenuLayer header;
    MenuFooter footer;
    MenuLayer main_layer;
    FlowCar rival_cars[3];
    MenuCar3D car_views[3];
};

// Fills the panels from the picks the list left in the context. Header and footer are loaded
// first, so they are there even if the main movie is not.
void GhostRivalScreen::enter(Flow& flow) {
    const FlowContext& ctx = flow.context;
    if (header.load("DRIVE/CMN_HEADER01", 20)) header.set("out_anime_type", 0.0);
    footer.load(20);
    if (!main_layer.load(movie("B071_08_RIVAL_MSG00"), 10)) return;
    std::vector<const FlowGhostPick*> rivals;
    // Follows finish(): a list of two or more is a race against several, otherwise ctx.pick alone
    // counts.
    if (ctx.picks.size() >= 2)
        for (const FlowGhostPick& p : ctx.picks) rivals.push_back(&p);
    else
        rivals.push_back(&ctx.pick);
    // The cars, views and auras are arrays of three.
    rival_count = std::min<int>(int(rivals.size()), 3);
    main_layer.set("layout_select00", rival_count - 1);
    main_layer.set("sel_select00", 0.0);

    const int r = ramp_row(rivals.front()->ramp);
    // These two rows take their area name from the message table and have no course name.
    if (r == 35 || r == 36) {
        main_layer.set_text("area_name00", msgdb("drive_common_1_17", {}));
        main_layer.set_text("course_name00", "");
    } else {
        main_layer.set_text("area_name00", flow_ramp_text(r, 0));
        main_layer.set_text("course_name00", flow_ramp_text(r, 1));
    }
    main_layer.set_text("ramp_name00", flow_ramp_text(r, 2));

    // The crown comes from the last rival shown, while the area and ramp above come from the
    // first.
    const FlowGhostPick& last = *rivals[size_t(rival_count - 1)];
    const int c = last.crown;
    main_layer.set("pos_select00", c < 0 ? 1.0 : 0.0);
    const int crown_item = ghost_area_flash_id(c);
    // Items are sent one higher, as 0 stands for no crown. A default holder also gets 0.
    main_layer.set("area_crown_select00", crown_item >= 0 && !last.default_holder ? crown_item + 1 : 0);
    main_layer.set("course_icon_select00", std::max(0, ghost_area_flash_id(ghost_ramp_run_area(rivals.front()->ramp))));

    const FlowCar& own = *ctx.selected_car();
    // One rival turns on the turntable; two or three stand still around the camera.
    const char* motion = rival_count == 1 ? "data/motion/TuningRotationHeight02.MED" : "data_jp/flash/MOTION/AroundCam02.MED";
    // The frame of the motion at which the cars are first shown; it goes with the motion chosen
    // above.
    const int held = rival_count == 1 ? 20 : 50;
    std::string classes;
    for (int i = 0; i < rival_count; ++i) {
        const FlowGhostPick& p = *rivals[size_t(i)];
        const std::string nn = two_digits(i);
        main_layer.set("username_bg_select" + nn, i + 1);
        main_layer.set("country_name" + nn, 0.0);
        main_layer.set_text("user_name" + nn, p.driver);
        set_title_text(main_layer, "user_shogo" + nn, p.title, " ");
        main_layer.set_text("user_car_status" + nn, p.status);
        main_layer.set_text("date" + nn, "");
        main_layer.set_text("shop_name" + nn, "");
        main_layer.set_text("administrative_divisions" + nn, region_text(p.region_id, p.country));
        classes += class_state_item(i, p.level) + ",";
        // A pick without a model shows the logo of the player's own car.
        put_logo(main_layer, "cmn_car_logo_s0" + nn + ".tga", p.player_car.empty() ? own.player_car : p.player_car,
                 false);
        // Kept in a member because the view is opened with its address.
        rival_cars[i] = ghost_pick_car(p, own);
        if (car_views[i].open({&rival_cars[i]}, motion, true, 1360, 768, 0)) {
            car_views[i].show_frame(held);
            car_views[i].put(main_layer, "cmn_car_dummy" + nn + ".tga", false);
        }
        auras[i] = p.aura;
        write_aura_globals(main_layer, p.aura, i);
        car_views[i].set_aura(0, p.aura);
    }
    main_layer.set("class_states", as::Value::string(classes));
    std::fprintf(stderr, "flow: ghost rival screen: %d rival%s\n", rival_count, rival_count == 1 ? "" : "s");
}

// Brings the layers in on tick 2, takes gas from tick 3 on or goes on by itself on tick 602, and
// leaves for the time zone choice 40 ticks later. The cars keep turning while the layers go out.
std::string GhostRivalScreen::tick(Flow& flow, const FlowInput& in) {
    clock.tick(flow);
    const int elapsed = clock.elapsed;
    std::string next;
    if (elapsed == 2) {
        header.set("title_txt01", 8.0);
        header.set("header_bg_color00", 0.0);
        header.set("header_color00", 2.0);
        header.set("header_layout_sel00", 1.0);
        header.set("dressup_view00", 1.0);
        footer.in(6, {7});
        header.in();
        main_layer.in();
    } else if (elapsed >= 3 && decided_at == -1 && (elapsed > 601 || key_pressed(in, FlowKey::gas))) {
        decided_at = elapsed;
        menu_tone(kToneDecide);
        header.out();
        footer.out();
        main_layer.out();
    }
    if (decided_at >= 0 && elapsed - decided_at == kLeaveFrames) next = "time_zone";
    for (int i = 0; i < rival_count; ++i) {
        if (elapsed >= 1) car_views[i].tick();
        if (main_layer.loaded() && aura_level(auras[i]) != 0)
            main_layer.set("aura_alpha0" + std::to_string(i), aura_alpha_value(auras[i]));
    }
    for (MenuLayer* l : {&header, static_cast<MenuLayer*>(&footer), &main_layer})
        if (l->loaded()) l->tick();
    return next;
}

const FlowScreenRegistrar kGhostRival("ghost_rival", [] { return std::make_unique<GhostRivalScreen>(); });
const FlowScreenRegistrar kGhostList("ghost_list", [] { return std::make_unique<GhostRivalListScreen>(); });

}  // namespace

// An unlock state of 0 or less counts as unlocked. base is the number of rivals allowed if the
// tutorials are ignored, and every result is capped by the n ghosts there are.
GhostListSlots ghost_list_slots(int a, int b, bool t40, bool t41, int n) {
    const int base = b <= 0 ? 3 : a <= 0 ? 2 : 1;
    GhostListSlots s;
    // One slot more than allowed is shown, up to three, so the next one to unlock appears locked.
    // With a 0, b 5, no tutorials and five ghosts, base is 2 and the result is 3 slots, 1 open and
    // 2 to choose.
    s.slots = std::min(std::min(base, 2) + 1, n);
    s.open = std::min(ghost_list_open(a, b, t40, t41), n);
    s.to_choose = std::min(s.slots, base);
    return s;
}

int ghost_list_open(int a, int b, bool t40, bool t41) {
    // An unlocked slot stays shut until its tutorial is confirmed, which unlock_step() does after
    // the animation. The tests go in slot order, so the second slot opens before the third.
    if (a <= 0 && !t40) return 1;
    if (b <= 0 && !t41) return 2;
    return b <= 0 ? 3 : a <= 0 ? 2 : 1;
}

bool ghost_list_unlock_due(int a, int b, bool t40, bool t41, int slots, int open) {
    // Needs a slot that is shown but shut, and an unlock state that allows it to open. Once
    // tutorial 41 is confirmed nothing is due any more.
    return !t41 && slots > open && ((a <= 0 && !t40) || b <= 0);
}

// The double remainder brings any number into 0 to 13, negative ones too: -1 gives 13.
const char* ghost_list_kind_name(int kind) { return kKinds[((kind % 14) + 14) % 14]; }

std::string ghost_list_back(int kind) {
    switch (kind) {
    case 0: return "ghost_course";
    case 3: return "ghost_level";
    case 7: return "ghost_expedition_map";
    case 10:
    case 11:
    case 12: return "ghost_search_way";
    case 13: return "ghost_search_name";
    default: return "ghost_battle";
    }
}

std::string ghost_gap_text(int32_t gap_mm) {
    if (gap_mm == 0) return {};
    // Divides to whole metres before taking the absolute value, so even the lowest int32_t cannot
    // overflow. A gap of 62500 gives "+50", one of -7300 gives "-7".
    const int32_t metres = std::min<int32_t>(std::abs(gap_mm / 1000), 50);
    return (gap_mm > 0 ? "+" : "-") + std::to_string(metres);
}

std::string ghost_revenge_pages(int i, int r) {
    // Ten rows make a page, and an empty category still has one. For i 12 and r 0 the text is "15
    // 17 / 19".
    const int pages0 = i == 0 ? 1 : (i - 1) / 10 + 1;
    const int pages1 = r == 0 ? 1 : (r - 1) / 10 + 1;
    std::string text;
    for (int p = 0; p < pages0; ++p) text += std::to_string(pages0 == 1 ? 14 : p == 0 ? 15 : 17) + " ";
    text += "/";
    for (int p = 0; p < pages1; ++p) text += " " + std::to_string(pages1 == 1 ? 19 : p == 0 ? 20 : 21);
    return text;
}

std::string ghost_ball_states(const std::vector<std::pair<int, int>>& balls) {
    std::string text;
    // Always writes nine cells, with zeros where no ball is given and balls past the ninth left
    // out. A first ball of (1, 34) starts the text with "0:2:34,1:0:0,".
    for (int i = 0; i < 9; ++i) {
        int k = 0, n = 0;
        if (size_t(i) < balls.size()) {
            k = balls[size_t(i)].first == 1 ? 2 : 1;
            n = balls[size_t(i)].second;
        }
        text += std::to_string(i) + ":" + std::to_string(k) + ":" + std::to_string(n) + ",";
    }
    return text;
}

}  // namespace vl
