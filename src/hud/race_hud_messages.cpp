// What every race kind's HUD shares: the race-start and reverse-run messages with their beeps, the story
// cut-ins' per-frame input, the race end and restart, the rival-marker heights, the name plate and the
// mini-map and mirror hand-overs.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "audio/sys_sound.h"
#include "base/bytes.h"
#include "base/text.h"
#include "data/car_ids.h"
#include "data/nut.h"
#include "hud/race_hud.h"

namespace vl {

namespace {

// Added to the beep timer once per frame, so waits count frames: a wait of 0.25 ends on the 16th
// step (0.256).
constexpr float kBeepStep = 0.016f;

bool tall_car(int id) {
    static const int kTall[] = {26, 74, 75, 98, 99, 104, 205, 206, 207, 208, 227, 228, 251};
    return std::find(std::begin(kTall), std::end(kTall), id) != std::end(kTall);
}

// An empty name gets 15 without an id lookup; only the ids listed in tall_car give 21.
float height_of(const std::string& car) { return car.empty() ? 15.0f : tall_car(car_id_of(car)) ? 21.0f : 15.0f; }

// The reverse-run layer's message state.
int revs_state(const RaceHud::Layer& l) {
    const double v = l.get("get_rvrs_msg");
    const int s = hud_trunc(v);
    // The layer's value 2 is split: it stays 2 while the countdown message is up and becomes 4
    // once its movie has gone out. 4 exists only here and is never written to the layer.
    if (s == 1 || s == 3) return s;
    if (s == 2) return l.get("get_scene_flag_out") == 1 ? 4 : 2;
    return 0;
}

}  // namespace

bool RaceHud::finished() const {
    if (story_ended) return true;
    // These race kinds rely on end_done alone; the time-attack counters below are not looked at
    // for them.
    if (mode == 4 || mode == 6 || mode == 7 || mode == 8) return end_done;
    if (mode == 5 && timeup_over()) return true;
    // From 1875 frames the result screen ends as soon as its movie has gone out, and at 1995 it
    // ends regardless. An unloaded layer answers NaN, which never equals 1, so it also ends at
    // 1995.
    return ta_end_state == 2 && ta_end_frames >= 1875 &&
           (layer(HudLayerId::ta_result).get("get_scene_flag_out") == 1 || ta_end_frames > 1994);
}

bool RaceHud::timeup_over() const {
    const Layer& banner = layer(HudLayerId::timeup);
    // The loaded check comes first because get on an empty layer gives NaN, and comparing that
    // with 1 would hold the time-up forever.
    return timeup_state == 4 && timeup_timer >= timeup_limit && fade_state == 3 &&
           (!banner.loaded() || banner.get("get_scene_flag_out") == 1);
}

void RaceHud::restart() {
    // In time attack this is negative, so the hold runs again: with ta_hold at 173 the count
    // restarts at -176.
    frame = start_frame();
    suspend_frame = resume_frame = -1;
    // Lets race_start_tick raise its message a second time; while the flag is set that message
    // stays blocked.
    start_shown = false;
    if (race_hud_hooks().restart) race_hud_hooks().restart(*this);
}

// Gives the height for marker k, or -1 when there is no marker to place. Slots outside 0 to 2 are
// refused before they can index the arrays.
float RaceHud::rival_mark_height(int k) const {
    const HudLayerId marks[] = {HudLayerId::mark1, HudLayerId::mark2, HudLayerId::mark3};
    if (k < 0 || k > 2) return -1;
    // This race kind has a single target, so slots 1 and 2 match no branch and end at the final
    // -1.
    if (mode == 6 && k == 0) return has(HudLayerId::mark1) ? height_of(setup.target_car) : -1.0f;
    if (mode == 7) {
        if (!has(marks[k]) || setup.rival_ids[size_t(k)] < 1) return -1;
        return height_of(setup.rival_cars[size_t(k)]);
    }
    if (mode == 3) {
        const auto& slot = race_hud_hooks().story_rival_slot;
        // A present rival whose car id is not known is marked at the height of a car that is not tall.
        const std::optional<int> id = slot ? slot(*this, k) : std::nullopt;
        // No value means an absent rival and gives -1, while a present rival with id -1 is not in
        // the tall list and gets 15.
        return !id ? -1.0f : tall_car(*id) ? 21.0f : 15.0f;
    }
    return -1;
}

// Splits class_text at its first digit into rank letters and a number. "SS12" gives rank 5 and
// number 11, and "A" gives rank 3 and number 0. Empty text, "N" or unknown letters give 0 and -1.
// The letters must match in case.
void RaceHud::set_name_plate(const std::string& name, const std::string& title, const std::string& status,
                             const std::string& class_text) {
    Layer& main = layer(HudLayerId::main);
    if (!main.loaded()) return;
    int rank_no = 0, number = -1;
    if (!class_text.empty() && class_text != "N") {
        size_t digit = 0;
        while (digit < class_text.size() && !std::isdigit(static_cast<unsigned char>(class_text[digit]))) ++digit;
        const std::string letters = class_text.substr(0, digit);
        static const char* const kRanks[] = {"C", "B", "A", "S", "SS", "SSS"};
        for (int r = 0; r < 6; ++r)
            if (letters == kRanks[r]) rank_no = r + 1;
        if (rank_no > 0) number = digit < class_text.size() ? saturated_atoi(class_text.substr(digit)) - 1 : 0;
    }
    main.set("class_select00", rank_no);
    main.set("class_select01", number);
    // An empty string keeps the text already on the plate. These lines use the movie directly,
    // which is why the loaded check above must stay.
    if (!name.empty()) main.movie->texts["_sc_user_00"] = name;
    if (!title.empty()) main.movie->texts["_sc_shogo00"] = title;
    if (!status.empty()) main.movie->texts["_sc_car_status_00"] = status;
}

void RaceHud::set_mini_map(const GpuTexture& map, const GpuTexture& overlay, bool enabled) {
    Layer& main = layer(HudLayerId::main);
    if (!main.loaded()) return;
    // Both placeholders must be found. When the first is missing, the overlay is not tried, and
    // the map stays off whatever `enabled` says.
    const bool found = main.renderer.replace_atlas("cmn_map_dummy00.tga", map) &&
                       main.renderer.replace_atlas("cmn_map_dummy01.tga", overlay);
    mini_map_on = enabled && found;
    std::fprintf(stderr, "hud: mini map %s\n", !found ? "dummies not found" : enabled ? "on" : "off");
}

void RaceHud::set_mirror(const GpuTexture& texture) {
    Layer& main = layer(HudLayerId::main);
    if (!main.loaded()) return;
    mirror_on = main.renderer.replace_atlas("cmn_mirror_dummy00.tga", texture);
    std::fprintf(stderr, "hud: mirror %s\n", mirror_on ? "on (in the bumper view)" : "dummy not found");
}

void RaceHud::race_start_tick(const RaceInfo& info, int32_t p) {
    Layer& start = layer(HudLayerId::race_start);
    if (!start.loaded()) return;
    // Fires once per start: the first valid frame of play state 1 with 3.4 seconds or less to run.
    // The start_shown latch then holds until restart clears it.
    if (p == 1 && !start_shown && info.valid && info.countdown <= 3.4f) {
        start_shown = true;
        start.set("get_cd_shift_msg", 0);
        if (start.get("get_scene_inout") != 1) start.set("get_scene_inout", 1);
    }
    start.tick();
}

// Steps the reverse-run message from "shown" (1) to "counting down" (2) to "leaving" (3), and
// keeps a beep timer beside it. The layer's own variable holds the message state, read once at the
// top, so the writes below take effect in the next frame's decision.
void RaceHud::revs_tick(const RaceInfo& info, int32_t p) {
    Layer& revs = layer(HudLayerId::reverse_run);
    if (!revs.loaded()) return;
    if (!info.valid) {
        revs.tick();
        return;
    }
    const int s = revs_state(revs);
    if (info.reverse) {
        // A message that is leaving (3) may be raised again at once, since turning back clears
        // revs_shown.
        if ((s == 0 || s == 3) && !revs_shown) {
            revs_counting = false;
            revs.set("get_rtrcd_onoff", 1);
            revs.set("get_rvrs_msg", 1);
            beep_state = 1;
            beep_time = 0;
            beep_wait = 0.25f;
            revs_shown = true;
        } else if (s == 0 || s == 3) {
            revs_counting = false;
        } else if (s == 1 && info.revs_timer <= 3.63f) {
            if (!(revs_shown && revs_counting)) {
                revs.set("get_rtrcd_onoff", 0);
                revs.set("get_rvrs_msg", 2);
                // Carries over the time since the last beep so that the faster rhythm starts
                // without a double beep: with 0.4 already passed the wait is 0.26, and from 0.66
                // on it is zero.
                beep_wait = beep_time < 0.66f ? 0.66f - beep_time : 0.0f;
                beep_state = 2;
                beep_time = 0;
            }
            revs_counting = true;
        }
        // Once the time is used up, the early return skips the beeps, but the layer is still
        // ticked so its movie keeps moving.
        if (info.revs_timer <= 0) {
            revs_counting = false;
            revs.tick();
            return;
        }
    } else if (s == 1 || s == 2 || s == 4) {
        // Clearing revs_shown also silences the beeps, because the block below needs it to play
        // one.
        revs_shown = revs_counting = false;
        revs.set("get_rvrs_msg", 3);
    }
    if (p == 2) {
        // One step of the wait a frame, so that the beeps keep their pace with the race.
        if (beep_wait > beep_time) beep_time += kBeepStep;
        if (beep_time >= beep_wait && revs_shown) {
            // States 1 and 2 play the beep, 3 and 4 are the pauses after it. A pause that ends
            // only switches back with a zero wait, so the sound comes one frame later: every 83
            // frames for the slow rhythm (82 steps of 0.016 pass 1.3), every 43 for the countdown.
            switch (beep_state) {
                case 1: audio::sys_sound().se(44, 2); beep_state = 3; beep_wait = 1.3f; beep_time = 0; break;
                case 2: audio::sys_sound().se(44, 2); beep_state = 4; beep_wait = 0.66f; beep_time = 0; break;
                case 3: beep_state = 1; beep_wait = 0; beep_time = 0; break;
                case 4: beep_state = 2; beep_wait = 0; beep_time = 0; break;
                default: break;
            }
        }
    }
    revs.tick();
}

// Builds the cut-in input from the kind-30 record when the frame has one. Otherwise it works out
// the distances from the car position and the remaining distances, using a base and goal kept
// between frames.
CutInFrame RaceHud::cutin_frame(const RaceInfo& info, const HudFrameIn& in) {
    CutInFrame out;
    out.on = in.play_state > 0 && info.valid;
    // The remaining distances: player, then rivals 1 to 3 (left out when the story record drops them).
    std::array<float, 4> remain{info.own_remain, std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::max()};
    if (in.race)
        for (size_t k = 0; k < 3; ++k) remain[k + 1] = f32_at(in.race, 16 + 4 * k);
    int leader = 0;
    for (int k = 1; k < 4; ++k) {
        if (in.story && in.story[size_t(14 + k)] != 0) continue;
        // The strict comparison leaves a tie with the lower index, so the player leads when level
        // with a rival.
        if (remain[size_t(k)] < remain[size_t(leader)]) leader = k;
    }
    out.to_goal = info.valid ? std::max(remain[size_t(leader)], 0.0f) * 0.001f : 1e6f;
    if (in.cutin) {
        const float base = f32_at(in.cutin, 4), goal = f32_at(in.cutin, 8);
        out.dist = f32_at(in.cutin, 12) - base;
        // The record holds the four positions in a row, player first, so leader 2 is read at byte
        // 20.
        out.leader = f32_at(in.cutin, size_t(12 + 4 * leader)) - base;
        out.goal = goal - base;
        out.ending = in.cutin[32] != 0;
        out.hit = i32_at(in.cutin, 28);
        // Kept so that a later frame without the record measures from the same start.
        cutin_base = base;
        cutin_goal = goal - base;
        return out;
    }
    const float pos = in.car_position;
    if (std::isnan(cutin_base) && !std::isnan(pos)) {
        if (std::isnan(cutin_first))
            cutin_first = pos;
        else
            cutin_base = 2 * cutin_first - pos;
    }
    if (!std::isnan(cutin_base) && !std::isnan(pos)) {
        out.dist = pos - cutin_base;
        // Set once and then kept, because travelled plus remaining distance is the whole course.
        if (std::isnan(cutin_goal) && info.valid) cutin_goal = info.own_remain + out.dist;
    }
    out.goal = std::isnan(cutin_goal) ? 0.0f : cutin_goal;
    // A rival's travelled distance follows from the difference in remaining distance: 5000
    // travelled, 20000 left for the player and 18000 for the leader give 7000.
    out.leader = leader == 0 ? out.dist : out.dist + (info.own_remain - remain[size_t(leader)]);
    out.ending = in.play_state == 8;
    // The "no record" value 32767 turns into 0 here.
    out.hit = in.hit_car < 4 ? in.hit_car : 0;
    return out;
}

int race_hud_car_logo(int id, int variant) {
    static const uint16_t kLogos[254] = {
        0,   1,   2,   3,   4,   5,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,
        21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,  38,  38,  40,
        41,  42,  43,  44,  30,  30,  30,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,
        61,  62,  62,  62,  62,  62,  67,  67,  67,  67,  67,  72,  73,  74,  75,  76,  77,  78,  79,  80,
        81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  30,  95,  96,  97,  98,  99,  30,
        104, 105, 106, 107, 108, 112, 113, 116, 117, 110, 111, 114, 115, 109, 118, 119, 123, 120, 125, 126,
        30,  122, 124, 128, 127, 136, 137, 129, 130, 135, 131, 132, 133, 134, 30,  30,  140, 141, 142, 144,
        143, 145, 146, 147, 151, 149, 150, 152, 153, 102, 0,   8,   8,   8,   6,   6,   6,   6,   7,   6,
        6,   5,   9,   21,  19,  15,  27,  32,  32,  32,  32,  32,  32,  32,  32,  32,  33,  33,  33,  33,
        33,  33,  33,  30,  30,  29,  42,  41,  100, 100, 38,  38,  37,  37,  37,  45,  101, 101, 101, 47,
        46,  53,  48,  56,  58,  75,  75,  75,  75,  74,  62,  78,  79,  72,  98,  132, 132, 148, 123, 130,
        113, 143, 128, 101, 101, 32,  142, 102, 102, 0,   0,   46,  43,  43,  43,  43,  43,  43,  102, 102,
        102, 102, 102, 102, 102, 102, 102, 102, 102, 102, 102, 102, 102, 102,
    };
    // Must stay ahead of the table lookup, which has entries for ids 0 to 253 only.
    if (id < 0 || id > 253) return 154;
    // Without a variant from 1 to 8, both ids take their table entry, which is logo 7.
    if ((id == 6 || id == 158) && variant >= 1 && variant <= 8) return 6;
    return kLogos[id];
}

bool race_hud_load_texture(const std::string& path, GpuTexture& texture) {
    std::vector<NutFile> files;
    if (!nut_load_all(path, files)) return false;
    // Files without textures are skipped, so front() is never called on an empty list.
    for (const NutFile& f : files)
        if (!f.textures.empty()) {
            texture = make_texture(f.textures.front());
            return true;
        }
    return false;
}

}  // namespace vl
