/*
 * Builds one play-configuration record in memory and writes it out as a log once everything has
 * been accepted. write_drive_config starts from a template log or the built-in record, patches the
 * player car, tune and controls, then works out the mode from the course and hands the record to
 * that mode's helper. The helpers read values back from the record, for example the player's tune
 * as a rival's default, so the player steps must come before them. Each step also appends to one
 * description line, and a refusal prints its reason and returns false up the chain before the
 * write.
 */
#include "drive/drive_config.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "base/paths.h"
#include "data/car_ids.h"
#include "data/folders.h"
#include "drive/config_play.h"
#include "drive/drive_lookup.h"
#include "drive/trace_log.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

using namespace cfg;

constexpr float kNoField = 100000000.0f;  // the race field block's second float

// Returns false so that a caller can print the reason and fail in one statement, as in `return
// refuse(...)`.
bool refuse(const std::string& text) {
    std::fprintf(stderr, "drive: %s\n", text.c_str());
    return false;
}

std::string num(long long v) { return std::to_string(v); }

// The first kind-1 record of at least 1128 bytes of a trace log, its first 1128 bytes.
bool read_template(const std::string& path, ConfigPlay& out) {
    std::FILE* f = fopen_read(path);
    if (!f) return refuse(path + " is not an kova_trace log");
    uint8_t head[kTraceHeaderSize];
    // A file shorter than the header fails the size test first, so trace_is_header sees only a
    // completely filled buffer. When `log` is false the loop below is not entered at all.
    const bool log = std::fread(head, 1, sizeof head, f) == sizeof head && trace_is_header(head, sizeof head);
    bool found = false;
    for (uint8_t h[kRecordHeaderSize]; log && std::fread(h, 1, sizeof h, f) == sizeof h;) {
        const RecordHeader r = RecordHeader::decode(h);
        // A kind-1 record that is too short is skipped like any other kind, and the search goes
        // on. A longer one is accepted, but only its leading kConfigPlayBytes are read.
        if (r.kind == kTraceInit && r.length >= kConfigPlayBytes) {
            // If the file ends inside the record, `found` stays false although `out` may be partly
            // overwritten, so `out` is meaningful only when this function returns true.
            found = std::fread(out.bytes.data(), 1, kConfigPlayBytes, f) == kConfigPlayBytes;
            break;
        }
        // Skipping by seeking allocates nothing, whatever length a damaged record claims.
        if (std::fseek(f, static_cast<long>(r.length), SEEK_CUR) != 0) break;
    }
    // Closed before either message is chosen, so every path after a successful open passes through
    // this one close.
    std::fclose(f);
    if (!log) return refuse(path + " is not an kova_trace log");
    if (!found) return refuse(path + " has no INIT record");
    return true;
}

struct Tune {
    int32_t p, h;
};
// Limits each value to 0..24 and then the sum to 34, with `p` taking priority. For example, 30 and
// 20 become 24 and 20, whose sum of 44 is too large, so `h` drops to 10. Since `p` is at most 24
// here, the reduced `h` cannot fall below 10.
Tune clamp_tune(int32_t p, int32_t h) {
    Tune t{std::clamp(p, 0, 24), std::clamp(h, 0, 24)};
    if (t.p + t.h > 34) t.h = 34 - t.p;
    return t;
}

// Resolves a car into a block of the record; the failure text refuses the whole configuration.
bool place_car(ConfigPlay& c, size_t off, const std::string& car, CarInfo& info) {
    // The folder name found by resolve_car is dropped here. Only the player's own car reports it,
    // and write_drive_config calls resolve_car directly for that one.
    std::string name, error;
    if (!resolve_car(car, info, name, error)) return refuse(error);
    c.set_car(off, info);
    return true;
}

void clear_battle(ConfigPlay& c) { c.set_u64(kBattleStage, 0); }  // Battle.eStage and the versus ramp

// The link-play slot numbers index the five link buffers and per-peer tables of the logic: only 0 to 3 fit.
bool pcb_ok(int32_t pcb) { return pcb >= 0 && pcb <= 3; }

// `t` is an index into kTaCourses, not a stage number, and the caller guarantees that it is 0 or
// more. Adding kTaFirstStage gives the stage, which goes into both the Time Attack field and the
// race field.
bool time_attack(ConfigPlay& c, const DriveOptions& o, int t, std::string& desc) {
    const int stage = t + kTaFirstStage;
    c.set_i32(kMode, kModeTimeAttack);
    c.set_i32(kTaStage, stage);
    // Zero and negative values both store 0, so a template's traffic setting does not survive once
    // a course is chosen. Without a course, write_drive_config leaves the stored setting alone
    // unless the option is given.
    c.set_u8(kTaTraffic, o.traffic > 0 ? 1 : 0);
    c.reset_rivals();
    clear_battle(c);
    c.set_race_field(stage, 0, 0.0f, kNoField, 0);
    desc += ", Time Attack TA_" + std::string(kTaCourses[t]) + " (EStage " + num(stage) + ")" +
            (o.traffic > 0 ? ", traffic on" : ", no traffic");
    return true;
}

// `s` is the position of the episode in `series`, and that position is also what the record
// stores. The section is looked up by name before the record is touched, so an unknown episode
// changes nothing.
bool story(ConfigPlay& c, const DriveOptions& o, int s, const std::vector<std::string>& series, std::string& desc) {
    const std::string& n = series[s];
    const StorySection sec = story_section(n);
    if (!sec.found) return refuse("no section Series_" + n + " in data/Kova/ytConfigStorySeries.txt");
    // Both values must be read before the writes below, because the mode and the race field are
    // overwritten further down.
    const bool same = c.mode() == kModeStory && c.series() == s;
    const int32_t kept_stage = c.i32(kRaceFieldStage);
    c.set_i32(kMode, kModeStory);
    c.set_i32(kTaStage, 0);
    c.set_u8(kTaTraffic, 0);
    clear_battle(c);

    std::string rivals;
    // When the template already holds this episode and no rival cars were given, its rival blocks
    // and count stay as they are and only the description is built. The loop stops at three
    // because the record has three rival blocks, whatever count the template claims.
    if (same && o.rivals.empty()) {
        rivals = " (the template's: ";
        const int32_t count = c.i32(kStoryRivals);
        if (count <= 0) rivals += "none";
        for (int i = 0; i < 3 && i < count; ++i)
            rivals += std::string(i ? ", " : "") + ecartype_name(c.i32(kStoryRivalCar + kCarBlockBytes * i));
        rivals += ")";
    } else {
        c.reset_rivals();
        c.set_i32(kSeries, s);
        // Given cars replace the built-in list as a whole and are not topped up from it. One
        // --drive-rival for an episode with three rivals therefore gives one rival, and the text
        // below reports the other two as left out.
        std::vector<std::string> list = o.rivals;
        if (list.empty()) {
            for (int i = 0; i < 3 && i < sec.rivals; ++i)
                if (const char* car = story_rival_car(s, i)) list.push_back(car);
        }
        // The smallest of the episode's count, the available cars and the three blocks wins. An
        // episode with 2 rivals and 4 given cars places 2. The outer max turns a negative count
        // from the data file into 0.
        const int n_rivals = std::max(0, std::min({sec.rivals, static_cast<int32_t>(list.size()), 3}));
        // Compares with the given options and not with `list`, so a built-in list that gets
        // shortened prints no warning.
        if (n_rivals < static_cast<int>(o.rivals.size()))
            std::fprintf(stderr, "drive: episode %s has %d rival(s); extra --drive-rival ignored\n", n.c_str(),
                         sec.rivals);
        for (int i = 0; i < n_rivals; ++i) {
            CarInfo info;
            if (!place_car(c, kStoryRivalCar + kCarBlockBytes * i, list[i], info)) return false;
            rivals += (i ? "; " : " ") + sec.rival[i] + " in " + car_text(info);
        }
        c.set_i32(kStoryRivals, n_rivals);
        if (sec.rivals > n_rivals)
            rivals += " (" + num(sec.rivals - n_rivals) + " of the episode's " + num(sec.rivals) +
                      " rival(s) left out: give their cars with --drive-rival)";
    }
    // atoi stops at the letter, so 009A and 009B both give 9 + 2 = 11. The stage read from the
    // record at the top is put back, and 43 is used only when that stage was 0.
    c.set_race_field(std::atoi(n.c_str()) + 2, kept_stage ? kept_stage : 43, 0.0f, kNoField, 0);
    if (o.story_losses >= 0) c.set_i32(kStoryLosses, o.story_losses);
    // The losses are read back from the record, so the line shows the template's value when the
    // option left them alone.
    desc += ", story episode " + n + " (ESeries " + num(s) + "; RaceField " + sec.race_field + ")" + ", rivals" +
            rivals + ", losses " + num(c.i32(kStoryLosses));
    return true;
}

// `r` is the ramp number. The rival count is set to 0 first and raised only inside the link-play
// block, so rivals in a template do not carry over into a race without them.
bool versus(ConfigPlay& c, const DriveOptions& o, int r, std::string& desc) {
    c.set_i32(kMode, kModeBattle);
    c.set_i32(kBattleStage, vs_battle_stage(r));
    c.set_i32(kVsRamp, r);
    c.set_i32(kVsRivals, 0);
    c.set_i32(kTaStage, 0);
    c.set_u8(kTaTraffic, 0);
    c.reset_rivals();
    c.set_race_field(261, 0, 0.0f, kNoField, 0);
    std::string link = "no rivals (link play off)";
    // Either a self PCB number or at least one rival turns link play on. A self player number
    // alone does not, because it is looked at only inside this block.
    if (o.self_pcb >= 0 || !o.vs_rivals.empty()) {
        if (o.self_pcb >= 0) {
            if (!pcb_ok(o.self_pcb)) return refuse("--drive-vs-self takes a PCB number of 0 to 3");
            c.set_i32(kSelfPcb, o.self_pcb);
        }
        if (o.self_player >= 0) c.set_i32(kSelfPlayer, o.self_player);
        // The record has three versus car blocks, so rivals after the third are dropped. The
        // description gives the reduced number.
        const int n = std::min<int>(static_cast<int>(o.vs_rivals.size()), 3);
        c.set_i32(kVsRivals, n);
        link = "link play: self PCB " + num(c.i32(kSelfPcb)) + " player " + num(c.i32(kSelfPlayer)) + ", " + num(n) +
               " rival(s)";
        for (int i = 0; i < n; ++i) {
            const DriveOptions::VsRival& v = o.vs_rivals[i];
            if (!pcb_ok(v.pcb)) return refuse("--drive-vs-rival takes a PCB number of 0 to 3");
            CarInfo info;
            if (!place_car(c, kVsCar + kCarBlockBytes * i, v.car, info)) return false;
            // The PCB, player and tune fields are separate arrays of 32-bit values, hence the step
            // of 4 bytes, while the cars lie kCarBlockBytes apart.
            c.set_i32(kVsPcb + 4 * i, v.pcb);
            c.set_i32(kVsPlayer + 4 * i, v.player);
            // Each half falls back to the player's tune on its own, and the resulting pair is
            // clamped afterwards. With a player tune of P24 H10, a rival that gives only H20
            // starts as 24 and 20 and ends as P24 H10.
            const Tune t = clamp_tune(v.tune_p < 0 ? c.tune_p() : v.tune_p, v.tune_h < 0 ? c.tune_h() : v.tune_h);
            c.set_i32(kVsTuneP + 4 * i, t.p);
            c.set_i32(kVsTuneH + 4 * i, t.h);
            link += "; PCB " + num(v.pcb) + " player " + num(v.player) + " " + car_text(info) + " P" + num(t.p) +
                    " H" + num(t.h);
        }
        // Set after the loop, so the flag goes in only once every rival's PCB number and car have
        // been accepted.
        c.set_u8(kLinkPlay, 1);
    }
    if (o.vs_dist > 0.0f) {
        c.set_f32(kRunDist, o.vs_dist);
        char mm[64];
        // Truncating first stops %.0f from rounding up: 1999.9 is shown as 1999, not 2000. Only
        // the text is shortened; the record keeps the value as given.
        std::snprintf(mm, sizeof mm, "%.0f", std::trunc(static_cast<double>(o.vs_dist)));
        link += std::string(", fRunDist ") + mm + " mm";
    }
    if (o.no_boost >= 0) c.set_u8(kNoBoost, static_cast<uint8_t>(o.no_boost));
    desc += ", versus (EGameMode_Battle) from " + drive_ramp_name(r) + " (ERamp " + num(r) + ", Battle.eStage " +
            num(c.i32(kBattleStage)) + "), " + link + ", traffic";
    return true;
}

// The fields that the ghost and phantom battles clear alike.
void battle_common(ConfigPlay& c) {
    c.set_u8(kSampling, 1);
    clear_battle(c);
    c.set_i32(kVsRivals, 0);
    c.set_i32(kTaStage, 0);
    c.set_u8(kTaTraffic, 0);
    c.reset_rivals();
    c.set_race_field(260, 0, 0.0f, kNoField, 0);
}

// A ghost or phantom car: the given value, else the car option, else the player's ECarType number.
std::string fallback_car(const std::string& given, const DriveOptions& o, const ConfigPlay& c) {
    // The number in the last case goes through resolve_car like any typed car. It takes the
    // dimensions from the first player car folder of that type and does not copy the player's
    // block.
    if (!given.empty()) return given;
    if (!o.car.empty()) return o.car;
    return num(c.player_type());
}

bool ghost(ConfigPlay& c, const DriveOptions& o, int r, std::string& desc) {
    // A negative option means no stage was chosen, and 260 is then used, the same stage number
    // that battle_common puts in the race field.
    const int32_t stage = o.target_stage >= 0 ? o.target_stage : 260;
    c.set_i32(kMode, kModeTarget);
    c.set_i32(kTargetStage, stage);
    c.set_i32(kTargetRamp, r);
    c.set_u8(kTargetFlag, 0);
    c.set_u8(kTargetTutorial, 0);
    c.set_u8(kTargetByte, 0);
    const std::string car = fallback_car(o.first_ghost, o, c);
    CarInfo info;
    if (!place_car(c, kGhostCar, car, info)) return false;
    // The first half decides for the pair, unlike in versus(), where each half falls back alone. A
    // pair of 20 and -1 becomes P20 H0 and does not borrow the player's H.
    const Tune t = o.first_ghost_tune.first >= 0 ? clamp_tune(o.first_ghost_tune.first, o.first_ghost_tune.second)
                                                 : clamp_tune(c.tune_p(), c.tune_h());
    c.set_i32(kGhostTuneP, t.p);
    c.set_i32(kGhostTuneH, t.h);
    const int32_t hours = std::max(o.ghost_hours, 0), losses = std::max(o.ghost_losses, 0);
    c.set_i32(kGhostHours, hours);
    c.set_i32(kGhostLosses, losses);
    c.set_u8(kGhostCrown, o.ghost_crown > 0 ? 1 : 0);
    // Address and size are cleared together, so the record does not describe a trail with only one
    // of the two.
    c.set_u64(kTrailAddr, 0);
    c.set_i32(kTrailSize, 0);
    battle_common(c);
    desc += ", ghost battle (EGameMode_Target) from " + drive_ramp_name(r) + " (ERamp " + num(r) + "), Target.eStage " +
            num(stage) + ", ghost " + car + " = " + car_text(info) + " P" + num(t.p) + " H" + num(t.h);
    if (o.ghost_crown > 0) desc += ", crown";
    if (hours >= 1) desc += ", " + num(hours) + " h old";
    if (losses >= 1) desc += ", " + num(losses) + " losses";
    desc += ", sampling on";
    return true;
}

bool phantom(ConfigPlay& c, const DriveOptions& o, int r, std::string& desc) {
    const int32_t stage = o.target_stage >= 0 ? o.target_stage : 260;
    c.set_i32(kMode, kModePhantom);
    c.set_i32(kPhantomStage, stage);
    c.set_i32(kPhantomRamp, r);
    c.set_i32(kPhantomFlag, 0);
    // With no cars given there are three phantoms, all using the fallback car. With cars given
    // there are as many phantoms as cars, up to three.
    const int n = o.ghosts.empty() ? 3 : std::min<int>(static_cast<int>(o.ghosts.size()), 3);
    std::string list, last;
    for (int k = 0; k < 3; ++k) {
        const size_t at = kPhantomStride * k;
        // An unused slot has only its present field cleared. Its car and tune keep what the
        // template held, so a reader has to test the present field first.
        if (k >= n) {
            c.set_i32(kPhantomPresent + at, 0);
            continue;
        }
        const std::string car = fallback_car(k < static_cast<int>(o.ghosts.size()) ? o.ghosts[k] : "", o, c);
        CarInfo info;
        if (!place_car(c, kPhantomCar + kCarBlockBytes * k, car, info)) return false;
        // The tune list may be shorter than the car list, so the index is checked before the
        // element is read. A missing or negative entry falls back to the player's tune.
        const bool own = k < static_cast<int>(o.ghost_tunes.size()) && o.ghost_tunes[k].first >= 0;
        const Tune t = own ? clamp_tune(o.ghost_tunes[k].first, o.ghost_tunes[k].second)
                           : clamp_tune(c.tune_p(), c.tune_h());
        c.set_i32(kPhantomPresent + at, 1);
        c.set_i32(kPhantomTuneP + at, t.p);
        c.set_i32(kPhantomTuneH + at, t.h);
        last = car + " = " + car_text(info) + " P" + num(t.p) + " H" + num(t.h);
        // The list is built only when two or more cars were given. Otherwise the description
        // prints `last`, which covers a single phantom as well as three that share the fallback
        // car.
        if (o.ghosts.size() >= 2) list += (k ? ", " : "") + last;
    }
    battle_common(c);
    desc += ", phantom battle (EGameMode_Phantom) from " + drive_ramp_name(r) + " (ERamp " + num(r) + "), eStage " +
            num(stage);
    if (o.ghosts.size() >= 2)
        desc += ", " + num(n) + " phantoms " + list;
    else
        desc += ", " + num(n) + " phantom" + (n > 1 ? "s " : " ") + last;
    desc += ", sampling on";
    return true;
}

// The output may not land in the game folder, nor replace the template it is made from.
bool output_ok(const std::string& output, const std::string& template_path, bool builtin) {
    std::error_code ec;
    const fs::path out = fs::absolute(output, ec).lexically_normal();
    const std::string root = fs::weakly_canonical(fs::absolute(game_root(), ec), ec).string();
    // weakly_canonical resolves links in the part of the path that exists and accepts a tail that
    // does not, which matters because the output file is often still to be created.
    const std::string o = fs::weakly_canonical(out, ec).string();
    // A matching prefix is not enough; it must end at a path separator or at the end of the text.
    // With a root of /game, the path /game/out.bin is refused, while /game2/out.bin is allowed.
    if (!root.empty() && o.compare(0, root.size(), root) == 0 &&
        (o.size() == root.size() || o[root.size()] == '/' || o[root.size()] == '\\'))
        return refuse("--drive-config-out must not be inside the game directory");
    if (!builtin) {
        const fs::path tpl = fs::absolute(template_path, ec);
        std::error_code eq;
        // `equivalent` recognises one file under two names, such as through a link, but reports an
        // error and false when it cannot examine the files. The comparison of normalised paths
        // still catches the same path in that case.
        const bool same = fs::equivalent(out, tpl, eq) || out == tpl.lexically_normal();
        if (same) return refuse("--drive-config-out must not be the template itself");
    }
    return true;
}

}  // namespace

bool write_drive_config(const std::string& template_path, const DriveOptions& options,
                        const std::string& output_path, DriveSetup& setup) {
    // 1. The template.
    DriveOptions o = options;
    ConfigPlay c;
    const bool builtin = template_path == kBuiltinTemplate;
    if (builtin) {
        // This changes the local copy `o`, not the caller's options, so the built-in record always
        // goes through the car look-up. The ghost and phantom fallbacks then see this car as well.
        if (o.car.empty()) o.car = "PLC_SE3P";
        c = ConfigPlay::builtin();
    } else if (!read_template(template_path, c)) {
        return false;
    }

    // 2. Values the option parser could not understand.
    if (o.gearbox == -2) return refuse("--drive-gearbox takes at or mt");
    if (o.traffic == -2) return refuse("--drive-traffic takes on or off");

    // 3, 4. The player car.
    setup.car.clear();
    std::string desc;
    if (!o.car.empty()) {
        CarInfo info;
        std::string error;
        // resolve_car writes the folder straight into setup.car. A car given as a type name or
        // number can thus gain a PLC_ folder here, which the description adds in brackets.
        if (!resolve_car(o.car, info, setup.car, error)) return refuse(error);
        c.set_car(kPlayerCar, info);
        desc = "car " + o.car;
        if (!setup.car.empty() && setup.car != o.car) desc += " (" + setup.car + ")";
        desc += " = " + car_text(info);
    } else {
        desc = std::string("car (template) ") + ecartype_name(c.player_type()) + " (" + num(c.player_type()) + ")";
    }
    // Read from the record after the patch, so it is right both for a car option and for a car
    // kept from the template.
    setup.car_type = c.player_type();

    // 5. Tune.
    if (o.tune_p >= 0) {
        const Tune t = clamp_tune(o.tune_p, o.tune_h);
        // True exactly when clamping changed something. `tune_p` is not negative here, so only a
        // value above 24 can alter it. For example, P20 H20 exceeds the sum of 34, becomes P20 H14
        // and prints the warning.
        if (o.tune_p > 24 || t.h != o.tune_h)
            std::fprintf(stderr,
                         "drive: tune P%d H%d is outside what the DLL keeps (each <= 24, sum <= 34): using P%d H%d\n",
                         o.tune_p, o.tune_h, t.p, t.h);
        c.set_i32(kTuneP, t.p);
        c.set_i32(kTuneH, t.h);
    }

    // 6. Gearbox, view, card.
    if (o.gearbox >= 0) c.set_i32(kGearbox, o.gearbox);
    if (o.view == -2) return refuse("--drive-view takes 1st or 3rd");
    if (o.view >= 0) c.set_i32(kView, o.view);
    if (o.card == -2) return refuse("--drive-card takes on or off");
    if (o.card >= 0) c.set_u8(kCard, static_cast<uint8_t>(o.card));
    char line[256];
    // All values come from the record and not from the options, so settings kept from the template
    // are shown too. snprintf cuts the text at the buffer size.
    std::snprintf(line, sizeof line, ", P%d H%d %s, %s%s", c.tune_p(), c.tune_h(), c.i32(kGearbox) == 0 ? "AT" : "MT",
                  c.u8(kCard) == 0 ? "no card" : "card", c.i32(kView) == 0 ? ", bumper view" : "");
    desc += line;

    // 7. Mode.
    std::string mode = o.mode;
    if (!mode.empty() && mode != "ta" && mode != "story" && mode != "vs" && mode != "ghost" && mode != "phantom")
        return refuse("--drive-mode takes ta, story, vs, ghost or phantom");
    const std::vector<std::string> series = series_names();

    // 8. Course.
    int ta = -1, s = -1, ramp = -1;
    // Without a course, `mode` stays empty and the template's own mode is kept.
    if (o.course.empty()) {
        if (!mode.empty()) return refuse("--drive-mode needs --drive-course");
    } else {
        // With no mode given, all three look-ups run; with a mode, only its own does and the
        // others stay -1. Plain digits count as a stage or ramp number only when the mode is
        // named, so a bare 020 matches just the story table and selects episode 020.
        if (mode.empty() || mode == "ta") ta = ta_index_of_course(o.course, mode);
        if (mode.empty() || mode == "story") s = series_of_course(o.course, series);
        if (mode.empty() || mode == "vs" || mode == "ghost" || mode == "phantom") ramp = ramp_of_course(o.course, mode);
        // Ghost and phantom with a valid ramp keep their mode, since a ramp alone would otherwise
        // turn them into vs. In the other cases the first match decides, in the order ta, story,
        // vs. Index 0 is a real course for ta, but the other two tables hold NONE there, hence the
        // tests for 1 or more.
        if (!((mode == "ghost" || mode == "phantom") && ramp >= 1)) {
            if (ta >= 0) {
                mode = "ta";
            } else if (s >= 1) {
                mode = "story";
            } else if (ramp >= 1) {
                mode = "vs";
            } else {
                std::string text = "unknown course " + o.course;
                if (!o.mode.empty()) text += " for --drive-mode " + o.mode;
                text += ". Time Attack courses:";
                for (const char* course : kTaCourses) text += std::string(" ") + course;
                text += "; story episodes 001..100 (009A, 009B ...); entry ramps: ERamp names (KgUp_Shibaura ...)";
                return refuse(text);
            }
        }
    }

    // 9. Traffic only means something in Time Attack.
    if (o.traffic >= 0 && mode != "ta" && (!mode.empty() || c.mode() != kModeTimeAttack))
        std::fprintf(stderr, "drive: --drive-traffic only applies to Time Attack (story and vs always have traffic)\n");

    // 10 to 15. The mode's own fields.
    bool ok = true;
    if (mode == "ta") {
        ok = time_attack(c, o, ta, desc);
    } else if (mode.empty()) {
        // The one field changed when the template's mode is kept. An absent traffic option leaves
        // the stored setting as it was.
        if (o.traffic >= 0 && c.mode() == kModeTimeAttack)
            c.set_u8(kTaTraffic, o.traffic != 0 ? 1 : 0);
        else
            desc += std::string(", mode (template) ") + game_mode_name(c.mode());
    } else if (mode == "story") {
        ok = story(c, o, s, series, desc);
    } else if (mode == "vs") {
        ok = versus(c, o, ramp, desc);
    } else if (mode == "ghost") {
        ok = ghost(c, o, ramp, desc);
    } else {
        // Only phantom can reach this branch, because unknown mode names were refused in step 7.
        ok = phantom(c, o, ramp, desc);
    }
    if (!ok) return false;

    // 16. Seed.
    if (o.seed >= 0) c.set_u32(kSeed, static_cast<uint32_t>(o.seed));
    std::snprintf(line, sizeof line, ", seed 0x%08x", c.u32(kSeed));
    desc += line;
    setup.description = desc;

    // 17, 18. Where it goes, and the write.
    if (!output_ok(output_path, template_path, builtin)) return false;
    // Nothing has been written before this call. `setup` is already complete here, so a failed
    // write still leaves it filled.
    if (!write_config_log(output_path, c.bytes.data(), kConfigPlayBytes, nullptr, MissingFolder::made))
        return refuse("cannot write " + output_path);
    return true;
}

}  // namespace vl
