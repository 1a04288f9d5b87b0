// The competition title, the event tutorials and the competition's brake mini-game (see
// screens_competition.h).
#include "screens/events/competition.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "data/folders.h"
#include "data/msgdb.h"
#include "data/nut.h"
#include "flow/card/card_in.h"
#include "flow/driver/flow.h"
#include "flow/results/ghost_ramps.h"
#include "flow/driver/menu_layer.h"
#include "gpu/arena.h"
#include "gpu/texture.h"
#include "screens/post_race/after_race.h"
#include "screens/screen_kit.h"
#include "screens/ghost/ghost.h"
#include "screens/attract/zenichi.h"

namespace vl {

// Japan time is UTC plus a fixed nine hours, so the shift comes first and the rest is plain day
// arithmetic on t. The date part counts years from 1 March, which puts the leap day at the end of
// a year and lets one formula cover all months. For unix time -32400 the shifted time is 0: z is
// 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, which gives 1 January 1970.
JstTime jst_time(int64_t unix_seconds) {
    constexpr int64_t kJst = 32400, kDay = 86400;
    const int64_t t = unix_seconds + kJst;
    int64_t days = t / kDay, rest = t % kDay;
    // C++ division truncates toward zero, so a moment before 1970 leaves a negative rest.
    // Borrowing a day turns that into a floor: t = -1 becomes day -1 with rest 86399, which is
    // 23:59 on 31 December 1969.
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    JstTime j;
    j.hour = int(rest / 3600);
    j.minute = int(rest % 3600 / 60);
    // The second "+ 7" keeps the index in 0..6 for days before 1970; day -1 gives 3, a Wednesday.
    j.weekday = int(((days + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
    // Days since 1970-01-01 to a civil date (eras of 400 years, March-based years).
    const int64_t z = days + 719468;
    // Subtracting 146096 first makes the division round down for negative z, so doe stays within
    // 0..146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Year within the era. The three corrections take out the leap days passed so far, so that the
    // last day of a leap year still falls in its own year and yoe stays within 0..399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March as 0, so February is 11. The 153 is the length of each five-month
    // group such as March to July, and the same number turns the month back into its first day
    // below.
    const int64_t mp = (5 * doy + 2) / 153;
    j.day = int(doy - (153 * mp + 2) / 5 + 1);
    j.month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next civil year. This
    // needs j.month, which is why the year is set last.
    j.year = yoe + era * 400 + (j.month <= 2 ? 1 : 0);
    return j;
}

// Hours do not go through this function, so 9:05 reads "9" and "05" in the date line.
std::string minutes_text(int minute) { return (minute < 10 ? "0" : "") + std::to_string(minute); }

std::string ocm_period_text(int64_t from, int64_t to) {
    // The seven weekday texts are addressed by offset from this key, so they have to stay
    // consecutive and in weekday order in the message database.
    const int first_day = msgdb_index("B131_1_86");
    const auto weekday = [first_day](int w) { return first_day < 0 ? std::string() : msgdb_at(first_day + w); };
    const JstTime a = jst_time(from), b = jst_time(to);
    // The arguments are positional: the empty seventh one keeps the end date in its place, and the
    // end carries no year.
    return msgdb("B074_2_1", {std::to_string(a.year), std::to_string(a.month), std::to_string(a.day),
                              weekday(a.weekday), std::to_string(a.hour), minutes_text(a.minute), "",
                              std::to_string(b.month), std::to_string(b.day), weekday(b.weekday),
                              std::to_string(b.hour), minutes_text(b.minute)});
}

int ocm_title_background(int area) {
    if (area < 0 || area > 18 || (area >= 14 && area <= 17)) return 0;
    return ghost_area_flash_id(area);
}

// Each row is in the struct's order, zone03 first. Pattern 2 gives 352, 32 and 32; patterns -1 and
// 8 fall back to row 0, which keeps the index inside the table.
OcmZones ocm_brake_zones(int pattern) {
    static constexpr OcmZones kZones[8] = {{184, 152, 72},  {144, 120, 120}, {352, 32, 32},  {168, 64, 176},
                                           {112, 112, 112}, {184, 184, 56},  {112, 208, 80}, {256, 40, 112}};
    return kZones[pattern >= 0 && pattern <= 7 ? pattern : 0];
}

namespace {

// Frames of the title's clock. The movie is sent out 300 frames after it was started, then has 40
// frames for its closing animation before the next screen.
constexpr int kTitleIn = 2, kTitleOut = 302, kTitleNext = 342;
constexpr int kTutorialOutLimit = 90;     // a tutorial movie that never reports its end still moves on
constexpr int kRevengeTutorialEnd = 1800;
constexpr int kPlateItem = 17;            // the name-plate item category
constexpr int kRunLimit = 3600;           // a brake run that never ends is cut off
// Counted from the frame the plate was shown, not from the start of the screen; kLeaveFrames
// counts from the frame the layers were sent out.
constexpr int kResultShown = 600;
constexpr int kLeaveFrames = 40;

// The event pictures of the competition screens, read once per run; a path that did not load is
// remembered and never read again.
const GpuTexture* ocm_texture(const std::string& path) {
    return path.empty() ? nullptr : run_picture(path, "flow: no texture " + path);
}

// Without a texture the atlas is left as the movie has it, so a missing picture does not stop the
// screen.
void put_picture(MenuLayer& layer, const std::string& path, const std::string& atlas) {
    if (const GpuTexture* t = ocm_texture(path)) layer.replace_atlas(atlas, *t);
}

// Gained trophies take precedence; the level-up and honor decision is asked for when there are
// none. Both ways out of the mini-game, with or without its movie, end here.
std::string after_event_next(FlowContext& ctx) {
    return ctx.result.trophies_gained > 0 ? std::string("ghost_trophy") : levelup_and_honor_next(ctx);
}

// "ghost_ocm_title": the competition's state for the player, shown for a fixed time.
class GhostOcmTitleScreen : public FlowScreen {
public:
    // A movie that does not load skips all the setup, but tick still counts its frames and moves
    // on at kTitleNext.
    void enter(Flow& flow) override {
        const FlowContext& ctx = flow.context;
        if (!main_layer.load("DRIVE/ghost_battle/B074_03_01_WHOLE_1ST_TITLE00", 14)) return;
        main_layer.set("whole_1st_yh_sel00", ctx.competition_running ? 1.0 : 0.0);
        main_layer.set("select_bg00", ocm_title_background(ctx.competition_area));
        // INT_MIN stands for "no result yet" and gets its own display state, 2, with rank 0. It
        // has to be tested before the sign, or it would show as a huge negative result.
        if (ctx.competition_result == INT_MIN) {
            main_layer.set("flg_minus", 2.0);
            main_layer.set("whole_1st_rank00", 0.0);
        } else {
            // The sign and the size go to the movie separately: a result of -350 sets flg_minus to
            // 1 and whole_1st_adv00 to 350.
            main_layer.set("flg_minus", ctx.competition_result < 0 ? 1.0 : 0.0);
            main_layer.set("whole_1st_adv00", std::fabs(double(ctx.competition_result)));
            main_layer.set("whole_1st_rank00", ctx.competition_rank);
        }
        std::fprintf(stderr, "flow: B074_3_1: %s, area %d, result=%d, rank=%d\n",
                     ctx.competition_running ? "main draw" : "qualifying", ctx.competition_area,
                     ctx.competition_result, ctx.competition_rank);
        const std::string plates = event_pictures(ctx);
        std::string date;
        // A start of 0 means that no period is known; the movie's date text is then not touched
        // and the log shows an empty date.
        if (ctx.competition_from != 0) {
            date = ocm_period_text(ctx.competition_from, ctx.competition_to);
            main_layer.set_text("whole_1st_date_text00", date);
        }
        std::fprintf(stderr, "flow: B074_3_1: event %u%s, name plates [%s], date \"%s\"\n",
                     unsigned(ctx.competition_id), plates.empty() ? " (not in ZenichiConfig.lua)" : "",
                     plates.c_str(), date.c_str());
    }

    // In and out are matched by equality, so each is triggered on a single clock value, while the
    // exit uses >= and needs no exact hit.
    std::string tick(Flow& flow, const FlowInput&) override {
        clock.tick(flow);
        if (clock.elapsed == kTitleIn) main_layer.in();
        if (clock.elapsed == kTitleOut) main_layer.out();
        main_layer.tick();
        return clock.elapsed >= kTitleNext ? "ghost_ocm_challenge" : "";
    }

    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&main_layer}); }

private:
    // The event's title pictures and its four name plates (plate i in slot 3 - i); the plate list for the log.
    std::string event_pictures(const FlowContext& ctx) {
        ZenichiEvent event;
        // For an unknown event all four plate states are cleared and no pictures are replaced. The
        // empty list returned here makes enter log the event as missing from the configuration.
        if (!zenichi_event(ctx.competition_id, event)) {
            for (int i = 0; i < 4; ++i) main_layer.set("n_plate_st0" + std::to_string(i), 0.0);
            return {};
        }
        put_picture(main_layer, zenichi_title_path(event.title_text[0]), "b074_03_01_title_txt01_00_00.tga");
        put_picture(main_layer, zenichi_title_path(event.title_text[1]), "b074_03_01_title_txt01_00_01.tga");
        std::string list;
        for (int i = 0; i < 4; ++i) {
            int id = 0;
            std::string text;
            // A plate that does not resolve is left out of the log list too, and its picture stays
            // as the movie has it.
            if (!zenichi_name_plate(event.name_plate[i], id, text)) continue;
            put_picture(main_layer, zenichi_name_plate_path(id),
                        "cmn_dressup_nameplate_s0" + std::to_string(3 - i) + "_00_00.tga");
            const bool owned = ctx.selected_car()->has_item(kPlateItem, id);
            main_layer.set("n_plate_st0" + std::to_string(i), owned ? 1.0 : 0.0);
            if (!list.empty()) list += ", ";
            list += std::to_string(id) + (owned ? " (owned)" : "");
        }
        return list;
    }

    ScreenClock clock;
    MenuLayer main_layer;
};

// What distinguishes the three event tutorials.
struct TutorialKind {
    const char* next;
    bool revenge;  // also ends by itself at kRevengeTutorialEnd
};

// "ghost_ocm_tutorial", "ghost_koshien_tutorial" and "ghost_revenge_tutorial": one explanation each, confirmed
// by gas or by the movie's end.
class EventTutorialScreen : public FlowScreen {
public:
    explicit EventTutorialScreen(TutorialKind kind) : kind_(kind) {}

    std::string tick(Flow& flow, const FlowInput& in) override {
        const bool first = clock.tick(flow);
        const int elapsed = clock.elapsed;
        // Without a movie the screen leaves on its second tick. confirmed is not called on this
        // path, so the tutorial does not count as seen.
        if (!main_layer.loaded()) return first ? std::string() : kind_.next;
        std::string next;
        if (elapsed == 1) main_layer.in();
        // First phase: the tutorial is running and can be confirmed. Gas is tested before the end
        // flag, so a press on the movie's last frame still gives its tone and is logged as "gas".
        if (elapsed >= 3 && done_at < 0) {
            const char* how = nullptr;
            if (key_pressed(in, FlowKey::gas)) {
                menu_tone(kToneDecide);
                how = "gas";
            } else if (layer_flag(main_layer, "get_scene_flag_out") ||
                       (kind_.revenge && elapsed >= kRevengeTutorialEnd)) {
                how = "its end";
            }
            if (how) finish(flow.context, how);
        } else if (done_at >= 0 && elapsed > done_at &&
                   (layer_flag(main_layer, "get_scene_flag_out") || elapsed - done_at > kTutorialOutLimit)) {
            next = kind_.next;
        }
        main_layer.tick();
        return next;
    }

    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&main_layer}); }

protected:
    // Called from finish, which runs once per screen because done_at is set before the call.
    virtual void confirmed(FlowContext& ctx, const char* how) = 0;

    MenuLayer main_layer;

private:
    void finish(FlowContext& ctx, const char* how) {
        main_layer.out();
        done_at = clock.elapsed;
        confirmed(ctx, how);
    }

    TutorialKind kind_;
    ScreenClock clock;
    // Clock frame of the confirmation; -1 while the tutorial is still running, and thereby the
    // switch between the two phases of tick.
    int done_at = -1;
};

class GhostOcmTutorialScreen : public EventTutorialScreen {
public:
    GhostOcmTutorialScreen() : EventTutorialScreen({"ghost_ocm_title", false}) {}
    void enter(Flow& flow) override {
        // Kept from enter so that the movie's scene and the tutorial id confirmed later belong
        // together: phase 4 gives scene 2 and tutorial 10, any other phase scene 1 and tutorial 7.
        main_draw_tutorial = flow.context.competition_phase == 4;
        if (main_layer.load("DRIVE/ghost_battle/B074_02_TUTORIAL", 14))
            main_layer.set("scene_type_sel00", main_draw_tutorial ? 2.0 : 1.0);
    }

private:
    void confirmed(FlowContext& ctx, const char* how) override {
        const int id = main_draw_tutorial ? 10 : 7;
        ghost_confirm_tutorial(ctx, id);
        std::fprintf(stderr, "flow: B074_%d: tutorial %d confirmed (%s)\n", main_draw_tutorial ? 5 : 2, id, how);
    }
    bool main_draw_tutorial = false;
};

class GhostKoshienTutorialScreen : public EventTutorialScreen {
public:
    GhostKoshienTutorialScreen() : EventTutorialScreen({"ghost_koshien_title", false}) {}
    void enter(Flow& flow) override {
        const int round = flow.context.koshien_round;
        // Rounds 4 and 3 have movies of their own; every other value, including one out of range,
        // shows the first movie.
        const char* movie = round == 4   ? "DRIVE/ghost_battle/B175_01_TUTORIAL02"
                            : round == 3 ? "DRIVE/ghost_battle/B175_01_TUTORIAL01"
                                         : "DRIVE/ghost_battle/B175_01_TUTORIAL00";
        if (main_layer.load(movie, 14)) std::fprintf(stderr, "flow: B175_1: round %d, %s\n", round, movie);
    }

private:
    void confirmed(FlowContext& ctx, const char* how) override {
        // The three round movies share this one id, so confirming any of them confirms the
        // tutorial for all rounds.
        ghost_confirm_tutorial(ctx, 55);
        std::fprintf(stderr, "flow: B175_1: tutorial 55 confirmed (%s)\n", how);
    }
};

class GhostRevengeTutorialScreen : public EventTutorialScreen {
public:
    GhostRevengeTutorialScreen() : EventTutorialScreen({"ghost_list", true}) {}
    void enter(Flow&) override { main_layer.load("DRIVE/ghost_battle/B071_04_04_TUTORIAL", 14); }

private:
    void confirmed(FlowContext& ctx, const char*) override {
        ghost_confirm_tutorial(ctx, 22);
        std::fputs("flow: B071_4_4: tutorial 22 confirmed (revenge)\n", stderr);
    }
};

// "ghost_ocm_minigame": after a qualifying race the player brakes a car into one of four prize slots and
// wins the slot's name plate.
class GhostOcmMinigameScreen : public FlowScreen {
public:
    void enter(Flow& flow) override {
        const FlowContext& ctx = flow.context;
        ZenichiEvent event;
        event_found = zenichi_event(ctx.competition_id, event);
        // The plates must be resolved before setup_race, which reads them for the pictures and the
        // owned marks. A missing event or plate leaves -1, and the code below takes any id of 0 or
        // less as no plate.
        for (int k = 0; k < 4; ++k) {
            int id = 0;
            std::string text;
            plates[k] = event_found && zenichi_name_plate(event.name_plate[k], id, text) ? id : -1;
        }
        if (race_layer.load("DRIVE/ghost_battle/B074_04_01_RACE00", 14)) setup_race(ctx);
        prize_layer.load("DRIVE/ghost_battle/B074_04_02_GETPARTS00", 14);
    }

    std::string tick(Flow& flow, const FlowInput& in) override {
        FlowContext& ctx = flow.context;
        const bool first = clock.tick(flow);
        const int elapsed = clock.elapsed;
        // Without the race movie there is no run and no plate to win, so the screen goes on to the
        // after-event screens on its second tick.
        if (!race_layer.loaded()) return first ? std::string() : after_event_next(ctx);
        std::string next;
        if (elapsed == 2) race_layer.in();
        if (elapsed >= 3 && shown_at < 0) {
            // The "elapsed > shown_at" test keeps a gas press on the frame the run ends from
            // closing the plate before it was seen. A run that ends at frame 500 unattended is
            // left at 1100 and hands over at 1140.
            run(flow, in);
        } else if (shown_at >= 0 && left_at < 0 && elapsed > shown_at) {
            const bool gas = key_pressed(in, FlowKey::gas);
            if (gas) menu_tone(kToneDecide);
            if (gas || elapsed - shown_at >= kResultShown) leave();
        }
        if (left_at >= 0 && elapsed - left_at >= kLeaveFrames) next = after_event_next(ctx);
        race_layer.tick();
        prize_layer.tick();
        return next;
    }

    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&race_layer, &prize_layer}); }

private:
    void setup_race(const FlowContext& ctx) {
        race_layer.set("before_brake_point", ctx.competition_before_brake_point);
        race_layer.set("select_course00", ctx.competition_course);
        const OcmZones z = ocm_brake_zones(ctx.competition_course);
        race_layer.set("prize_zone03", z.zone03);
        race_layer.set("prize_zone02", z.zone02);
        race_layer.set("prize_zone01", z.zone01);
        for (int k = 0; k < 4; ++k) {
            // The movie numbers its slots in the opposite direction to the event's plate list:
            // plate 0 lies in slot 3 and plate 3 in slot 0. run undoes the same reversal when it
            // reads the slot.
            const int slot = 3 - k, q = plates[k];
            if (q > 0)
                put_picture(race_layer, zenichi_plate_path(q, 1),
                            "cmn_dressup_nameplate_l0" + std::to_string(slot) + "_00_00.tga");
            const bool owned = q >= 1 && ctx.selected_car()->has_item(kPlateItem, q);
            race_layer.set("n_plate_st0" + std::to_string(slot), owned ? 1.0 : 0.0);
        }
        std::fprintf(stderr, "flow: B074_4_1: pattern %d (zones %d / %d / %d), before_brake_point %d\n",
                     ctx.competition_course, z.zone03, z.zone02, z.zone01, ctx.competition_before_brake_point);
    }

    // One step of the run: braking while the movie allows it, the skip, the cut-off and the run's end.
    void run(Flow& flow, const FlowInput& in) {
        FlowContext& ctx = flow.context;
        const int elapsed = clock.elapsed;
        const bool enabled = layer_flag(race_layer, "enable_brake");
        // Logs changes of the flag; the decision to brake uses the fresh value.
        if (enabled != brake_enabled) {
            brake_enabled = enabled;
            std::fprintf(stderr, "flow: frame %d: B074_4_1: enable_brake %d\n", flow.frame, int(enabled));
        }
        // The end of the run is tested first, so a brake or skip press on that same frame has no
        // effect.
        if (race_layer.number("flg_anime") == 2) {
            const double point = race_layer.number("get_brake_point");
            const double slot = race_layer.number("get_plate_num");
            // Converting NaN to int is undefined in C++, hence the tests. An unreadable point
            // counts as 0 and an unreadable slot as plate 3, the same result the cut-off gives;
            // slot 1 becomes plate 2.
            ctx.competition_brake_point = std::isnan(point) ? 0 : int(point);
            plate_index = std::isnan(slot) ? 3 : 3 - int(slot);
            show_plate(flow);
            return;
        }
        // The braked flag limits the run to one stop. From here the movie itself works out where
        // the car comes to rest, and its answer is picked up above once flg_anime is 2.
        if (in.pressed[static_cast<int>(FlowKey::brake)] == 1 && enabled && !braked) {
            race_layer.set("car_stop00", 1.0);
            braked = true;
            std::fprintf(stderr, "flow: frame %d: B074_4_1: brake\n", flow.frame);
        } else if (layer_flag(race_layer, "enable_skip") && key_pressed(in, FlowKey::view)) {
            std::fprintf(stderr, "flow: frame %d: B074_4_1: skipped\n", flow.frame);
            race_layer.out();
            prize_layer.out();
            // Setting both marks jumps over the result phase. show_plate is not called, so a
            // skipped run wins nothing and leaves the brake point as it was.
            shown_at = left_at = elapsed;
        } else if (elapsed > kRunLimit) {
            // The movie never finished its run: the last slot's plate, at brake point 0.
            std::fprintf(stderr, "flow: frame %d: B074_4_1: the run never ended\n", flow.frame);
            ctx.competition_brake_point = 0;
            plate_index = 3;
            show_plate(flow);
        }
    }

    // Ends the run: records the won plate on the card's car, then shows it. The award does not
    // depend on the prize movie, so a picture that fails to load costs the player nothing.
    void show_plate(Flow& flow) {
        FlowContext& ctx = flow.context;
        shown_at = clock.elapsed;
        // A slot number from the movie outside 0..3 ends up outside the array here, and is treated
        // as no plate.
        const int item = plate_index >= 0 && plate_index <= 3 ? plates[plate_index] : -1;
        if (item > 0) {
            FlowCar* car = ctx.card_car();
            // The ownership test keeps a plate that is won twice from being listed twice on the
            // car.
            if (car && !car->has_item(kPlateItem, item)) car->items.emplace_back(kPlateItem, item);
        }
        if (item > 0 && prize_layer.loaded()) {
            // Layout 1 has its picture in a different atlas and needs the digital_speed_base
            // switch as well; all other layouts share the second atlas.
            const int layout = zenichi_name_plate_layout(item);
            if (layout == 1) prize_layer.set("digital_speed_base", 1.0);
            put_picture(prize_layer, zenichi_plate_path(item, 2),
                        layout == 1 ? "cmn_nameplate_custom30_00_00.tga" : "cmn_nameplate_custom04_00_00.tga");
            put_picture(prize_layer, zenichi_plate_path(item, 3), "b074_04_02_dressup_nameplate_txt00_00.tga");
            prize_layer.in();
        }
        std::fprintf(stderr, "flow: frame %d: B074_4: brake point %d, plate %d (item %d)\n", flow.frame,
                     ctx.competition_brake_point, plate_index, item);
    }

    void leave() {
        race_layer.out();
        prize_layer.out();
        left_at = clock.elapsed;
    }

    ScreenClock clock;
    bool event_found = false, braked = false, brake_enabled = false;
    // Item ids in the event's own order, not in slot order; -1 marks a plate that could not be
    // resolved.
    int plates[4] = {-1, -1, -1, -1};
    int plate_index = -1;
    // Clock frames of the plate being shown and of the layers being sent out; -1 means not yet.
    int shown_at = -1, left_at = -1;
    MenuLayer race_layer, prize_layer;
};

// The names are the strings that other screens return from tick, such as "ghost_ocm_title" from
// the competition tutorial, so a name must change in both places. Each factory call builds a new
// screen, whose frame marks start at -1 again.
const FlowScreenRegistrar kTitle("ghost_ocm_title", [] { return std::make_unique<GhostOcmTitleScreen>(); });
const FlowScreenRegistrar kOcmTutorial("ghost_ocm_tutorial", [] { return std::make_unique<GhostOcmTutorialScreen>(); });
const FlowScreenRegistrar kKoshienTutorial("ghost_koshien_tutorial",
                                           [] { return std::make_unique<GhostKoshienTutorialScreen>(); });
const FlowScreenRegistrar kRevengeTutorial("ghost_revenge_tutorial",
                                           [] { return std::make_unique<GhostRevengeTutorialScreen>(); });
const FlowScreenRegistrar kMinigame("ghost_ocm_minigame", [] { return std::make_unique<GhostOcmMinigameScreen>(); });

}  // namespace

}  // namespace vl
