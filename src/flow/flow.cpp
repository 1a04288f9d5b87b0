/*
 * Drives the menu flow as a small state machine whose state is the current screen's name, the
 * racing flag and the shared context. Each step counts a frame, opens requested settings and, on a
 * race screen, asks for the race until the race side is ready, then hands over through
 * start_race_hook. The race side reports back through race_finished or race_abandoned, which clear
 * racing and name the next screen. A challenger or a return to the title also works by changing
 * that name.
 */
#include "flow/flow.h"

#include <cstdio>

namespace vl {

namespace {

// The car of a run without a card car: the built-in drive template's car.
const FlowCar& builtin_car() {
    // The static lives until the program ends, so selected_car can return a reference to it.
    static const FlowCar car = [] {
        FlowCar c;
        c.model = "PLC_SE3P";
        return c;
    }();
    return car;
}

const char* mode_name(int mode) {
    switch (mode) {
        case 1: return "story";
        case 2: return "ta";
        case 3: return "ghost";
        case 4: return "vs";
        default: return "";
    }
}

bool g_menu_timers = true;

}  // namespace

void set_menu_timers_run(bool run) { g_menu_timers = run; }
bool menu_timers_run() { return g_menu_timers; }

const FlowCar* FlowContext::card_car() const {
    if (!card_in || card.cars.empty()) return nullptr;
    // An index outside the list falls back to the first car: with three cars, 3 and -1 both give
    // car 0. The pointer goes into card.cars, so it is good only until that vector changes.
    const size_t i = car_index >= 0 && static_cast<size_t>(car_index) < card.cars.size() ? size_t(car_index) : 0;
    return &card.cars[i];
}

const FlowCar& FlowContext::selected_car() const {
    const FlowCar* car = card_car();
    return car ? *car : builtin_car();
}

int FlowContext::race_time_zone() const { return mode == 1 ? story_time_zone : time_zone; }

std::vector<std::string> FlowContext::drive_args() const {
    std::vector<std::string> args;
    // A car without a model adds nothing, so the option is never given an empty value.
    if (const FlowCar* car = card_car(); car && !car->model.empty()) args.insert(args.end(), {"--drive-car", car->model});
    std::string course;
    // Ghost and versus share one course field, and the story passes its series, not its episode.
    // Mode 2 with course "x" at night gives --drive-mode ta --drive-course x --drive-time night,
    // after any car option. Other modes leave the course empty, so mode_name's empty result is
    // never passed on.
    switch (mode) {
        case 1: course = story_series; break;
        case 2: course = ta_course; break;
        case 3:
        case 4: course = versus_course; break;
        default: break;
    }
    if (!course.empty()) {
        args.insert(args.end(), {"--drive-mode", mode_name(mode)});
        args.insert(args.end(), {"--drive-course", course});
    }
    if (race_time_zone() == 1) args.insert(args.end(), {"--drive-time", "night"});
    return args;
}

bool Flow::start(const std::string& screen) {
    if (screen.empty()) return false;
    screen_name = screen;
    return true;
}

void Flow::step(const FlowInput&) {
    ++frame;
    if (challenger_frames >= 0) ++challenger_frames;
    // A request still set while a race runs is kept until racing clears.
    if (settings_requested && !racing) {
        settings_requested = false;
        screen_name = "settings";
    }
    const bool race_screen = screen_name == "race" || screen_name == "race_cut";
    if (!race_screen || racing) return;
    // Both flags stay set while the preload hook answers false, and the unchanged screen name
    // makes the next step try again. Without a preload hook the race starts at once.
    race_pending = context.race_requested = true;
    if (preload_ready_hook && !preload_ready_hook()) return;
    race_pending = context.race_requested = false;
    // Set before the hook runs, so the hook already sees the context as handed over.
    racing = context.race_handed_over = true;
    if (start_race_hook) start_race_hook(context);
}

void Flow::draw(const RenderTarget&) {}

void Flow::draw_race_overlay(const RenderTarget&) {}

void Flow::race_finished() {
    context.result.present = true;
    racing = false;
    // The name must leave the race screen together with the flag, or the next step would start
    // another race.
    screen_name = "result";
}

void Flow::race_abandoned() {
    std::fprintf(stderr, "flow: frame %d: back to title: the race was ended by the player (no result)\n", frame);
    // Replaces the whole block, so values of an earlier race cannot pass for this one's result.
    context.result = FlowRaceResult{};
    racing = false;
    screen_name = "title_return";
}

int Flow::title_state(std::string* why) const {
    // The checks run in order and the first that applies supplies the reason.
    if (screen_name == "attract" || screen_name == "title_return") {
        if (why) *why = "This is the title screen.";
        return 0;
    }
    if (context.mode == 4 && racing) {
        if (why) *why = "Not during a versus.";
        return 0;
    }
    if (context.store_event) {
        if (why) *why = "Not during the store event.";
        return 0;
    }
    if (challenger_frames >= 0) {
        if (why) *why = "A challenger is coming in.";
        return 0;
    }
    return 1;
}

void Flow::return_to_title() {
    const int state = title_state();
    if (state == 1) {
        std::fprintf(stderr, "flow: frame %d: back to title (from %s%s)\n", frame, screen_name.c_str(),
                     racing ? ", racing" : "");
        racing = false;
        screen_name = "title_return";
    } else if (state == 2 && !context.title_after_results) {
        std::fprintf(stderr, "flow: frame %d: back to title after the results (from %s)\n", frame, screen_name.c_str());
        context.title_after_results = true;
    }
}

void Flow::intrude_during_race() {
    // A second challenger is ignored while the count runs, so the count does not start over. From
    // 0 on, step advances it and title_state refuses the title.
    if (challenger_frames >= 0) return;
    challenger_frames = 0;
    context.sync_id = 4;
}

void Flow::intruded() {
    context.mode = 4;
    context.sync_id = 4;
    std::fprintf(stderr, "flow: frame %d: challenged (sync_id 4): rival message, then the versus\n", frame);
    screen_name = "rival_msg";
}

void Flow::intruded_after_race() {
    // Ends the count, which also lifts title_state's challenger refusal.
    challenger_frames = -1;
    racing = false;
    std::fprintf(stderr, "flow: frame %d: rival message and fade over: race ended, versus (sync_id 5)\n", frame);
    context.sync_id = 5;
    screen_name = "versus_wait";
}

}  // namespace vl
