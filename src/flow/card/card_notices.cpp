/*
 * Runs two timed notice screens on the entry path, one for bingo prizes and one for a sequence of
 * tournament steps. Both follow the same cycle: load a movie into a MenuLayer, write texts and
 * numbers into it by field name, start its in animation, wait for its in flag, hold it, start its
 * out animation, then leave. Time is counted in frames relative to the screen's own start frame,
 * and -1 in a phase field means that phase has not been reached. A tick returns an empty string to
 * stay on the screen and the result of card_check to walk on.
 */
#include "flow/card/card_notices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "audio/sys_sound.h"
#include "data/msgdb.h"
#include "flow/card/card_in.h"
#include "flow/driver/flow.h"
#include "flow/results/honours.h"

namespace vl {

namespace {

constexpr int kCategoryTitle = 400;
// Counted from the frame the in animation finished, not from entry.
constexpr int kBingoShownFrames = 180;
// Upper limit for the out animation: the screen moves on after this many frames even if the
// movie's out flag is not seen.
constexpr int kOutFramesMax = 90;
constexpr int kKoshienOutFramesMax = 60;

// Indexed by kind_of, so the order must match the cases in KoshienNoticeScreen::fill.
const char* const kKoshienMovies[] = {"DRIVE/ghost_battle/B175_04_MSG_SEL00", "DRIVE/ghost_battle/B175_04_02_AWARDS00",
                                      "DRIVE/ghost_battle/B175_04_04_GETPARTS00",
                                      "DRIVE/ghost_battle/B175_04_03_WINDOW01"};

bool flag(const MenuLayer& layer, const char* key) { return layer.number(key) == 1.0; }

bool pressed(const FlowInput& in, FlowKey key) { return in.pressed[static_cast<int>(key)] != 0; }

// The pattern must hold exactly one int conversion; "item_type%02d" with 2 gives "item_type02".
// Names longer than 63 bytes are cut.
std::string numbered(const char* pattern, int i) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, i);
    return name;
}

// Out-of-range kinds play as the nearest valid one (-1 as 0, 7 as 3), which keeps the
// kKoshienMovies index in bounds and leaves the default case in fill to mean 3.
int kind_of(const KoshienNoticeStep& s) { return std::clamp(s.kind, 0, 3); }

}  // namespace

// Prefectures count from 1 but the message keys from 0, so 13 reads "B075_1_12".
std::string pref_name(int n) { return n >= 1 && n <= 47 ? msgdb("B075_1_" + std::to_string(n - 1)) : ""; }

std::string koshien_distance_text(int score_mm) {
    // The sign is printed separately because the value below is made absolute; zero gets none.
    const char* sign = score_mm > 0 ? "+" : score_mm < 0 ? "-" : "";
    // Widened before taking the absolute value, since the lowest int has no positive counterpart.
    // The division drops the odd millimetres towards zero: -678 becomes 67 cm and prints as
    // "-0.67m".
    const long long cm = std::llabs(static_cast<long long>(score_mm)) / 10;
    char text[48];
    std::snprintf(text, sizeof text, "%s%4.2fm", sign, static_cast<double>(cm) / 100.0);
    return text;
}

std::string koshien_period_text(uint64_t from, uint64_t to) {
    // Only a pair of zeros counts as no period; with one of them set, both dates are printed.
    if (from == 0 && to == 0) return {};
    static const char* const kDays[] = {"日", "月", "火", "水", "木", "金", "土"};
    auto date = [](uint64_t when) {
        const std::time_t t = static_cast<std::time_t>(when);
        std::tm tm{};
        localtime_r(&t, &tm);
        char text[32];
        // tm_mon counts from 0, hence the + 1; tm_wday has 0 for Sunday, which is the order of
        // kDays.
        std::snprintf(text, sizeof text, "%02d/%02d(%s)", tm.tm_mon + 1, tm.tm_mday, kDays[tm.tm_wday % 7]);
        return std::string(text);
    };
    return date(from) + "～" + date(to);
}

// --- previous bingo prizes ---

void BingoPrizeScreen::fill(MenuLayer& layer, const std::vector<BingoPrize>& prizes) {
    // The title fields are written further down only for a won title, so they are cleared first to
    // drop text from an earlier fill.
    layer.set_text("b174_09_text_shogo00", "");
    layer.set_text("b174_09_text_shogo00_00", "");
    layer.set_text("b174_09_text_shogo00_01", "");
    layer.set("get_item", static_cast<double>(prizes.size()));
    // Categories for the slots without a prize, in order of preference. Won slots come first in
    // the loop and strike out their own category, so an empty slot shows one that was not won.
    // With a single prize of category 19 the slots become 19, 400, 18. Each prize removes at most
    // one entry, so the list lasts for three slots.
    std::vector<int> candidates = {kCategoryTitle, 19, 18};
    for (size_t i = 0; i < 3; ++i) {
        const bool prize = i < prizes.size();
        int category = 0;
        if (prize) {
            category = static_cast<int>(prizes[i].values[1]);
            candidates.erase(std::remove(candidates.begin(), candidates.end(), category), candidates.end());
        } else if (!candidates.empty()) {
            category = candidates.front();
            candidates.erase(candidates.begin());
        }
        // In a prize's values, index 1 is the category and index 2 the id within it.
        const uint32_t id = prize ? prizes[i].values[2] : 0;
        layer.set(numbered("mass_sel%02d", static_cast<int>(i)), 0.0);
        if (prize) layer.set(numbered("new_get%02d", static_cast<int>(i)), 1.0);
        // Category 18 gives 2 and anything other than 18 or 19 gives 0. Category 19 depends on the
        // id: a won 999 gives 3, a won 1000 gives 1, and an empty slot gives 1.
        const int type = category == 18 ? 2 : category == 19 ? (prize && id < 1000 ? 3 : 1) : 0;
        layer.set(numbered("item_type%02d", static_cast<int>(i)), static_cast<double>(type));
        if (prize && category == kCategoryTitle) {
            const auto lines = honor_lines(static_cast<int>(id));
            // A one-line title has its own field, while a longer one uses the pair of fields and
            // shows just its first two lines. No lines leaves the fields blank.
            if (lines.size() == 1) {
                layer.set_text("b174_09_text_shogo00", lines[0]);
            } else if (lines.size() >= 2) {
                layer.set_text("b174_09_text_shogo00_00", lines[0]);
                layer.set_text("b174_09_text_shogo00_01", lines[1]);
            }
        }
    }
}

void BingoPrizeScreen::enter(Flow& flow) {
    enter_frame = flow.frame;
    // If the movie does not load, the layer stays unloaded and the first tick walks straight on.
    if (!layer.load("DRIVE/ghost_battle/B174_09_WINDOW00", 5)) return;
    const auto& prizes = card_bingo_prev();
    fill(layer, prizes);
    std::string list;
    for (const BingoPrize& p : prizes) list += " " + std::to_string(p.values[1]) + ":" + std::to_string(p.values[2]);
    std::fprintf(stderr, "flow: frame %d: PreviousAcquiredBingoPrize: B174_09_WINDOW00, %d prizes (category:id%s)\n",
                 flow.frame, static_cast<int>(prizes.size()), list.c_str());
}

std::string BingoPrizeScreen::tick(Flow& flow, const FlowInput&) {
    if (!layer.loaded()) return card_check(flow.context);
    const int d = flow.frame - enter_frame;
    // The in animation starts one frame after entry, and its flag is read from the next frame on.
    if (d == 1) {
        layer.in();
    } else if (d >= 2 && in_frame < 0 && flag(layer, "get_scene_flag_in")) {
        in_frame = d;
    }
    // If the in flag is seen at d = 20, the movie starts to go out at 200 and the screen ends at
    // 290 at the latest.
    if (in_frame >= 0 && out_frame < 0 && d - in_frame >= kBingoShownFrames) {
        layer.out();
        out_frame = d;
    }
    if (out_frame >= 0 && (flag(layer, "get_scene_flag_out") || d - out_frame >= kOutFramesMax)) {
        std::fprintf(stderr, "flow: frame %d: PreviousAcquiredBingoPrize done\n", flow.frame);
        layer.tick();
        return card_check(flow.context);
    }
    layer.tick();
    return {};
}

void BingoPrizeScreen::layers(std::vector<MenuLayer*>& list) {
    if (layer.loaded()) list.push_back(&layer);
}

// --- Koshien round notice ---

KoshienNoticeScreen::KoshienNoticeScreen() : layer(std::make_unique<MenuLayer>()) {}

void KoshienNoticeScreen::layers(std::vector<MenuLayer*>& list) {
    if (layer && layer->loaded()) list.push_back(layer.get());
}

void KoshienNoticeScreen::enter(Flow& flow) {
    // enter_frame is not set here: it stays -1 until the first tick, so the step timing starts
    // from that tick.
    flow.background_in();
    const KoshienNotice& n = card_koshien_notice();
    std::fprintf(stderr, "flow: B175_4_RoundNotice: tutorial %d, %zu steps\n", n.tutorial, n.steps.size());
    start_step();
}

// Prepares the step that `step` points to on a new layer, so no field values carry over from the
// previous movie. Past the last step, or when the movie fails to load, the layer stays unloaded;
// tick takes that as the end of the whole notice.
void KoshienNoticeScreen::start_step() {
    layer.reset();
    layer = std::make_unique<MenuLayer>();
    message = 0;
    const KoshienNotice& n = card_koshien_notice();
    if (step >= n.steps.size()) return;
    const KoshienNoticeStep& s = n.steps[step];
    // A step without messages is filled as if it had message 0 with both flags set.
    const KoshienNoticeMsg first = s.messages.empty() ? KoshienNoticeMsg{0, 0, true, true} : s.messages.front();
    const char* movie = kKoshienMovies[kind_of(s)];
    if (!layer->load(movie, 12)) {
        std::fprintf(stderr, "flow: B175_4_RoundNotice: %s not loaded\n", movie);
        return;
    }
    std::fprintf(stderr, "flow: B175_4_RoundNotice: step %zu: %s (%zu messages)\n", step, movie, s.messages.size());
    fill(s, first);
}

// Sends a message to the movie. Unless forced, a message with `shown` off leaves the previous
// msg_select00 in place and changes only the toppa field.
void KoshienNoticeScreen::show(const KoshienNoticeMsg& m, bool forced) {
    if (forced || m.shown) layer->set("msg_select00", static_cast<double>(m.message));
    layer->set("toppa_text_show00", m.toppa ? 1.0 : 0.0);
    std::fprintf(stderr, "flow: B175_4_MSG: message %d (value %d, shown %d, toppa %d)\n", m.message, m.value,
                 m.shown ? 1 : 0, m.toppa ? 1 : 0);
}

void KoshienNoticeScreen::fill(const KoshienNoticeStep& s, const KoshienNoticeMsg& first) {
    const KoshienNotice& n = card_koshien_notice();
    MenuLayer& l = *layer;
    switch (kind_of(s)) {
    case 0: {
        if (!n.shops.empty()) {
            l.set_text("_sc_shop_name00", n.shops[0].name);
            l.set_text("_sc_ken_name00", pref_name(n.shops[0].pref));
        }
        l.set_text("_sc_shop_name01", n.place_name);
        l.set_text("_sc_shop_name02", n.place_name);
        // Three entries are read: the first has a distance, the other two have counts.
        const KoshienMvp* m = n.mvp;
        l.set_text("_sc_user_name00", m[0].present ? m[0].name : "");
        l.set_text("_sc_distance00", m[0].present ? koshien_distance_text(m[0].score) : "");
        l.set("mvp_flg00", m[0].present ? 1.0 : 0.0);
        const char* name_fields[] = {"_sc_user_name01", "_sc_user_name02"};
        const char* count_fields[] = {"_sc_challenge_num00", "_sc_update_num00"};
        const char* flags[] = {"mvp_flg01", "mvp_flg02"};
        for (int i = 0; i < 2; ++i) {
            const KoshienMvp& r = m[i + 1];
            l.set_text(name_fields[i], r.present ? r.name : "");
            l.set_text(count_fields[i], r.present ? msgdb("B175_5_2", {std::to_string(r.count)}) : "");
            l.set(flags[i], r.present ? 1.0 : 0.0);
        }
        l.set("txt_color00", m[0].score < 0 ? 2.0 : 1.0);
        // Round 3 gives 1, round 4 gives 2, rounds 0 and 5 give 3, and other rounds give 0. The
        // value also decides which toppa fields are set below; 3 sets none of them.
        const int r = n.round == 3 ? 1 : n.round == 4 ? 2 : (n.round == 0 || n.round == 5) ? 3 : 0;
        l.set("round_text_sel00", static_cast<double>(r));
        if (r <= 1) {
            l.set("toppa_text_sel00", static_cast<double>(r));
            l.set("toppa_fail_text_sel00", 0.0);
        } else if (r == 2) {
            l.set("toppa_text_show00", first.toppa ? 1.0 : 0.0);
            l.set("toppa_fail_text_sel00", 1.0);
        }
        // Forced, so that the movie has a message number even if the first message has `shown`
        // off.
        show(first, true);
        break;
    }
    case 1:
        // Both slots are written even with fewer than two shops; an unused one gets empty texts
        // and prefecture 0.
        for (size_t p = 0; p < 2; ++p) {
            const std::string sfx = p == 0 ? "00" : "01";
            const bool has = p < n.shops.size();
            l.set_text("text_prefectures" + sfx, has ? msgdb("B175_5_0", {pref_name(n.shops[p].pref)}) : "");
            l.set_text("text_store" + sfx, has ? n.shops[p].name : "");
            l.set("pref" + sfx, has ? static_cast<double>(n.shops[p].pref) : 0.0);
        }
        break;
    case 2: {
        // Messages 102, 103 and 104 select items 1, 2 and 3. Only items 2 and 3 use the meter
        // below.
        const int sel = first.message == 102 ? 1 : first.message == 103 ? 2 : first.message == 104 ? 3 : 0;
        l.set("item_select00", static_cast<double>(sel));
        for (int i = 0; i < 3; ++i)
            l.set_text(numbered("plate_info%02d", i), msgdb("B171_70700_" + std::to_string(i)));
        if (sel >= 2) {
            const int v = first.value;
            // The meter's order differs from the ids: 3 gives 2, 4 gives 6, 5 gives 3 and 6 gives
            // 4.
            l.set("meter_select00", static_cast<double>(v == 4 ? 6 : (v == 5 || v == 6) ? v - 2 : v - 1));
        }
        std::fprintf(stderr, "flow: B175_4_5: item %d (message %d, item id %d)\n", sel, first.message, first.value);
        break;
    }
    default:
        l.set_text("text_date00", koshien_period_text(n.final_from, n.final_to));
        l.set_text("text_info00", msgdb("B175_5_5"));
        l.set_text("text_info01", msgdb("B175_5_6"));
        l.set_text("text_store00", msgdb("B175_5_4", {pref_name(n.region)}));
        l.set_text("text_shogo00", n.prize_name);
        break;
    }
}

// Records the notice's tutorial number on the card before card_check picks what follows. Number 0
// is not recorded, and one that is already confirmed is not added again.
std::string KoshienNoticeScreen::finish(Flow& flow) {
    FlowContext& ctx = flow.context;
    const int tutorial = card_koshien_notice().tutorial;
    if (tutorial != 0 && !tutorial_confirmed(ctx, tutorial)) ctx.card.confirmed_tutorials.push_back(tutorial);
    std::fprintf(stderr, "flow: B175_4_RoundNotice: tutorial %d confirmed\n", tutorial);
    return card_check(ctx);
}

std::string KoshienNoticeScreen::tick(Flow& flow, const FlowInput& in) {
    if (enter_frame < 0) enter_frame = flow.frame;
    const int d = flow.frame - enter_frame;
    const auto& steps = card_koshien_notice().steps;
    if (step < steps.size() && layer->loaded()) {
        const int kind = kind_of(steps[step]);
        // True only for the first movie; later ones have in_at set at the end of the previous
        // cycle.
        if (in_at < 0) {
            in_at = d + 2;
        } else if (d == in_at) {
            layer->in();
            if (kind == 1) layer->set("control_anime00", 1.0);
        }
        if (shown_at < 0) {
            // The flag is read only after in() has been called on an earlier frame.
            if (d > in_at && flag(*layer, "get_scene_flag_in")) {
                shown_at = d;
                std::fprintf(stderr, "flow: B175_4_RoundNotice: step %zu in at frame %d\n", step, flow.frame);
            }
        } else if (out_at < 0) {
            // Gas counts only once the in animation has finished; before that a press has no
            // effect.
            const bool gas = pressed(in, FlowKey::gas);
            if (gas) audio::sys_sound().se(47, 2);
            if (gas || d - shown_at >= (kind == 1 ? 600 : 300)) {
                layer->out();
                out_at = d;
            }
        }
        if (out_at >= 0 && (flag(*layer, "get_scene_flag_out") || d - out_at >= kKoshienOutFramesMax)) {
            const auto& msgs = steps[step].messages;
            // Only kind 0 plays its further messages, each as another in and out cycle on the same
            // layer. Three messages therefore make three cycles before the step advances.
            if (kind == 0 && message + 1 < msgs.size()) {
                show(msgs[++message], false);
            } else {
                ++step;
                start_step();
            }
            // Restarts the cycle for the next message or step, with the movie coming in two frames
            // from now.
            in_at = d + 2;
            shown_at = out_at = -1;
        }
        layer->tick();
        // start_step may have just replaced the layer or run past the last step, so both
        // conditions are tested again before staying.
        if (step < steps.size() && layer->loaded()) return {};
    } else {
        layer->tick();
    }
    return finish(flow);
}

}  // namespace vl
