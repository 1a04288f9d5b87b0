/*
 * Parses the HUD options, sets up a race HUD from them, and brings meter and HUD forward frame by
 * frame to the picture being shown. Options have to be parsed before init_race, which copies the
 * driver, ghost and story values into the new RaceHud. update picks the range of frames to run and
 * the record each one reads; feed passes that record first to the meter and then to the HUD.
 * last_frame carries the position from one update to the next, while finished_at and end_state
 * keep the first race end seen until the next init_race.
 */
#include "hud/hud_layer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/switches.h"
#include "base/text.h"
#include "base/trace.h"
#include "data/folders.h"
#include "data/region.h"
#include "drive/replay.h"
#include "hud/ghost_hud.h"

namespace vl {

namespace {

// Play states that end a race: retire, time up, goal.
bool race_end_state(int state) { return state == 3 || state == 6 || state == 8; }

// Whether a race kind's own end sequence is hooked in; without one its race ends by its play state.
bool end_hooked(int mode) {
    // An unhooked kind falls back on finished_at in race_finished, so a new kind with its own end
    // sequence needs a case here.
    const RaceHudHooks& h = race_hud_hooks();
    switch (mode) {
        case 3: return bool(h.story_end_tick);
        case 5: return bool(h.ta_end_tick);
        case 4:
        case 8: return bool(h.versus_tick);
        case 6: return bool(h.target_tick);
        case 7: return bool(h.phantom_tick);
        default: return false;
    }
}

bool meter_log_on() {
    static const bool on = switch_set("VL_METER_LOG");
    return on;
}

}  // namespace

HudPlate hud_plate(const std::string& text) {
    HudPlate p;
    const size_t a = text.find('|');
    p.name = text.substr(0, a);
    if (a == std::string::npos) return p;
    const size_t b = text.find('|', a + 1);
    p.title = text.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    if (b != std::string::npos) p.car_status = text.substr(b + 1);
    return p;
}

bool parse_ta_records(const std::string& value, TaRecords& out) {
    // Clears the rankings too, as they live in the same records, so --ta-ranking has to come after
    // --ta-records to last.
    out = TaRecords{};
    out.given = true;
    if (value == "none") return true;
    int v[10] = {};
    // Numbers that are not there stay 0. What was read is stored even when the function then
    // returns false.
    const int n = std::sscanf(value.c_str(), "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                              &v[6], &v[7], &v[8], &v[9]);
    out.national_ms = v[0];
    out.car_ms = v[1];
    if (n >= 3 && v[2] > 0) out.best_ms = v[2];
    for (int k = 0; k < 7; ++k) out.section_ms[size_t(k)] = v[3 + k];
    if (n <= 2) {
        std::fputs("--ta-records: NATIONAL,CAR,BEST[,SEC1,...,SEC7] (ms) or none\n", stderr);
        return false;
    }
    return true;
}

void parse_ta_ranking(const std::string& value, TaRecords& out) {
    const size_t semi = value.find(';');
    const auto read = [](const std::string& list, std::vector<int32_t>& to) {
        to.clear();
        size_t start = 0;
        // start may equal the size after a trailing colon; the piece is then empty and adds
        // nothing. "61000:0:62500" gives 61000 and 62500.
        while (start <= list.size()) {
            const size_t colon = list.find(':', start);
            const std::string piece = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (const int32_t v = saturated_atoi(piece); v > 0) to.push_back(v);
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    };
    read(value.substr(0, semi), out.national_ranking);
    read(semi == std::string::npos ? std::string() : value.substr(semi + 1), out.car_ranking);
}

// The pointers set here lead into the recording, so the result must not outlive it or a change of
// its vectors.
HudFrameIn hud_frame_in(const Replay& r, int p) {
    HudFrameIn in;
    in.play_state = r.play_state(p);
    if (p < 0) return in;
    const size_t f = size_t(p);
    if (f < r.race_info_ok.size() && r.race_info_ok[f]) in.race = r.race_info[f].data();
    // Gives null for a kind without a slot, a frame past the end of that record list, or a frame
    // marked as not stored.
    const auto at = [&](int kind) -> const uint8_t* {
        const int slot = hud_slot_of(kind);
        if (slot < 0) return nullptr;
        const auto& ok = r.hud_ok[size_t(slot)];
        return f < ok.size() && ok[f] ? r.hud[size_t(slot)][f].data() : nullptr;
    };
    in.sign = at(kTraceSign);
    in.jct_select = at(kTraceJctSelect);
    in.time_attack = at(kTraceTimeAttack);
    in.result = at(kTracePlayResult);
    in.play_log = at(kTracePlayLog);
    in.story = at(kTraceStory);
    in.cutin = at(kTraceCutIn);
    in.target = at(kTraceTarget);
    in.phantom = at(kTracePhantom);
    in.battle = at(kTraceBattle);
    // object_ok alone is checked, so object_word and contact must be at least as long as it.
    if (f < r.object_ok.size() && r.object_ok[f]) {
        in.car_position = r.object_word[f];
        in.hit_car = r.contact[f];
    }
    return in;
}

HudLayer::HudLayer() { install_race_hud_parts(); }

HudLayer::~HudLayer() = default;

// Calls next just after a name has matched, so an argument that is no HUD option keeps its value
// unread. The name tables come first, then the options with their own handling; a malformed value
// still counts as taken and returns true.
bool HudLayer::parse_arg(const std::string& arg, const std::function<std::string()>& next) {
    struct TextOption {
        const char* name;
        std::string HudLayer::*field;
    };
    static const TextOption kTexts[] = {
        {"--meter", &HudLayer::meter_name},          {"--car-status", &HudLayer::car_status},
        {"--driver-name", &HudLayer::driver_name},   {"--driver-title", &HudLayer::driver_title},
        {"--driver-class", &HudLayer::driver_class}, {"--ghost-place", &HudLayer::ghost_place},
    };
    for (const TextOption& o : kTexts)
        if (arg == o.name) {
            this->*o.field = next();
            return true;
        }
    struct CountOption {
        const char* name;
        int32_t HudLayer::*field;
    };
    static const CountOption kCounts[] = {
        {"--ghost-crown-mark", &HudLayer::ghost_crown_mark}, {"--ghost-race-kind", &HudLayer::ghost_race_kind},
        {"--ghost-crown-all", &HudLayer::ghost_crown_all},   {"--dressup-point", &HudLayer::dressup_point},
    };
    for (const CountOption& o : kCounts)
        if (arg == o.name) {
            const int32_t v = saturated_atoi(next());
            this->*o.field = v < 0 ? 0 : v;
            return true;
        }
    static const char* const kPlates[] = {"--ghost-plate", "--ghost-plate2", "--ghost-plate3"};
    for (int k = 0; k < 3; ++k)
        if (arg == kPlates[k]) {
            ghost_plates[k] = next();
            return true;
        }
    if (arg == "--hud") {
        hud_switch = next() == "off" ? 0 : 1;
    } else if (arg == "--meter-item") {
        meter_item = saturated_atoi(next());
    } else if (arg == "--meter-values") {
        const std::string v = next();
        // Starts from the earlier fixed state, so fields the text leaves out keep their value.
        // Three numbers are enough to fix the meter; the view is optional.
        MeterState m = fixed_state;
        const int n = std::sscanf(v.c_str(), "%f,%f,%f,%d", &m.speed, &m.tacho, &m.boost, &m.view);
        m.valid = true;
        fixed_state = m;
        fixed_meter = n >= 3;
    } else if (arg == "--ghost-white-in") {
        ghost_white_in = true;
    } else if (arg == "--hud-map") {
        mini_map = next() != "off";
    } else if (arg == "--hud-view") {
        view = saturated_atoi(next()) != 0 ? 1 : 0;
    } else if (arg == "--hud-race") {
        race_mode = saturated_atoi(next());
    } else if (arg == "--story-card") {
        const std::string v = next();
        // Read into copies first: "120" changes the points and leaves wins and cleared as they
        // were.
        int points = story_points, wins = story_wins, cleared = story_cleared;
        const int n = std::sscanf(v.c_str(), "%d,%d,%d", &points, &wins, &cleared);
        if (n < 1) {
            std::fprintf(stderr, "--story-card: POINT,WINS,CLEARED\n");
        } else {
            story_points = points;
            story_wins = wins;
            story_cleared = cleared;
        }
    } else if (arg == "--ta-records") {
        parse_ta_records(next(), ta_records);
    } else if (arg == "--ta-ranking") {
        parse_ta_ranking(next(), ta_records);
    } else {
        return false;
    }
    return true;
}

bool HudLayer::init_race(const std::string& car, const RaceSetup& setup) {
    hud.reset();
    // Set before anything can fail, so that race_finished can still end a race that gets no HUD.
    race_up = true;
    last_frame = -1;
    finished_at = end_state = -1;
    if (!meter.loaded()) return false;
    // Built aside and moved into hud after init succeeds, so hud is either null or fully set up.
    auto made = std::make_unique<RaceHud>();
    made->dressup_points = dressup_point;
    made->white_in = ghost_white_in;
    TargetRival& target = ghost_target(*made);
    target.plates[0] = {driver_name, driver_title, car_status};
    for (size_t k = 0; k < 3; ++k)
        if (!ghost_plates[k].empty()) {
            const HudPlate p = hud_plate(ghost_plates[k]);
            target.plates[k] = {p.name, p.title, p.car_status};
        }
    target.place = ghost_place.empty() ? region_text(-1, "") : ghost_place;
    target.crown_mark = ghost_crown_mark;
    target.race_kind = ghost_race_kind;
    target.crown_all = ghost_crown_all;
    const StoryCard card{story_points, story_wins, story_cleared != 0};
    if (!made->init(car, setup, card, ta_records)) return false;
    made->set_name_plate(driver_name, driver_title, car_status, driver_class);
    hud = std::move(made);
    return true;
}

bool HudLayer::init_camera_race(const std::string& car, bool night) {
    RaceSetup setup;
    setup.mode = race_mode;
    setup.night = night;
    setup.viewer = true;
    viewer = init_race(car, setup);
    return viewer;
}

bool HudLayer::race_finished() const {
    if (hud && hud->finished()) return true;
    // With a hooked end sequence the play state is not enough: the race goes on until the HUD
    // itself is finished.
    const bool by_state = !hud || !end_hooked(hud->mode);
    return race_up && by_state && finished_at >= 0;
}

void HudLayer::set_mark_offset(int k, float x, float y) {
    if (hud && k >= 0 && k <= 2) hud->mark_offset[size_t(k)] = {x, y};
}

int HudLayer::sim_frame(int f) const {
    if (!hud) return f;
    const int s = hud->suspend_frame, r = hud->resume_frame;
    if (s < 0 || s >= f) return f;
    // Suspended at 100 and resumed at 160, frame 130 shows 100 and frame 161 shows 101. A resume
    // frame below 0 means still suspended.
    return r < 0 || r >= f ? s : s + f - r;
}

void HudLayer::set_mini_map(const GpuTexture& map, const GpuTexture& overlay) {
    if (hud) hud->set_mini_map(map, overlay, mini_map);
}

void HudLayer::set_mirror(const GpuTexture& mirror) {
    if (hud) hud->set_mirror(mirror);
}

void HudLayer::feed(const HudMeterGetter& meter_record, int f, int b, const HudFrameGetter& frame_in) {
    if (fixed_meter) {
        meter.state = fixed_state;
    } else if (meter_record) {
        if (const uint8_t* rec = meter_record(b)) meter.state = meter_state(rec, 32);
    }
    // Comes after the state is taken over, so that --hud-view wins over the recorded or fixed
    // view.
    if (view >= 0) meter.state.view = view;
    meter.tick();
    HudFrameIn in;
    if (frame_in) in = frame_in(b);
    // The first end state sticks; later ones do not move finished_at, which counts in record
    // frames b, not in f.
    if (!viewer && finished_at < 0 && race_end_state(in.play_state)) {
        finished_at = b;
        end_state = in.play_state;
    }
    if (hud) {
        if (viewer) {
            // The viewer runs no race: the HUD gets a zeroed race record and play state 2,
            // whatever the getter gave.
            static const uint8_t kZeroRace[kRaceInfoBytes] = {};
            in = HudFrameIn{};
            in.race = kZeroRace;
            in.play_state = 2;
        }
        in.view = view;
        hud->tick(meter.state, in);
    }
    if (meter_log_on())
        std::fprintf(stderr, "meter: frame %d valid %d view %d speed %.4f tacho %.5f boost %.4f lamp %d rev %d, %llu AS instructions so far\n",
                     f, meter.state.valid ? 1 : 0, meter.state.view, double(meter.state.speed), double(meter.state.tacho),
                     double(meter.state.boost), meter.state.lamp, meter.state.rev ? 1 : 0,
                     static_cast<unsigned long long>(meter.movie ? meter.movie->vm.actions : 0));
}

void HudLayer::update(const HudMeterGetter& meter_record, int frame, const HudFrameGetter& frame_in) {
    if (!meter.loaded()) {
        // No meter, so no race HUD: the race still ends by its play states.
        if (!race_up || !frame_in) return;
        if (frame < last_frame) last_frame = -1;
        // Looks back over at most 240 frames: a first call with frame 300 starts at 61, not at 0.
        for (int f = std::max(last_frame + 1, frame - 239); f <= frame; ++f) {
            const HudFrameIn in = frame_in(f);
            if (finished_at < 0 && race_end_state(in.play_state)) {
                finished_at = f;
                end_state = in.play_state;
            }
        }
        last_frame = std::max(last_frame, frame);
        return;
    }
    // Fixed values tie the HUD to no recording: it advances by one frame per call, whatever frame
    // is passed.
    if (fixed_meter) frame = last_frame < 0 ? 0 : last_frame + 1;
    if (last_frame >= 0 && frame < last_frame && hud && !viewer) hud->restart();
    const bool live = hud && !fixed_meter && !viewer;
    // After a gap the last cap frames are fed: from 100 to 120 a race runs 113 to 120.
    const int cap = viewer ? 240 : 8, back_off = viewer ? 240 : 2;
    const bool ta_live = live && hud->mode == 5 && !hud->setup.viewer;
    int n = 0;
    if (last_frame >= 0 && frame >= last_frame) {
        n = std::min(cap, frame - last_frame);
    } else if (!live) {
        // First call or a jump back without a live race: a short run-up of 2 frames, 240 in the
        // viewer, stands in for the whole history.
        last_frame = frame - back_off;
        n = std::min(cap, back_off);
    } else {
        // A live race is fed from its beginning with no cap, since its HUD state builds up frame
        // by frame. Time attack starts earlier, at frame -2 - ta_hold.
        last_frame = ta_live ? -3 - hud->ta_hold : -1;
        n = frame - last_frame;
    }
    for (int f = frame - n + 1; f <= frame; ++f) {
        int b = f;
        if (live) {
            // With ta_hold 10, frames -12 and -11 read record 0 and frames -10 to 2 read record 2;
            // from 3 on each frame reads its own. In the other kinds frame 1 reads record 0 again.
            if (ta_live && f <= 2)
                b = f >= -hud->ta_hold ? 2 : 0;
            else if (!ta_live)
                b = f == 1 ? 0 : f;
        }
        feed(meter_record, f, b, frame_in);
    }
    last_frame = frame;
}

void HudLayer::draw(const RenderTarget& target) {
    if (hud) {
        hud->draw(target);
        // A hidden HUD takes the meter with it, but the top layer is still drawn.
        if (!hud->show_hud) {
            hud->draw_top(target);
            return;
        }
    }
    meter.draw(target);
    if (hud) hud->draw_top(target);
}

}  // namespace vl
