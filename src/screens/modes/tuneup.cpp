// The story tune-up after a race that completed a tuning step: the player picks power or handling for the
// next step ("tune_up"), then sees the parts fitted for it ("set_parts").
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/sys_sound.h"
#include "data/car_ids.h"
#include "data/folders.h"
#include "data/msgdb.h"
#include "data/nut.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_car.h"
#include "flow/driver/menu_header.h"
#include "gpu/arena.h"
#include "gpu/texture.h"
#include "hud/speedometer.h"
#include "screens/post_race/after_race.h"
#include "screens/modes/car_facts.h"
#include "screens/screen_kit.h"
#include "screens/modes/tuneup.h"

namespace vl {

namespace {

// tuning_step relies on the row order: 0..9 are power steps by the power count, 10..19 handling
// steps by the handling count plus ten, 20..33 shared steps by the total, 34 and 35 the unbalance
// warnings, and 36..40 stand in for rows 0, 0, 1, 15 and 17 on certain cars. A row inserted in the
// middle shifts the meaning of all later ones. Pointers left out of a row are null, but a missing
// title has to be an empty string, because write_parts reads its first character unchecked.
const TuningRow kTuning0[41] = {
    {"1_0", {"2_0", "2_1"}, {"3_0"}, 0, 1},
    {"1_3", {"2_7", "2_8"}, {"3_3", "3_4"}, 3, 4},
    {"1_4", {"2_9", "2_10", "2_11"}, {"3_5", "3_6", "3_117"}, 4, 7},
    {"1_5", {"2_12", "2_13", "2_14"}, {"3_7", "3_8"}, 5, 1},
    {"1_6", {"2_15", "2_16"}, {"3_9", "3_10"}, 6, 7},
    {"1_7", {"2_17", "2_18"}, {"3_11", "3_12"}, 7, 7},
    {"1_8", {"2_19", "2_20", "2_21", "2_22"}, {"3_13", "3_118"}, 8, 7},
    {"1_9", {"2_23", "2_24"}, {"3_14", "3_15"}, 9, 7},
    {"1_10", {"2_25", "2_26"}, {"3_16", "3_17"}, 10, 7},
    {"1_11", {"2_27", "2_28", "2_29"}, {"3_18", "3_19"}, 11, 1},
    {"1_12", {"2_30", "2_31", "2_32", "2_33"}, {"3_20", "3_21"}, 12, 5},
    {"1_13", {"2_34", "2_35"}, {"3_22", "3_23", "3_119"}, 13, 5},
    {"1_14", {"2_36", "2_37"}, {"3_24", "3_25"}, 14, 5},
    {"1_15", {"2_38", "2_39", "2_40", "2_41"}, {"3_26", "3_27", "3_120"}, 15, 5},
    {"1_16", {"2_42", "2_43", "2_44"}, {"3_28"}, 16, 5},
    {"1_17", {"2_45", "2_46"}, {"3_29", "3_30"}, 17, 4},
    {"1_18", {"2_47", "2_48", "2_49"}, {"3_31", "3_32", "3_121"}, 18, 3},
    {"1_19", {"2_50", "2_51", "2_52"}, {"3_33", "3_34", "3_122"}, 19, 1},
    {"1_20", {"2_53", "2_54", "2_55"}, {"3_35", "3_36"}, 20, 5},
    {"1_21", {"2_56", "2_57", "2_58", "2_59"}, {"3_37", "3_38", "3_123"}, 21, 1},
    {"1_22", {"2_60", "2_61", "2_62", "2_63"}, {"3_39", "3_40"}, 22, 7},
    {"1_23", {"2_64", "2_65"}, {"3_41", "3_42", "3_43"}, 23, 7},
    {"1_3", {"2_66", "2_67"}, {"3_44", "3_45"}, 3, 3},
    {"1_25", {"2_68", "2_69", "2_70", "2_71", "2_72"}, {"3_46", "3_47"}, 24, 7},
    {"1_26", {"2_73", "2_74", "2_75"}, {"3_48", "3_49"}, 25, 7},
    {"1_9", {"2_76", "2_77", "2_78"}, {"3_50", "3_51"}, 9, 7},
    {"1_6", {"2_79", "2_80", "2_81", "2_82"}, {"3_52", "3_53"}, 26, 7},
    {"1_29", {"2_83", "2_84"}, {"3_54", "3_55"}, 27, 1},
    {"1_30", {"2_85", "2_86", "2_87", "2_88"}, {"3_56", "3_57"}, 8, 7},
    {"1_11", {"2_89", "2_90", "2_91"}, {"3_58", "3_59"}, 11, 1},
    {"", {"2_92", "2_93", "2_94"}, {"3_60", "3_61"}, -1, 6},
    {"", {"2_95", "2_96", "2_97", "2_229"}, {"3_62", "3_63", "3_106"}, -1, 6},
    {"", {"2_215", "2_216", "2_217"}, {"3_107", "3_108"}, -1, 6},
    {"", {"2_218", "2_219"}, {"3_109", "3_110", "3_111"}, -1, 6},
    {"", {"2_98", "2_99"}, {}, -1, 6},
    {"", {"2_100", "2_101"}, {}, -1, 6},
    {"1_1", {"2_2", "2_3"}, {"3_1"}, 1, 7},
    {"1_2", {"2_4", "2_5", "2_6"}, {"3_2"}, 2, 7},
    {"1_3", {"2_7", "2_8"}, {"3_3", "3_4", "3_103"}, 3, 4},
    {"1_61", {"2_45", "2_46"}, {"3_104", "3_30"}, 17, 4},
    {"1_62", {"2_50", "2_51", "2_52"}, {"3_105", "3_34", "3_111"}, 19, 6},
};

// Same layout up to row 37. Its last index is repeated as the upper bound in tuning_row, so a row
// added here is reached only once that bound is raised too.
const TuningRow kTuning1[38] = {
    {"1_0", {"2_102", "2_103", "2_104"}, {"3_1"}, 0, 7},
    {"1_3", {"2_105", "2_106", "2_107"}, {"3_3", "3_4"}, 3, 4},
    {"1_4", {"2_108"}, {"3_5", "3_6", "3_117"}, 4, 0},
    {"1_5", {"2_109"}, {"3_7", "3_8"}, 5, 1},
    {"1_6", {"2_110", "2_111"}, {"3_9", "3_10"}, 6, 0},
    {"1_7", {"2_112"}, {"3_11", "3_12"}, 7, 0},
    {"1_8", {"2_113"}, {"3_13", "3_118"}, 8, 0},
    {"1_9", {"2_114"}, {"3_14", "3_15"}, 9, 0},
    {"1_10", {"2_115"}, {"3_16", "3_17"}, 10, 0},
    {"1_11", {"2_116", "2_117"}, {"3_18", "3_19"}, 11, 1},
    {"1_12", {"2_118", "2_119"}, {"3_20", "3_21"}, 12, 5},
    {"1_42", {"2_120"}, {"3_64", "3_65"}, 39, 4},
    {"1_14", {"2_121", "2_122"}, {"3_24", "3_25"}, 14, 5},
    {"1_46", {"2_123"}, {"3_70", "3_71"}, 43, 0},
    {"1_45", {"2_124"}, {"3_68", "3_69"}, 42, 4},
    {"1_44", {"2_125"}, {"3_66", "3_67"}, 41, 1},
    {"1_18", {"2_126", "2_127"}, {"3_72", "3_73"}, 18, 3},
    {"1_48", {"2_128"}, {"3_74", "3_75"}, 45, 1},
    {"1_20", {"2_129", "2_130"}, {"3_35", "3_36"}, 20, 4},
    {"1_50", {"2_131"}, {"3_76", "3_77"}, 47, 4},
    {"1_51", {"2_132"}, {"3_78", "3_79", "3_80"}, 48, 0},
    {"1_52", {"2_133", "2_134"}, {"3_81", "3_82"}, 49, 0},
    {"1_53", {"2_135", "2_136"}, {"3_83", "3_84"}, 50, 4},
    {"1_54", {"2_137"}, {"3_85", "3_86"}, 51, 0},
    {"1_55", {"2_138"}, {"3_87", "3_88"}, 52, 0},
    {"1_56", {"2_139"}, {"3_89", "3_90"}, 53, 0},
    {"1_57", {"2_140"}, {"3_91", "3_92"}, 54, 0},
    {"1_58", {"2_141", "2_142"}, {"3_93", "3_94"}, 55, 0},
    {"1_59", {"2_143", "2_144", "2_145"}, {"3_95", "3_96"}, 56, 0},
    {"1_60", {"2_146"}, {"3_97", "3_98"}, 57, 1},
    {"", {"2_147"}, {"3_99", "3_100"}, -1, 6},
    {"", {"2_148", "2_149"}, {"3_101", "3_102"}, -1, 6},
    {"", {"2_220", "2_221"}, {"3_112", "3_113"}, -1, 6},
    {"", {"2_222", "2_223"}, {"3_114", "3_115", "3_116"}, -1, 6},
    {"", {"2_150", "2_151"}, {}, -1, 6},
    {"", {"2_152"}, {}, -1, 6},
    {"1_1", {"2_102", "2_103", "2_104"}, {"3_1"}, 1, 7},
    {"1_1", {"2_102", "2_103", "2_104"}, {"3_1"}, 1, 7},
};

// Indexes into both tables. These rows hold message lines but no title, parts or picture.
constexpr int kWarnPowerRow = 34, kWarnHandlingRow = 35;

// The id lists in this file hold these ids, so a visual model id has to be converted before it is
// compared with them.
int car_id(const FlowCar& car) { return car_id_of_visual(car_visual_model_id(car.player_car)); }

bool in_list(int id, std::initializer_list<int> ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The parts pictures of TunningParts.nut by number, made for the whole run; null when the file lacks one.
const GpuTexture* parts_picture(int picture) {
    // std::map keeps its elements in place when others are added, so a pointer handed out stays
    // good while later pictures load. A failed load is not stored, so the next request for that
    // picture reads the file and logs again.
    static std::map<int, GpuTexture> cache;
    if (auto it = cache.find(picture); it != cache.end()) return &it->second;
    std::vector<NutFile> files;
    const std::string path = game_root() + "/data_jp/flash/DRIVE/story_mode/TunningParts.nut";
    // Only the first texture set is used, and picture 57 needs at least 58 textures in it. The
    // number must not be negative; write_parts checks that before it calls.
    if (!nut_load_all(path, files) || files.empty() || int(files.front().textures.size()) < picture + 1) {
        std::fprintf(stderr, "flow: no TunningParts.nut picture %d\n", picture);
        return nullptr;
    }
    // The cached texture outlives the screen that first asked for it, so it is made while this
    // guard is in scope.
    const GpuKeep keep;
    return &cache.emplace(picture, make_texture(files.front().textures[size_t(picture)])).first->second;
}

// "tune_up": power or handling for the next step, 10 seconds to choose.
class TuneUpScreen : public FlowScreen {
public:
    // Frames count from the first tick: 0 copies the car and loads, 2 writes the gauges, 3 starts
    // the in-animations and the clock, and 4 is the first that reads input. The order matters,
    // since write_gauges uses the car and cursor set by begin, and timer is 0 until show sets it,
    // which the input block would take as time up.
    std::string tick(Flow& flow, const FlowInput& in) override {
        if (start < 0) start = flow.frame;
        const int f = flow.frame - start;
        FlowContext& ctx = flow.context;
        if (f == 0) begin(flow);
        if (f == 1) footer.load(20);
        if (f == 2) write_gauges();
        if (f == 3) show();
        // Input waits for the header's in-animation; without a header movie there is nothing to wait for.
        if (f >= 4 && exit_count < 0 && (layer_flag(header, "get_scene_flag_in") || !header.loaded())) {
            if (menu_countdown_runs(header, paused) && timer > 0) --timer;
            // Rounds up to whole seconds at 60 ticks each: 600 and 541 show 10, 540 shows 9, and 0
            // appears only when the time is up.
            header.set("time_countdown00", (timer + 59) / 60);
            // Time running out takes whatever the cursor is on. Gas is tested before the
            // directions, so a direction pressed in the same tick is ignored.
            if (key_pressed(in, FlowKey::gas) || timer <= 0)
                confirm(flow);
            else if (key_pressed(in, FlowKey::right))
                move(0);
            else if (key_pressed(in, FlowKey::left))
                move(1);
        }
        main.tick();
        header.tick();
        footer.tick();
        // confirm sets 0 and this test runs in the same tick, so the next screen is named 26 ticks
        // after the choice. The layers go on ticking meanwhile, which lets their out-animations
        // play.
        if (exit_count >= 0 && exit_count++ == 26) return story_after_race_next(ctx, "tune_up");
        return {};
    }

    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&main, &header, &footer}); }

private:
    int sum() const { return car.tune_power + car.tune_handling; }

    void begin(Flow& flow) {
        show_background(flow);
        // A copy, so this screen keeps the counts from before the step even after confirm has
        // changed the car on the card. selected_car must not return null here.
        car = *flow.context.selected_car();
        special = car_special_tune(car);
        cursor = tune_up_cursor_start(car) ? 1 : 0;
        audio::sys_sound().bgm(6, 1000);
        main.load(special ? "DRIVE/story_mode/B061_08_TUNING01" : "DRIVE/story_mode/B061_08_TUNING00", 10);
        header.load(20);
        std::fprintf(stderr, "flow: frame %d: tune-up (B061_8) %d / %d, cursor %s\n", flow.frame, int(car.tune_power),
                     int(car.tune_handling), cursor ? "handling" : "power");
    }

    void show() {
        const int s = sum();
        main.in();
        // Special-tune cars keep one title; the others change theirs with the total: 19 gives 43,
        // 20 gives 44 and 30 gives 45.
        header.set("title_txt00", special ? 46 : s < 20 ? 43 : s < 30 ? 44 : 45);
        header.set("header_layout_sel00", 1.0);
        header.set("sub_info00", 1.0);
        header.set("sub_icon00", 2.0);
        header.set_text("sub_txt00", msgdb("B061_9_0"));
        header.set("header_bg_color00", 0.0);
        header.set("header_color00", 1.0);
        // The qualified name calls the base class's in() directly, past any in() that MenuHeader
        // declares itself. The footer is started the same way.
        header.MenuLayer::in();
        footer.set("key_select00", 1.0);
        footer.set("key_select01", 2.0);
        footer.set("footer_color00", 4.0);
        footer.MenuLayer::in();
        timer = 600;
        paused = false;
        header.set("time_countdown00", 10.0);
    }

    // Right asks for power (0), left for handling (1); below 20 steps an axis at its cap of 10 is not offered.
    void move(int asked) {
        const int axis = asked == 0 ? car.tune_power : car.tune_handling;
        // A refused move leaves cursor, gauges and sound alone. At 10 / 6 power is refused, while
        // from a total of 20 on either axis can be asked for.
        if (asked == cursor || (sum() <= 19 && axis == 10)) return;
        cursor = asked;
        write_gauges();
        menu_tone(kToneCursor);
    }

    // Takes the step and leaves its outcome for set_parts: story_parts_a is the axis (0 power, 1
    // handling) and story_parts_b the table row of the step.
    void confirm(Flow& flow) {
        FlowContext& ctx = flow.context;
        menu_tone(kToneDecide);
        const bool handling = cursor == 1;
        ctx.result.story_parts_a = cursor;
        // The counts here are those from before the step, so 7 / 5 with power gives row 7, not 8.
        // Warnings are off, because row 34 or 35 would leave set_parts without parts to list.
        ctx.result.story_parts_b = tuning_step(car, !handling, false);
        bool stepped;
        FlowCar after;
        // Without a card car the step is taken on a local copy that only feeds the log line.
        if (FlowCar* card = ctx.card_car()) {
            stepped = car_tune_up(*card, handling);
            after = *card;
        } else {
            after = car;
            stepped = car_tune_up(after, handling);
        }
        std::fprintf(stderr, "flow: frame %d: tune-up %s%s -> %d / %d (%s)\n", flow.frame,
                     handling ? "handling" : "power", timer < 1 ? " (time up)" : "", int(after.tune_power),
                     int(after.tune_handling), stepped ? after.status.c_str() : "capped");
        main.out();
        header.out();
        footer.out();
        exit_count = 0;
    }

    // Previews the car as it would be after the step under the cursor, so it runs again on each
    // accepted move. The step number, title and picture are looked up by the counts before the
    // step.
    void write_gauges() {
        if (!main.loaded()) return;
        const int p = car.tune_power, h = car.tune_handling, s = p + h;
        const bool power = cursor == 0;
        const int p1 = power ? p + 1 : p, h1 = power ? h : h + 1;
        int warning = 0;
        if (s <= 19) {
            // Measured on the previewed counts: 5 / 3 with power previews 6 / 3, a lead of three,
            // and warns. This is the same limit as p >= h + 2 in tuning_step; the two have to
            // change together, or the alert and the text disagree.
            if (p1 >= h1 + 3 && power)
                warning = 1;
            else if (h1 >= p1 + 3 && !power)
                warning = 2;
        }
        // Stays 0 up to a total of 29, then gives 1 for 30, 2 for 31 and so on.
        main.set("gauge_volume_max00", std::max(s - 29, 0));
        main.set("gauge_volume00", p1);
        main.set("gauge_volume01", h1);
        // The flags are the inverse of the choice: gauge 00 carries the power count, and its flag
        // is true while handling is chosen.
        main.set("gauge_select00", as::Value::boolean(!power));
        main.set("gauge_select01", as::Value::boolean(power));
        main.set("alert_select00", warning);
        main.set("tuning_select00", picture_frame(p, h, power));
        // While a warning is active this is already the warning row, whose title is empty, so only
        // the step number remains in the title field.
        const int step = tuning_step(car, power, true);
        const int message = warning == 1 ? kWarnPowerRow : warning == 2 ? kWarnHandlingRow : step;
        const TuningRow& title_row = tuning_row(special, step);
        const TuningRow& lines_row = tuning_row(special, message);
        // The total counts the steps already done, so a car at 7 / 5 is choosing STEP13.
        main.set_text("tuning_info00", full_width("STEP" + std::to_string(s + 1)) + "\u3000" + tuning_msg(title_row.title));
        // All five fields are written each time; a null line gives an empty text and so clears
        // what the other cursor position left.
        for (int i = 0; i < 5; ++i) {
            const std::string text = tuning_msg(lines_row.lines[i]);
            main.set_text("tuning_msg00_0" + std::to_string(i), text);
            main.set_text("tuning_msg01_0" + std::to_string(i), text);
        }
    }

    // Special-tune frames follow the counts directly: power, handling plus ten, then the total
    // from 20 on. Ordinary cars have three frames, 0..2, for the first power step, so their later
    // frames sit two higher: 5 / 3 gives 7 for power and 15 for handling, and a total of 24 gives
    // 26.
    int picture_frame(int p, int h, bool power) const {
        const int s = p + h;
        if (special) return s >= 20 ? s : power ? p : h + 10;
        // The same split as rows 0, 36 and 37 in tuning_step. It has to come before the general
        // rule, which would give frame 2 to all these cars.
        if (power && p == 0) {
            const int id = car_id(car);
            return (id == 55 || id == 130) ? 2 : meter_na_car(id) ? 1 : 0;
        }
        if (s < 20) return power ? p + 2 : h + 12;
        return s + 2;
    }

    // Negative until the first tick. Nothing sets this or exit_count back, so a new visit needs a
    // new object.
    int start = -1;
    FlowCar car;
    bool special = false;
    int cursor = 0;
    int exit_count = -1;
    int timer = 0;
    bool paused = false;
    MenuLayer main;
    MenuHeader header;
    MenuFooter footer;
};

// "set_parts": the parts of the step just taken, the horsepower before and after, and at 20, 30 and 34
// steps the complete-tuning panel.
class SetPartsScreen : public FlowScreen {
public:
    // Takes no input: the flags of the fitting animation and the timers in step carry the screen
    // to its end. The texts are written on frame 2, before the in-animations start on frame 3.
    std::string tick(Flow& flow, const FlowInput&) override {
        if (start < 0) start = flow.frame;
        const int f = flow.frame - start;
        FlowContext& ctx = flow.context;
        if (f == 0) begin(flow);
        if (f == 2 && main.loaded()) write_parts(ctx);
        if (f == 3) {
            header.set("header_bg_color00", 0.0);
            header.set("header_color00", 1.0);
            // Zero-based: a car at 8 steps after the tune-up gives 7.
            header.set("title_txt00", sum() - 1);
            header.set("title_txt01", std::max(ctx.result.story_parts_a, 0));
            header.in();
            main.in();
        }
        if (f >= 4 && exit_count < 0) step();
        if (f >= 1) car_view.tick();
        main.tick();
        panel.tick();
        header.tick();
        if (exit_count >= 0 && exit_count++ == 26) return story_after_race_next(ctx, "set_parts");
        return {};
    }

    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&main, &panel, &header}); }
    void offscreen() override { car_view.render(); }

private:
    int sum() const { return car.tune_power + car.tune_handling; }

    void begin(Flow& flow) {
        show_background(flow);
        car = *flow.context.selected_car();
        special = car_special_tune(car);
        const int s = sum();
        // Only exact totals bring the panel: 20 gives 1, 30 gives 2, and 34 gives 4 on a
        // special-tune car or 3 on others. A total of 21 gives 5, which step reads as no panel.
        panel_kind = s == 20 ? 1 : s == 30 ? 2 : s == 34 ? (special ? 4 : 3) : 5;
        if (header.load("DRIVE/CMN_HEADER01", 20)) header.set("out_anime_type", 0.0);
        main.load("DRIVE/story_mode/B061_09_SET_PARTS00", 10);
        panel.load("DRIVE/story_mode/B061_09_01_COMP_TUNNING00", 15);
        if (main.loaded()) {
            // The car turns with its tune before the race; the new parts go on when the fitting animation ends.
            FlowCar shown = car;
            shown.tune_power = flow.context.result.tune_power;
            shown.tune_handling = flow.context.result.tune_handling;
            if (car_view.open({&shown}, "data/motion/TuningRotationHeight03.MED", true, 1360, 768, 0))
                car_view.put(main, "cmn_car_dummy00.tga", false);
        }
        std::fprintf(stderr, "flow: frame %d: set parts (B061_9) %d / %d%s\n", flow.frame, int(car.tune_power),
                     int(car.tune_handling), panel_kind != 5 ? " with the complete-tuning panel" : "");
    }

    void write_parts(const FlowContext& ctx) {
        // Uses the row saved by confirm, because the car's counts may already include the step and
        // tuning_step would then give the following one.
        const TuningRow& row = tuning_row(special, std::max(ctx.result.story_parts_b, 0));
        std::vector<std::string> parts;
        for (const char* key : row.parts)
            if (key && *key) parts.push_back(tuning_msg(key));
        // Only the two counts differ from the current car, so the two horsepower figures show the
        // effect of the tuning alone.
        FlowCar before = car;
        before.tune_power = ctx.result.tune_power;
        before.tune_handling = ctx.result.tune_handling;
        // Icon 7 is replaced by the car's own, for instance 3 for car id 59.
        main.set("icon_close_txt00", row.icon == 7 ? parts_icon_kind(car_id(car)) : row.icon);
        // The highest index in the list: three parts give 2, one gives 0 and none gives -1. The
        // size is made an int first, since an unsigned 0 minus 1 would wrap.
        main.set("window_txt00", int(parts.size()) - 1);
        main.set("pre_power_txt00", car_horsepower(before));
        main.set("cur_power_txt00", car_horsepower(car));
        main.set("tunning_title_txt00", std::max(ctx.result.story_parts_a, 0));
        main.set("car_set_state00", 1.0);
        main.set("gauge_volume00", 10.0);
        main.set("step_txt00", sum());
        main.set("get_scene_flag_wait", 1.0);
        main.set("car_motion_flag", 0.0);
        main.set_text("tuning_contents_txt00", *row.title ? "[" + tuning_msg(row.title) + "]" : std::string());
        for (size_t i = 0; i < 3; ++i) main.set_text("b0609_txt0" + std::to_string(i), i < parts.size() ? parts[i] : "");
        // Picture -1 keeps the atlas as it was loaded; so does a picture that cannot be read, and
        // the screen goes on.
        if (row.picture >= 0) {
            if (const GpuTexture* picture = parts_picture(row.picture);
                picture && !main.replace_atlas("cmn_tuning_parts_img00.tga", *picture))
                std::fprintf(stderr, "flow: B061_09_SET_PARTS00 has no cmn_tuning_parts_img00.tga atlas\n");
        }
        if (panel.loaded()) panel.set("tunning_comp_select00", panel_kind);
    }

    // Passes through states 0, 2 and 3, at most one change a tick. At the flash the 3D car gets
    // its new tune, at the finish flag a wait of 180 ticks begins, and after it either the panel
    // comes in for 240 ticks or the screen leaves.
    void step() {
        // Without the main movie there are no flags to wait for, so this jumps to the finished
        // state and the screen can still end.
        if (!main.loaded()) {
            state = 3;
            finish_timer = 0;
        } else if (state == 0 && layer_flag(main, "get_scene_flag_flash_out")) {
            state = 2;
            car_view.set_tune(0, car.tune_power, car.tune_handling);
        } else if (state == 2 && layer_flag(main, "tunning_finish_flag")) {
            state = 3;
            finish_timer = 180;
        } else if (state == 3 && finish_timer > 0) {
            --finish_timer;
        }
        const bool done = state == 3 && finish_timer < 1;
        // A panel movie that did not load counts as no panel, so the screen leaves as soon as the
        // wait is over.
        if (panel_kind != 5 && panel.loaded()) {
            if (panel_shown) {
                if (--panel_countdown <= 0) leave();
            } else if (done) {
                panel.in();
                panel_countdown = 240;
                panel_shown = true;
            }
        } else if (done) {
            leave();
        }
    }

    // Runs once a visit: with exit_count set, tick stops calling step and counts towards the next
    // screen.
    void leave() {
        header.out();
        main.out();
        panel.out();
        exit_count = 0;
    }

    int start = -1;
    FlowCar car;
    bool special = false;
    bool panel_shown = false;
    int panel_kind = 5;
    int state = 0;
    int exit_count = -1;
    int finish_timer = 0;
    int panel_countdown = 0;
    MenuLayer header;
    MenuLayer main;
    MenuLayer panel;
    MenuCar3D car_view;
};

// The names must match the ones story_after_race_next returns and compares.
const FlowScreenRegistrar g_tune_up("tune_up", [] { return std::make_unique<TuneUpScreen>(); });
const FlowScreenRegistrar g_set_parts("set_parts", [] { return std::make_unique<SetPartsScreen>(); });

}  // namespace

const TuningRow& tuning_row(bool special, int step) {
    if (special) return kTuning1[std::clamp(step, 0, 37)];
    return kTuning0[std::clamp(step, 0, 40)];
}

std::string tuning_msg(const char* key) {
    if (!key || !*key) return {};
    return msgdb(std::string("B062_") + key);
}

int parts_icon_kind(int car_id) {
    if (in_list(car_id, {44, 45, 93, 120, 136, 137, 138})) return 2;
    if (in_list(car_id, {46, 59, 105, 109, 123, 124, 125, 126, 127, 128, 129, 130, 134, 135, 139})) return 3;
    return 0;
}

// The tests go from the most specific to the general: warning, first power step, substitute rows,
// shared steps, plain axis. The last rule would return 1, 15 and 17 where the listed cars need 38,
// 39 and 40.
int tuning_step(const FlowCar& car, bool power_axis, bool warn) {
    const int p = car.tune_power, h = car.tune_handling, s = p + h;
    if (warn && s <= 19) {
        // An ordinary case at 3 / 1: power gives row 34 with warn and row 3 without it, while
        // handling gives row 11 either way.
        if (power_axis && p >= h + 2) return kWarnPowerRow;
        if (!power_axis && h >= p + 2) return kWarnHandlingRow;
    }
    const int id = car_id(car);
    if (power_axis && p == 0) return (id == 55 || id == 130) ? 37 : meter_na_car(id) ? 36 : 0;
    if (in_list(id, {27, 28, 118, 120, 127, 128, 129, 130, 131, 132, 134, 135})) {
        if (power_axis && p == 1) return 38;
        if (!power_axis && h == 5) return 39;
        if (!power_axis && h == 7) return 40;
    }
    // From 20 steps on the row depends on the total and no longer on the axis: 12 / 11 gives row
    // 23 for both.
    if (s > 19) return s;
    return power_axis ? p : h + 10;
}

}  // namespace vl
