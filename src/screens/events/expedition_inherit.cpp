// The carry-over of an older expedition board (its owned goals count on the new board; the plates and
// ticket pieces on the squares up to them are handed out), shown as a row of message windows and parts-get
// animations; and the parts-get movie's filling, shared with the board screen.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/switches.h"
#include "data/msgdb.h"
#include "flow/card/card.h"
#include "flow/card/card_strings.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_layer.h"
#include "flow/card/menu_session.h"
#include "flow/driver/screen_registry.h"
#include "screens/screen_kit.h"
#include "screens/events/expedition.h"
#include "screens/events/sugoroku.h"
#include "ui/as_value.h"

namespace vl {

namespace {

constexpr int kSugorokuMax = 1048576;
constexpr int kMessageShown = 600;  // a message step closes by itself
constexpr int kPartsShown = 300;    // a parts-get step closes by itself
// Counted in calls of tick after out(), so a movie that never reports its out-animation done
// cannot hold up the row.
constexpr int kOutLimit = 90;
constexpr int kTicketPiecesPerTicket = 6;

// Ticket pieces the card holds: the card keeps none of its own, so the count starts from zero.
int held_ticket_pieces(const FlowContext&) { return 0; }

// The carry-over is worked out and written to the context in enter, before anything is shown. The
// steps queued there only present it: tick plays them one after another, each in a fresh layer,
// and then hands over to the roulette.
class ExpeditionInheritScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override {
        if (step_layer) list_loaded(out, {step_layer.get()});
    }

private:
    void begin(Flow& flow, int at);

    int start_frame = 0;
    // Elapsed frames since start_frame at which the current step began, not an absolute frame
    // number.
    int step_start = 0;
    // Stays -1 while the step is shown, and counts up from 0 once its out-animation has been
    // started.
    int out_count = -1;
    size_t step = 0;
    std::vector<std::pair<int, int>> steps;  // (0, message number) or (1, parts-get item)
    std::unique_ptr<MenuLayer> step_layer;
    sugoroku::InheritResult inherited;
};

void ExpeditionInheritScreen::enter(Flow& flow) {
    FlowContext& ctx = flow.context;
    start_frame = flow.frame;
    // Set before the early return below, so it also holds when there is nothing to carry over.
    ctx.expedition_inherited = true;
    if (!flow.background_shown) flow.background_in();
    // The switches only fill in what the context lacks: an id of 0 here, an empty country below.
    // Both must be settled before inherit is called, since it takes them as arguments.
    if (const auto id = switch_value("VL_EXPEDITION_ID"); id && ctx.expedition_id == 0)
        ctx.expedition_id = std::atoi(id->c_str());
    if (auto country = switch_value("VL_EXPEDITION_COUNTRY"); country && ctx.expedition_against.empty())
        ctx.expedition_against = std::move(*country);
    FlowCar* car = ctx.card_car();
    // With no card car, nothing counts as owned.
    auto owned = [car](int category, int id) { return car && car->has_item(category, id); };
    inherited = sugoroku::inherit(owned, ctx.expedition_id, sugoroku::country_index(ctx.expedition_against));
    // Leaves steps empty and step_layer null; the first tick then goes straight to the roulette.
    if (inherited.points < 1) return;
    // Moves already in the context are added to the carried points: 40 points and 5 moves give 45,
    // up to the ceiling.
    ctx.expedition_sugoroku = std::min(inherited.points + ctx.expedition_moves, kSugorokuMax);
    // The order here is the order on screen, from one step up to five. The second number depends
    // on the first: (0, 8) is message 8, while (1, 8) is parts-get item 8.
    steps.emplace_back(0, 6);
    if (!inherited.name_plates.empty()) {
        steps.emplace_back(0, 7);
        steps.emplace_back(1, 8);
    }
    if (inherited.ticket_pieces > 0) {
        steps.emplace_back(0, 8);
        // Six pieces or more pick item 14, five or fewer item 13, as the held count is zero.
        const bool whole_ticket = inherited.ticket_pieces + held_ticket_pieces(ctx) >= kTicketPiecesPerTicket;
        steps.emplace_back(1, whole_ticket ? 14 : 13);
    }
    std::fprintf(stderr,
                 "flow: frame %d: expedition: InheritSugorokuProcess: point %d (GOAL item %d:%d), %d ticket pieces, "
                 "%zu name plate(s) -> sugoroku %d\n",
                 flow.frame, inherited.points, inherited.goal.category, inherited.goal.id, inherited.ticket_pieces,
                 inherited.name_plates.size(), ctx.expedition_sugoroku);
    // Plates the car already has are not added again, though their steps are still shown. Without
    // a car the plates are shown but stored nowhere.
    if (car)
        for (const sugoroku::Item& plate : inherited.name_plates)
            if (!car->has_item(17, plate.id)) car->items.push_back({17, plate.id});
    // One entry per piece, so 4 pieces append four equal pairs.
    for (int i = 0; i < inherited.ticket_pieces; ++i) ctx.expedition_items.emplace_back(202, 2);
    begin(flow, 0);
}

// Opens the step that the member step points at, which must be inside steps. When the movie fails
// to load, tick finds the layer unloaded and moves on to the next step.
void ExpeditionInheritScreen::begin(Flow& flow, int at) {
    step_layer = std::make_unique<MenuLayer>();
    step_start = at;
    out_count = -1;
    const auto [kind, value] = steps[step];
    if (kind == 1) {
        if (step_layer->load("DRIVE/ghost_battle/B171_07_06_GETPARTS00", 11))
            setup_getparts(*step_layer, flow.context, value, value >= 13 ? inherited.ticket_pieces : 0);
        return;
    }
    if (step_layer->load("DRIVE/cmn/CMN_MSG_GVB00", 13)) step_layer->set("msg_select00", value);
    std::fprintf(stderr, "flow: frame %d: expedition: B171_7_9 message %d (CMN_MSG_GVB00)\n", flow.frame, value);
}

std::string ExpeditionInheritScreen::tick(Flow& flow, const FlowInput& in) {
    // Must come before any use of step_layer, which is null when enter queued no steps.
    if (step >= steps.size()) return "ghost_expedition_roulette";
    const int d = flow.frame - start_frame;
    const int s = d - step_start;
    bool next = !step_layer->loaded();
    if (!next && out_count < 0) {
        const bool parts = steps[step].first == 1;
        if (s == 2) step_layer->in();
        if (s >= 3) {
            // A parts-get step also needs flg_Anime at 2 before gas is taken; a message needs only
            // its in flag.
            const bool ready = layer_flag(*step_layer, "get_scene_flag_in") &&
                               (!parts || layer_int(*step_layer, "flg_Anime") == 2);
            const bool pressed = key_pressed(in, FlowKey::gas) && ready;
            if (pressed) menu_tone(kToneDecide);
            // The time limit does not ask for ready, so a movie that never reports in still
            // closes. It counts from the in() at s = 2: a message closes at s = 602, a parts-get
            // at s = 302.
            if (pressed || s - 2 >= (parts ? kPartsShown : kMessageShown)) {
                step_layer->out();
                out_count = 0;
            }
        }
    } else if (!next) {
        ++out_count;
        next = layer_flag(*step_layer, "get_scene_flag_out") || out_count >= kOutLimit;
    }
    if (next) {
        if (++step < steps.size()) {
            // Passing d makes the new step count from this frame, so its in() follows two frames
            // later.
            begin(flow, d);
            return {};
        }
        std::fprintf(stderr, "flow: frame %d: expedition: B171_7_9 done\n", flow.frame);
        return "ghost_expedition_roulette";
    }
    step_layer->tick();
    return {};
}

const FlowScreenRegistrar kInherit("ghost_expedition_inherit",
                                   [] { return std::make_unique<ExpeditionInheritScreen>(); });

}  // namespace

// Fills the parts-get movie for one item. The pieces argument matters only for items 13 and 14;
// other items show what is left of the held count. Without a card car, the level is 0 and the
// title and status are blank.
void setup_getparts(MenuLayer& layer, FlowContext& ctx, int item, int pieces) {
    const int held = held_ticket_pieces(ctx);
    layer.set("item_select00", item);
    if (item == 13 || item == 14) {
        // The remainder after whole tickets: 8 pieces with none held give t = 2 and selector 1.
        // Both t = 0 and t = 1 select 0, and t = 5 selects 4.
        const int t = (pieces + held) % kTicketPiecesPerTicket;
        layer.set("ticket_piece_num00", pieces);
        layer.set("ticket_piece_num01", t);
        layer.set("ticket_piece_sel00", t < 2 ? 0 : t - 1);
    } else {
        layer.set("ticket_piece_sel00", held % kTicketPiecesPerTicket);
    }
    layer.set_text("plate_info00", msgdb("B171_70700_0"));
    layer.set_text("plate_info01", msgdb("B171_70700_1"));
    layer.set_text("plate_info02", msgdb("B171_70700_2"));
    const FlowCar* car = ctx.card_car();
    const int level = car ? car->level : 0;
    layer.set("class_states", as::Value::string(class_state_item(0, level)));
    layer.set("plate_speed_sel00", 250.0);
    layer.set_text("shogo00", car ? car->title : std::string());
    const std::string& driver = ctx.selected_car()->driver;
    // The card's driver name stands in when the selected car has none.
    layer.set_text("user_00", driver.empty() ? ctx.card.driver : driver);
    layer.set_text("car_status_00", car ? car->status : std::string());
    std::fprintf(stderr, "flow: expedition sugoroku: B171_7_6 GETPARTS (item_select00 %d)\n", item);
}

}  // namespace vl
