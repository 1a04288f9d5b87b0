// The stamp-sheet animation player (see stamp_player.h).
#include "screens/events/stamp_player.h"

#include <cstdio>
#include <string>

#include "flow/card/card.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_layer.h"
#include "gpu/arena.h"
#include "gpu/texture.h"
#include "screens/screen_kit.h"

namespace vl::stamps {

namespace {

constexpr const char* kSheetMovie = "DRIVE/ghost_battle/B071_27_GET_STAMP_SHEET00";
constexpr int kSheetOrder = 14;
// Frame limits for a movie that never raises its flags.
constexpr int kInLimit = 90, kStampingLimit = 600, kWaitLimit = 60, kOutLimit = 60;

// A design without a picture (width 0) leaves the movie's own atlas in place.
void put_picture(MenuLayer& layer, const std::string& atlas, int design) {
    const GpuTexture& texture = picture(design);
    if (texture.width > 0) layer.replace_atlas(atlas, texture);
}

}  // namespace

Player::Player() = default;
Player::~Player() = default;

bool Player::start(FlowCar* car, const std::vector<Pending>& pending, std::vector<std::pair<int, int>>* prizes,
                   int& added) {
    // The counters and the item list are reset first, so a second start on the same Player doesn't
    // inherit the end state of the run before.
    frame = 0;
    in_at = anim_end_at = out_at = -1;
    done = false;
    items.clear();
    std::vector<int> stamped;
    int count = 0;
    if (car) {
        stamped.assign(car->stamp_sheet.begin(), car->stamp_sheet.end());
        count = car->stamp_sheet_count;
    }
    // The sheet to show is built before settle, which removes full sheets from `stamped`. Built
    // afterwards, it would lack the very stamps that completed a sheet.
    const Sheet sheet = make_sheet(stamped, count, pending);
    const int before = static_cast<int>(stamped.size());
    int count_after = count;
    // settle rewrites `stamped` and `count_after`; `before` and `count` keep the old values,
    // because awards needs both sides to see which cells were crossed.
    settle(stamped, count_after, pending);
    const Awards won = awards(car, prizes, count, before, count_after, static_cast<int>(stamped.size()));
    items = won.designs;
    std::string list;
    for (int d : items) {
        if (prizes)
            prizes->emplace_back(kStampCategory, d);
        else if (car && !car->has_item(kStampCategory, d))
            car->items.emplace_back(kStampCategory, d);
        list += " " + std::to_string(d);
    }
    std::fprintf(stderr, "flow: stamps: %zu stamp(s) on sheet %d (%d stamped) -> sheet %d with %zu; stamp items:%s\n",
                 pending.size(), count + 1, before, count_after + 1, stamped.size(), list.empty() ? " none" : list.c_str());
    if (car) {
        car->stamp_sheet.assign(stamped.begin(), stamped.end());
        car->stamp_sheet_count = count_after;
    }
    added += static_cast<int>(pending.size());

    layer_ = std::make_unique<MenuLayer>();
    if (!layer_->load(kSheetMovie, kSheetOrder, InOutKind::flags)) {
        done = true;
        return false;
    }
    MenuLayer& l = *layer_;
    // The numbers shown start at 1: with no completed sheet the movie gets 1 for the current sheet
    // and 2 for the next.
    l.set("sheet_num00", count + 1);
    l.set("sheet_num01", count + 2);
    l.set("control_anime00", 0.0);
    for (const auto& [name, text] : mass_states(sheet, won.exhausted, won.next_exhausted, false))
        l.set(name, as::Value::string(text));
    GpuKeep keep;
    if (!sheet.stamps.empty()) put_picture(l, "cmn_dressup_st_l00.tga", sheet.stamps[0]);
    // Atlas l00 holds the first stamp on the sheet, so the won designs start at l01: items {2, 6}
    // put design 2 into l01 and design 6 into l02.
    for (size_t j = 1; j <= items.size(); ++j) {
        char atlas[40];
        std::snprintf(atlas, sizeof atlas, "cmn_dressup_st_l%02zu.tga", j);
        put_picture(l, atlas, items[j - 1]);
    }
    return true;
}

bool Player::tick(Flow& flow, const FlowInput& in) {
    if (done) return true;
    MenuLayer* l = layer();
    if (!l) {
        done = true;
        return true;
    }
    // `f` is the frame number before counting and `frame` the one after, so the movie starts on
    // the first tick, where `f` is 0 and `frame` is 1.
    const int f = frame++;
    if (f == 0) l->in();
    // The intro can end on the second tick at the earliest and is taken as ended on the 90th. Only
    // then is the pressing animation released through control_anime00.
    if (in_at == -1 && frame >= 2 && (layer_flag(*l, "get_scene_flag_in") || frame >= kInLimit)) {
        in_at = frame;
        l->set("control_anime00", 1.0);
    }
    if (in_at != -1) {
        if (anim_end_at == -1 && (l->number("flg_Anime") == 2 || frame - in_at >= kStampingLimit)) anim_end_at = frame;
        // Once the pressing has ended, a key closes the movie with a tone, and 60 frames without a
        // key close it silently. out_at makes sure that out() is called once.
        if (anim_end_at >= 0 && out_at == -1) {
            if (key_pressed(in, FlowKey::gas) || key_pressed(in, FlowKey::confirm)) {
                menu_tone(kToneDecide);
                l->out();
                out_at = frame;
            } else if (frame - anim_end_at >= kWaitLimit) {
                l->out();
                out_at = frame;
            }
        }
    }
    l->tick();
    // Tested after the layer's tick, so a flag raised in this frame counts at once. The frame
    // limit ends a movie that never raises it.
    if (out_at >= 0 && (layer_flag(*l, "get_scene_flag_out") || frame - out_at >= kOutLimit)) {
        std::fprintf(stderr, "flow: frame %d: stamps: B071_27 out\n", flow.frame);
        done = true;
    }
    return done;
}

MenuLayer* Player::layer() { return layer_ && layer_->loaded() ? layer_.get() : nullptr; }

}  // namespace vl::stamps
