// The expedition's card result on the entry road: the car's and the shop's scores after an event, and the
// window announcing the after-event period, then the entry road's next screen.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "data/msgdb.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_layer.h"
#include "flow/card/menu_session.h"
#include "flow/driver/screen_registry.h"
#include "flow/server/server_events.h"
#include "flow/server/server_expedition.h"
#include "flow/server/server_ghosts.h"
#include "screens/screen_kit.h"
#include "screens/events/expedition.h"

namespace vl {

namespace {

constexpr int kShown = 300;     // a page goes out by itself this long after it came in
constexpr int kInLimit = 90;    // a page that never reports its in-animation done counts as in
constexpr int kOutLimit = 60;

// Formats a time in the machine's local time zone as month/day(weekday), such as "03/07(金)". A
// failed conversion gives an empty string.
std::string local_date(uint64_t t) {
    static const char* const kWeek[] = {"日", "月", "火", "水", "木", "金", "土"};
    const std::time_t when = std::time_t(t);
    std::tm tm{};
    if (!localtime_r(&when, &tm)) return {};
    char text[32];
    // tm_mon counts from 0, hence the + 1, and tm_wday counts from Sunday, which is the order of
    // kWeek.
    std::snprintf(text, sizeof text, "%02d/%02d(%s)", tm.tm_mon + 1, tm.tm_mday, kWeek[std::clamp(tm.tm_wday, 0, 6)]);
    return text;
}

// Shows up to two pages in turn through one layer: page 0 has the scores, page 1 the after-event
// window. Each page runs in, hold and out; -1 in start_frame, in_at or out_at means that moment
// has not come yet.
class ExpeditionCardResultScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override {
        if (layer) list_loaded(out, {layer.get()});
    }

private:
    void start(FlowContext& ctx, int page);

    int start_frame = -1;
    // Elapsed frame at which the current page's in-animation starts; tick moves it forward when it
    // opens the second page.
    int in_frame = 2;
    int in_at = -1, out_at = -1;
    int page = 0;
    std::unique_ptr<MenuLayer> layer;
};

void ExpeditionCardResultScreen::enter(Flow& flow) {
    flow.background_in();
    start(flow.context, expedition_card_result_info().has_result ? 0 : 1);
}

// Replaces the layer and fills it for the given page. If the movie fails to load, the layer stays
// unloaded and tick takes that as the end of the screen.
void ExpeditionCardResultScreen::start(FlowContext& ctx, int which) {
    const ExpeditionCardResult& info = expedition_card_result_info();
    page = which;
    // Without this reset the second page would inherit the first page's times and be treated as
    // already going out.
    in_at = out_at = -1;
    layer = std::make_unique<MenuLayer>();
    const char* movie = page == 0 ? "DRIVE/ghost_battle/B171_08_RESULT00" : "DRIVE/ghost_battle/B171_09_WINDOW00";
    if (!layer->load(movie, 12)) return;
    const std::string shop = net_place_name();
    if (page == 0) {
        layer->set_text("text_date00", expedition_dates(info.from, info.to));
        layer->set_text("txt_store_name00", shop);
        layer->set("my_store_win_num00", std::clamp(info.score, 0, 999999));
        layer->set("store_all_win_num00", std::clamp(info.shop, 0, 999999));
        const std::string& driver = ctx.selected_car()->driver;
        layer->set_text("txt_player_name00", driver.empty() ? ctx.card.driver : driver);
    } else {
        // The after-event period begins where the event ends, so info.to is the start date here
        // and the end date on page 0.
        layer->set_text("text_date00", expedition_dates(info.to, info.after_to));
        layer->set_text("text_info00", msgdb("B171_90000_4"));
        layer->set_text("text_store00", shop);
    }
    std::fprintf(stderr, "flow: %s (score %d, shop %d)\n", page == 0 ? "B171_8" : "B171_9", info.score, info.shop);
}

std::string ExpeditionCardResultScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    if (start_frame < 0) start_frame = flow.frame;
    const int e = flow.frame - start_frame;
    if (layer && layer->loaded()) {
        if (e == in_frame) {
            // With in_frame 2, a movie that never sets its flag counts as in at e = 92.
            layer->in();
        } else if (e > in_frame && in_at == -1 && (layer_flag(*layer, "get_scene_flag_in") || e - in_frame >= kInLimit)) {
            in_at = e;
        }
        // Gas is ignored until the page is in. A page that came in at e = 20 leaves by itself at e
        // = 320, without the tone.
        if (in_at >= 0 && out_at == -1 && (key_pressed(in, FlowKey::gas) || e - in_at >= kShown)) {
            if (key_pressed(in, FlowKey::gas)) menu_tone(kToneDecide);
            layer->out();
            out_at = e;
        } else if (out_at >= 0 && (layer_flag(*layer, "get_scene_flag_out") || e - out_at >= kOutLimit)) {
            if (page == 0 && expedition_card_result_info().after_event) {
                start(ctx, 1);
                // Elapsed time keeps running across pages, so the new page's start is set relative
                // to now.
                in_frame = e + 2;
            } else {
                layer.reset();
            }
        }
        // Checked again because the block above may have dropped or replaced the layer; if so,
        // this same tick goes on to choose the next screen.
        if (layer && layer->loaded()) {
            layer->tick();
            return {};
        }
    }
    if (net_has_opponent_ghost(ctx)) return "vs_opponent";
    if (net_has_challenger(ctx)) return "receive_stamp";
    return "data_check";
}

const FlowScreenRegistrar kCardResult("expedition_card_result",
                                      [] { return std::make_unique<ExpeditionCardResultScreen>(); });

}  // namespace

// Only two zero times give an empty text; a single zero is still formatted as a date.
std::string expedition_dates(uint64_t from, uint64_t to) {
    if (from == 0 && to == 0) return {};
    return local_date(from) + "\xEF\xBD\x9E" + local_date(to);
}

}  // namespace vl
