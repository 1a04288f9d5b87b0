// The data check screen: nine pages of the card's and the car's data leafed through with `view`, the last
// two editing the car's settings, under a 70-second countdown; then the trial synchronisation, the event
// versus wait or the screen the link's state asks for.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_tables.h"
#include "base/text.h"
#include "flow/driver/aura_values.h"
#include "flow/driver/menu_car.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_header.h"
#include "flow/driver/pointer_targets.h"
#include "gpu/arena.h"
#include "screens/post_race/after_race.h"
#include "screens/screen_kit.h"
#include "screens/entry/data_check_pages.h"
#include "flow/results/ta_courses.h"
#include "screens/attract/update_news.h"

namespace vl {

namespace {

constexpr const char* kBackground = "DRIVE/entry/B051_09_DATA_CHECK_BG00";
// Header title number for each page, sent as title_txt00 when the page arrives. The opening in
// timeline() sends 6 itself, the same as the first entry.
constexpr int kTitles[kDataCheckPages] = {6, 7, 8, 9, 10, 11, 12, 13, 75};
// Row i covers y from entry i up to, but not including, entry i + 1, so five edges make the four
// rows that rows() returns at most: y 299 already belongs to row 1.
constexpr int kRows8[] = {202, 299, 435, 531, 672};  // page 7 (index 7) row bands
constexpr int kRows9[] = {202, 306, 436, 566};       // page 8
// Indexed by the row cursor sel_select00, so the order must match the row numbers tested in
// edit_setting().
constexpr const char* kNames8[] = {"transmission_select00", "retire_select00", "navimap_select00", "meter_select00"};
constexpr const char* kNames9[] = {"volume_select00", "source_select00", "sticker_select00"};
// The order in which the music sets stand on the page. The page holds a position in the filtered
// list, the car holds the set number, so each must be turned into the other.
constexpr int kMusicOrder[] = {0, 6, 5, 1, 2, 3, 4};

// A 4x4 transparent picture for the car view's atlas while no car picture is there; made once per run.
const GpuTexture& clear_texture() {
    static const GpuTexture t = [] {
        GpuKeep keep;
        return make_solid(0, 0, 0, 0);
    }();
    return t;
}

// Meter 0 is in the list without being owned, so the list is never empty and size() - 1 cannot
// wrap. The page works with positions in it: a car with meter items 3 and 7 gives {0, 3, 7}, and
// meter 7 is position 2.
std::vector<int> meter_list(const FlowCar& car) {
    std::vector<int> list = {0};
    for (int id = 1; id <= 49; ++id)
        if (car.has_item(15, id)) list.push_back(id);
    return list;
}

// Set 0 needs no item, so this list is never empty either. The order is that of kMusicOrder, not
// of the numbers: owning sets 2 and 5 gives {0, 5, 2}.
std::vector<int> music_list(const FlowCar& car) {
    std::vector<int> list;
    for (int set : kMusicOrder)
        if (set == 0 || car.has_item(16, set)) list.push_back(set);
    return list;
}

// The page picks its music pictures by this table column, while the car's setting stores the set
// number.
int bgm_value(int set) {
    return audio::car_bgm_row(set)[audio::kCarBgmPicture];
}

// enter() loads what the first frames need, timeline() spreads the rest of the loading and the
// opening over fixed frames, and tick() then handles input, page turns and leaving. Mouse clicks
// only leave a request in mouse_column_ or mouse_step_, which the next tick turns into key
// presses, so edit_setting() is the one place that changes a setting.
class DataCheckScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override;
    void offscreen() override { car_view_.render(); }
    int up_down() const override { return (page_ == 7 || page_ == 8) ? 0 : 2; }
    bool mouse(int kind, float x, float y, float wheel) override;
    bool pointer(FlowPointerMap& map) override;

private:
    // Column clicked and not yet reached, -1 for none. It stays set over several ticks until the
    // value on the page equals it.
    int mouse_column_ = -1;
    // A single step asked for by a click, -1 or 1; 0 for none. One tick uses it up.
    int mouse_step_ = 0;
    int ranking_block_ = 0;
    // Stays true after the first arrival at the ranking page, so later visits go on from the block
    // reached instead of starting again.
    bool ranking_started_ = false;
    // The flow's frame number at entry; the times in timeline() and tick() count from it.
    int entry_ = 0;
    // change_ is -1 while no page is turning, otherwise the ticks waited for the page previous_ to
    // go out. page_ is already the new page during that time.
    int page_ = 0, previous_ = 0, change_ = -1;
    // -1 while the screen runs, then the ticks since it was told to leave.
    int exit_ = -1;
    // The link's last answer: -1 before the first one, -2 once a negative answer has ended the
    // asking.
    int peek_ = -1;
    MenuHeader header_;
    MenuFooter footer_;
    MenuLayer background_;
    MenuLayer pages_[kDataCheckPages];
    NewsBanner banner_;
    MenuCar3D car_view_;
    FlowContext* ctx_ = nullptr;

    bool load_page(int p);
    void footer_keys(int p);
    void timeline(int d);
    void fill_settings();
    int rows(int p, const FlowCar& car) const;
    bool edit_setting(FlowContext& ctx, const FlowInput& in);
    FlowInput mouse_value_input(const FlowInput& in);
    void arrive();
    void ranking_scroll();
};

// Pages count from 0 here and from 1 in the log. The labels go in straight after loading, so the
// fill functions that callers run next may overwrite them. On false the caller has to skip its
// filling.
bool DataCheckScreen::load_page(int p) {
    if (!pages_[p].load(std::string("DRIVE/entry/") + kDataCheckFiles[p], 10)) return false;
    fill_labels(pages_[p], p);
    return true;
}

void DataCheckScreen::footer_keys(int p) {
    const bool settings = p == 7 || p == 8;
    footer_.set("footer_color00", 1.0);
    footer_.set("key_select00", 9.0);
    footer_.set("key_select01", 7.0);
    footer_.set("key_select02", p == 6 ? 8.0 : settings ? 10.0 : 0.0);
    footer_.set("key_select03", settings ? 1.0 : 0.0);
}

// A selected car must exist: it is used here and in later frames without a test. Pages 0, 2 and 3
// are loaded here and the rest in the next three frames; nothing is brought in before frame 13.
void DataCheckScreen::enter(Flow& flow) {
    FlowContext& ctx = flow.context;
    ctx_ = &ctx;
    entry_ = flow.frame;
    ctx.data_check_cycles = 0;
    if (!flow.background_shown) flow.background_in();
    header_.load(20);
    footer_.load(20);
    banner_.load(15);
    const FlowCar& car = *ctx.selected_car();
    load_page(0);
    if (load_page(2)) fill_battle(pages_[2], car);
    if (load_page(3)) fill_ghost_battles(pages_[3], car);
    if (pages_[0].loaded()) fill_basic(pages_[0], ctx);
}

void DataCheckScreen::layers(std::vector<MenuLayer*>& out) {
    list_loaded(out, {&background_});
    // During a turn both pages are listed, so the old one can play its way out while the new one
    // waits for arrive().
    if (change_ >= 0) list_loaded(out, {&pages_[previous_]});
    list_loaded(out, {&pages_[page_], &banner_, &header_, &footer_});
}

void DataCheckScreen::fill_settings() {
    const FlowCar& car = *ctx_->selected_car();
    if (load_page(7)) {
        MenuLayer& p = pages_[7];
        const std::vector<int> meters = meter_list(car);
        // This is the last position, not the count: three meters give 2.
        p.set("meter_select01", double(meters.size() - 1));
        for (size_t i = 0; i < meters.size(); ++i) p.set("meter_meter_select" + two_digits(int(i)), double(meters[i]));
        p.set("sel_select00", 0.0);
        p.set("transmission_select00", car.gearbox_mt ? 1.0 : 0.0);
        p.set("retire_select00", car.setting.retire ? 1.0 : 0.0);
        // The stored meter number becomes its position in the list. A meter that is not in the
        // list gives -1, which edit_setting() handles at the first step on that row.
        const auto at = std::find(meters.begin(), meters.end(), car.setting.meter);
        p.set("meter_select00", at == meters.end() ? -1.0 : double(at - meters.begin()));
        p.set("meter_outside00", 0.0);
        p.set("navimap_select00", 0.0);
    }
    if (load_page(8)) {
        MenuLayer& p = pages_[8];
        std::vector<int> shown;
        for (int set : music_list(car)) shown.push_back(bgm_value(set));
        p.set("source_select01", double(shown.size()) - 1);
        for (size_t i = 0; i < shown.size(); ++i) p.set("source_source_select" + two_digits(int(i)), double(shown[i]));
        p.set("sel_select00", 0.0);
        p.set("volume_select00", double(car.setting.volume));
        // The match is by picture number, and position 0 stays chosen when the car's own music is
        // not among the listed sets.
        int source = 0;
        const int own = bgm_value(car.setting.bgm);
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i] == own) source = int(i);
        p.set("source_select00", double(source));
        p.set("sticker_select00", 0.0);
        p.set("team_st_deco_visible00", 0.0);
    }
}

// Each branch up to 23 runs only when d is exactly its number. Loading is spread over frames 1 to
// 3, the layers come in at 13, the countdown starts at 14 and the aura follows at 23.
void DataCheckScreen::timeline(int d) {
    FlowContext& ctx = *ctx_;
    const FlowCar& car = *ctx.selected_car();
    if (d == 1) {
        if (load_page(1)) fill_story(pages_[1], car);
        if (load_page(5)) fill_ghost_record_texts(pages_[5], car);
    } else if (d == 2) {
        header_.set("out_anime_type", 0.0);
        if (background_.load(kBackground, 5)) {
            // The car view draws into the background's cmn_car_dummy00.tga picture. If the view
            // can't be opened, a transparent picture takes that place, so no car is shown there.
            if (car_view_.open({&car}, "data_jp/flash/MOTION/AroundCam01.MED", true, 1360, 768, 0))
                car_view_.put(background_, "cmn_car_dummy00.tga", false);
            else
                put_atlas(background_, "cmn_car_dummy00.tga", clear_texture());
        }
        banner_.setup();
        // Second half of this page's filling; its texts were written in enter().
        if (pages_[3].loaded()) fill_ghost_battles_icons(pages_[3], car);
        if (load_page(4)) fill_stamp_count(pages_[4], car);
        load_page(6);
    } else if (d == 3) {
        fill_settings();
    } else if (d == 13) {
        header_.set("title_txt00", 6.0);
        // The qualified names call the base layer's in(), not a version of the header's or
        // footer's own class. The countdown is started separately one frame later.
        header_.MenuLayer::in();
        footer_.MenuLayer::in();
        if (pages_[0].loaded()) fill_basic_class(pages_[0], car);
        pages_[0].in();
        background_.in();
        banner_.in();
        // The same range of trial states sends the screen to trial_sync when it leaves.
        header_.set("header_bg_color00", ctx.trial_state >= 1 && ctx.trial_state <= 16 ? 1.0 : 0.0);
        footer_keys(0);
    } else if (d == 14) {
        // tick() reads the countdown from this same frame on, so it has to be started here, before
        // that test runs.
        header_.start_countdown(70);
    } else if (d == 23) {
        // A car without an aura gets zeros written, so that the background shows no values left
        // from elsewhere.
        if (aura_level(car.aura) == 0) {
            for (const char* k : {"aura_display00", "aura_color_r00", "aura_color_g00", "aura_color_b00",
                                  "aura_alpha00", "aura_thunder_visible00", "aura_thunder_lv00"})
                background_.set(k, 0.0);
        } else if (background_.loaded()) {
            write_aura_globals(background_, car.aura, 0);
            car_view_.set_aura(0, car.aura);
        }
    }
    // The aura's strength is worked out again on each frame after the colours were set at 23.
    if (d >= 24 && aura_level(car.aura) != 0 && background_.loaded())
        background_.set("aura_alpha00", double(aura_alpha_value(car.aura)));
}

// The meter row exists only when there is something to choose, that is, one owned meter besides
// meter 0. mouse(), pointer() and edit_setting() share this count so that the cursor can't reach a
// missing row.
int DataCheckScreen::rows(int p, const FlowCar& car) const {
    if (p == 8) return 3;
    return meter_list(car).size() >= 2 ? 4 : 3;
}

// True means that an arrow or intrude key was down, even if the value was already at its end;
// tick() then doesn't turn the page on the same input. Up and down go before left and right.
bool DataCheckScreen::edit_setting(FlowContext& ctx, const FlowInput& in) {
    const bool vertical =
        key_pressed(in, FlowKey::down) || key_pressed(in, FlowKey::up) || key_pressed(in, FlowKey::intrude);
    const bool right = key_pressed(in, FlowKey::right);
    if (!vertical && !right && !key_pressed(in, FlowKey::left)) return false;
    // Without a card car the values move on screen but nothing is kept.
    FlowCar scratch;
    FlowCar* target = ctx.card_car();
    if (!target) {
        scratch = *ctx.selected_car();
        target = &scratch;
    }
    MenuLayer& layer = pages_[page_];
    const std::vector<int> meters = meter_list(*target), music = music_list(*target);
    const int r = rows(page_, *target);
    const int row = layer_int(layer, "sel_select00");
    if (vertical) {
        // Adding r before the remainder keeps the row from going negative: with three rows, up
        // from row 0 gives (0 + 3 - 1) % 3 = 2. Intrude moves down.
        const int next = key_pressed(in, FlowKey::up) ? (row + r - 1) % r : (row + 1) % r;
        layer.set("sel_select00", double(next));
        menu_tone(kToneCursor);
        return true;
    }
    const int step = right ? 1 : -1;
    // Values stop at both ends instead of going round, and the tone sounds only on a real change.
    // The result lies in 0..max, which is why it can index the meter and music lists directly.
    auto step_value = [&](const char* name, int max) {
        const int value = layer_int(layer, name);
        const int next = std::clamp(value + step, 0, std::max(max, 0));
        if (next != value) {
            layer.set(name, double(next));
            menu_tone(kToneCursor);
        }
        return next;
    };
    if (page_ == 7) {
        if (row == 0) target->gearbox_mt = step_value("transmission_select00", 1) != 0;
        if (row == 1) target->setting.retire = step_value("retire_select00", 1) == 1;
        // Reversed sense: position 0 means the map is on.
        if (row == 2) target->setting.navigation_map = step_value("navimap_select00", 1) == 0;
        if (row == 3) {
            // The stored meter was not in the list. The choice first jumps to the last position
            // and the step counts from there: with three meters, left gives position 1 and right
            // stays at 2.
            if (layer_int(layer, "meter_select00") < 0) {
                layer.set("meter_select00", double(meters.size() - 1));
                layer.set("meter_outside00", 0.0);
            }
            target->setting.meter = meters[size_t(step_value("meter_select00", int(meters.size()) - 1))];
        }
    } else {
        if (row == 0) target->setting.volume = step_value("volume_select00", 3);
        if (row == 1) target->setting.bgm = music[size_t(step_value("source_select00", int(music.size()) - 1))];
        if (row == 2) step_value("sticker_select00", 1);
    }
    std::fprintf(stderr, "flow: car data page %d row %d: gearbox %d retire %d map %d meter %d volume %d bgm %d\n",
                 page_ + 1, row, target->gearbox_mt ? 1 : 0, target->setting.retire ? 1 : 0,
                 target->setting.navigation_map ? 1 : 0, target->setting.meter, target->setting.volume,
                 target->setting.bgm);
    return true;
}

// Takes clicks only in the value area, x 424 to 1208, of the row the cursor is on, and only while
// no page is turning and the screen isn't leaving.
bool DataCheckScreen::mouse(int kind, float x, float y, float) {
    if (kind != 1 || exit_ != -1 || change_ != -1 || (page_ != 7 && page_ != 8)) return false;
    if (x < 424 || x >= 1208) return false;
    const int* bands = page_ == 7 ? kRows8 : kRows9;
    const int count = rows(page_, *ctx_->selected_car());
    const int row = layer_int(pages_[page_], "sel_select00");
    if (row < 0 || row >= count || y < bands[row] || y >= bands[row + 1]) return false;
    // These two rows hold lists of varying length, so a click there means one step: left of the
    // middle, 424 + 392 = 816, goes back, right of it forward.
    if ((page_ == 7 && row == 3) || (page_ == 8 && row == 1)) {
        mouse_step_ = x < 816 ? -1 : 1;
    } else {
        // The 784 wide area is cut into equal columns. Volume has four of 196 each, so x 700 gives
        // 276 / 196, column 1; the other rows have two of 392.
        const int columns = page_ == 8 && row == 0 ? 4 : 2;
        mouse_column_ = std::clamp(int((x - 424) / (784.0f / columns)), 0, columns - 1);
    }
    return true;
}

// Adds at most one key press per tick to a copy of the input. For a click on column 3 with the
// volume at 0, three ticks press right, and the fourth finds the value equal and clears the
// request.
FlowInput DataCheckScreen::mouse_value_input(const FlowInput& in) {
    FlowInput out = in;
    if (mouse_step_ != 0) {
        out.pressed[static_cast<int>(mouse_step_ > 0 ? FlowKey::right : FlowKey::left)] = 1;
        mouse_step_ = 0;
    } else if (mouse_column_ >= 0) {
        const int row = layer_int(pages_[page_], "sel_select00");
        const char* name = page_ == 7 ? kNames8[std::clamp(row, 0, 3)] : kNames9[std::clamp(row, 0, 2)];
        const int value = layer_int(pages_[page_], name);
        if (value == mouse_column_)
            mouse_column_ = -1;
        else
            out.pressed[static_cast<int>(value < mouse_column_ ? FlowKey::right : FlowKey::left)] = 1;
    }
    return out;
}

// Pages without settings give no targets. The targets start at x 152, further left than the value
// area that mouse() accepts.
bool DataCheckScreen::pointer(FlowPointerMap& map) {
    if ((page_ != 7 && page_ != 8) || exit_ != -1 || change_ != -1) return true;
    const int* bands = page_ == 7 ? kRows8 : kRows9;
    const int count = rows(page_, *ctx_->selected_car());
    for (int i = 0; i < count; ++i) map.add(152, float(bands[i]), 1208, float(bands[i + 1]), i);
    map.current = layer_int(pages_[page_], "sel_select00");
    map.wrap = count;  // up and down go round the rows
    map.prev_key = FlowKey::up;
    map.next_key = FlowKey::down;
    map.click_confirms = false;
    return true;
}

// Runs once the old page has gone out. Stamps, record states and the first ranking rows are filled
// in before in(), so the page has them when it starts; setting change_ to -1 at the end lets input
// through again.
void DataCheckScreen::arrive() {
    const FlowContext& ctx = *ctx_;
    const FlowCar& car = *ctx.selected_car();
    const int p = page_;
    if (p == 6 && !ranking_started_ && pages_[6].loaded()) {
        ranking_started_ = true;
        ranking_block_ = 0;
        fill_ta_confirm_page(pages_[6], ctx, 0);
        pages_[6].set("load_select00", 1.0);
        pages_[6].set("scroll_select00", 0.0);
    }
    if (p == 4 && pages_[4].loaded()) fill_stamp_sheet(pages_[4], car);
    if (p == 5 && pages_[5].loaded()) fill_ghost_record_states(pages_[5], car);
    pages_[p].in();
    header_.set("title_txt00", double(kTitles[p]));
    footer_keys(p);
    std::fprintf(stderr, "flow: car data page %d / %d\n", p + 1, kDataCheckPages);
    change_ = -1;
}

// Moves on one block whenever the movie reports the end of its scroll.
void DataCheckScreen::ranking_scroll() {
    if (!ranking_started_ || layer_int(pages_[6], "get_scroll_end") == 0) return;
    const int n = ta_confirm_count(*ctx_);
    ranking_block_ = ranking_block_ + 1 >= n ? 0 : ranking_block_ + 1;
    // Each block starts two rows after the last and wraps round: with five rows the starts are 0,
    // 2, 4, 1, 3 and then 0 again.
    int s = 2 * ranking_block_;
    if (n < s) s -= n;
    fill_ta_confirm_page(pages_[6], *ctx_, s);
    // Without this reset the next tick would move on again at once.
    pages_[6].set("get_scroll_end", 0.0);
    std::fprintf(stderr, "flow: car data page 7 rows from %d (index %d)\n", s, ranking_block_);
}

// Returns an empty string while the screen stays and the next screen's name on the tick it leaves.
// Input is shut off from the moment exit_ is set, but the layers go on ticking so that they can
// play out.
std::string DataCheckScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    const int d = flow.frame - entry_;
    timeline(d);

    if (d >= 14 && exit_ == -1) {
        // The countdown is tested first, so it ticks whether or not gas is pressed; running out
        // does the same as gas.
        if (header_.tick_countdown() || key_pressed(in, FlowKey::gas)) {
            exit_ = 0;
            if (ctx.vs_presence < 0) ctx.vs_presence = 0;
            menu_tone(kToneDecide);
            pages_[page_].out();
            header_.out();
            footer_.out();
            background_.out();
            banner_.out();
        } else {
            bool handled = false;
            // Settings see the input before the page turn does, since tab_right also turns the
            // page here.
            if ((page_ == 7 || page_ == 8) && change_ < 0) handled = edit_setting(ctx, mouse_value_input(in));
            const bool turn = key_pressed(in, FlowKey::view) ||
                              ((page_ == 7 || page_ == 8) && key_pressed(in, FlowKey::tab_right));
            if (!handled && change_ < 0 && turn) {
                change_ = 0;
                menu_tone(kToneCursor);
                previous_ = page_;
                page_ = (page_ + 1) % kDataCheckPages;
                if (page_ == 0) ++ctx.data_check_cycles;
                pages_[previous_].out();
            }
        }
    }

    if (change_ >= 0) {
        // The limit of 60 ticks keeps a movie that never reports its end from holding the screen
        // on one page.
        if (layer_flag(pages_[previous_], "get_scene_flag_out") || change_ >= 60)
            arrive();
        else
            ++change_;
    }

    if (flow.versus_peek_hook && peek_ != -2) {
        const int answer = flow.versus_peek_hook();
        // Each change is logged: what the cabinet heard of the others before it left (and when) decides the
        // screen it leaves for.
        if (answer >= 0 && answer != peek_)
            std::fprintf(stderr, "flow: frame %d: car data: link answer 0x%x\n", flow.frame, unsigned(answer));
        // -2 stops further asking, and it is also what entry_after_car_data() gets at the end.
        peek_ = answer < 0 ? -2 : answer;
    }

    std::string next;
    // The test uses the value before the increment, so the name is returned 25 ticks after the
    // decision and only once. Trial comes before the store event, and the event before the link's
    // answer.
    if (exit_ >= 0 && exit_++ == 25) {
        if (ctx.trial_state >= 1 && ctx.trial_state <= 16)
            next = "trial_sync";
        else if (ctx.store_event)
            next = "versus_wait";
        else
            next = entry_after_car_data(ctx, peek_);
        // The link's answer decides between the mode select and the versus screens: logged so that a run
        // that took the wrong one shows what the link said.
        std::fprintf(stderr, "flow: car data leaves for %s, link answer 0x%x, versus presence %d\n", next.c_str(),
                     unsigned(peek_), ctx.vs_presence);
    }

    // The view is opened at frame 2, so it is first ticked on the frame after.
    if (d >= 3) car_view_.tick();
    header_.tick();
    footer_.tick();
    background_.tick();
    // Goes before the pages tick, so the new rows are in place when the ranking movie moves on.
    ranking_scroll();
    for (MenuLayer& p : pages_) p.tick();
    banner_.tick();
    return next;
}

// Registers the screen under its name during static initialisation. Each call of the factory makes
// a new object, so every member starts from its default.
const FlowScreenRegistrar kDataCheck("data_check", [] { return std::make_unique<DataCheckScreen>(); });

}  // namespace

}  // namespace vl
