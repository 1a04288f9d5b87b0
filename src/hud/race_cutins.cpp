/*
 * Runs the cut-in pictures and messages of a story race. init reads the episode's seeds, messages
 * and layouts; tick then runs range_rule, which starts a seed once its distance has been passed,
 * and hit_rule, which starts one for the car id in hit. Both go through start, which puts
 * pictures, text and sound on a layout. range_rule rebuilds the busy flag each tick, and hit_rule
 * reads it to keep new hit cut-ins away from range cut-ins, so their order matters. start_goal and
 * end_goal work outside tick.
 */
#include "hud/race_cutins.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "audio/sys_sound.h"
#include "base/switches.h"
#include "data/folders.h"
#include "drive/drive_lookup.h"
#include "hud/cutin_text.h"

namespace vl {

namespace {

struct LayoutInfo {
    const char* name;
    const char* text_name;           // null: no message text
    std::array<const char*, 4> atlas;  // per texture slot; null: the layout has no atlas for it
    bool selif;
    int tone;
    int tones;  // requests of the tone per start
};

constexpr const char* kFaceR = "event_cutin_face_r000.tga";
constexpr const char* kLrgSelif = "race_cutin_lrgselif_seli_l000.tga";
constexpr const char* kVsName = "race_start_name_000.tga";

// The row is the layout number that range list names and POS fields give, so rows must keep their
// places.
const LayoutInfo kLayouts[kCutInLayouts] = {
    {"RACE_CUTIN00", "race_cutin_selif_00", {kFaceR, nullptr, nullptr, nullptr}, false, 59, 2},
    {"RACE_CUTIN01", "race_cutin_selif_01", {kFaceR, nullptr, nullptr, nullptr}, false, 59, 2},
    {"RACE_CUTIN_LRGSELIF_L_00", nullptr, {kFaceR, kLrgSelif, nullptr, nullptr}, false, 59, 2},
    {"RACE_CUTIN_LRGSELIF_R_00", nullptr, {kFaceR, kLrgSelif, nullptr, nullptr}, false, 59, 2},
    {"RACE_CUTIN_SCROLL_L00", nullptr, {"race_cutin_scroll_face_l000.tga", nullptr, nullptr, nullptr}, false, 16, 1},
    {"RACE_CUTIN_SCROLL_R00", nullptr, {"race_cutin_scroll_face_r000.tga", nullptr, nullptr, nullptr}, false, 16, 1},
    {"RACE_CUTIN_SP4_00",
     nullptr,
     {"race_cutin_sp_4lu_face000.tga", "race_cutin_sp_4ld_face000.tga", "race_cutin_sp_4ru_face000.tga",
      "race_cutin_sp_4rd_face000.tga"},
     true,
     16,
     1},
    {"RACE_CUTIN_SP2_00", nullptr, {"race_cutin_sp_2l_face000.tga", "race_cutin_sp_2r_face000.tga", nullptr, nullptr},
     true, 16, 1},
    {"RACE_CUTIN_SCROLL_LRG_R00", nullptr, {"race_cutin_scroll_lrg_img000.tga", nullptr, nullptr, nullptr}, false, 16, 1},
    {"RACE_STARTEFF_VSNAME", nullptr, {kVsName, kVsName, kVsName, kVsName}, false, 16, 1},
    {"RACE_CUTIN_SP1_00", nullptr, {"race_cutin_sp_1r_face000.tga", nullptr, nullptr, nullptr}, true, 16, 1},
    {"RACE_CUTIN_SP1_01", nullptr, {"race_cutin_sp_1r_face000.tga", nullptr, nullptr, nullptr}, true, 16, 1},
};

// Later layouts are drawn over earlier ones. Each number from 0 to 11 stands here once; a layout
// left out would run but not be seen.
constexpr int kDrawOrder[kCutInLayouts] = {0, 1, 2, 3, 4, 5, 8, 9, 6, 7, 10, 11};

constexpr int32_t kWarn = 450'000;  // mm before a distance in which a cut-in is about to start

// A float distance as a 32-bit int, saturated (the records come from outside: no overflow on a wild value).
int32_t to_i32(double v) {
    // NaN fails its own comparison; clamp would hand it on and the cast would be undefined.
    if (!(v == v)) return 0;
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// A decimal number of the list name, saturated; the layout table rejects anything past 11 anyway.
int32_t list_number(const std::string& digits) {
    // Clamped before the narrowing cast, so that a long run of digits cannot wrap round into a
    // valid layout number.
    const long long v = std::strtoll(digits.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(v, -1, 1'000'000));
}

std::string one_line(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n') c = '|';
    return s;
}

// One list of Event.xmlt: "<LIST_TYPE>" CUT_IN_RANGE_<digits> or CUT_IN_HIT_0 "</LIST_TYPE><DATA>", then
// its data up to the first "</DATA>". Matched by hand, in the order a leftmost search finds them, so that
// long data cannot exhaust the stack of a backtracking matcher.
struct CutInList {
    int32_t layout = -1;  // -1: the hit list
    std::string data;
};

std::vector<CutInList> cutin_lists(const std::string& text) {
    static const std::string kOpen = "<LIST_TYPE>", kClose = "</LIST_TYPE><DATA>", kEnd = "</DATA>";
    static const std::string kRange = "CUT_IN_RANGE_", kHit = "CUT_IN_HIT_0";
    std::vector<CutInList> out;
    size_t at = text.find(kOpen);
    while (at != std::string::npos) {
        const size_t name = at + kOpen.size();
        size_t after = std::string::npos;
        CutInList list;
        if (text.compare(name, kRange.size(), kRange) == 0) {
            size_t d = name + kRange.size();
            while (d < text.size() && text[d] >= '0' && text[d] <= '9') ++d;
            // Needs at least one digit after the prefix: CUT_IN_RANGE_04 gives layout 4.
            if (d > name + kRange.size()) {
                list.layout = list_number(text.substr(name + kRange.size(), d - name - kRange.size()));
                after = d;
            }
        } else if (text.compare(name, kHit.size(), kHit) == 0) {
            after = name + kHit.size();
        }
        size_t end = std::string::npos;
        // The closing tag has to follow the name directly, so CUT_IN_HIT_01 is no hit list.
        if (after != std::string::npos && text.compare(after, kClose.size(), kClose) == 0)
            end = text.find(kEnd, after + kClose.size());
        if (end == std::string::npos) {
            at = text.find(kOpen, at + 1);
            continue;
        }
        list.data = text.substr(after + kClose.size(), end - after - kClose.size());
        out.push_back(std::move(list));
        at = text.find(kOpen, end + kEnd.size());
    }
    return out;
}

std::vector<std::string> seed_blocks(const std::string& data) {
    std::vector<std::string> out;
    for (size_t s = data.find("<SEED>"); s != std::string::npos; s = data.find("<SEED>", s + 1)) {
        const size_t e = data.find("</SEED>", s);
        if (e == std::string::npos) break;
        out.push_back(data.substr(s, e - s));
    }
    return out;
}

RaceCutIn::Seed range_seed(const std::string& b, int32_t layout) {
    RaceCutIn::Seed s;
    s.range = cutin_ival(b, "RANGE");
    s.mes_id = cutin_ival(b, "MES_ID");
    s.layout = layout;
    s.selif = cutin_ival(b, "EX_DATA_0");
    for (int k = 0; k < 4; ++k) s.tex[size_t(k)] = cutin_field(b, "TEX_NAME_" + std::to_string(k));
    s.face = s.tex[0];
    return s;
}

RaceCutIn::Seed hit_seed(const std::string& b) {
    RaceCutIn::Seed s;
    s.mes_id = cutin_ival(b, "MES_ID");
    // The name of a hit list holds no layout, so each seed brings its own in POS.
    s.layout = cutin_ival(b, "POS");
    s.car_id = cutin_ival(b, "CAR_ID");
    s.face = cutin_field(b, "FACE_NAME");
    return s;
}

void play_sound(int layout) {
    // The number comes from the data files, hence the range check before the table is read.
    // Layouts 0 to 3 ask for their tone twice per start.
    if (layout < 0 || layout >= kCutInLayouts) return;
    for (int k = 0; k < kLayouts[layout].tones; ++k) audio::sys_sound().se(kLayouts[layout].tone, 2);
}

}  // namespace

std::string race_cutin_layout_path(int n) {
    if (n < 0 || n >= kCutInLayouts) return {};
    return game_root() + "/data_jp/flash/DRIVE/Race/EVENT/" + kLayouts[n].name + ".LMD";
}

bool RaceCutIn::init(int series, const std::string& car) {
    const std::string name = story_series_name(series);
    if (name.empty()) return false;
    return init_folder(name, game_root() + "/data_jp/scene/ESeries_" + name + "/Race/", car);
}

// Adds to the seed lists without clearing them, so it is to be called once per object. Fails when
// Event.xmlt gives no text or a required layout does not load.
bool RaceCutIn::init_folder(const std::string& episode, const std::string& folder, const std::string& car) {
    log = switch_set("VL_CUTIN_LOG");
    const std::string text = cutin_read_text(folder + "Event.xmlt");
    if (text.empty()) return false;
    for (const CutInList& list : cutin_lists(text))
        for (const std::string& b : seed_blocks(list.data)) {
            if (list.layout >= 0)
                range_seeds.push_back(range_seed(b, list.layout));
            else
                hit_seeds.push_back(hit_seed(b));
        }
    std::vector<std::string> faces;
    for (const Seed& s : range_seeds) {
        faces.push_back(s.face);
        faces.insert(faces.end(), s.tex.begin(), s.tex.end());
    }
    for (const Seed& s : hit_seeds) faces.push_back(s.face);
    cutin_prefetch_faces(faces);
    messages = cutin_messages(folder + "Message.xmlt", car);
    if (!load_layouts()) return false;
    int drawn = 0;
    for (const Seed& s : range_seeds) drawn += layouts.count(s.layout) ? 1 : 0;
    std::fprintf(stderr, "cutin: episode %s: %zu range seeds (%d drawn), %zu hit seeds, %zu messages, %zu layouts\n",
                 episode.c_str(), range_seeds.size(), drawn, hit_seeds.size(), messages.size(), layouts.size());
    return true;
}

bool RaceCutIn::load_layouts() {
    // Layouts 0 and 1 are required: if either fails, all are dropped, and tick does nothing
    // without layouts. Any other that fails is left out alone.
    std::set<int> wanted{0, 1};
    for (const Seed& s : range_seeds) wanted.insert(s.layout);
    for (const Seed& s : hit_seeds) wanted.insert(s.layout);
    for (const int n : wanted) {
        if (n < 0 || n >= kCutInLayouts) continue;
        FlashInOut& l = layouts[n];
        if (!l.load(race_cutin_layout_path(n))) {
            layouts.erase(n);
            if (n <= 1) {
                layouts.clear();
                return false;
            }
            continue;
        }
        if (kLayouts[n].text_name) l.text_name = kLayouts[n].text_name;
    }
    return true;
}

void RaceCutIn::tick(const CutInFrame& in) {
    if (layouts.empty()) return;
    if (in.goal > in.to_goal) {
        // With goal 9000000 and to_goal 3200 the mark becomes 6000000. Below 700 the result is 0
        // and the last mark stays.
        const double m = in.to_goal >= 5000   ? double(in.goal) - 5'000'000
                         : in.to_goal >= 3000 ? double(in.goal) - 3'000'000
                         : in.to_goal >= 700  ? double(in.goal) - 700'000
                                              : 0;
        if (to_i32(m) != 0) mark = to_i32(m);
    }
    // The negation also suppresses on a NaN. This stops new cut-ins; running ones still count down
    // to their end.
    suppress = in.ending || !(in.to_goal > 700);
    range_rule(in);
    hit_rule(in);
    suppress = false;
    if (log)
        std::fprintf(stderr,
                     "cutin: frame %d dist %.0f leader %.0f mark %d hold %d play %d cnt %d cool %d busy %d hit %d hit_on %d "
                     "hit_cool %d\n",
                     frame, double(in.dist), double(in.leader), mark, hold, play, cnt, cool, busy ? 1 : 0, in.hit, hit_on,
                     hit_cool);
    for (auto& [n, l] : layouts) l.step();
}

void RaceCutIn::range_rule(const CutInFrame& in) {
    const float d = in.on ? in.dist : 0.0f, l = in.on ? in.leader : 0.0f;
    busy = false;
    // For 60 ticks after a range cut-in neither rule starts another, since busy holds off the hits
    // as well.
    if (cool >= 1) {
        busy = true;
        --cool;
        return;
    }
    // Refills the hold while the leader is in the last 450000 mm before the mark, so range cut-ins
    // start again 270 ticks after it has left that stretch at the earliest.
    if (double(mark) - kWarn < l && l < double(mark)) hold = 270;
    if (play != 0) {
        busy = true;
        if (cnt < 1) {
            play = 0;
            out(play_layout);
            cool = 60;
        } else {
            // Another seed is already due: the current one is cut short by 60 ticks. Setting play
            // to 2 makes sure this happens once per cut-in.
            if (play == 1 && std::any_of(range_seeds.begin(), range_seeds.end(),
                                         [&](const Seed& s) { return !s.used && double(s.range) < d; })) {
                play = 2;
                cnt -= 60;
            }
            cnt = std::max(cnt - 1, 0);
        }
        return;
    }
    Seed* candidate = nullptr;
    int64_t best = 0;
    const int64_t di = to_i32(d);
    for (Seed& s : range_seeds) {
        if (s.used) continue;
        if (double(s.range) - kWarn < d && d < double(s.range)) busy = true;
        // Picks the unused seed passed by the greatest distance, so waiting seeds play in track
        // order: at 5000, a seed at 1000 wins over one at 4000. On a tie the first in the list
        // wins. The 64-bit difference cannot overflow.
        if (const int64_t past = di - s.range; past > best) {
            best = past;
            candidate = &s;
        }
    }
    // The candidate is not marked used during the hold, so it starts afterwards and is not lost.
    if (hold > 0) {
        busy = true;
        --hold;
    } else if (!suppress && candidate) {
        busy = true;
        candidate->used = true;
        char what[48];
        std::snprintf(what, sizeof what, "range %d mm (at %.0f)", candidate->range, double(d));
        start(*candidate, what);
        play = 1;
        play_layout = candidate->layout;
        cnt = 240;
    }
}

void RaceCutIn::hit_rule(const CutInFrame& in) {
    // Tested before busy, so a shown hit cut-in runs its 120 ticks out even when a range cut-in is
    // near.
    if (hit_on == 1) {
        if (hit_hold < 1) {
            hit_on = 0;
            out(hit_layout);
            hit_cool = 600;
        } else {
            --hit_hold;
        }
    } else if (busy) {
        // A busy tick also clears the pause of 600 ticks, so a hit may start as soon as busy ends.
        hit_cool = 0;
    } else if (hit_cool >= 1) {
        --hit_cool;
    } else if (!suppress && in.hit != 0) {
        const auto it = std::find_if(hit_seeds.begin(), hit_seeds.end(), [&](const Seed& s) { return s.car_id == in.hit; });
        // No seed for this car: no pause starts, and the next tick looks again. Hit seeds are not
        // used up and can repeat.
        if (it == hit_seeds.end()) return;
        char what[32];
        std::snprintf(what, sizeof what, "hit (car %d)", in.hit);
        start(*it, what);
        hit_hold = 120;
        hit_on = 1;
        hit_layout = it->layout;
    }
}

void RaceCutIn::start(Seed& seed, const char* description) {
    FlashInOut* l = layout(seed.layout);
    // An id outside the list gives an empty message.
    const std::string message =
        seed.mes_id >= 0 && size_t(seed.mes_id) < messages.size() ? messages[size_t(seed.mes_id)] : std::string();
    std::fprintf(stderr, "cutin: frame %d: %s cut-in on layout %d (%s), face %s, message %d \"%s\"\n", frame, description,
                 seed.layout, l ? "drawn" : "not drawn", seed.face.c_str(), seed.mes_id, one_line(message).c_str());
    play_sound(seed.layout);
    // The sound has been requested by now; without a layout the caller's timers still run as if it
    // were shown.
    if (!l) return;
    const LayoutInfo& info = kLayouts[seed.layout];  // loaded layouts are 0..11
    // Slot 0 stands here twice, since a hit seed fills just face and leaves tex empty.
    const std::pair<int, const std::string*> pictures[] = {
        {0, &seed.face}, {0, &seed.tex[0]}, {1, &seed.tex[1]}, {2, &seed.tex[2]}, {3, &seed.tex[3]}};
    for (const auto& [slot, name] : pictures) {
        const char* atlas = info.atlas[size_t(slot)];
        if (name->empty() || !atlas) continue;
        if (const GpuTexture* t = cutin_face(*name)) l->renderer.replace_atlas(atlas, *t);
    }
    if (info.selif) {
        l->set("set_selif", seed.selif);
        std::fprintf(stderr, "cutin: frame %d: layout %d set_selif = %d\n", frame, seed.layout, seed.selif);
    }
    // Set even when empty, or the layout would keep the message of the cut-in before.
    if (!l->text_name.empty() && l->movie) l->movie->texts[l->text_name] = message;
    l->in();
}

// Returns -1 while shown cut-ins still have to go out, and the caller has to ask again; then 1
// with a goal cut-in, 0 without. Later calls repeat the answer and start nothing.
int RaceCutIn::start_goal(bool won) {
    if (goal_started) return goal_layout >= 0 ? 1 : 0;
    if (any_shown()) {
        for (auto& [n, l] : layouts)
            if (l.shown) l.out();
        // Stepped here so that repeated calls alone move the layouts on, without a tick between
        // them.
        for (auto& [n, l] : layouts) l.step();
        std::fprintf(stderr, "cutin: frame %d: goal: the shown cut-in is sent out first\n", frame);
        return -1;
    }
    goal_started = true;
    const int32_t range = won ? kGoalWonRange : kGoalLostRange;
    const auto it = std::find_if(range_seeds.begin(), range_seeds.end(), [&](const Seed& s) { return s.range == range; });
    if (it == range_seeds.end()) return 0;
    it->used = true;
    goal_layout = it->layout;
    start(*it, won ? "goal (won)" : "goal (lost)");
    return 1;
}

void RaceCutIn::end_goal() {
    if (goal_layout >= 0) out(goal_layout);
}

// Goes back to the start of the race without reloading: seeds are free again, while layouts,
// messages and the frame number stay.
void RaceCutIn::reset() {
    for (Seed& s : range_seeds) s.used = false;
    hit_hold = hit_cool = hit_on = hit_layout = 0;
    busy = false;
    cnt = cool = play = play_layout = mark = hold = 0;
    suppress = goal_started = false;
    goal_layout = -1;
    for (auto& [n, l] : layouts)
        if (l.shown || l.going_out || l.in_pending || l.out_pending) l.reset();
}

void RaceCutIn::draw(const RenderTarget& target) {
    for (const int n : kDrawOrder)
        if (FlashInOut* l = layout(n)) l->draw(target);
}

bool RaceCutIn::any_shown() const {
    return std::any_of(layouts.begin(), layouts.end(), [](const auto& e) { return e.second.shown; });
}

FlashInOut* RaceCutIn::layout(int n) {
    const auto it = layouts.find(n);
    return it == layouts.end() ? nullptr : &it->second;
}

void RaceCutIn::out(int n) {
    if (FlashInOut* l = layout(n)) l->out();
    std::fprintf(stderr, "cutin: frame %d: layout %d out\n", frame, n);
}

RaceCutIn& race_cutins(RaceHud& hud) { return hud.part<RaceCutIn>(HudPart::cutins); }

void install_race_cutins() {
    // The hooks hold no state of their own; each looks up the cut-ins through the HUD it is given.
    RaceHudHooks& h = race_hud_hooks();
    h.cutin_init = [](RaceHud& hud, int32_t series, const std::string& car) {
        return race_cutins(hud).init(series, car);
    };
    h.cutin_reset = [](RaceHud& hud) { race_cutins(hud).reset(); };
    h.cutin_set_frame = [](RaceHud& hud, int32_t frame) { race_cutins(hud).frame = frame; };
    h.cutin_tick = [](RaceHud& hud, const CutInFrame& in) { race_cutins(hud).tick(in); };
    h.cutin_draw = [](RaceHud& hud, const RenderTarget& target) { race_cutins(hud).draw(target); };
}

}  // namespace vl
