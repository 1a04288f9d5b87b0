// The mode select: story, ghost battle or time attack after the card and car entry, in 15 seconds. A card
// player with the control prompts on also gets a fourth circle, SETTINGS, that opens the program's own
// settings screen: a second copy of the layout whose third circle is moved into a fourth place, with its
// icon, label and help text drawn by the program over the boxes the copy's items would have covered.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/sys_sound.h"
#include "data/lang.h"
#include "flow/card/card_in.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_header.h"
#include "flow/driver/menu_layer.h"
#include "flow/driver/pointer_targets.h"
#include "flow/driver/screen_registry.h"
#include "input/menu_input.h"
#include "overlay/overlay.h"
#include "overlay/vector_shapes.h"
#include "screens/screen_kit.h"
#include "screens/modes/story_state.h"
#include "ui/display_list.h"
#include "ui/movie_player.h"

namespace vl {
namespace {

// Runs the screen as a frame-counted sequence. tick() takes the frames since enter(), lets
// timeline() load and start the layers step by step, then passes input to choose() until decide()
// or the SETTINGS branch starts an exit counter. After a decision, leaving() counts to the frame
// where it writes the mode to the context and returns the next screen's name. cursor_ holds the
// highlighted place and last_mode_ the mode that will be entered. For SETTINGS, four_setup()
// installs filters that gather boxes while the copy is drawn, and draw_over() uses them up, so it
// has to run after the layers are drawn.
constexpr const char* kMainLayout = "DRIVE/entry/B051_15_MODE_SEL00";
constexpr const char* kTwoItemLayout = "DRIVE/entry/B051_15_01_MODE_SEL00";
constexpr int kSettingsIndex = 3;
constexpr int kCountdownFrames = 900;
constexpr int kLeaveFrames = 51;
constexpr int kSettingsOpenFrames = 24;
constexpr int kPlaceGiveUpFrame = 16;
constexpr int kPointerFromFrame = 25;

// Draw tags the filters tell items apart by.
constexpr uint16_t kTagMainCursor = 20, kTagCopyItem = 32, kTagIcon = 33, kTagLabel = 34, kTagHelp = 35,
                   kTagCopyCursor = 36;

// One row per circle, indexed by last_mode_. The row index, context_mode and tutorial number are
// separate numberings: ghost battle is row 1, yet it stores mode 3 and asks for tutorial 2.
struct Mode {
    const char* log_name;
    uint8_t context_mode;
    int tutorial;
    const char* screen;
    const char* tutorial_screen;
    int background;  // the common background's picture; 0 leaves it
};

constexpr Mode kModes[3] = {
    {"story", 1, 0, "story_select", "story_tutorial", 1},
    {"ghost battle", 3, 2, "ghost_battle", "ghost_tutorial", 0},
    {"time attack", 2, 1, "ta_course", "ta_tutorial", 2},
};

// A box the copy's items would have covered this picture, and their strongest alpha.
struct Capture {
    // The box starts inside out, so the first merged item replaces all four edges and an unused
    // capture fails shown().
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    float alpha = 0;

    void merge(const UiDraw& item) {
        std::array<float, 4> b{};
        if (!ui_draw_box(item, b)) return;
        x0 = std::min(x0, b[0]);
        y0 = std::min(y0, b[1]);
        x1 = std::max(x1, b[2]);
        y1 = std::max(y1, b[3]);
        // A colour multiplier of 256 counts as full strength, so 128 gives 0.5. Keeping the
        // strongest value lets the drawn replacement fade together with the hidden items.
        alpha = std::max(alpha, std::clamp(item.cxform[3] / 256.0f, 0.0f, 1.0f));
    }
    // The alpha limit lies just above 1/256, so a multiplier of 1 draws nothing and 2 does.
    bool shown() const { return x1 > x0 && alpha > 0.004f; }
};

OverlayColor rgb(float r, float g, float b, float a) { return {r, g, b, a}; }

vd::Fill gradient(const OverlayColor& top, const OverlayColor& bottom, float y0, float y1) {
    vd::Fill f;
    f.c0 = top;
    f.c1 = bottom;
    f.y0 = y0;
    f.y1 = y1;
    return f;
}

// Pieces the help text may break between: a run of ASCII non-spaces with the spaces after it, or one
// multi-byte character (so a language without spaces breaks anywhere).
std::vector<std::string> help_pieces(const std::string& text) {
    std::vector<std::string> pieces;
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t n = 1;
        if (c >= 0x80) {
            // The lead byte gives the length of a UTF-8 character: 0xE3, for instance, means three
            // bytes.
            n = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        } else {
            // Trailing spaces stay with their word, so "Change the display" gives "Change ", "the
            // " and "display". A piece that starts on a space is just the run of spaces, so n is
            // at least 1 and the outer loop moves on.
            n = 0;
            while (i + n < text.size() && static_cast<unsigned char>(text[i + n]) < 0x80 && text[i + n] != ' ') ++n;
            while (i + n < text.size() && text[i + n] == ' ') ++n;
        }
        // A character cut off at the end of the text would otherwise carry i past the end.
        n = std::min(n, text.size() - i);
        pieces.push_back(text.substr(i, n));
        i += n;
    }
    return pieces;
}

class ModeSelectScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& list) override {
        list_loaded(list, {&copy_, &main_, &news_, &header_, &footer_});
    }
    bool pointer(FlowPointerMap& map) override;
    void draw_over(const RenderTarget& target) override;

private:
    void timeline(Flow& flow, int frames);
    void choose(Flow& flow, const FlowInput& in);
    void decide(Flow& flow, bool time_up);
    std::string leaving(Flow& flow);
    void take_out();
    void select(int index);
    void item_play(bool play);
    bool four_setup();
    void draw_icon(Overlay& o, const Capture& c);
    void draw_label(Overlay& o, const Capture& c);
    void draw_help(Overlay& o, const Capture& c);

    // Draw matrices for the four circle places, filled by four_setup(); valid once circle_placed_
    // is true.
    std::array<UiMat, 4> places_{};
    int enter_frame_ = 0;
    // Index into kModes. It keeps its value while the cursor is on SETTINGS, so a time-out there
    // still has a mode to enter.
    int last_mode_ = 0;
    // -1 until a mode is decided, then the number of leaving() calls so far.
    int leave_count_ = -1;
    int cursor_ = 0;
    // -1 until SETTINGS is chosen, then the ticks since. Nothing in this class sets it back, so
    // choose() stays shut off afterwards.
    int settings_count_ = -1;
    // The frame of the last tick, kept because pointer() is not given the flow.
    int seen_frame_ = 0;
    bool two_item_ = false;
    bool circle_offered_ = false;
    bool circle_placed_ = false;
    bool circle_given_up_ = false;
    Capture icon_, label_, help_;
    int countdown_ = 0;
    bool countdown_paused_ = false;
    MenuHeader header_;
    MenuLayer main_;
    MenuLayer copy_;
    MenuFooter footer_;
    NewsBanner news_;
};

// Sets only what depends on the flow. The counters rely on their member initial values, so this
// expects a newly made screen object.
void ModeSelectScreen::enter(Flow& flow) {
    enter_frame_ = flow.frame;
    const FlowContext& ctx = flow.context;
    two_item_ = !ctx.card_in || ctx.no_entry;
    // Requires the exact opposite of two_item_, so code under circle_offered_ can count on the
    // three-item layout.
    circle_offered_ = ctx.card_in && !ctx.no_entry && menu_input_settings().hints;
    if (!flow.background_shown) flow.background_in();
    header_.load(20);
}

// Shared by both exits. The news banner is told to go out even in the two-item layout, where it
// was never loaded.
void ModeSelectScreen::take_out() {
    for (MenuLayer* layer : {static_cast<MenuLayer*>(&header_), static_cast<MenuLayer*>(&footer_), &main_, &copy_})
        if (layer->loaded()) layer->out();
    news_.out();
}

// Each step tests for one exact frame, so it runs once and would be missed if tick() skipped that
// frame. Loading comes first, then layout properties at frame 4, and the entrance at frame 5.
void ModeSelectScreen::timeline(Flow& flow, int frames) {
    if (frames == 1) {
        if (footer_.load(20)) footer_.set("out_anime_type", 1.0);
        if (!two_item_) news_.load(15);
    }
    if (frames == 2) {
        header_.set("out_anime_type", 1.0);
        main_.load(two_item_ ? kTwoItemLayout : kMainLayout, 10);
        // If the second copy fails to load, the offer is withdrawn and the screen carries on with
        // three circles.
        if (circle_offered_ && !copy_.load(kMainLayout, 10)) circle_offered_ = false;
    }
    if (frames == 3 && !two_item_) news_.setup();
    // four_setup() is tried again every frame from 3 until the layouts give up their item
    // positions. The frame test comes last, so frame 16 still gets its attempt before the circle
    // is dropped.
    if (frames >= 3 && circle_offered_ && !circle_placed_ && !four_setup() && frames >= kPlaceGiveUpFrame) {
        circle_offered_ = false;
        if (!circle_given_up_) std::fprintf(stderr, "flow: mode select: no SETTINGS circle (layout)\n");
        circle_given_up_ = true;
    }
    if (frames == 4) {
        if (two_item_) {
            std::fprintf(stderr, "flow: frame %d: mode select B051_15_1 (story / time attack; %s)\n", flow.frame,
                         flow.context.card_in ? "no name" : "no card");
        } else {
            main_.set("whole_1st_popup_select00", 0.0);
            main_.set("sel_select00", static_cast<double>(last_mode_));
            main_.set("icon_states", as::Value::string("0:0:0:0,1:0:0:1,2:0:0:0,"));
            if (circle_offered_) {
                copy_.set("whole_1st_popup_select00", 0.0);
                // Selects the copy's second circle, which the filter hides, so the third one,
                // shown as SETTINGS, starts unselected.
                copy_.set("sel_select00", 1.0);
                copy_.set("icon_states", as::Value::string("0:0:0:0,1:0:0:0,2:0:0:0,"));
            }
        }
    }
    if (frames == 5) {
        header_.set("title_txt00", 21.0);
        static_cast<MenuLayer&>(header_).in();
        footer_.in(1, {1, 2});
        main_.in();
        if (circle_offered_) copy_.in();
        news_.in();
        // Must be set before choose() first runs at frame 6, because a countdown of zero decides
        // at once.
        countdown_ = kCountdownFrames;
        countdown_paused_ = false;
    }
}

void ModeSelectScreen::choose(Flow& flow, const FlowInput& in) {
    // Cursor.
    if (two_item_) {
        // With two items, left and right name a side directly. Pressing towards the side already
        // chosen changes nothing and makes no sound.
        int target = cursor_;
        if (key_pressed(in, FlowKey::left))
            target = 0;
        else if (key_pressed(in, FlowKey::right))
            target = 1;
        if (target != cursor_) {
            select(target);
            menu_tone(kToneCursor);
        }
    } else {
        // The fourth place can be reached only after four_setup() succeeded; until then right
        // stops at the third circle.
        const int highest = circle_offered_ && circle_placed_ ? kSettingsIndex : 2;
        if (key_pressed(in, FlowKey::left) && cursor_ >= 1) {
            select(cursor_ - 1);
            menu_tone(kToneCursor);
        } else if (key_pressed(in, FlowKey::right) && cursor_ < highest) {
            select(cursor_ + 1);
            menu_tone(kToneCursor);
        }
    }

    // Countdown.
    if (menu_countdown_runs(header_, countdown_paused_) && countdown_ > 0) --countdown_;
    // Rounds up to whole seconds: 900 and 841 both show 15, 840 shows 14, and 0 appears only when
    // the time is really over.
    header_.set("time_countdown00", static_cast<double>((countdown_ + 59) / 60));

    const bool gas = key_pressed(in, FlowKey::gas);
    if (cursor_ == kSettingsIndex) {
        // Gas opens the settings only while time is left. At zero the press is ignored and the
        // mode kept in last_mode_ is entered instead.
        if (countdown_ >= 1) {
            if (!gas) return;
            menu_tone(kToneDecide);
            settings_count_ = 0;
            take_out();
            std::fprintf(stderr, "flow: frame %d: mode select: settings\n", flow.frame);
            return;
        }
        std::fprintf(stderr, "flow: frame %d: mode select: time up on SETTINGS, the last mode decides\n", flow.frame);
        // Moves the cursor off SETTINGS first, so the third circle is highlighted again before the
        // layers go out.
        select(last_mode_);
        decide(flow, true);
        return;
    }
    // Gas on the very frame the time ends counts as time up, so a copied car is moved to time
    // attack and not refused.
    if (gas || countdown_ == 0) decide(flow, countdown_ < 1);
}

// Starts the exit, or refuses and leaves leave_count_ at -1 so that choosing goes on.
void ModeSelectScreen::decide(Flow& flow, bool time_up) {
    const FlowCar* car = flow.context.card_car();
    if (!two_item_ && car && car->copied_car_plays >= 0 && last_mode_ != 2) {
        // A copied car may only race time attack.
        if (!time_up) {
            menu_tone(kToneRefused);
            return;
        }
        // With no time left there is no chance to choose again, so the cursor and last_mode_ are
        // moved to time attack.
        select(2);
    }
    leave_count_ = 0;
    menu_tone(kToneDecide);
    // In the two-item layout the right item is index 1 but means time attack, row 2. This may run
    // only once per exit, since a second pass would turn 2 into 0; leave_count_ keeps choose()
    // from coming back here.
    if (two_item_) last_mode_ = last_mode_ == 1 ? 2 : 0;
    std::fprintf(stderr, "flow: frame %d: mode %s%s\n", flow.frame, kModes[last_mode_].log_name,
                 time_up ? " (time up)" : "");
    take_out();
}

// First called in the same tick as decide(), with count 0. It returns an empty string, meaning
// stay, except at count 51.
std::string ModeSelectScreen::leaving(Flow& flow) {
    const int count = leave_count_++;
    const Mode& mode = kModes[last_mode_];
    if (count == 28) {
        const audio::SysSound& sound = audio::sys_sound();
        if (!(sound.playing_bgm != 0 && sound.next_bgm != 0)) audio::sys_sound().bgm_stop(1000);
    }
    if (count == 44 && mode.background != 0 && flow.background_layer)
        flow.background_layer->set("sel_select00", static_cast<double>(mode.background));
    if (count != kLeaveFrames) return {};
    FlowContext& ctx = flow.context;
    // The context gets its mode only on the last frame, together with the name of the next screen.
    ctx.mode = mode.context_mode;
    if (last_mode_ == 0) story_mode().keep_timer = false;
    return tutorial_confirmed(ctx, mode.tutorial) ? mode.screen : mode.tutorial_screen;
}

std::string ModeSelectScreen::tick(Flow& flow, const FlowInput& in) {
    const int frames = flow.frame - enter_frame_;
    seen_frame_ = flow.frame;
    timeline(flow, frames);

    // Counted before choose(), so the tick that picks SETTINGS does not count and the settings
    // open 24 ticks later. The equality test opens them once, although the counter keeps rising.
    if (settings_count_ >= 0 && ++settings_count_ == kSettingsOpenFrames) flow.open_settings();
    if (frames >= 6 && leave_count_ < 0 && settings_count_ < 0) choose(flow, in);

    std::string next;
    if (leave_count_ >= 0) next = leaving(flow);
    header_.tick();
    footer_.tick();
    main_.tick();
    if (copy_.loaded()) copy_.tick();
    news_.tick();
    return next;
}

// Moves the highlight across two movies. The main layout knows only three items, so entering or
// leaving the fourth place also needs the copy and a direct animation call.
void ModeSelectScreen::select(int index) {
    const int previous = cursor_;
    cursor_ = index;
    if (index >= 0 && index <= 2) last_mode_ = index;
    // Without a fourth place the layout handles its own highlight, and one property is enough.
    if (!circle_placed_) {
        main_.set("sel_select00", static_cast<double>(last_mode_));
        return;
    }
    if (index == kSettingsIndex) {
        // SETTINGS is reached only from the third circle, and the main layout cannot be told that
        // nothing is selected. Its third item is therefore played out of its selected state by
        // hand while sel_select00 stays at 2.
        item_play(false);
        copy_.set("sel_select00", 2.0);
        return;
    }
    // The cursor needs the matrix of its new place, or it would sit at the layout's original
    // spacing.
    if (main_.movie_player) main_.movie_player->set_draw_offset("scn00/cursol00", places_[index]);
    if (previous == kSettingsIndex) {
        item_play(true);
        copy_.set("sel_select00", 1.0);
        // sel_select00 was left at 2, so the replayed animation is all the third circle needs.
        if (index == 2) return;
    }
    main_.set("sel_select00", static_cast<double>(index));
}

// Plays the third item's select or cancel animation through the clip's own script function, or by
// jumping to the frame label when there is no such function. A missing clip is passed over.
void ModeSelectScreen::item_play(bool play) {
    if (!main_.movie_player) return;
    UiMovie& movie = *main_.movie_player;
    const std::shared_ptr<as::Object> clip = movie.find("scn00/mc_item02");
    if (!clip) return;
    const as::Value self = as::Value::object(clip);
    const as::Value fn = movie.vm.get_member(self, as::Value::string(play ? "StartSelAnime" : "StartSelCanselAnime"));
    if (fn.callable()) {
        movie.vm.call(fn, self, {});
        return;
    }
    movie.vm.call_method(self, as::Value::string("gotoAndPlay"), {as::Value::string(play ? "sel" : "sel_cansel")});
}

// Spreads four circles over the row and sets the tags and filters. It returns false before
// changing anything if a movie or an item position is not available yet, so it can be called
// again.
bool ModeSelectScreen::four_setup() {
    if (!main_.movie_player || !copy_.movie_player) return false;
    UiMovie& main = *main_.movie_player;
    UiMovie& copy = *copy_.movie_player;
    UiMat item[3];
    for (int i = 0; i < 3; ++i) {
        char path[32];
        std::snprintf(path, sizeof path, "scn00/mc_item%02d", i);
        if (!main.instance_matrix(path, item[i])) return false;
    }
    // The row is widened a little and split into three equal steps. With items at x 200, 640 and
    // 1080, the places are about 160, 487, 813 and 1140.
    const double left = item[0][4] - 40, right = item[2][4] + 60;
    for (int k = 0; k < 4; ++k) {
        const double x = left + (right - left) * k / 3;
        // The fourth place is filled by the copy's third item, so its matrix starts from item 2's
        // position.
        const UiMat& own = item[std::min(k, 2)];
        // Scales to 0.9 and shifts so that the item's origin lands on x with its height unchanged.
        // For an item at 1080 going to 1140 the shift is 1140 - 972 = 168, and 0.9 * 1080 + 168 =
        // 1140.
        places_[k] = {0.9, 0, 0, 0.9, x - 0.9 * own[4], own[5] - 0.9 * own[5]};
    }
    for (int i = 0; i < 3; ++i) {
        char path[32];
        std::snprintf(path, sizeof path, "scn00/mc_item%02d", i);
        main.set_draw_offset(path, places_[i]);
    }
    // Placement can succeed after choosing has begun, so the cursor goes to the current mode's
    // place and not simply to the first.
    main.set_draw_offset("scn00/cursol00", places_[last_mode_]);
    main.set_draw_tag("scn00/cursol00", kTagMainCursor);
    copy.set_draw_offset("scn00/cursol00", places_[3]);
    copy.set_draw_tag("scn00/cursol00", kTagCopyCursor);
    copy.set_draw_offset("scn00/mc_item02", places_[3]);
    copy.set_draw_tag("scn00/mc_item02", kTagCopyItem);
    copy.set_draw_tag("scn00/mc_item02/item_icon_pack00", kTagIcon);
    copy.set_draw_tag("scn00/mc_item02/item_txt_pack00", kTagLabel);
    copy.set_draw_tag("scn00/mc_item02/item_help_pack00/help_txt_sel00", kTagHelp);

    // Only one cursor may show: the main one disappears while the copy's stands on SETTINGS.
    main_.draw_filter = [this](const UiDraw& d) { return !(d.tag == kTagMainCursor && cursor_ == kSettingsIndex); };
    // Lets through only the copy's third circle and, on SETTINGS, its cursor. The icon, label and
    // help are measured and then hidden; everything else is dropped, as it would double the main
    // layout.
    copy_.draw_filter = [this](const UiDraw& d) {
        switch (d.tag) {
        case kTagCopyItem: return true;
        case kTagCopyCursor: return cursor_ == kSettingsIndex;
        case kTagIcon: icon_.merge(d); return false;
        case kTagLabel: label_.merge(d); return false;
        case kTagHelp: help_.merge(d); return false;
        default: return false;
        }
    };
    std::fprintf(stderr, "flow: mode select: SETTINGS circle (four places from x %.0f to %.0f)\n", left, right);
    circle_placed_ = true;
    return true;
}

bool ModeSelectScreen::pointer(FlowPointerMap& map) {
    // No targets are offered during the entrance or once an exit has begun, so a pointer cannot
    // act on moving circles.
    if (leave_count_ >= 0 || settings_count_ >= 0 || !main_.loaded() || seen_frame_ - enter_frame_ < kPointerFromFrame)
        return true;
    map.current = cursor_;
    map.add_items(main_, two_item_ ? 2 : 3, 0, "scn00/mc_item%02d/item_bg_pack00", 1.0f);
    // The target lies on the copy's third item but reports index 3, the value choose() tests for.
    if (circle_offered_ && circle_placed_) map.add(copy_, "scn00/mc_item02/item_bg_pack00", kSettingsIndex, 1.0f);
    map.fit_row();
    return true;
}

void ModeSelectScreen::draw_icon(Overlay& o, const Capture& c) {
    const float w = c.x1 - c.x0, h = c.y1 - c.y0, a = c.alpha;
    // All sizes are shares of the captured box, so the plate follows the circle's animation. The
    // side margins are equal: 0.204 + 0.592 + 0.204 = 1.
    const float px = c.x0 + 0.204f * w, py = c.y0 + 0.48f * h, pw = 0.592f * w, ph = 0.332f * h;
    const float radius = 0.12f * ph;
    vd::shadow(o, px, py + 2, pw, ph, radius, 4, a * 0.5f);
    vd::round_rect(o, px, py, pw, ph, radius,
                   gradient(rgb(0.75f, 0.75f, 0.76f, a), rgb(0.45f, 0.45f, 0.47f, a), py, py + ph));
    vd::round_rect(o, px + 3, py + 3, pw - 6, ph - 6, radius * 0.7f,
                   gradient(rgb(1, 1, 1, a), rgb(0.86f, 0.86f, 0.87f, a), py, py + ph));
    const float cx = px + pw / 2, cy = py + ph / 2, r = 0.3f * ph, t = 0.26f * r;
    const vd::Fill gear = vd::solid(rgb(0.24f, 0.2f, 0.21f, a));
    // Eight teeth, 45 degrees apart, narrowing outwards from half-width t to 0.8t. They start at
    // 0.6r, inside the disc drawn after them, so no gap shows at their roots, and end at 1.32r.
    for (int i = 0; i < 8; ++i) {
        const float angle = static_cast<float>(i) * 3.14159265f / 4;
        const float co = std::cos(angle), s = std::sin(angle);
        vd::convex(o,
                   {{cx + 0.6f * r * co - t * s, cy + 0.6f * r * s + t * co},
                    {cx + 1.32f * r * co - 0.8f * t * s, cy + 1.32f * r * s + 0.8f * t * co},
                    {cx + 1.32f * r * co + 0.8f * t * s, cy + 1.32f * r * s - 0.8f * t * co},
                    {cx + 0.6f * r * co + t * s, cy + 0.6f * r * s - t * co}},
                   gear, 1);
    }
    vd::circle(o, cx, cy, r, gear);
    vd::circle(o, cx, cy, 0.42f * r, vd::solid(rgb(0.95f, 0.95f, 0.96f, a)));
}

void ModeSelectScreen::draw_label(Overlay& o, const Capture& c) {
    const float w = c.x1 - c.x0, h = c.y1 - c.y0;
    const std::string text = tr("SETTINGS");
    float size = 0.17f * h;
    float width = o.text_width(text, size);
    // A long translation is shrunk to 74 percent of the box: at a limit of 222, a width of 250
    // scales the size by 0.888. The width is measured again because the centring below depends on
    // it.
    if (width > 0.74f * w && width > 0) {
        size *= 0.74f * w / width;
        width = o.text_width(text, size);
    }
    const float x = c.x0 + (w - width) / 2, y = c.y0 + 0.255f * h;
    const OverlayColor outline = rgb(0.08f, 0.06f, 0.06f, 0.85f * c.alpha);
    // Eight dark copies, two units away in each direction, form the outline. The white text must
    // come last to lie on top.
    for (int dx = -2; dx <= 2; dx += 2)
        for (int dy = -2; dy <= 2; dy += 2)
            if (dx != 0 || dy != 0) o.text(x + dx, y + dy, text, size, outline);
    o.text(x, y, text, size, rgb(1, 1, 1, c.alpha));
}

void ModeSelectScreen::draw_help(Overlay& o, const Capture& c) {
    const float w = c.x1 - c.x0, h = c.y1 - c.y0, limit = 0.62f * w;
    constexpr float kSize = 20;
    std::vector<std::string> lines(1);
    for (const std::string& piece : help_pieces(tr("Change the display, sound, controls and language."))) {
        // A piece too wide for the limit still goes on an empty line, so no blank line is made
        // before it.
        if (!lines.back().empty() && o.text_width(lines.back() + piece, kSize) > limit) lines.emplace_back();
        lines.back() += piece;
    }
    // There is room for two lines; further text is cut off.
    if (lines.size() > 2) lines.resize(2);
    const float mid = c.x0 + w / 2;
    const int n = static_cast<int>(lines.size());
    for (int i = 0; i < n; ++i) {
        // Centres a block of 24-unit lines on 53 percent of the height: one line starts 12 above
        // that point, two start at 24 above and at the point itself.
        const float y = c.y0 + 0.53f * h - 12.0f * n + 24.0f * i;
        o.text(mid - o.text_width(lines[i], kSize) / 2, y, lines[i], kSize, rgb(1, 1, 1, c.alpha));
    }
}

void ModeSelectScreen::draw_over(const RenderTarget& target) {
    // Stops at count 24, the tick on which the settings are opened, so nothing is drawn over them.
    if (!circle_offered_ || !circle_placed_ || settings_count_ > 23) return;
    // The boxes gathered while the copy was drawn in this picture; gathered afresh for the next.
    const Capture icon = icon_, label = label_, help = help_;
    // Without this reset the boxes would only grow, and the replacements would stay after the
    // copy's items had moved or faded.
    icon_ = label_ = help_ = Capture{};
    Overlay& o = overlay();
    if (icon.shown()) draw_icon(o, icon);
    if (label.shown()) draw_label(o, label);
    if (help.shown()) draw_help(o, help);
    o.flush(target);
}

// The factory makes a new object on each call, which gives enter() the fresh counters it relies
// on.
const FlowScreenRegistrar g_mode_select("mode_select", [] { return std::make_unique<ModeSelectScreen>(); });

}  // namespace
}  // namespace vl
