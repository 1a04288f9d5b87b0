/*
 * Plays the attract loop, a chain of timed pages, until the gas or card key leads to another
 * screen. At page count 0 a tick builds the page's layer, then it runs the page's work for that
 * count, and ends the page when its length is reached or the work sets end_now_. The next page
 * comes from attract_next_page, fed with what the network record and the flow context have to
 * show. Once a key is taken the pages stand still, the layers keep ticking, and the next screen's
 * name is returned after kLeaveTicks. The common message, card and icon layers are loaded over the
 * first frames and outlive the pages.
 */
#include "screens/attract/attract.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/sys_sound.h"
#include "base/switches.h"
#include "data/folders.h"
#include "data/msgdb.h"
#include "data/nut.h"
#include "flow/driver/aura_values.h"
#include "flow/driver/flow.h"
#include "flow/driver/flow_race.h"
#include "flow/driver/menu_car.h"
#include "flow/driver/menu_header.h"
#include "flow/driver/menu_layer.h"
#include "flow/driver/movie_plane.h"
#include "flow/server/server_attract.h"
#include "flow/server/server_cars.h"
#include "flow/server/server_events.h"
#include "flow/results/titles.h"
#include "gpu/arena.h"
#include "gpu/texture.h"
#include "platform/gfx.h"
#include "screens/attract/attract_pages.h"
#include "screens/attract/contents_files.h"
#include "screens/ghost/ghost_logos.h"
#include "screens/screen_kit.h"
#include "screens/attract/trial_touch.h"
#include "screens/events/sugoroku.h"

namespace vl {

namespace {

constexpr int kCommonOrder = 60;
constexpr int kLeaveTicks = 32;       // from the press to the next screen
constexpr int kInputFrom = 4;         // no input is taken before this frame
// Page lengths are compared with page_count_ after it has been raised, so a length of 614 runs the
// page work for counts 0 to 613.
constexpr int kTitleEnd = 614;
constexpr int kRankingEnd = 923;      // coin and expedition rankings, event pages
constexpr int kRankingOut = 904;
constexpr int kRankingIn = 124;
constexpr int kMovieStill = 6930;     // the movie page without a probed movie
constexpr int kMoviePlayAt = 128;
// Ticks the crown page waits before it sets up its first crown.
constexpr int kCrownsFrom = 29;
constexpr int kShowOffHold = 300;     // the show-off page stays this long once in
constexpr int kLayerWaitMax = 1800;   // an animation that never reports done is over after this
// Ticks that one page of up to eight shops stays up.
constexpr int kStorePage = 540;

bool attract_log() {
    // On for any non-empty value except "0". The setting is read once and kept.
    static const bool on = !env_text("VL_ATTRACT_LOG").empty() && env_text("VL_ATTRACT_LOG") != "0";
    return on;
}

void set_string(MenuLayer& layer, const std::string& key, const std::string& text) {
    layer.set(key, as::Value::string(text));
}

// The pattern must take exactly one int. Text beyond 95 characters is cut off, so the buffer has
// to be enlarged before longer paths go through here.
std::string numbered(const char* pattern, int n) {
    char text[96];
    std::snprintf(text, sizeof text, pattern, n);
    return text;
}

// The 4x4 transparent picture that car places without a car show (the menu car's shared one).
const GpuTexture& empty_car_picture() { return MenuCar3D::transparent(); }

// One car place of a page: the car shown, its own view (remade for every car) and whether it opened.
struct CarSlot {
    FlowCar car;
    std::unique_ptr<MenuCar3D> view;
    bool open = false;

    // A new view for `car`, opened on the motion when the car has a model.
    void show(const FlowCar& shown, const char* motion) {
        // The copy comes first because the view is opened with the address of the slot's own car,
        // which lives as long as the view, and not with the caller's object, which is often a
        // temporary.
        car = shown;
        view = std::make_unique<MenuCar3D>();
        // A car without a model never reaches open(), and a failed open leaves the flag false.
        // tick(), render() and put() all test that flag before they touch the view.
        open = !car.player_car.empty() && view->open({&car}, motion, true, 1360, 768, 0);
    }
    void clear() {
        car = FlowCar{};
        view.reset();
        open = false;
    }
    void tick() {
        if (open) view->tick();
    }
    void render() {
        if (open) view->render();
    }
    // The car's picture into the atlas, or the empty picture when the view did not open.
    void put(MenuLayer& layer, const std::string& atlas) const {
        if (open) view->put(layer, atlas, false);
        else layer.replace_atlas(atlas, empty_car_picture());
    }
};

// The first texture of the first file of a NUT path as a GPU texture; empty when there is none.
GpuTexture first_texture_of(const std::string& path) {
    std::vector<NutFile> files;
    // A failed load, a file without textures and a graphics device that is not up all give the
    // same empty texture, which the callers test before they replace an atlas.
    if (!nut_load_all(path, files) || files.empty() || files[0].textures.empty() || !gfx::is_valid()) return {};
    GpuKeep keep;
    return make_texture(files[0].textures[0]);
}

// The car's logo into the layer's atlas; a car without a logo leaves the atlas as it was.
void put_logo(MenuLayer& layer, const std::string& car, bool large, const std::string& atlas) {
    if (car.empty()) return;
    if (const GpuTexture* logo = car_logo(car, large)) layer.replace_atlas(atlas, *logo);
}

// The crown kinds the crown page shows, and the layout element each lights.
bool crown_kind_shown(int kind) { return (kind >= 0 && kind <= 13) || kind == 18; }
// The shown kinds map one to one onto elements 0..14: 10 stays 10, 18 takes 11, and 11..13 move up
// to 12..14. Any other kind would also fall through to 11, so callers filter with crown_kind_shown
// first.
int crown_element(int kind) {
    if (kind >= 0 && kind <= 10) return kind;
    if (kind >= 11 && kind <= 13) return kind + 1;
    return 11;  // kind 18
}

// A ranking row as the ranking pages show it.
struct RankRow {
    std::string driver, title, car;
    int value = 0;
    int tune_power = 0, tune_handling = 0;
    int level = 0;
    // Set for rows with a car id and for rows from the card. When every listed row has it,
    // fill_ranking switches set_head_color on.
    bool head = false;
};

// Filled by position, so these values must stay in the order of RankRow's fields; two swapped
// strings or ints would still compile.
RankRow row_of(const NetRankEntry& e) {
    return {e.driver, e.title, e.player_car, e.value, e.tune_power, e.tune_handling, e.level, e.car_id != 0};
}

RankRow row_of(const FlowTaRankEntry& e, const FlowCard& card) {
    RankRow r;
    r.value = e.time;
    r.car = e.player_car;
    r.tune_power = e.tune_power;
    r.tune_handling = e.tune_handling;
    r.head = true;
    // The entry's car is an index into the card's cars. A negative or too large one gives null,
    // and the row then keeps an empty title and level 0.
    const FlowCar* car = e.car >= 0 && size_t(e.car) < card.cars.size() ? &card.cars[size_t(e.car)] : nullptr;
    // The first name that is not empty wins: the entry's own, then the car's, then the card's.
    r.driver = !e.driver.empty() ? e.driver : car && !car->driver.empty() ? car->driver : card.driver;
    if (car) {
        r.title = car->title;
        r.level = car->level;
    }
    return r;
}

// Stands in for a record when a ranking has no rows at all. Its value and level stay 0.
RankRow placeholder_row(int i) {
    const auto [id, variant] = attract_guest_car(i);
    RankRow r;
    r.driver = msgdb("Brenu_common_1_20");
    r.title = msgdb("A061_1_0");
    r.car = net_player_car(id, variant);
    return r;
}

// A default card car with the shown record's car and looks (what a car view would be opened with).
FlowCar shown_car(const std::string& model, int power, int handling, int color, int aura, int level) {
    FlowCar car;
    car.player_car = model;
    car.tune_power = power;
    car.tune_handling = handling;
    car.color = color;
    car.aura = aura;
    car.level = level;
    return car;
}

// The page machine's state is page_ with page_count_, where a count of 0 means that start_page is
// still due. Page data is filled when a page starts or early in its work, and the crown list is
// the one piece that is gathered on one page for a later one.
class AttractScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override;
    void movies(std::vector<MoviePlane*>& out) override {
        if (page_ == kPageMovie) out.push_back(&movie_);
    }
    // The open car views of the current page, once a picture.
    void offscreen() override;
    void leave(Flow&) override { movie_.stop(); }

private:
    // Show-off page.
    std::vector<FlowRivalShow> shown_;
    int show_cars_ = 0;
    bool welcome_ = false;
    int before_show_off_ = 0;
    // The steps of the show-off page: -1 means that the coming in or going out has not happened
    // yet, otherwise the field holds the count at which it did. show_end_ is 0 until the end has
    // been reported.
    int show_frame_ = 0, show_in_done_ = -1, show_out_ = -1, show_end_ = 0;
    CarSlot show_slots_[3];
    std::unique_ptr<MenuLayer> back_, front_;
    // Store tournament, crowns, event pages.
    std::vector<AttractShopGroup> groups_;
    // Where the next shop page begins. fill_koshien_page moves both on after writing a page, so
    // they point past what is on the screen.
    size_t group_cursor_ = 0, shop_offset_ = 0;
    int store_pages_ = 1, store_out_ = -1, store_round_ = 0;
    std::vector<NetCrown> crowns_;
    CarSlot crown_car_;
    CarSlot event_slots_[3];
    // Common layers.
    MenuLayer message_, credit_, card_, status_, notice_, update_;
    std::unique_ptr<MenuLayer> page_layer_;
    MoviePlane movie_;
    // Page machine.
    int first_frame_ = -1;
    int page_ = kPageTitle, page_count_ = 0;
    // -1 while the pages run; from the key press on, the ticks spent leaving.
    int leaving_ = -1;
    bool trial_ = false, skip_ = false;
    // Cleared before each page_work call, so a page's wish to end holds for that tick alone.
    bool end_now_ = false;
    int course_ = 0, ranking_out_ = kRankingOut;
    int logo_end_ = -1;
    // Promotion pictures.
    int pictures_ = 0, picture_frames_ = 1, picture_count_ = 0, picture_index_ = 0, promo_out_ = -1;
    // Crowns.
    int crown_index_ = -1, crown_count_ = 0;

    int frames(const Flow& flow) const { return flow.frame - first_frame_; }
    void common_layers(int frame);
    void start_page(Flow& flow);
    void page_work(Flow& flow, const FlowInput& in, int c);
    int page_end() const;
    void end_page(Flow& flow);
    AttractRouting routing(Flow& flow);
    void way_out(Flow& flow, const FlowInput& in);

    void ranking_work(Flow& flow, const FlowInput& in, int c);
    void fill_ranking(const FlowContext& ctx, bool time_attack);
    void select_course(int step);
    void crown_work(Flow& flow, int c);
    void show_crown(const NetCrown& crown);

    void start_jiman(const FlowContext& ctx);
    void jiman_work();
    void start_promo_pic();
    void promo_work();
    void start_exp_page(Flow& flow);
    void event_promo(Flow& flow);
    void event_result(Flow& flow);
    void open_exp_car(int slot, const NetRankEntry& entry, const char* motion);
    void start_koshien(Flow& flow);
    void fill_koshien_page(int round);
    void koshien_work(Flow& flow, int c);
};

void AttractScreen::layers(std::vector<MenuLayer*>& out) {
    // The back and front layers exist for the show-off page alone; end_page frees them when it is
    // over.
    if (page_ == kPageShowOff) list_loaded(out, {back_.get(), front_.get()});
    list_loaded(out, {page_layer_.get(), &message_, &credit_, &card_});
    // The status-icon and notice layers run hidden; the update icon is drawn.
    list_loaded(out, {&update_});
}

void AttractScreen::offscreen() {
    switch (page_) {
    case kPageCrowns: crown_car_.render(); break;
    case kPageShowOff:
        for (CarSlot& slot : show_slots_) slot.render();
        break;
    case kPageEventPromo:
    case kPageEventResult:
        // The unused places of the three stay closed, and render() does nothing for those.
        for (CarSlot& slot : event_slots_) slot.render();
        break;
    default: break;
    }
}

// The loads are spread over frames 0 to 2 and the layers come in together at frame 3. Each step
// hangs on one exact frame number, so a skipped frame would leave its layers unloaded.
void AttractScreen::common_layers(int frame) {
    switch (frame) {
    case 0:
        audio::sys_sound().bgm_stop(0);
        message_.load("DRIVE/attract/B041_11_CMNMSG", kCommonOrder);
        credit_.load("DRIVE/cmn/CMN_CREDIT00", kCommonOrder);
        card_.load("DRIVE/attract/B041_12_CARD00", kCommonOrder);
        status_.load("DRIVE/attract/B041_18_STATUS_ICON00", kCommonOrder);
        credit_.set_text("credit_txt00", "ＦＲＥＥ　ＰＬＡＹ");
        break;
    case 1:
        notice_.load("DRIVE/attract/B041_16_MESSAGE00", kCommonOrder);
        notice_.set("nb_line_mode", 0.0);
        break;
    case 2:
        update_.load("DRIVE/attract/B041_21_UPDATE_ICON00", kCommonOrder);
        update_.set_text("update_year00", full_width("2026"));
        update_.set("upd_month_select00", 10.0);
        update_.set("upd_sub_plus00", 0.0);
        update_.set("display_upd_txt00", as::Value::boolean(false));
        break;
    case 3:
        message_.set("crdstatus_00", 1.0);
        message_.set("set_msg_pos00", 0.0);
        card_.set("set_msg_pos00", 0.0);
        message_.set("set_msg00", 4.0);
        message_.in();
        credit_.in();
        card_.in();
        card_.set("set_card_mes", 2.0);
        notice_.in();
        status_.in();
        update_.in();
        break;
    default: break;
    }
}

std::string AttractScreen::tick(Flow& flow, const FlowInput& in) {
    // Frames are counted from the first tick of this screen, not from the start of the flow.
    if (first_frame_ < 0) first_frame_ = flow.frame;
    const int frame = frames(flow);
    common_layers(frame);

    // tick() returning false while the movie plays means that it has ended. The clamp keeps the
    // name lookup inside the table whatever index the plane holds.
    if (movie_.playing && !movie_.tick())
        std::fprintf(stderr, "flow: frame %d: movie %s ended\n", flow.frame,
                     kMovies[std::clamp(movie_.movie, 0, kMovieCount - 1)].file);

    if (leaving_ == -1) {
        const int c = page_count_;
        if (c == 0) {
            start_page(flow);
            // A press on the page before must not skip the new one.
            skip_ = false;
        }
        // The press is just remembered here. The title, time attack and promotion pages act on it,
        // each at a point of its own.
        if (frame >= kInputFrom && key_pressed(in, FlowKey::view) && page_layer_ && !skip_) {
            skip_ = true;
            std::fprintf(stderr, "flow: frame %d: attract: View skips the page\n", flow.frame);
        }
        end_now_ = false;
        page_work(flow, in, c);
        ++page_count_;
        // Asked after the page work, because the time attack page may have moved its end in this
        // same tick.
        const int end = page_end();
        if (end_now_ || (end > 0 && page_count_ >= end)) end_page(flow);
        // From frame 4 on, after the common layers were brought in at frame 3, so that way_out
        // never sends out a layer that has not come in.
        if (frame > 3) way_out(flow, in);
    }

    // These run while leaving too, or the out animations started by way_out would stand still.
    for (MenuLayer* layer : {&message_, &credit_, &card_, &status_, &notice_, &update_}) layer->tick();
    if (page_layer_) page_layer_->tick();

    if (leaving_ == -1) return {};
    // The press sets leaving_ to 0 and this line already counts that tick, so the name is returned
    // 32 ticks after the press.
    if (leaving_++ < kLeaveTicks) return {};
    return trial_ ? "trial_matching" : "card";
}

void AttractScreen::way_out(Flow& flow, const FlowInput& in) {
    const bool card = key_pressed(in, FlowKey::card);
    if (!card && !key_pressed(in, FlowKey::gas)) return;
    leaving_ = 0;
    // The card touch is tried for the card key alone. Gas leads to "card", and so does a touch
    // that trial_card_touch turns down.
    trial_ = card && trial_card_touch(flow);
    audio::sys_sound().se(25, 2);
    for (MenuLayer* layer : {&message_, &card_, &notice_, &status_, &update_}) layer->out();
    std::fprintf(stderr, "flow: frame %d: attract: %s pressed, leaving for %s\n", flow.frame, card ? "card" : "gas",
                 trial_ ? "trial_matching" : "card");
}

// Gathers what there is to show right now; attract_next_page picks the following page from these
// flags.
AttractRouting AttractScreen::routing(Flow& flow) {
    const FlowContext& ctx = flow.context;
    const NetAttract& a = net_attract();
    AttractRouting r;
    r.show_off_due = !ctx.welcome_rivals.empty() || !ctx.showcase_rivals.empty();
    r.promo_pictures = net_contents(1, nullptr) != nullptr;
    r.expedition = a.expedition_loaded;
    r.expedition_phase = a.expedition_phase;
    r.store_tournament = !a.koshien_shops.empty();
    // Tests the screen's own list, which the coin ranking page fills, so crowns can follow only
    // once that page has started and found some.
    r.crowns = !crowns_.empty();
    return r;
}

void AttractScreen::end_page(Flow& flow) {
    if (page_ == kPageMovie) movie_.stop();
    // attract_next_page can change this through the pointer. It is kept only when the show-off
    // page comes next, and handed back as before_show_off_ when that page ends.
    int came_from = page_;
    const int next = attract_next_page(page_, before_show_off_, routing(flow), &came_from);
    if (page_ == kPageShowOff) {
        back_.reset();
        front_.reset();
        for (CarSlot& slot : show_slots_) slot.clear();
    }
    if (next == kPageShowOff) before_show_off_ = came_from;
    // Only the position changes here. The old page layer stays until the next tick finds count 0
    // and start_page replaces it.
    page_ = next;
    page_count_ = 0;
}

int AttractScreen::page_end() const {
    switch (page_) {
    case kPageTitle: return kTitleEnd;
    // Follows ranking_out_, which a course change pushes back and a skip pulls forward, and leaves
    // a few ticks for the way out.
    case kPageTaRanking: return ranking_out_ + 6;
    case kPageCoinRanking:
    case kPageExpeditionRanking:
    case kPageEventPromo:
    case kPageEventResult: return kRankingEnd;
    // Two ticks a sample plus 134: 3000 samples give 6134 ticks, of which 6006 are left once
    // playing starts at count 128. Without samples the page has a fixed length.
    case kPageMovie: return movie_.decoder.samples > 0 ? 2 * movie_.decoder.samples + 134 : kMovieStill;
    default: return 0;  // the page decides itself (end_now_)
    }
}

void AttractScreen::start_page(Flow& flow) {
    // A fresh layer for every page, so no text, value or replaced atlas of the last page carries
    // over.
    page_layer_ = std::make_unique<MenuLayer>();
    MenuLayer& layer = *page_layer_;
    FlowContext& ctx = flow.context;
    if (attract_log()) std::fprintf(stderr, "flow: frame %d: attract page %d starts\n", flow.frame, page_);
    switch (page_) {
    case kPageTitle:
        layer.load("DRIVE/attract/B041_03_TITLE00", 50);
        layer.set("copylight_anime_mode", 0.0);
        layer.set("set_drive_num", 3.0);
        set_string(layer, "set_date", ctx.date_text(flow.frame));
        // Asked for at the title; the ranking, crown and event pages read the record through
        // net_attract() when they start or fill.
        net_attract_fetch();
        break;
    case kPageTaRanking:
        layer.load("DRIVE/attract/B041_04_TA_RANKING00", 50);
        course_ = 0;
        // Set back because a course change or a skip on the last round may have moved it.
        ranking_out_ = kRankingOut;
        break;
    case kPageCoinRanking: {
        layer.load("DRIVE/attract/B041_06_COIN_RANKING00", 50);
        crowns_.clear();
        const NetAttract& a = net_attract();
        if (a.crowns_loaded)
            for (const NetCrown& crown : a.crowns) {
                // The cap counts accepted crowns, not records read: kinds that the page does not
                // show take no place. The list is a copy, made here so that routing() knows
                // whether the crown page has anything to show.
                if (crowns_.size() >= 15) break;
                if (crown_kind_shown(crown.area)) crowns_.push_back(crown);
            }
        break;
    }
    case kPageCrowns:
        layer.load("DRIVE/attract/B041_07_CROWN_VIEW00", 50);
        layer.set("update_select00", 1.0);
        // -1 tells crown_work that the first crown has not been started.
        crown_index_ = -1;
        crown_count_ = 0;
        break;
    case kPageLogo:
        layer.load("DRIVE/attract/B041_10_LOGO00", 54);
        layer.set("logo_anime_mode", 0.0);
        net_file_list_fetch();
        logo_end_ = -1;
        break;
    case kPageMovie:
        layer.load("DRIVE/attract/B041_01_PROMO_SEL00", 50);
        // Without an open movie the page still runs, and page_end gives it the length kMovieStill
        // when the decoder has no samples.
        if (!movie_.open(0)) movie_.decoder.close();
        movie_.order = 54;
        break;
    case kPageShowOff: start_jiman(ctx); break;
    case kPagePromoPictures: start_promo_pic(); break;
    case kPageExpeditionRanking:
        layer.load("DRIVE/attract/B041_23_02_EXPEDITION_RANKING00", 50);
        std::fprintf(stderr, "flow: frame %d: attract B041_23_2 (expedition ranking, %zu cars)\n", flow.frame,
                     net_attract().expedition_ranking.size());
        break;
    case kPageEventPromo:
    case kPageEventResult: start_exp_page(flow); break;
    case kPageStoreTournament: start_koshien(flow); break;
    default: break;
    }
}

void AttractScreen::page_work(Flow& flow, const FlowInput& in, int c) {
    MenuLayer& layer = *page_layer_;
    switch (page_) {
    case kPageTitle:
        // Written on every tick, so the date shown stays current while the title is up.
        set_string(layer, "set_date", flow.context.date_text(flow.frame));
        if (c == 6) layer.in();
        if (skip_) end_now_ = true;
        break;
    case kPageTaRanking:
    case kPageCoinRanking:
    case kPageExpeditionRanking: ranking_work(flow, in, c); break;
    case kPageCrowns: crown_work(flow, c); break;
    case kPageLogo:
        if (c == 120) layer.in();
        // Ends when the layer reports that it is out, or at count 1200 if it never does. The flag
        // is not looked at before the layer was brought in at 120.
        if (c > 120 && (layer.out_done() || c >= 1200)) {
            layer.out();
            logo_end_ = c + 1;
            end_now_ = true;
        }
        break;
    case kPageMovie:
        // A negative index means that there is no movie to play.
        if (c == kMoviePlayAt && movie_.movie >= 0) {
            movie_.play();
            std::fprintf(stderr, "flow: frame %d: movie %s plays\n", flow.frame, kMovies[movie_.movie].file);
        }
        break;
    case kPageShowOff: jiman_work(); break;
    case kPagePromoPictures: promo_work(); break;
    case kPageEventPromo:
    case kPageEventResult:
        // The result page's cars are held on their first frame, so just the promotion page moves
        // its car views.
        if (page_ == kPageEventPromo)
            for (CarSlot& slot : event_slots_) slot.tick();
        if (c == kRankingIn) layer.in();
        if (c == kRankingOut) layer.out();
        break;
    case kPageStoreTournament: koshien_work(flow, c); break;
    default: break;
    }
}

// --- Rankings and crowns ---

void AttractScreen::ranking_work(Flow& flow, const FlowInput& in, int c) {
    MenuLayer& layer = *page_layer_;
    const bool ta = page_ == kPageTaRanking;
    if (c == 2) fill_ranking(flow.context, ta);
    if (c == kRankingIn) {
        layer.in();
        if (ta) {
            // Course 0 is selected before the table is filled again, because the rows and the
            // picture both depend on course_.
            select_course(0);
            fill_ranking(flow.context, true);
        }
    }
    if (ta && c > kRankingIn && c < ranking_out_ && leaving_ == -1) {
        if (key_pressed(in, FlowKey::intrude)) {
            select_course(1);
            fill_ranking(flow.context, true);
            // The chosen course gets a full stay from the moment of the press: at count 500 the
            // way out moves to 1280 and the page ends at 1286.
            ranking_out_ = c + 780;
            std::fprintf(stderr, "flow: frame %d: TA ranking course %d\n", flow.frame, course_);
        }
        // Set to the current count so that the test below sends the layer out in this same tick. A
        // View press before the page is in waits in skip_ until count 125.
        if (skip_) ranking_out_ = c;
    }
    if ((ta && c == ranking_out_) || (!ta && c == kRankingOut)) layer.out();
}

void AttractScreen::fill_ranking(const FlowContext& ctx, bool time_attack) {
    static const char* const kTaHeads[] = {"B041_4_1", "B041_4_2", "B041_3_2", "B041_4_4", "B041_3_4", "B041_3_6"};
    static const char* const kCoinHeads[] = {"B041_4_1", "B041_4_2", "B041_5_3", "B041_4_4", "B041_4_5"};
    static const char* const kExpHeads[] = {"B041_4_1", "B041_4_2", "B041_2302_8", "B041_4_4", "B041_4_5"};
    MenuLayer& layer = *page_layer_;
    const bool expedition = page_ == kPageExpeditionRanking;
    if (time_attack)
        for (int i = 0; i < 6; ++i) layer.set_text(numbered("txt_rank_head%02d", i), msgdb(kTaHeads[i]));
    else
        for (int i = 0; i < 5; ++i)
            layer.set_text(numbered("txt_rank_head%02d", i), msgdb(expedition ? kExpHeads[i] : kCoinHeads[i]));

    // The rows come from one source: the expedition list, else the network rankings when loaded,
    // else the card's own times for time attack. A loaded network record without a list for the
    // course does not fall back to the card; the rows stay empty and placeholders are shown.
    std::vector<RankRow> rows;
    const NetAttract& a = net_attract();
    if (expedition) {
        for (const NetRankEntry& e : a.expedition_ranking) rows.push_back(row_of(e));
    } else if (a.rankings_loaded) {
        // The coin ranking is the record's list 101; a time attack list is looked up by the course
        // at position course_.
        if (const auto* list = a.list(time_attack ? attract_ranking_of_place(course_) : 101))
            for (const NetRankEntry& e : *list) rows.push_back(row_of(e));
    } else if (time_attack) {
        if (const auto* list = ctx.card.ranking(ta_course_drive_name(attract_ranking_of_place(course_))))
            for (const FlowTaRankEntry& e : *list) rows.push_back(row_of(e, ctx.card));
    }

    const int slots = time_attack ? 10 : 20;
    std::string classes;
    bool all_head = !rows.empty();
    for (int i = 0; i < slots; ++i) {
        // With real rows the loop ends at the last one. Without any, all 10 or 20 places get a
        // placeholder.
        if (!rows.empty() && size_t(i) >= rows.size()) break;
        const RankRow row = rows.empty() ? placeholder_row(i) : rows[size_t(i)];
        layer.set_text(numbered("txt_name%02d", i), row.driver);
        if (time_attack) {
            layer.set_text(numbered("txt_time%02d", i), attract_time_text(row.value));
            std::string status;
            if (!row.car.empty()) {
                // This car exists just to have its status text made, so colour and aura get
                // neutral values. A row without a car gets an empty text.
                FlowCar car = shown_car(row.car, row.tune_power, row.tune_handling, -1, 0, row.level);
                status = car_status_text(car);
            }
            layer.set_text(numbered("txt_setting%02d", i), status);
        } else {
            layer.set_text(numbered("txt_shoot%02d", i),
                           msgdb(expedition ? "B041_2400_5" : "B051_22_23", {full_width(std::to_string(row.value))}));
        }
        set_title_text(layer, numbered("txt_title%02d", i), row.title, "");
        put_row_logo(layer, i, row.car);
        if (!rows.empty()) {
            int cls = 0, step = 0;
            attract_level_class(row.level, -1, !time_attack, cls, step);
            // One "place:class:step," group per row, each closed by a comma: class 3 step 1 in
            // place 0 and class 2 step 0 in place 1 give "0:3:1,1:2:0,".
            classes += std::to_string(i) + ":" + std::to_string(cls) + ":" + std::to_string(step) + ",";
            if (!row.head) all_head = false;
        }
    }
    // Placeholder rows have no class, so nothing is sent for them, and the head colour below is 0
    // because all_head starts false.
    if (!rows.empty()) set_string(layer, "class_states", classes);
    if (time_attack) layer.set("set_head_color", all_head ? 1.0 : 0.0);
}

void AttractScreen::select_course(int step) {
    // Steps on and returns to 0 after the last course; a step of 0 keeps the place and just sets
    // its picture.
    course_ = course_ + step < kAttractCourses ? course_ + step : 0;
    static std::map<int, GpuTexture> pictures;  // one per course position, for the life of the program
    auto it = pictures.find(course_);
    if (it == pictures.end()) {
        const std::string path = game_root() + "/data_jp/menu/menuTex/ta_rank_bg/b041_04_bg" +
                                 attract_course_suffix(course_) + ".nut";
        GpuTexture picture = first_texture_of(path);
        if (picture.empty()) std::fprintf(stderr, "flow: no TA ranking picture %s\n", path.c_str());
        // An empty texture is kept as well, so a missing picture is looked for and reported once
        // per course, not at each visit.
        it = pictures.emplace(course_, picture).first;
    }
    // An empty picture is never put in, which leaves the atlas as it was.
    if (!it->second.empty() && !page_layer_->replace_atlas("cmn_loading_img_n00_00.tga", it->second))
        std::fprintf(stderr, "flow: B041_04 lacks cmn_loading_img_n00_00.tga\n");
    page_layer_->set("get_course_sel", double(course_));
}

void AttractScreen::crown_work(Flow&, int c) {
    if (c < kCrownsFrom || crowns_.empty()) {
        // With no crowns the page ends on its first tick, without the wait of kCrownsFrom.
        if (crowns_.empty()) end_now_ = true;
        return;
    }
    if (crown_index_ < 0) {
        crown_index_ = 0;
        crown_count_ = 0;
    }
    MenuLayer& layer = *page_layer_;
    // Each crown runs on its own count: set up at 0, in at 121, out at 310 and the next one after
    // 355. A single crown stays longer, out at 430 and finished at 475.
    const int k = crown_count_;
    // The crown is set up 121 ticks before the layer comes in, so the texts and the car picture
    // are in place by then.
    if (k == 0) show_crown(crowns_[size_t(crown_index_)]);
    crown_car_.tick();
    if (k == 121) layer.in();
    const int out = crowns_.size() == 1 ? 430 : 310;
    if (k == out) layer.out();
    if (k == out + 45) {
        ++crown_index_;
        if (size_t(crown_index_) < crowns_.size() && crowns_[size_t(crown_index_)].car_id == 0) ++crown_index_;
        if (size_t(crown_index_) >= crowns_.size()) end_now_ = true;
        crown_count_ = 0;
        // Returns before the count is raised, so that the next crown really starts at 0 and gets
        // its set-up.
        return;
    }
    ++crown_count_;
}

void AttractScreen::show_crown(const NetCrown& crown) {
    MenuLayer& layer = *page_layer_;
    write_aura_globals(layer, crown.aura, 0);
    layer.set("aura_display00", aura_level(crown.aura) != 0 ? 1.0 : 0.0);
    // Lights every crown held by the same car, not just the one on show: areas 3, 12 and 18 light
    // elements 3, 13 and 11. All 15 are written each time, which puts out those of the crown
    // before. Car id 0 means no car, so such crowns are not matched with each other.
    double elements[15] = {};
    if (crown.car_id != 0)
        for (const NetCrown& other : net_attract().crowns)
            if (other.car_id == crown.car_id && crown_kind_shown(other.area)) elements[crown_element(other.area)] = 1;
    for (int i = 0; i < 15; ++i) layer.set(numbered("screen_select%02d", i), elements[i]);
    layer.set_text("user_name00", crown.driver);
    // A holder with a car of its own, or the game's built-in holder, turns in 3D; other crowns show no car.
    const FlowCar car = shown_car(crown.player_car, crown.tune_power, crown.tune_handling, crown.color, crown.aura, crown.level);
    if (crown.has_car || crown.default_holder) {
        crown_car_.show(car, "data_jp/flash/MOTION/ShopChamp01.MED");
    } else {
        crown_car_.clear();
        // After clear(), which empties the slot's car. The view stays closed, and put() below
        // places the empty picture.
        crown_car_.car = car;
    }
    if (crown_car_.open && aura_level(crown.aura) != 0) crown_car_.view->set_aura(0, crown.aura);
    crown_car_.put(layer, "cmn_car_dummy00.tga");
}

// --- Show-off and welcome ---

void AttractScreen::start_jiman(const FlowContext& ctx) {
    // Welcome rivals go before showcase rivals. The list is copied, so the page keeps its cars
    // even if the context's lists change while it runs.
    welcome_ = !ctx.welcome_rivals.empty();
    shown_ = welcome_ ? ctx.welcome_rivals : ctx.showcase_rivals;
    // No more than three, the number of car slots and the most that the layouts are numbered for.
    show_cars_ = int(std::min<size_t>(shown_.size(), 3));
    show_frame_ = 0;
    show_end_ = 0;
    show_in_done_ = show_out_ = -1;
    // Layouts are numbered from the car count less one: three cars load the one ending in 02, and
    // none is held at 00.
    const int n = std::max(show_cars_ - 1, 0);
    page_layer_->load(welcome_ ? numbered("DRIVE/attract/B041_08_RNY_WELCOME%02d", n)
                               : numbered("DRIVE/attract/B041_09_COIN_JIMAN%02d", n),
                      52);
    // Back, page and front are loaded with orders 51, 52 and 53, which keeps the three in a fixed
    // sequence around the cars.
    back_ = std::make_unique<MenuLayer>();
    back_->load(welcome_ ? "DRIVE/attract/B041_08_RNY_WELCOME00_BG" : "DRIVE/attract/B041_09_TROPHY_JIMAN00_BG", 51);
    front_ = std::make_unique<MenuLayer>();
    front_->load(welcome_ ? numbered("DRIVE/attract/B041_08_RNY_WELCOME%02d_FRONT", n)
                          : numbered("DRIVE/attract/B041_09_COIN_JIMAN%02d_FRONT", n),
                 53);
    std::string list;
    for (int i = 0; i < show_cars_; ++i) {
        const FlowRivalShow& s = shown_[size_t(i)];
        show_slots_[i].show(shown_car(s.player_car, s.tune_power, s.tune_handling, -1, s.aura, s.level),
                            "data_jp/flash/MOTION/AroundCam01.MED");
        if (i > 0) list += ", ";
        // The log names the rival's model when the record has no player car.
        list += (s.player_car.empty() ? s.rival_car : s.player_car) + " \"" + s.name + "\"";
    }
    std::fprintf(stderr, "flow: attract: B041_%d_%d (%s) after child %d: %s\n", welcome_ ? 8 : 9, show_cars_,
                 welcome_ ? "intrusion welcome" : "show-off page", before_show_off_, list.c_str());
}

void AttractScreen::jiman_work() {
    const int c = show_frame_++;
    MenuLayer* layers3[] = {back_.get(), page_layer_.get(), front_.get()};
    for (CarSlot& slot : show_slots_) slot.tick();
    // Done one tick after loading: pictures, texts and classes are set first, and the layers that
    // loaded are then brought in together.
    if (c == 1) {
        // The layout for a single car has an atlas name of its own; those for two or three number
        // their places.
        for (int i = 0; i < show_cars_; ++i)
            show_slots_[i].put(*page_layer_,
                               show_cars_ == 1 ? "cmn_car_dummy00.tga" : numbered("cmn_car_dummy13_%02d.tga", i));
        if (back_->loaded() && show_cars_ > 0) {
            // The background follows the first car alone, both for the aura and for the star
            // number, which is held to 0..99999.
            write_aura_globals(*back_, shown_[0].aura, 0);
            back_->set("current_star_num00", double(std::clamp(shown_[0].spare, 0, 99999)));
        }
        if (front_->loaded()) {
            std::string classes;
            for (int i = 0; i < show_cars_; ++i) {
                const FlowRivalShow& s = shown_[size_t(i)];
                std::string status = s.status;
                // A status is worked out just for a record that has a player car, no rival car and
                // no text of its own.
                if (status.empty() && !s.player_car.empty() && s.rival_car.empty())
                    status = car_status_text(show_slots_[i].car);
                front_->set_text(numbered("user_car_status%02d", i), status);
                front_->set_text(numbered("user_name%02d", i), s.name);
                set_title_text(*front_, numbered("user_shogo%02d", i), s.title, " ");
                put_logo(*front_, s.player_car, true, numbered("cmn_car_logo_l%03d.tga", i));
                int cls = 0, step = 0;
                attract_level_class(s.level, -1, false, cls, step);
                classes += std::to_string(i) + ":" + std::to_string(cls) + ":" + std::to_string(step) + ",";
            }
            set_string(*front_, "class_states", classes);
        }
        for (MenuLayer* l : layers3)
            if (l->loaded()) l->in();
    }
    if (c > 1 && show_in_done_ == -1) {
        // The back layer stands for all three here. One that did not load counts as in at once,
        // and one that never reports is given up at count 1800.
        if (!back_->loaded() || back_->in_done() || c >= kLayerWaitMax) show_in_done_ = c;
    }
    // The hold runs from the count at which the page was in: in at 90 means out at 390.
    if (show_in_done_ >= 0 && show_out_ < 0 && c - show_in_done_ >= kShowOffHold) {
        show_out_ = c;
        for (MenuLayer* l : layers3)
            if (l->loaded()) l->out();
    }
    // The out flags are first read two counts after out(), at 392 when the layers left at 390, so
    // each layer has ticked in between.
    if (show_out_ >= 0 && show_end_ == 0 && c > show_out_ + 1) {
        bool all_out = true;
        for (MenuLayer* l : layers3)
            if (l->loaded() && !layer_flag(*l, "get_scene_flag_out")) all_out = false;
        // One layer that never reports its end cannot hold the page for ever.
        if (all_out || c - show_out_ >= kLayerWaitMax) {
            show_end_ = page_count_ + 1;
            end_now_ = true;
            std::fprintf(stderr, "flow: attract: B041_%d_%d in at %d, out at %d, end at %d\n", welcome_ ? 8 : 9,
                         show_cars_, show_in_done_, show_out_, c);
        }
    }
    // The screen's tick() moves page_layer_ alone, so this page has to move its other two layers
    // itself.
    back_->tick();
    front_->tick();
}

// --- Promotion pictures ---

// How many pictures the promotion layout has places for: its atlases b041_01_promo_img00, 01, ... in a row.
int promo_places(const MenuLayer& layer) {
    // Stops at the first missing number, so a gap hides whatever comes after it. The limit of 100
    // keeps the names to two digits.
    int n = 0;
    while (n < 100 && layer.has_atlas(numbered("b041_01_promo_img%02d.tga", n))) ++n;
    return n;
}

void AttractScreen::start_promo_pic() {
    // Cleared before anything can fail: each early return below leaves pictures_ at 0, and
    // promo_work then ends the page on the same tick.
    pictures_ = picture_count_ = picture_index_ = 0;
    promo_out_ = -1;
    uint32_t id = 0;
    const std::shared_ptr<const std::string> contents = net_contents(1, &id);
    if (!contents) return;
    if (!page_layer_->load("DRIVE/attract/B041_01_PROMO_SEL00", 50)) return;
    static PromoPictures shown;  // the page layer, loaded afresh just now, is the only one that drew them
    promo_pictures_for(shown, id, *contents, promo_places(*page_layer_));
    pictures_ = int(shown.list.size());
    for (int i = 0; i < pictures_; ++i)
        page_layer_->replace_atlas(numbered("b041_01_promo_img%02d.tga", i), shown.list[size_t(i)]);
    if (pictures_ == 0) return;
    picture_frames_ = attract_frames_per_picture(pictures_);
    page_layer_->set("screen_select00", double(pictures_));
    page_layer_->in();
    std::fprintf(stderr, "flow: B041_1: promotion contents %u, %d pictures, %d frames each\n", id, pictures_,
                 picture_frames_);
}

void AttractScreen::promo_work() {
    if (pictures_ == 0) {
        end_now_ = true;
        return;
    }
    MenuLayer& layer = *page_layer_;
    if (promo_out_ == -1) {
        // With three pictures of 100 frames the index goes up on calls 100, 200 and 300. It
        // reaches 3 on the last of these, and the layer is sent out in that same call. A skip
        // stops the counting and goes straight to the way out.
        if (!skip_ && ++picture_count_ >= picture_frames_) {
            picture_count_ = 0;
            ++picture_index_;
            layer.set("next_screen00", 1.0);
        }
        if (skip_ || picture_index_ >= pictures_) {
            layer.out();
            promo_out_ = 0;
        }
        return;
    }
    // The flag is read first, from the tick after out() on. The counter ends the page 121 ticks
    // after out() if the flag never comes.
    if (layer_flag(layer, "get_scene_flag_out") || promo_out_++ >= 120) end_now_ = true;
}

// --- Expedition event pages ---

void AttractScreen::open_exp_car(int slot, const NetRankEntry& entry, const char* motion) {
    CarSlot& s = event_slots_[slot];
    s.show(shown_car(entry.player_car, entry.tune_power, entry.tune_handling, entry.color, entry.aura, entry.level),
           motion);
    if (s.open && aura_level(entry.aura) != 0) s.view->set_aura(0, entry.aura);
    s.put(*page_layer_, numbered("cmn_car_dummy%02d.tga", slot));
}

void AttractScreen::start_exp_page(Flow& flow) {
    // Both event pages share these slots, so the cars of the last one go first, even if this
    // page's layer then fails to load.
    for (CarSlot& slot : event_slots_) slot.clear();
    if (page_ == kPageEventPromo) event_promo(flow);
    else event_result(flow);
}

// The message's day text: month/day two digits and the weekday's name.
std::vector<std::string> date_args(uint64_t t) {
    const time_t when = time_t(t);
    std::tm tm{};
    localtime_r(&when, &tm);
    char month[16], day[16];
    std::snprintf(month, sizeof month, "%02d", tm.tm_mon + 1);
    std::snprintf(day, sizeof day, "%02d", tm.tm_mday);
    // tm_wday counts from Sunday as 0, so the weekday names are messages 97 to 103: Tuesday 5
    // March gives "03", "05" and message 99. The day is taken in the machine's local time zone.
    return {month, day, msgdb("Brenu_common_1_" + std::to_string(tm.tm_wday + 97))};
}

void AttractScreen::event_promo(Flow& flow) {
    MenuLayer& layer = *page_layer_;
    // After a failed load the page is left empty but still runs its full length, which page_end
    // sets by count alone.
    if (!layer.load("DRIVE/attract/B041_23_01_EVENT_PROMO00", 52)) return;
    const NetAttract& a = net_attract();
    const int country = sugoroku::country_index(a.expedition_against) - 1;
    static std::map<int, GpuTexture> titles;  // the event's title picture by country, kept (empty or not) for good
    auto title = titles.find(country);
    if (title == titles.end()) {
        const std::string path =
            game_root() + numbered("/data_jp/menu/menuTex/ghost_expedition/b041_23_01_vs_title00_%02d.nut", country);
        title = titles.emplace(country, first_texture_of(path)).first;
    }
    if (title->second.width > 0) layer.replace_atlas("b041_23_01_vs_title00_00.tga", title->second);
    // An empty entry for mvp to refer to when there is none, so the code below can read its fields
    // without a test. It has to live as long as the reference.
    const NetRankEntry none;
    const NetRankEntry& mvp = a.has_mvp ? a.mvp : none;
    if (a.has_mvp) {
        open_exp_car(0, mvp, "data_jp/flash/MOTION/ShopChamp01.MED");
        put_logo(layer, mvp.player_car, true, "cmn_car_logo_l000.tga");
    } else {
        layer.replace_atlas("cmn_car_dummy00.tga", empty_car_picture());
    }
    int cls = 0, step = 0;
    attract_level_class(mvp.level, 0, true, cls, step);
    set_string(layer, "class_states", "0:" + std::to_string(cls) + ":" + std::to_string(step));
    layer.set("store_all_win_num00", double(std::clamp(a.expedition_shop, 0, 999999)));
    // The score counts just when the record has an mvp and its flag is set; otherwise 0 is shown,
    // even with the mvp's name beside it.
    const int score = a.has_mvp && a.mvp_flag ? std::clamp(mvp.value, 0, 999999) : 0;
    layer.set("my_store_win_num00", double(score));
    const uint64_t now = uint64_t(std::time(nullptr));
    const uint64_t t0 = a.expedition_from, t1 = a.expedition_to, t2 = a.expedition_after_to;
    // From t1 up to t2 the second period is shown, at all other times the first. With 100, 200 and
    // 300, a time of 150 gives 100 to 200, a time of 200 gives 200 to 300, and 301 gives 100 to
    // 200 again.
    const bool later = t0 <= now && t1 <= now && now <= t2;
    std::vector<std::string> args = date_args(later ? t1 : t0);
    const std::vector<std::string> to = date_args(later ? t2 : t1);
    // The message takes six arguments in this order: month, day and weekday of the start, then the
    // same of the end.
    args.insert(args.end(), to.begin(), to.end());
    layer.set_text("text_date00", msgdb("B041_2301_0", args));
    layer.set_text("txt_store_name00", net_place_name());
    layer.set_text("txt_player_name00", a.has_mvp ? mvp.driver : std::string());
    set_title_text(layer, "txt_title00", a.has_mvp ? mvp.title : std::string(), "");
    std::fprintf(stderr, "flow: frame %d: attract B041_23_1 (event promo: country %d, mvp %s %s, score %d, shop %d)\n",
                 flow.frame, country, a.has_mvp ? mvp.driver.c_str() : "-",
                 mvp.player_car.c_str(), score, a.expedition_shop);
}

void AttractScreen::event_result(Flow& flow) {
    MenuLayer& layer = *page_layer_;
    if (!layer.load("DRIVE/attract/B041_24_EVENT_RESULT00", 52)) return;
    const NetAttract& a = net_attract();
    layer.set_text("shop_name00", net_place_name());
    // The limit of three is also the size of event_slots_, which i indexes below.
    const size_t shown = std::min<size_t>(a.expedition_ranking.size(), 3);
    std::string classes;
    for (size_t i = 0; i < shown; ++i) {
        const NetRankEntry& e = a.expedition_ranking[i];
        open_exp_car(int(i), e, "data/motion/rankingCam01.MED");
        // Holds the view on its first frame; page_work does not tick the cars of this page.
        if (event_slots_[i].open) event_slots_[i].view->show_frame(0);
        put_logo(layer, e.player_car, false, numbered("cmn_car_logo_s%03d.tga", int(i)));
        layer.set_text(numbered("intro_name%02d", int(i)), e.driver);
        const std::vector<std::string> lines = title_lines(e.title);
        // The layout has one element for a single-line title and a pair for two lines. The set not
        // in use is emptied, and a third line would not be shown.
        const bool one = lines.size() == 1;
        layer.set_text(numbered("intro_shogo%02d", int(i)), one ? lines[0] : std::string());
        layer.set_text(numbered("intro_shogo00_%02d", int(i)), lines.size() >= 2 ? lines[0] : std::string());
        layer.set_text(numbered("intro_shogo01_%02d", int(i)), lines.size() >= 2 ? lines[1] : std::string());
        layer.set_text(numbered("intro_car_status%02d", int(i)),
                       msgdb("B041_2400_4") + msgdb("B041_2400_5", {attract_grouped(e.value)}));
        int cls = 0, step = 0;
        attract_level_class(e.level, 0, true, cls, step);
        // The comma goes between the groups here, so the list does not end in one as the ranking
        // pages' does.
        if (i > 0) classes += ",";
        classes += std::to_string(i) + ":" + std::to_string(cls) + ":" + std::to_string(step);
    }
    // Places without a ranked car get the empty picture: with two cars, just the atlas ending in
    // 02.
    for (size_t i = shown; i < 3; ++i) layer.replace_atlas(numbered("cmn_car_dummy%02d.tga", int(i)), empty_car_picture());
    set_string(layer, "class_states", classes);
    std::fprintf(stderr, "flow: frame %d: attract B041_24 (event result: %zu cars, shop %d)\n", flow.frame, shown,
                 a.expedition_shop);
}

// --- Store tournament ---

std::string koshien_pref(unsigned p) {
    // Prefectures count from 1 and their messages from 0, so 13 reads "B075_1_12". A negative id
    // cast to unsigned becomes huge and gives an empty text as well.
    if (p < 1 || p > 47) return {};
    return msgdb("B075_1_" + std::to_string(p - 1));
}

void AttractScreen::start_koshien(Flow& flow) {
    const NetAttract& a = net_attract();
    store_round_ = a.koshien_round;
    std::vector<int> prefectures;
    // Kept in the order of koshien_shops, because the groups hold indexes that are later used on
    // that same list.
    for (const NetAttract::KoshienShop& s : a.koshien_shops) prefectures.push_back(int(s.region_id));
    groups_ = attract_shop_groups(store_round_, prefectures, a.place_region);
    store_pages_ = attract_shop_pages(groups_);
    group_cursor_ = shop_offset_ = 0;
    store_out_ = -1;
    MenuLayer& layer = *page_layer_;
    // A failed load is noticed by koshien_work, which ends the page on the same tick.
    if (!layer.load("DRIVE/ghost_battle/B175_05_RANKING00", 52)) return;
    layer.set("get_course_sel", 0.0);
    for (int i = 0; i < 4; ++i) layer.set_text("_sc_text_info_start0" + std::to_string(i), "");
    const int r = store_round_;
    // Rounds up to 2 share title 0, round 3 takes 1 and round 4 takes 2. The cursor below marks
    // rounds 1 to 3 and is 0 for the others.
    layer.set("title_sel", double(r < 3 ? 0 : r - 2));
    layer.set("no_num", 0.0);  // the attract record carries no tournament number
    layer.set("cursor_pos", double(r >= 1 && r <= 3 ? r : 0));
    const std::string states = attract_round_states(r, a.koshien_values);
    set_string(layer, "round_states", states);
    // The first page is written here; koshien_work asks for the later ones.
    fill_koshien_page(r);
    std::fprintf(stderr, "flow: frame %d: attract B175_5 (Koshien round %d, %zu shops, %d pages, states %s)\n",
                 flow.frame, r, a.koshien_shops.size(), store_pages_, states.c_str());
}

// Writes one page of eight shops and moves the cursor on, so each call shows the next page. The
// groups index into the network record's shop list, which must still be the list that
// start_koshien read.
void AttractScreen::fill_koshien_page(int round) {
    MenuLayer& layer = *page_layer_;
    const NetAttract& a = net_attract();
    // With no groups the place itself is shown alone, and the other seven rows and the block name
    // are emptied.
    if (groups_.empty()) {
        layer.set_text("txt_shop00", net_place_name());
        layer.set_text("txt_pref00", koshien_pref(unsigned(a.place_region)));
        for (int i = 1; i < 8; ++i) {
            layer.set_text(numbered("txt_shop%02d", i), "");
            layer.set_text(numbered("txt_pref%02d", i), "");
        }
        layer.set_text("txt_block00", "");
        return;
    }
    // Past the last group nothing is written.
    if (group_cursor_ >= groups_.size()) return;
    const AttractShopGroup& g = groups_[group_cursor_];
    std::string block;
    // Rounds 2 and 3 name the block after the prefecture of the page's first shop, round 4 after
    // the group's region 1..7. In other cases the name is empty.
    if ((round == 2 || round == 3) && shop_offset_ < g.shops.size())
        block = koshien_pref(a.koshien_shops[g.shops[shop_offset_]].region_id);
    else if (round == 4 && g.region >= 1 && g.region <= 7)
        block = msgdb("B075_5_" + std::to_string(g.region - 1));
    layer.set_text("txt_block00", block);
    for (size_t i = 0; i < 8; ++i) {
        const size_t at = shop_offset_ + i;
        if (at < g.shops.size()) {
            const NetAttract::KoshienShop& s = a.koshien_shops[g.shops[at]];
            layer.set_text(numbered("txt_shop%02d", int(i)), s.name);
            layer.set_text(numbered("txt_pref%02d", int(i)), koshien_pref(s.region_id));
        } else {
            layer.set_text(numbered("txt_shop%02d", int(i)), "－－－－－－－");
            layer.set_text(numbered("txt_pref%02d", int(i)), "－");
        }
    }
    // A group of 10 shops takes two pages: shops 0 to 7, then 8 and 9 with six dashed rows. The
    // offset then reaches 16, past the end, and the next group starts on a page of its own.
    shop_offset_ += 8;
    if (shop_offset_ >= g.shops.size()) {
        ++group_cursor_;
        shop_offset_ = 0;
    }
}

void AttractScreen::koshien_work(Flow& flow, int c) {
    MenuLayer& layer = *page_layer_;
    if (!layer.loaded()) {
        end_now_ = true;
        return;
    }
    if (store_out_ < 0) {
        if (c == 3) layer.in();
        // Pages turn at counts 543, 1083 and so on. Count 3 is left out because the first page is
        // already written, and the last test stops the turning after the final page.
        if (c > 3 && (c - 3) % kStorePage == 0 && (c - 3) / kStorePage < store_pages_) {
            layer.set("anim_start", 1.0);
            fill_koshien_page(store_round_);
            std::fprintf(stderr, "flow: frame %d: attract B175_5 page %d\n", flow.frame, (c - 3) / kStorePage);
        }
        // Out goes 57 ticks before the pages' full time: with two pages at count 1023, before a
        // third turn could fall due.
        if (c == store_pages_ * kStorePage - 57) {
            layer.out();
            store_out_ = 0;
        }
    }
    // Going out is counted from the tick that brought the layer out.
    if (store_out_ >= 0 && (layer_flag(layer, "get_scene_flag_out") || store_out_++ >= 120)) end_now_ = true;
}

// Constructing this object at program start registers the screen under the name "attract". The
// function it calls is defined below, outside the unnamed namespace, so that other code can call
// it too.
const FlowScreenRegistrar kAttract("attract", [] { return make_attract_screen(); });

}  // namespace

std::unique_ptr<FlowScreen> make_attract_screen() { return std::make_unique<AttractScreen>(); }

}  // namespace vl
