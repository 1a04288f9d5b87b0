// The time-attack screens: the course select (60 s), the time zone and music (15 s), the race setting that
// shifts tune points between power and handling (15 s, for tuned cars and in story), and the loading
// picture that fades into the race. Every choice goes into the flow context, from which the race's options
// are built; the time-zone and setting screens also serve the story and ghost-battle plays.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_tables.h"
#include "audio/sys_sound.h"
#include "data/folders.h"
#include "data/lang.h"
#include "data/msgdb.h"
#include "data/nut.h"
#include "flow/driver/flow.h"
#include "flow/card/ghost_files.h"
#include "flow/results/ghost_ramps.h"
#include "flow/driver/menu_header.h"
#include "flow/driver/menu_layer.h"
#include "flow/driver/pointer_targets.h"
#include "flow/driver/screen_registry.h"
#include "gpu/arena.h"
#include "gpu/texture.h"
#include "screens/post_race/after_race.h"
#include "screens/screen_kit.h"
#include "flow/card/story_tables.h"
#include "flow/results/ta_courses.h"

namespace vl {
namespace {

// The fade_state value the loading screen waits for, first to bring its picture in under the cover
// and later to hand over to the race.
constexpr int kFlowFadeCovered = 3;

// Layers that did not load are skipped, so callers can pass their whole set without checking which
// files were there.
void out_all(std::initializer_list<MenuLayer*> layers) {
    for (MenuLayer* layer : layers)
        if (layer->loaded()) layer->out();
}

void in_all(std::initializer_list<MenuLayer*> layers) {
    for (MenuLayer* layer : layers)
        if (layer->loaded()) layer->in();
}

// A layout's cursor as a course menu position: 0 unless it is 0..24.
int course_cursor(const MenuLayer& layer) {
    // NaN fails both range comparisons, so it needs its own test before the cast to int. A
    // fraction is cut off: 3.7 is position 3.
    const double v = layer.number("sel_select00");
    if (std::isnan(v) || v < 0 || v >= kTaCourseCount) return 0;
    return static_cast<int>(v);
}

// The countdown that drives the header's TIME.
struct FrameTimer {
    int frames = 0;
    bool paused = false;

    // Seconds are rounded up, so the header shows 0 only once no frame is left: 61 frames show 2,
    // 60 and 1 show 1.
    void tick(MenuHeader& header) {
        if (frames > 0 && menu_countdown_runs(header, paused)) --frames;
        header.set("time_countdown00", static_cast<double>((frames + 59) / 60));
    }
};

// ---------------------------------------------------------------------------------------------- course

std::string course_length_text(const TaCourse& course) {
    char km[32];
    std::snprintf(km, sizeof km, "%.1f", static_cast<double>(ta_course_km(course)));
    return full_width(km) + msgdb("Brenu_common_1_23");
}

// Loads its layers one after another over the first ages, then runs select until a course is
// taken, and names the next screen 47 ticks later. The course layout owns the cursor: this class
// calls its click functions and reads sel_select00 back instead of keeping a copy.
class CourseSelectScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&parts_, &course_, &header_, &footer_}); }
    bool pointer(FlowPointerMap& map) override;

private:
    void load_course(const FlowContext& ctx);
    void select(Flow& flow, const FlowInput& in);
    bool input_enabled();

    ScreenClock age_;
    // The age at which the course was taken, -1 while the choice is open. It stops select and the
    // pointer, and times the change of screen.
    int decided_ = -1;
    // The answer from the latest select, kept because pointer is called apart from tick.
    bool input_enabled_ = false;
    FrameTimer timer_;
    MenuHeader header_;
    MenuFooter footer_;
    MenuLayer course_, parts_;
};

void CourseSelectScreen::load_course(const FlowContext& ctx) {
    // A missing layout does not stop the screen: the countdown still runs and select then decides
    // without it.
    if (!course_.load("DRIVE/time_attack/B081_01_COURSE_SEL00", 10)) return;
    std::string states;
    // Builds one entry per menu position, separated by commas: "0:0:0,1:0:0,2:0:0" and so on.
    for (int n = 0; n < kTaCourseCount; ++n) states += (n ? "," : "") + std::to_string(n) + ":0:0";
    course_.set("icon_states", as::Value::string(states));
    course_.set("sel_select00", static_cast<double>(ta_course_position_of(ctx.ta_course)));
    for (int p = 0; p < kTaCourseCount; ++p) {
        char field[32];
        std::snprintf(field, sizeof field, "course_length%02d", p);
        // p is a menu position, not a course id. ta_course_at translates it, and select does the
        // same when it stores the choice, so the lengths belong to the courses that get picked.
        course_.set_text(field, course_length_text(*ta_course(ta_course_at(p))));
    }
}

// Asks the layout's own function first and falls back to the scene flag when the call gives
// undefined. Anything but exactly 1, NaN included, means no input.
bool CourseSelectScreen::input_enabled() {
    const as::Value v = course_.call("isEnableDeviceControl");
    const double n = v.type == as::kUndefined ? course_.number("get_scene_flag_in") : as::to_number(v);
    return n == 1.0;
}

// The countdown runs even while the layout refuses input, so it is ticked before the input check.
// The parts layer is given the cursor again here, since the layout may have moved it since the
// last tick.
void CourseSelectScreen::select(Flow& flow, const FlowInput& in) {
    timer_.tick(header_);
    menu_countdown_over_without(course_, timer_.frames);
    parts_.set("parts_select00", static_cast<double>(course_cursor(course_)));
    input_enabled_ = input_enabled();
    // Without its layout nothing could ever confirm: the countdown then takes the first course.
    const bool time_up = timer_.frames < 1;
    // If the time runs out while a loaded layout still refuses input, the frames stay at 0 and the
    // choice falls on the first tick that accepts input.
    if (!input_enabled_ && !(time_up && !course_.loaded())) return;
    const bool gas = key_pressed(in, FlowKey::gas);
    if (time_up || gas) {
        if (gas) course_.set("coin_select00", 0.0);
        decided_ = age_.age(flow);
        menu_tone(kToneDecide);
        const TaCourse& course = *ta_course(ta_course_at(course_cursor(course_)));
        flow.context.ta_course = course.id;
        std::fprintf(stderr, "flow: frame %d: course %s (%s)%s\n", flow.frame, course.id,
                     msgdb(course.name_key).c_str(), time_up ? " (time up)" : "");
        out_all({&course_, &parts_, &header_, &footer_});
        return;
    }
    const bool left = key_pressed(in, FlowKey::left), right = key_pressed(in, FlowKey::right);
    if (!left && !right) return;
    // The layout decides whether a click moves the cursor, so the position is read before and
    // after, and a click that changes nothing makes no sound. Left wins when both keys are
    // pressed.
    const int before = layer_int(course_, "sel_select00");
    course_.call(left ? "Click_Handle_L" : "Click_Handle_R");
    if (layer_int(course_, "sel_select00") != before) menu_tone(kToneCursor);
}

std::string CourseSelectScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    const int age = age_.age(flow);
    if (age == 0) {
        // The later screens branch on this mode: it picks their header colour, the way past the
        // setting screen and what that screen shows.
        ctx.mode = 2;
        if (!flow.background_shown) flow.background_in();
        if (flow.background_layer) flow.background_layer->set("sel_select00", 2.0);
        header_.load(20);
        audio::sys_sound().bgm(3, 1000);
    }
    if (age == 2) header_.set("out_anime_type", 0.0);
    if (age == 3) footer_.load(20);
    if (age == 4) load_course(ctx);
    if (age == 5) parts_.load("DRIVE/time_attack/B081_COURSE_SEL_PARTS00", 5);
    if (age == 6) {
        in_all({&course_, &parts_});
        header_.in(35, 0, 3);
        footer_.set("footer_layout_sel00", 1.0);
        footer_.in(10, {1, 2});
        // 3600 frames are 60 seconds. The timer has to be set before age 7, because select takes a
        // count of 0 as time up.
        timer_ = FrameTimer{3600, false};
    }
    if (age == 22) {
        course_.set("coin_select00", 0.0);
        course_.set("notice_select00", 1.0);
    }
    if (age >= 7 && decided_ < 0) select(flow, in);

    std::string next;
    // The test is for equality, so the name is given at one age only. The ticks in between leave
    // the layers time to go out.
    if (decided_ >= 0 && age - decided_ == 47) next = "time_zone";
    // The layers tick after the logic, so values set above are in place when they advance.
    header_.tick();
    footer_.tick();
    course_.tick();
    parts_.tick();
    return next;
}

bool CourseSelectScreen::pointer(FlowPointerMap& map) {
    // Returns without items while nothing can be chosen, so a click cannot move the cursor after
    // the decision or before the layout takes input.
    if (decided_ >= 0 || !course_.loaded() || !input_enabled_) return true;
    map.current = course_cursor(course_);
    map.hover = false;  // a scrolling list: the pointer steers on a click only
    map.add_items(course_, kTaCourseCount, 0, "scn00/scroll_mc00/mc_item%d", 0.92f);
    return true;
}

// ------------------------------------------------------------------------------------------- time zone

// The car's BGM type (the row of the car BGM table its music setting picks) and the strip picture, the row's
// sound track.
void car_bgm(int setting, int& type, int& strip) {
    const audio::CarBgmRow row = audio::car_bgm_row(setting);
    type = row[audio::kCarBgmType];
    strip = row[audio::kCarBgmTrack];
}

// The mode cannot be passed on as the colour: mode 2 takes 3 and mode 3 takes 2, while 4 stays 4
// and the rest, story included, take 1.
int header_colour(int mode) {
    switch (mode) {
    case 2: return 3;
    case 3: return 2;
    case 4: return 4;
    default: return 1;
    }
}

// Picks the time of day and the music on one screen. night_ and track_ hold the choice and the
// layouts are rewritten from them, unlike the course select, where the layout holds the cursor.
// The flow context is written when the player confirms or the time runs out, not while browsing.
class TimeZoneScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&zone_, &strip_, &header_, &footer_}); }
    bool mouse(int kind, float, float y, float) override;
    bool pointer(FlowPointerMap& map) override;
    void footer_extras(std::vector<FooterExtra>& list) override { list.push_back({MenuAction::view, tr("Music")}); }

private:
    void start(Flow& flow);
    void choose(Flow& flow, const FlowInput& in, int age);
    void write_zone();
    void write_strip();

    // Set by mouse and consumed by choose, which treats it like a press of the view key.
    bool music_request_ = false;
    // The random entry, then the tunes of the car's BGM type, then the entry for no music. It
    // therefore has at least two entries once start has run, and the step in choose never divides
    // by zero.
    std::vector<int> tracks_;
    int track_ = 0;
    // What was playing on entry, -1 for nothing. It is brought back on the decision if a preview
    // replaced it.
    int previous_bgm_ = -1;
    int bgm_type_ = 1;
    int strip_frame_ = 1;
    bool previewed_ = false;
    ScreenClock age_;
    int decided_ = -1;
    int night_ = 0;
    // The first age at which choose may run, -1 until the header has come in.
    int input_frame_ = -1;
    bool versus_ = false;
    FrameTimer timer_;
    MenuHeader header_;
    MenuFooter footer_;
    MenuLayer zone_, strip_;
};

void TimeZoneScreen::write_zone() {
    zone_.set("sel_select00", static_cast<double>(night_));
    zone_.set("flg_pvp", as::Value::boolean(versus_));
    zone_.set("icon_states", as::Value::string("0:0:0:0:0:0:0:0:0,1:0:0:0:0:0:0:0:0"));
}

void TimeZoneScreen::write_strip() {
    strip_.set("layout_select00", 0.0);
    strip_.set("bgm_select00", static_cast<double>(strip_frame_));
    strip_.set_text("help_txt00", msgdb("B021_1_0"));
    strip_.set_text("bgm_name00", "\xE2\x99\xAA" + audio::bgm_title(tracks_[track_]));
}

void TimeZoneScreen::start(Flow& flow) {
    const FlowContext& ctx = flow.context;
    if (!flow.background_shown) flow.background_in();
    versus_ = ctx.mode == 4;
    header_.load(20);
    if (zone_.load("DRIVE/cmn/B021_01_TIME_ZONE_SEL00", 10)) {
        night_ = ctx.night == 1;
        write_zone();
    }
    car_bgm(ctx.selected_car()->setting.bgm, bgm_type_, strip_frame_);
    tracks_ = {audio::kBgmRandom};
    // The end is exclusive. A type with a negative start adds no tunes, which leaves just random
    // and none.
    for (int id = audio::bgm_type_start(bgm_type_); id >= 0 && id < audio::bgm_type_end(bgm_type_); ++id)
        tracks_.push_back(id);
    tracks_.push_back(audio::kBgmNone);
    track_ = 0;
    // Puts the cursor back on the tune chosen earlier; without a match it stays on random. A
    // random choice was stored as the drawn tune, so on return the strip shows that tune.
    for (size_t i = 0; i < tracks_.size(); ++i)
        if (tracks_[i] == ctx.bgm_override) track_ = static_cast<int>(i);
    // write_strip indexes tracks_ with track_, so both must be ready before this point.
    if (strip_.load("DRIVE/cmn/B021_01_BGM_OBI00", 11)) write_strip();
    previous_bgm_ = audio::sys_sound().playing_bgm;
    footer_.load(20);
}

void TimeZoneScreen::choose(Flow& flow, const FlowInput& in, int age) {
    FlowContext& ctx = flow.context;
    timer_.tick(header_);
    const bool time_up = timer_.frames < 1;
    if (key_pressed(in, FlowKey::gas) || time_up) {
        decided_ = age;
        menu_tone(kToneDecide);
        ctx.night = night_;
        // In story the choice is also kept apart from ctx.night; the setting screen reads this
        // value to see that the zone has been chosen.
        if (ctx.mode == 1) ctx.story_night_override = night_;
        const int chosen = tracks_[track_];
        // Random is resolved once, here, so the log line below and the later screens work with the
        // drawn tune. The entry for no music is stored as it is.
        ctx.bgm_override = chosen == audio::kBgmRandom ? audio::random_bgm(bgm_type_) : chosen;
        if (previewed_ && previous_bgm_ >= 0) audio::sys_sound().bgm(previous_bgm_, 0);
        std::fprintf(stderr, "flow: frame %d: time zone %s%s, music %d %s%s\n", flow.frame,
                     night_ ? "night" : "morning", time_up ? " (time up)" : "", ctx.bgm_override,
                     audio::bgm_title(ctx.bgm_override).c_str(), chosen == audio::kBgmRandom ? " (random)" : "");
        out_all({&header_, &zone_, &strip_, &footer_});
        return;
    }
    const bool left = key_pressed(in, FlowKey::left), right = key_pressed(in, FlowKey::right);
    if (left || right) {
        const int before = night_;
        // Two fixed ends, no wrapping: right is 1 (night), left is 0 (morning), and right wins
        // when both are pressed. Pressing towards the end already chosen is silent.
        night_ = right ? 1 : 0;
        write_zone();
        if (night_ != before) menu_tone(kToneCursor);
        // A steering press ends the tick here; a waiting music_request_ stays set and is served on
        // a later tick.
        return;
    }
    if (key_pressed(in, FlowKey::view) || music_request_) {
        music_request_ = false;
        // Wraps from the last entry, no music, back to random. With 5 tunes there are 7 entries,
        // and (6 + 1) % 7 is 0.
        track_ = (track_ + 1) % static_cast<int>(tracks_.size());
        write_strip();
        const int id = tracks_[track_];
        // Ids below kBgmNone are played as a preview; any other entry stops the music. Both count
        // as a preview, so the earlier tune is restored either way.
        if (id < audio::kBgmNone)
            audio::sys_sound().bgm(id, 0);
        else
            audio::sys_sound().bgm_stop(0);
        previewed_ = true;
        std::fprintf(stderr, "flow: frame %d: music %d %s\n", flow.frame, id, audio::bgm_title(id).c_str());
    }
}

std::string TimeZoneScreen::tick(Flow& flow, const FlowInput& in) {
    const FlowContext& ctx = flow.context;
    const int age = age_.age(flow);
    if (age == 0) start(flow);
    if (age == 2) header_.set("out_anime_type", 0.0);
    if (age == 3) {
        header_.in(22, 0, header_colour(ctx.mode));
        footer_.in(ctx.mode == 2 ? 10 : 4, {1, 2});
        in_all({&zone_, &strip_});
        timer_ = FrameTimer{900, false};
        // Written by hand because the timer does not write the header until choose runs, which
        // waits for the header to come in.
        header_.set("time_countdown00", 15.0);
    }
    // The extra tick means input starts after the tick that saw the flag, at age 5 at the
    // earliest.
    if (age >= 4 && input_frame_ < 0 && layer_flag(header_, "get_scene_flag_in")) input_frame_ = age + 1;
    // A header that never comes in must not hold the play: its countdown then starts at once.
    if (age >= 4 && input_frame_ < 0 && !header_.loaded()) input_frame_ = age;
    if (input_frame_ >= 0 && age >= input_frame_ && decided_ < 0) choose(flow, in, age);

    std::string next;
    if (decided_ >= 0 && age - decided_ == 39) {
        const FlowCar& car = *ctx.selected_car();
        // An override of 0 or more replaces the car's own value; a negative one means none was
        // set. The setting screen starts from the same rule, so both see the same points.
        const int p = ctx.tune_power_override >= 0 ? ctx.tune_power_override : car.tune_power;
        const int h = ctx.tune_handling_override >= 0 ? ctx.tune_handling_override : car.tune_handling;
        // The or binds tighter than the conditional: more than 20 points, or story at any total,
        // leads to the setting. In time attack 10 + 10 goes straight to the loading picture, while
        // 11 + 10 goes through the setting.
        next = p + h > 20 || ctx.mode == 1 ? "setting" : ctx.mode == 3 ? "ghost_loading" : "ta_loading";
    }
    header_.tick();
    zone_.tick();
    strip_.tick();
    footer_.tick();
    return next;
}

// Accepts kind 1 with y from 532 to 645 at any x. It just leaves a request, since the change of
// tune needs the flow and belongs to tick.
bool TimeZoneScreen::mouse(int kind, float, float y, float) {
    if (kind != 1 || decided_ >= 0 || input_frame_ < 0 || y < 532 || y >= 646) return false;
    music_request_ = true;
    return true;
}

bool TimeZoneScreen::pointer(FlowPointerMap& map) {
    if (decided_ >= 0 || input_frame_ < 0) return true;
    // The item index and night_ share their numbering, 0 for morning and 1 for night.
    map.current = night_;
    map.add_items(zone_, 2, 0, "scn00/mc_item%02d/item_bg_pack00", 1.0f);
    map.fit_row();
    return true;
}

// ---------------------------------------------------------------------------------------------- setting

constexpr int kHp[24] = {360, 400, 420, 450, 470, 500, 530, 550, 580, 600, 620, 640,
                         660, 680, 700, 720, 740, 760, 780, 800, 815, 830, 835, 840};

// The horsepower the status line begins with: ASCII or full-width digits, read while three bytes remain.
// A number too long for an int (a damaged card file) is no horsepower: 0, as when none is there.
int status_hp(const std::string& status) {
    // 64 bits leave room for the digit that passes the limit: the value before it is at most
    // INT32_MAX, so ten times that plus 9 still fits and can be compared.
    int64_t hp = 0;
    const auto add = [&hp](int digit) {
        hp = hp * 10 + digit;
        return hp <= INT32_MAX;
    };
    // The bound keeps the reads of i + 1 and i + 2 inside the string. "840PS" has 5 bytes, so i
    // runs from 0 to 2, which covers the three digits.
    for (size_t i = 0; i + 3 <= status.size(); ++i) {
        const auto c = static_cast<unsigned char>(status[i]);
        if (c >= '0' && c <= '9') {
            if (!add(c - '0')) return 0;
            continue;
        }
        const auto c1 = static_cast<unsigned char>(status[i + 1]), c2 = static_cast<unsigned char>(status[i + 2]);
        // A full-width digit is three bytes in UTF-8, EF BC 90 to EF BC 99. Adding 2 here and the
        // loop's own step pass over the whole character.
        if (c == 0xEF && c1 == 0xBC && c2 >= 0x90 && c2 <= 0x99) {
            if (!add(c2 - 0x90)) return 0;
            i += 2;
            continue;
        }
        // Anything before the number is skipped; once a value other than 0 has been read, the
        // first character that is no digit ends it.
        if (hp != 0) break;
    }
    return static_cast<int>(hp);
}

// Powers 1 to 24 index the table from 0, so power 10 gives kHp[9], 600. From 25 on the last value
// holds, and 0 or less falls back to the car's status text.
int power_hp(int power, const FlowCar& car) {
    if (power >= 25) return 840;
    if (power >= 1) return kHp[power - 1];
    return status_hp(car.status);
}

// Shifts points between power_ and handling_, which are working copies. The car itself is not
// changed: the result goes into the context as overrides on the decision. The same screen serves
// time attack, versus, story and ghost plays, which differ in their texts, the lead-in and the
// screen that follows.
class SettingScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&setting_, &header_, &footer_}); }

private:
    void start(Flow& flow);
    void choose(Flow& flow, const FlowInput& in, int age);
    void write_values(const FlowCar& car);
    void move(bool left);

    ScreenClock age_;
    int decided_ = -1;
    int power_ = 0, handling_ = 0;
    int course_ = 0;
    int episode_ = 80;
    // The side pressed last, 0 for left and 1 for right, as the layout's key_select00 takes it.
    int last_side_ = 1;
    int vs_area_ = -1, vs_ramp_ = -1;
    bool time_attack_ = true, versus_ = false;
    // The age at which the header and footer start to load; the later steps in tick count from it.
    int lead_in_ = 47;
    int countdown_ = 0;
    bool paused_ = false;
    MenuHeader header_;
    MenuFooter footer_;
    MenuLayer setting_;
};

void SettingScreen::start(Flow& flow) {
    const FlowContext& ctx = flow.context;
    time_attack_ = ctx.mode == 2;
    versus_ = ctx.mode == 4;
    // The versus area and start ramp as the versus wait screen agreed them (-1: none yet).
    vs_area_ = versus_ ? ctx.versus_area : -1;
    vs_ramp_ = versus_ ? ctx.versus_ramp : -1;
    if (!flow.background_shown) {
        if (!time_attack_ && flow.background_layer) flow.background_layer->set("sel_select00", 1.0);
        flow.background_in();
    }
    const FlowCar& car = *ctx.selected_car();
    power_ = ctx.tune_power_override >= 0 ? ctx.tune_power_override : car.tune_power;
    handling_ = ctx.tune_handling_override >= 0 ? ctx.tune_handling_override : car.tune_handling;
    // A negative id becomes 0, because write_values uses course_ to look up a table row and
    // dereferences it.
    course_ = std::max(0, honor_ta_course_id(ctx.ta_course));
    episode_ = story_episode_index(ctx);
    // write_values reads the points, the mode flags and the course, episode or versus place, so it
    // comes after all of them are set.
    if (setting_.load("DRIVE/cmn/B021_02_SETTING00", 10)) {
        setting_.set("get_scene_inout", 0.0);
        setting_.set("event_select00", 0.0);
        write_values(car);
    }
    const bool story_zone_set = ctx.mode == 1 && ctx.story_night_override >= 0;
    // Ghost plays, and story without a chosen time zone, start after 4 ticks; time attack, versus
    // and story with a zone set wait 47.
    lead_in_ = !time_attack_ && !versus_ && !story_zone_set ? 4 : 47;
}

void SettingScreen::write_values(const FlowCar& car) {
    const int s = power_ + handling_;
    // The gauge limit follows the total: up to 30 points give 0, 31 to 33 give 1 to 3, and 34 or
    // more give 4. Moving a point keeps the total, so the limit does not change on this screen.
    setting_.set("gauge_volume_max00", static_cast<double>(s >= 34 ? 4 : s == 33 ? 3 : s == 32 ? 2 : s == 31 ? 1 : 0));
    setting_.set("gauge_volume00", static_cast<double>(power_));
    setting_.set("gauge_volume01", static_cast<double>(handling_));
    setting_.set("power_num00", static_cast<double>(power_hp(power_, car)));
    setting_.set("key_select00", static_cast<double>(last_side_));
    setting_.set("mode_select00", time_attack_ ? 2.0 : versus_ ? 3.0 : 0.0);
    // The same field carries a different number by mode: the menu position in time attack, a lamp
    // id from the area in versus, and the episode index otherwise.
    const int course_select =
        time_attack_ ? ta_course_position(course_) : versus_ ? flow_vs_lamp_course_id(vs_area_) : episode_;
    setting_.set("course_select00", static_cast<double>(course_select));
    setting_.set("flg_ex_pvp", 0.0);
    if (versus_) {
        // Ramps 35 and 36 take a fixed area text and no course name. A negative area or ramp, not
        // agreed yet, leaves its text empty.
        const bool ex = vs_ramp_ == 35 || vs_ramp_ == 36;
        setting_.set_text("area_name00", ex ? msgdb("drive_common_1_17") : vs_area_ < 0 ? "" : flow_area_name(vs_area_));
        setting_.set_text("course_name00", ex || vs_ramp_ < 0 ? "" : flow_ramp_text(vs_ramp_, 1));
        setting_.set_text("ramp_name00", vs_ramp_ < 0 ? "" : flow_ramp_text(vs_ramp_, 2));
    } else if (time_attack_) {
        const TaCourse& c = *ta_course(course_);
        // An empty start key means there is no ramp text; the layout's start texture is switched
        // on instead.
        const std::string ramp = c.start_key[0] ? msgdb(c.start_key) : std::string();
        setting_.set_text("area_name00", "");
        setting_.set_text("course_name00", msgdb(course_ == 5 ? "drive_common_2_56" : c.name_key));
        setting_.set_text("ramp_name00", ramp);
        setting_.set("start_tex_visible00", ramp.empty() ? 1.0 : 0.0);
    } else {
        const std::array<std::string, 3> texts = story_start_texts(episode_);
        setting_.set_text("area_name00", texts[0]);
        setting_.set_text("course_name00", texts[1]);
        setting_.set_text("ramp_name00", texts[2]);
    }
}

// Left moves a point from power to handling, right the other way; a car needs 20 points in all to shift,
// the receiver stays below 20 (below 24 from 30 points on) and the giver keeps more than 10.
void SettingScreen::move(bool left) {
    // The references let one body serve both directions. From 17 and 17 the total of 34 sets the
    // cap to 24, so seven left presses reach 10 and 24, and the eighth does nothing. A giver at 11
    // can still give and ends at 10.
    int& giver = left ? power_ : handling_;
    int& receiver = left ? handling_ : power_;
    const int s = power_ + handling_;
    const int cap = s >= 30 ? 24 : 20;
    if (s >= 20 && receiver < cap && giver > 10) {
        --giver;
        ++receiver;
        menu_tone(kToneCursor);
    }
}

void SettingScreen::choose(Flow& flow, const FlowInput& in, int age) {
    FlowContext& ctx = flow.context;
    if (menu_countdown_runs(header_, paused_) && countdown_ > 0) --countdown_;
    header_.set("time_countdown00", static_cast<double>((countdown_ + 59) / 60));
    if (key_pressed(in, FlowKey::gas) || countdown_ < 1) {
        decided_ = age;
        menu_tone(kToneDecide);
        // Both are written even when no point was moved, so from here on the context's values take
        // precedence over the car's.
        ctx.tune_power_override = power_;
        ctx.tune_handling_override = handling_;
        std::fprintf(stderr, "flow: frame %d: setting P %d / H %d%s\n", flow.frame, power_, handling_,
                     countdown_ < 1 ? " (time up)" : "");
        out_all({&setting_, &header_, &footer_});
        return;
    }
    const bool left = key_pressed(in, FlowKey::left), right = key_pressed(in, FlowKey::right);
    if (!left && !right) return;
    move(left);
    // The side follows the key even when move refused the point, so the values are rewritten in
    // both cases.
    last_side_ = left ? 0 : 1;
    write_values(*ctx.selected_car());
}

std::string SettingScreen::tick(Flow& flow, const FlowInput& in) {
    const FlowContext& ctx = flow.context;
    const int age = age_.age(flow);
    if (age == 0) start(flow);
    const int d = lead_in_;
    if (age == d) {
        header_.load(20);
        footer_.load(20);
    }
    if (age == d + 2) header_.set("out_anime_type", 0.0);
    if (age == d + 3) {
        header_.set("header_layout_sel00", 1.0);
        header_.set("sub_info00", 1.0);
        header_.set("sub_icon00", 2.0);
        header_.set_text("sub_txt00", msgdb("B021_2_1"));
        // countdown_ starts out as 0, which choose takes as time up, so it must be set before
        // choose first runs at d + 5.
        countdown_ = 900;
        header_.set("time_countdown00", 15.0);
        header_.in(23, 0, header_colour(ctx.mode));
        footer_.in(time_attack_ ? 10 : 4, {1, 2});
        in_all({&setting_});
    }
    if (age >= d + 5 && decided_ < 0) choose(flow, in, age);

    std::string next;
    // Ghost plays and time attack have their own loading screens; the other modes, versus
    // included, go on to the tips.
    if (decided_ >= 0 && age - decided_ == 31)
        next = ctx.mode == 3 ? "ghost_loading" : time_attack_ ? "ta_loading" : "story_tips";
    header_.tick();
    footer_.tick();
    setting_.tick();
    return next;
}

// ---------------------------------------------------------------------------------------------- loading

class TaLoadingScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&loading_}); }

private:
    void load_picture(int position, bool night);

    ScreenClock age_;
    // 0 waits for the cover, 1 shows the picture, 2 fades it out, 3 has handed over to the race.
    // It moves forward only, so each fade is started once and the race is named once.
    int phase_ = 0;
    MenuLayer loading_;
};

// Swaps the course's picture into the loaded layout. The texture to replace has the same name by
// day and by night; only the file path differs. When the picture is missing, the layout keeps its
// own texture.
void TaLoadingScreen::load_picture(int position, bool night) {
    const std::string path = std::string("/data_jp/menu/raceTex/Battle/cmn_loading_img_") + (night ? "n" : "d") +
                             ta_loading_suffix(position) + ".nut";
    const GpuTexture* picture = run_picture(game_root() + path, "flow: no course loading picture " + path, true);
    if (!picture) return;
    if (!loading_.replace_atlas("cmn_loading_img_d00_00.tga", *picture))
        std::fprintf(stderr, "flow: the course loading layout lacks cmn_loading_img_d00_00.tga\n");
}

std::string TaLoadingScreen::tick(Flow& flow, const FlowInput&) {
    FlowContext& ctx = flow.context;
    const int age = age_.age(flow);
    const int position = ta_course_position_of(ctx.ta_course);
    if (age == 0) {
        if (flow.net_icon_layer) flow.net_icon_layer->out();
        flow.fade_out(0.5f, false);
    }
    if (age == 1 && flow.preload_hook) flow.preload_hook(ctx, "", {}, "");
    // The layout must be loaded before its texture can be replaced; the values follow one tick
    // later, before the picture comes in.
    if (age == 6 && loading_.load("DRIVE/time_attack/B081_03_COURSE_LOADING00", 10))
        load_picture(position, ctx.night == 1);
    if (age == 7) {
        loading_.set("loadwait00", 1.0);
        loading_.set("course_name", static_cast<double>(position));
        // The layout counts the other way round from ctx.night: 0 is night and 1 is day.
        loading_.set("time_zone", ctx.night == 1 ? 0.0 : 1.0);
        loading_.set("sound_track_id", static_cast<double>(audio::sound_track_id(ctx.race_bgm_id())));
    }
    if (age >= 8) {
        // Starting at age 8 makes sure the layout has had its load and its values, even if the
        // screen was covered earlier.
        if (phase_ == 0 && flow.fade_state == kFlowFadeCovered) {
            phase_ = 1;
            flow.fade_in(0.5f);
            if (loading_.loaded()) loading_.in();
        }
        // Keeps the loading picture up until at least age 235, just under 4 seconds at 60 ticks a
        // second.
        if (age >= 235 && phase_ == 1) {
            phase_ = 2;
            flow.fade_out(0.5f, true);
        }
    }
    std::string next;
    // The layout goes out only under the full cover, so the player does not see it vanish before
    // the race takes over.
    if (phase_ == 2 && flow.fade_state == kFlowFadeCovered) {
        phase_ = 3;
        if (loading_.loaded()) loading_.out();
        std::fprintf(stderr, "flow: frame %d: course loading out, the race\n", flow.frame);
        next = kFlowRace;
    }
    loading_.tick();
    return next;
}

// These objects register the screens when the program starts. The names must match the strings the
// tick methods return as the next screen, such as "time_zone" and "setting".
const FlowScreenRegistrar g_ta_course("ta_course", [] { return std::make_unique<CourseSelectScreen>(); });
const FlowScreenRegistrar g_time_zone("time_zone", [] { return std::make_unique<TimeZoneScreen>(); });
const FlowScreenRegistrar g_setting("setting", [] { return std::make_unique<SettingScreen>(); });
const FlowScreenRegistrar g_ta_loading("ta_loading", [] { return std::make_unique<TaLoadingScreen>(); });

}  // namespace
}  // namespace vl
