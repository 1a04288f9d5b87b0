/*
 * Starts a coming race's loading early, while the menu flow still runs, and tells the flow when it
 * may hand over to the race. race_preload works out the drive mode, course, time of day, stage and
 * cars from the flow's drive arguments, then issues prefetches for them. The start table supplies
 * the road sections for a mode and course, and a stage name when neither the caller nor the guess
 * gives one. Both entry points share the preload flags and wait counter in G.orch: race_preload
 * arms them, and race_preload_ready is then polled until the pre-making is done or the wait runs
 * out.
 */
#include "app/race_prep.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "app/app.h"
#include "audio/drive_sound.h"
#include "data/car_ids.h"
#include "data/prof_sinks.h"
#include "data/workers.h"
#include "drive/drive_lookup.h"
#include "drive/drive_options.h"
#include "drive/replay.h"
#include "flow/driver/flow.h"
#include "gpu/prefetch.h"
#include "models/car.h"
#include "models/course.h"

namespace vl {

namespace {

// A stage prefix with its start sections (34 of them; the table's rows name one each).
struct Group {
    // Only the prefix is held here; race_preload appends _DAY_NML or _NGT_NML to get the full
    // stage name.
    const char* stage;
    std::vector<int> sections;
};

// Ties one course name to an entry of kGroups by position, so inserting or reordering groups means
// renumbering the rows.
struct Row {
    const char* area;
    int group;  // 1-based
};

// Flattens the three row lists into one table, giving each row its own copy of its group's
// sections. Section order is kept: groups 16 and 17 hold the same six sections of A_HAKONE but
// begin with 101 and 106, so they are not duplicates.
std::vector<RaceStart> make_table() {
    // The pairs of stage prefix and start sections, numbered from 1.
    const Group kGroups[] = {
        {"A_TOKYO", {108, 107, 101, 201, 604}},  // 1
        {"A_TOKYO", {103, 104, 102, 601, 207}},  // 2
        {"A_TOKYO", {204, 203, 205}},  // 3
        {"A_SHIBUYA", {105, 104, 106}},  // 4
        {"A_IKEBUKURO", {109, 101, 108}},  // 5
        {"A_TOKYO", {306, 305, 307, 501}},  // 6
        {"A_TOKYO", {207, 104, 206, 208, 205}},  // 7
        {"A_TOKYO", {406, 405, 307, 506}},  // 8
        {"A_TOKYO", {102, 101, 103, 603, 104}},  // 9
        {"A_TOKYO", {504, 503, 505, 307}},  // 10
        {"A_TOKYO", {502, 501, 503, 306}},  // 11
        {"A_NAGOYA", {101, 102, 103, 104, 105, 106}},  // 12
        {"A_OSAKA", {102, 101, 103, 104}},  // 13
        {"A_KOBE", {103, 101, 102, 104, 105}},  // 14
        {"A_FUKUOKA", {106, 104, 103, 102, 105, 101}},  // 15
        {"A_HAKONE", {101, 102, 103, 104, 105, 106}},  // 16
        {"A_HAKONE", {106, 101, 102, 103, 104, 105}},  // 17
        {"A_TURNPIKE", {110, 109, 101}},  // 18
        {"A_TURNPIKE", {101, 102, 103, 110}},  // 19
        {"A_HIROSHIMA", {107, 104, 105, 103, 108}},  // 20
        {"A_TOKYO", {105, 104, 106, 207}},  // 21
        {"A_TOKYO", {201, 101, 202}},  // 22
        {"A_SHIBUYA", {102, 101, 103, 104}},  // 23
        {"A_IKEBUKURO", {104, 103, 105}},  // 24
        {"A_TOKYO", {303, 302, 304, 305}},  // 25
        {"A_TOKYO", {209, 205, 210, 204, 301}},  // 26
        {"A_TOKYO", {404, 403, 405, 307}},  // 27
        {"A_TOKYO", {505, 504, 506, 307, 406}},  // 28
        {"A_TOKYO", {503, 502, 504, 501, 306}},  // 29
        {"A_KOBE", {108, 105, 106, 107, 109}},  // 30
        {"A_FUKUOKA", {102, 101, 103, 104, 105, 106}},  // 31
        {"A_FUKUOKA", {104, 103, 105, 106, 102, 101}},  // 32
        {"A_FUKUOKA", {101, 102, 103, 104, 105, 106}},  // 33
        {"A_TOKYO", {104, 103, 207, 105}},  // 34
    };
    // ta: 25 rows
    const Row kRows_ta[] = {
        {"C1In", 1}, {"C1Out", 2}, {"RingLeft", 3}, {"RingRight", 2}, {"L3L4In", 4}, {"L4L5In", 5}, {"TesvarEast", 6},
        {"TesvarWest", 3}, {"K1_Down", 7}, {"K1_Up", 8}, {"YaesuIn", 2}, {"YaesuOut", 9}, {"YokohamaIn", 10},
        {"YokohamaOut", 11}, {"Nagoya", 12}, {"Osaka", 13}, {"Kobe", 14}, {"Fukuoka", 15}, {"HakoneFor", 16},
        {"HakoneBack", 17}, {"TurnPikeUp", 18}, {"TurnPikeDown", 19}, {"TokyoAll", 7}, {"KanagawaAll", 7},
        {"Hiroshima", 20},
    };
    // ghost: 37 rows
    const Row kRows_ghost[] = {
        {"C1In_Kandabashi", 1}, {"C1In_Shiodome", 2}, {"C1Out_Kandabashi", 1}, {"C1Out_Shibakouen", 21},
        {"N9In_Ariake", 3}, {"N9Out_Kiba", 22}, {"WtEast_Shibuya", 4}, {"WtWest_Gaien", 23}, {"WtUp_Daikanchou", 5},
        {"WtDown_Shinjyuku", 24}, {"JzIn_Airport", 25}, {"JzIn_Daikoku", 6}, {"JzOut_13", 26}, {"JzOut_Airport", 25},
        {"KgDown_Shibaura", 7}, {"KgDown_Haneda", 27}, {"KgUp_Haneda", 27}, {"KgUp_Shioiri", 8}, {"YsIn_Shiodome", 2},
        {"YsOut_Kyobashi", 9}, {"YsOut_Kandabashi", 1}, {"KgDown_Higashikanagawa", 28}, {"KgDown_Minatomirai", 10},
        {"KgUp_Shinyamashita", 11}, {"KgUp_Minatomirai", 29}, {"NgR_Marunouchi", 12}, {"Os_Tonbori", 13},
        {"Kb_Shinkouchou", 14}, {"Kb_Nada", 30}, {"Fk_Meinohama", 15}, {"Fk_Hakata", 31}, {"Fk_Nishikouen", 32},
        {"Fk_Hanmichibashi", 33}, {"HkFor", 16}, {"HkBack", 17}, {"Tp_Bottom", 18}, {"Tp_Top", 19},
    };
    // story: 100 rows
    const Row kRows_story[] = {
        {"001", 10}, {"002", 3}, {"003", 1}, {"004", 29}, {"005", 22}, {"006", 2}, {"007", 26}, {"008", 27},
        {"009A", 21}, {"010A", 26}, {"011", 27}, {"012A", 3}, {"013", 8}, {"014", 7}, {"015A", 7}, {"016A", 2},
        {"017", 3}, {"018", 27}, {"019A", 2}, {"020", 21}, {"021", 3}, {"022", 26}, {"023", 1}, {"024", 21},
        {"025", 21}, {"026A", 26}, {"027", 8}, {"028", 6}, {"029", 2}, {"030A", 26}, {"031", 26}, {"032", 7},
        {"033", 6}, {"034A", 25}, {"035", 22}, {"036", 11}, {"037A", 27}, {"038", 8}, {"039", 22}, {"040A", 1},
        {"041", 4}, {"042", 13}, {"043", 13}, {"044", 13}, {"045", 8}, {"046", 21}, {"047", 3}, {"048", 26},
        {"049", 21}, {"050", 22}, {"051", 6}, {"052", 8}, {"053", 8}, {"054", 21}, {"055", 19}, {"056A", 22},
        {"057", 34}, {"058", 25}, {"059", 22}, {"060A", 21}, {"061", 1}, {"062", 21}, {"063", 7}, {"064", 8},
        {"065A", 21}, {"066", 6}, {"067", 22}, {"068", 27}, {"069", 3}, {"070", 21}, {"071", 7}, {"072", 11},
        {"073", 11}, {"074", 21}, {"075", 2}, {"076", 25}, {"077", 7}, {"078", 2}, {"079A", 1}, {"080A", 22},
        {"081", 28}, {"082", 2}, {"083A", 6}, {"084", 1}, {"085", 27}, {"086", 25}, {"087", 22}, {"088A", 8},
        {"089", 3}, {"090", 3}, {"091", 1}, {"092A", 28}, {"093A", 7}, {"094", 22}, {"095", 3}, {"096", 22}, {"097", 8},
        {"098", 26}, {"099", 22}, {"100A", 1},
    };
    std::vector<RaceStart> table;
    const auto add = [&](const char* mode, const Row* rows, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            // Group numbers must lie in 1 to 34. For example {"C1In", 1} reads kGroups[0] and gets
            // A_TOKYO with 108, 107, 101, 201, 604.
            const Group& g = kGroups[rows[i].group - 1];
            table.push_back({mode, rows[i].area, g.stage, g.sections});
        }
    };
    // These mode names are the keys race_start_of compares with. The row counts come from the
    // arrays, so a new row needs no change here.
    add("ta", kRows_ta, std::size(kRows_ta));
    add("ghost", kRows_ghost, std::size(kRows_ghost));
    add("story", kRows_story, std::size(kRows_story));
    return table;
}

}  // namespace

// Built on the first call and constant afterwards, so the pointers race_start_of hands out stay
// valid while the program runs.
const std::vector<RaceStart>& race_start_table() {
    static const std::vector<RaceStart> table = make_table();
    return table;
}

// Finds the start row of a course, or null when there is none. The modes vs and phantom have no
// rows of their own and use those of ghost.
const RaceStart* race_start_of(const std::string& mode, const std::string& area) {
    const std::string key = mode == "vs" || mode == "phantom" ? std::string("ghost") : mode;
    const std::vector<RaceStart>& table = race_start_table();
    for (const RaceStart& r : table)
        if (key == r.mode && area == r.area) return &r;
    // The second pass lets a story course be given without its letter: "009" has no exact row and
    // finds "009A", while "001" already matched above. The digits must be padded as in the table,
    // since "9" matches neither way.
    const std::string with_a = area + "A";
    for (const RaceStart& r : table)
        if (key == r.mode && with_a == r.area) return &r;
    return nullptr;
}

namespace {

// The stage of a race from its drive mode and course, when the preparation is given none.
std::string guess_stage(const DriveOptions& o, bool night) {
    // Time attack passes a stage number and leaves the ramp at -1; the other modes do the reverse,
    // story through its own course lookup. An unlisted mode gives an empty name, which lets
    // race_preload fall back to the start table.
    if (o.mode == "ta") return race_stage_guess(5, drive_ta_stage(o.course), -1, night);
    if (o.mode == "vs") return race_stage_guess(4, -1, drive_ramp_id(o.course), night);
    if (o.mode == "ghost") return race_stage_guess(6, -1, drive_ramp_id(o.course), night);
    if (o.mode == "phantom") return race_stage_guess(7, -1, drive_ramp_id(o.course), night);
    if (o.mode == "story") return race_stage_guess(4, -1, drive_story_ramp(o.course), night);
    return {};
}

// The player's car as the race will draw it; the application's configuration is left as it was.
CarConfig player_config(const FlowContext& ctx) {
    // apply_card_plate writes straight into G.car, so the configuration is built there and the
    // saved copy put back. A return added between the two would leave the card car's values in the
    // application's configuration.
    const CarConfig kept = G.car;
    // The pointer is dereferenced at once, so a car must be selected before a preload is asked
    // for.
    const FlowCar& car = *ctx.selected_car();
    // An empty model or a negative colour means not set and keeps the present value; colour 0 is a
    // real choice. The custom colour is copied in every case.
    if (!car.player_car.empty()) G.car.car = car.player_car;
    if (car.color >= 0) G.car.color = car.color;
    G.car.custom_color = car.custom_color;
    apply_card_plate(car);
    const CarConfig made = G.car;
    G.car = kept;
    return made;
}

// True means the candidate is to be skipped: it is empty, has neither model prefix, or is already
// in the list. The rfind calls with position 0 test for a prefix only.
bool known_rival(const std::string& model, const std::vector<CarConfig>& cars) {
    if (model.empty() || (model.rfind("PLC_", 0) != 0 && model.rfind("CRC_", 0) != 0)) return true;
    for (const CarConfig& c : cars)
        if (c.car == model) return true;
    return false;
}

}  // namespace

void race_preload(FlowContext& ctx, const std::string& stage_given, const std::vector<std::string>& models,
                  const std::string& area_given) {
    // Leaving before the flags are set matters: without workers this call arms no wait for
    // race_preload_ready.
    if (worker_count() == 0) return;
    const std::string detail = stage_given.empty() ? std::string("selection") : stage_given;
    const prof::LoadScope scope("race preload", detail.c_str());
    std::string stage = stage_given;
    gpu_premake_begin();
    RaceOrchestration& o = G.orch;
    // Both flags must be true for the hand-over to wait. Zeroing the counter gives each new
    // preload the full waiting allowance.
    o.preload_pending = o.premake_left = true;
    o.handover_wait = 0;

    DriveOptions options;
    bool night = false;
    const std::vector<std::string> args = ctx.drive_args();
    for (size_t i = 0; i < args.size(); ++i) {
        // The time of day is taken out here because it selects the stage name. Any value but
        // "night", or a missing one, means day.
        if (args[i] == "--drive-time") {
            night = i + 1 < args.size() && args[++i] == "night";
            continue;
        }
        // The callback advances i as it hands out a value, so that value is not read again as an
        // option. Past the end it yields an empty string.
        options.parse(args[i], [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); });
    }
    // The stage is settled in order: the caller's, then the guess, then the table's name below.
    if (stage.empty()) stage = guess_stage(options, night);
    std::vector<int> sections;
    if (const RaceStart* start = race_start_of(options.mode, area_given.empty() ? options.course : area_given)) {
        const std::string made = std::string(start->stage) + (night ? "_NGT_NML" : "_DAY_NML");
        if (stage.empty()) stage = made;
        // The table's sections belong to the table's stage. If A_HAKONE_DAY_NML was given but the
        // arguments say night, made is A_HAKONE_NGT_NML and the sections stay empty.
        if (stage == made) sections = start->sections;
    }

    // The player's car goes in first, so a rival of the same model is dropped as already known.
    std::vector<CarConfig> cars{player_config(ctx)};
    std::vector<std::string> candidates = models;
    candidates.insert(candidates.end(), options.rivals.begin(), options.rivals.end());
    // A story episode can add up to three rivals, null slots being skipped. atoi stops at the
    // letter, so course "015A" asks for episode 15.
    if (options.mode == "story")
        for (int k = 0; k < 3; ++k)
            if (const char* rival = story_episode_rival_car(std::atoi(options.course.c_str()), k)) candidates.push_back(rival);
    for (const std::string& model : candidates) {
        if (known_rival(model, cars)) continue;
        // Rivals are prefetched with a default configuration in which only the model is set.
        CarConfig c;
        c.car = model;
        cars.push_back(c);
    }
    for (const CarConfig& c : cars) Car::prefetch(c);
    // With the stage still unknown, the cars and sound are prefetched all the same.
    if (!stage.empty()) {
        Course::prefetch_stage(stage, sections);
        Course::prefetch_keepout(stage);
    }
    audio::DriveSound::prefetch();
    // The task captures nothing, so it can safely outlive this function's locals.
    run_async([] { (void)player_cars_of_type(0); });

    std::string section_text, car_text;
    for (int s : sections) section_text += " " + std::to_string(s);
    for (const CarConfig& c : cars) car_text += " " + c.car;
    std::fprintf(stderr, "flow: frame %d: race preload: stage %s, sections%s, cars%s\n", G.flow.frame,
                 stage.empty() ? "(not known yet)" : stage.c_str(), sections.empty() ? " (not known)" : section_text.c_str(),
                 car_text.c_str());
}

bool race_preload_ready() {
    RaceOrchestration& o = G.orch;
    // A flow_frames of zero or more switches the waiting off altogether.
    if (G.flow_frames >= 0 || !o.preload_pending || !o.premake_left) return true;
    // Bounds the wait: each refusal below adds one, so after 600 refusals the next call lets the
    // race start even with objects left to make.
    if (o.handover_wait >= 600) return true;
    // The counter is tested before it is raised, so the message appears only on the first refusal
    // of a preload.
    if (o.handover_wait++ == 0)
        std::fprintf(stderr, "flow: frame %d: race preload not done: the hand-over waits\n", G.flow.frame);
    return false;
}

}  // namespace vl
