// Loading a stage's gimmicks of one kind: motions, parameter files, models registered with the course, the
// frame-model pool of pattern runners, ZOZIV sets and trigger zones.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "data/files.h"
#include "base/paths.h"
#include "base/switches.h"
#include "data/folders.h"
#include "data/prof_sinks.h"
#include "data/workers.h"
#include "fx/screen_tone.h"
#include "fx/stage_gimmick.h"
#include "fx/zoziv_gates.h"
#include "gpu/prefetch.h"
#include "models/course.h"

namespace vl {

namespace {

// The cast matters: std::isalnum is undefined for negative values, which a plain char can hold for
// bytes above 127.
bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string gimmick_folder(int32_t kind, const std::string& stage) {
    return game_root() + "/data/effect/stage_effect/" + StageGimmick::folder_of(kind) + "/" + stage_folder_name(stage);
}

// A rail file: packed little-endian x, y, z floats; empty under 12 bytes.
std::vector<Vec3> read_rail(const std::string& path) {
    // The division drops an incomplete last point, so 30 bytes give 2 points.
    const std::vector<uint8_t> b = read_file(path);
    std::vector<Vec3> points(b.size() / 12);
    for (size_t i = 0; i < points.size(); ++i) {
        float v[3];
        std::memcpy(v, b.data() + 12 * i, 12);
        points[i] = {v[0], v[1], v[2]};
    }
    return points;
}

// A key's value: the text of a quoted value (number 0), else the number there (text empty).
void key_value(const std::string& t, size_t from, std::string& text, float& number) {
    text.clear();
    number = 0;
    // The search is not bound to the key's line: a key without its own "=" takes the next one in
    // the text.
    size_t p = t.find('=', from);
    if (p == std::string::npos || p + 1 >= t.size()) return;
    ++p;
    while (p < t.size() && (t[p] == ' ' || t[p] == '\t')) ++p;
    if (p < t.size() && t[p] == '"') {
        // Without a closing quote the value runs to the end of the text.
        const size_t q = t.find('"', p + 1);
        text = t.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1);
        return;
    }
    // strtof yields 0 where no number starts, so a bare word counts as 0; loop and dir are set by
    // a non-zero number.
    number = std::strtof(t.c_str() + p, nullptr);
}

// Three numbers after the next "{"; false (field unchanged) without one.
bool three_values(const std::string& t, size_t from, Vec3& out) {
    size_t p = t.find('{', from);
    if (p == std::string::npos) return false;
    ++p;
    float v[3] = {0, 0, 0};
    // Values that are missing stay 0: "{1, 2}" gives 1, 2, 0. Where strtof converts nothing it
    // leaves end at its start, so p stays put and the remaining rounds read 0 as well.
    for (int k = 0; k < 3; ++k) {
        while (p < t.size() && (t[p] == ' ' || t[p] == '\t' || t[p] == ',')) ++p;
        if (p >= t.size()) break;
        char* end = nullptr;
        v[k] = std::strtof(t.c_str() + p, &end);
        p = size_t(end - t.c_str());
    }
    out = {v[0], v[1], v[2]};
    return true;
}

}  // namespace

// Joins the digits of the whole name, not just the last group: "bird_07" gives 7, but "bird2_07"
// gives 207. A name without digits gives 0, and long digit runs stop at INT32_MAX instead of
// overflowing.
int32_t frame_number(const std::string& name) {
    int64_t n = 0;
    for (char c : name)
        if (std::isdigit(static_cast<unsigned char>(c))) n = std::min<int64_t>(n * 10 + (c - '0'), INT32_MAX);
    return int32_t(n);
}

const char* StageGimmick::folder_of(int32_t kind) {
    return kind == kRailRunner ? "rail_runner" : kind == kPatternRunner ? "pattern_runner" : "gimmick";
}

// Picks the longest name that occurs inside the text, so with "flag" and "flag_big" the text
// "flag_big_01" goes to the second; on equal length the earlier one stays. Empty names are skipped
// because they would be found in every text. Returns -1 without a match.
int32_t StageGimmick::match_name(const std::vector<std::string>& names, const std::string& text) {
    int32_t best = -1;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty() || text.find(names[i]) == std::string::npos) continue;
        if (best < 0 || names[i].size() > names[size_t(best)].size()) best = int32_t(i);
    }
    return best;
}

// A flat scan for known words, not a Lua parser: nesting is ignored and meaning comes from order
// alone. "name" opens a set, "path" adds an actor to the newest set, and the other keys change the
// newest actor, so they have to follow its "path". Results are appended, which lets load() run
// several files through it.
void StageGimmick::read_parameters(const std::string& t) {
    std::string text;
    float number = 0;
    for (size_t at = 0; at < t.size();) {
        // A word counts only from its first letter, so the "name" in "file_name" is not taken for
        // a key.
        if (!std::isalpha(static_cast<unsigned char>(t[at])) || (at > 0 && ident_char(t[at - 1]))) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < t.size() && ident_char(t[end])) ++end;
        const std::string key = t.substr(at, end - at);
        // Fetched anew for each word, because push_back below can move the actors and leave an
        // older pointer dangling.
        Actor* last = actors.empty() ? nullptr : &actors.back();
        if (key == "name") {
            key_value(t, end, text, number);
            // The -1 marks a set without a ZOZIV gate until set_zoziv() sorts the sets.
            sets.push_back({text, {}, -1});
        } else if (key == "path" && !sets.empty()) {
            key_value(t, end, text, number);
            Actor a;
            a.set = int32_t(sets.size() - 1);
            a.path = text;
            sets.back().actors.push_back(int32_t(actors.size()));
            actors.push_back(a);
        } else if (last && key == "model") {
            key_value(t, end, text, number);
            last->model = text;
        } else if (last && (key == "delay" || key == "speed" || key == "loop" || key == "dir")) {
            key_value(t, end, text, number);
            if (key == "delay") last->delay = number;
            if (key == "speed") last->speed = number;
            if (key == "loop") last->loop = number != 0;
            if (key == "dir") last->dir = number != 0;
        } else if (last && key == "pos") {
            // For the two runner kinds these are the scales along the model's axes, applied in
            // rail_matrix(); the place itself comes from the rail.
            three_values(t, end, last->pos);
        } else if (last && key == "rot") {
            // pattern_step() reads these three as timing: x the flip rate, y the pause in seconds
            // at 60 steps a second, z the rounds before a pause.
            three_values(t, end, last->rot);
        }
        at += 1;
    }
}

// Walks the same folders and file endings as load(), for all three kinds, so a change of the paths
// has to be made in both. The zone sets named here are likewise the ones load() opens.
void StageGimmick::prefetch(const std::string& stage) {
    if (worker_count() == 0 || stage.empty()) return;
    for (int32_t k : {kGimmick, kRailRunner, kPatternRunner}) {
        const std::string model = gimmick_folder(k, stage) + "/model";
        prefetch_textures(files_ending_with(model, ".nut.gz"));
        Course::prefetch_models(files_ending_with(model, ".nud.gz"));
    }
    prefetch_zones(stage, {{"EFFECT", "SET_FA"}, {"EFFECT", "SET_PA"}});
}

// Returns the number of actors, including those left without a motion or model. The stage name
// alone decides whether to load: a repeated call with the same name keeps everything, whatever
// kind and base it passes. The caller has to leave enough ids free from base on, one per actor or,
// for pattern runners, one per pooled frame model.
uint32_t StageGimmick::load(Course& course, const std::string& stage_name, int32_t kind_now, int32_t base) {
    if (stage_name == stage) return uint32_t(actors.size());
    stage = stage_name;
    kind = Kind(kind_now);
    base_id = base;
    acts.clear();
    actors.clear();
    sets.clear();
    rails.clear();
    rail_names.clear();
    patterns.clear();
    // Far below a normal first frame, so the next update() starts with a reset.
    last_frame = -1000000;
    const std::string folder = gimmick_folder(kind, stage_name);
    const bool runner = kind != kGimmick;
    if (!runner) {
        for (const std::string& f : files_ending_with(folder + "/actor", ".ACT")) {
            Act a;
            if (a.load(f)) acts.push_back(std::move(a));
        }
    } else {
        for (const std::string& f : files_ending_with(folder + "/rail", ".bin")) {
            std::vector<Vec3> rail = read_rail(f);
            // Empty rails are left out because rail_reset() reads the first point unchecked.
            // Skipping before both pushes keeps rails and rail_names in step, as a motion number
            // indexes both.
            if (rail.empty()) continue;
            rails.push_back(std::move(rail));
            rail_names.push_back(base_name(f));
        }
    }
    for (const std::string& f : files_ending_with(folder + "/parameter", ".lua")) {
        const std::vector<uint8_t> bytes = read_file(f);
        read_parameters(std::string(bytes.begin(), bytes.end()));
    }
    // Without actors neither models nor zones are loaded; update() returns at once in that case
    // too.
    if (actors.empty()) return 0;

    const prof::LoadScope scope("gimmick models", folder_of(kind));
    for (const std::string& f : files_ending_with(folder + "/model", ".nut.gz")) course.lib.add_file(f);
    const std::vector<std::string> models = files_ending_with(folder + "/model", ".nud.gz");
    std::vector<std::string> model_names;
    for (const std::string& m : models) model_names.push_back(base_name(m));
    std::vector<std::string> motion_names = rail_names;
    if (!runner) {
        motion_names.clear();
        for (const Act& a : acts) motion_names.push_back(a.name);
    }

    int with_model = 0, without_motion = 0, without_model = 0;
    if (kind == kPatternRunner) {
        // The pool: per model name, as many entries as the most actors of one set use it.
        std::vector<std::string> order;
        // The highest count within a single set, not the sum: if one set uses a model twice and
        // another three times, the pool gets 3 entries. A set starts its actors together, so it
        // needs that many at once.
        std::map<std::string, int> need;
        for (const Set& s : sets) {
            std::map<std::string, int> here;
            for (int32_t i : s.actors) {
                const std::string& m = actors[size_t(i)].model;
                if (std::find(order.begin(), order.end(), m) == order.end()) order.push_back(m);
                need[m] = std::max(need[m], ++here[m]);
            }
        }
        int32_t next_id = base_id;
        for (const std::string& name : order) {
            if (name.empty()) continue;
            std::vector<std::pair<int32_t, size_t>> frames;  // number, model index
            for (size_t i = 0; i < models.size(); ++i) {
                if (model_names[i].find(name) == std::string::npos) continue;
                const int32_t n = frame_number(model_names[i]);
                // Of several files with the same frame number the first found stays.
                if (std::none_of(frames.begin(), frames.end(), [&](const auto& f) { return f.first == n; }))
                    frames.push_back({n, i});
            }
            // update() finds a model as first_id plus the frame's index, so the ids below must be
            // handed out in this order.
            std::stable_sort(frames.begin(), frames.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            if (frames.empty()) continue;
            // Each entry registers its own run of the frame models, since two actors may show the
            // same frame at different places. With base 100 and 4 frames, the first entry holds
            // ids 100 to 103 and the second 104 to 107.
            for (int k = 0; k < need[name]; ++k) {
                Pattern p;
                p.name = name;
                p.first_id = next_id;
                for (const auto& [n, i] : frames) {
                    p.numbers.push_back(n);
                    course.add_gimmick_model(models[i], next_id++);
                }
                patterns.push_back(std::move(p));
            }
        }
        for (Actor& a : actors) {
            a.motion = match_name(motion_names, a.path);
            if (a.motion < 0) ++without_motion;
            const bool pooled = std::any_of(patterns.begin(), patterns.end(), [&](const Pattern& p) { return p.name == a.model; });
            if (!pooled) {
                ++without_model;
                // A motion of -1 takes the actor out of the run: step() and step_pattern() skip
                // it.
                a.motion = -1;
            } else if (a.motion >= 0) {
                ++with_model;
            }
        }
    } else {
        for (size_t i = 0; i < actors.size(); ++i) {
            Actor& a = actors[i];
            a.motion = match_name(motion_names, a.path);
            const int32_t model = match_name(model_names, a.model);
            if (a.motion < 0) ++without_motion;
            if (model < 0) ++without_model;
            if (a.motion < 0 || model < 0) {
                a.motion = -1;
                continue;
            }
            // The id follows the actor's index, gaps for dropped actors included, because update()
            // computes it the same way.
            if (course.add_gimmick_model(models[size_t(model)], base_id + int32_t(i)) == 0) {
                a.motion = -1;
                continue;
            }
            ++with_model;
        }
    }
    // Sorts the sets with no course and no unlock function, so gated sets stay closed until the
    // caller supplies them.
    set_zoziv(-1, {});
    zones.init(stage_name, "EFFECT", kind == kGimmick ? "SET_FA" : "SET_PA");
    const char* word = runner ? "rail" : "ACT";
    std::fprintf(stderr, "gimmick: %s %s: %zu sets, %zu actors (%d with a model; %d without a %s, %d without a model), %zu %s files, %llu %s triangles\n",
                 folder_of(kind), stage_folder_name(stage_name).c_str(), sets.size(), actors.size(), with_model,
                 without_motion, word, without_model, runner ? rails.size() : acts.size(), word,
                 static_cast<unsigned long long>(zones.triangles), kind == kGimmick ? "SET_FA" : "SET_PA");
    if (kind == kPatternRunner && !patterns.empty()) {
        size_t frames = 0;
        for (const Pattern& p : patterns) frames += p.numbers.size();
        std::fprintf(stderr, "gimmick: pattern_runner pool: %zu entries, %zu frame models\n", patterns.size(), frames);
    }
    return uint32_t(actors.size());
}

// Sorts the sets by gate: -1 is open, 0 or more is the index passed to the unlock function, and
// below -1 is closed. The environment variable is read once per process; "on" opens all sets,
// "off" looks them up as if no course were given. load() ends by calling this with no course, so
// the real course has to be set after it.
void StageGimmick::set_zoziv(int32_t course_number, std::function<bool(int32_t, int32_t)> unlock) {
    static const std::string mode = env_text("VL_ZOZIV");
    unlocked = std::move(unlock);
    const bool night = stage.find("_NGT") != std::string::npos;
    const int32_t area = Zoziv::stage_area(stage);
    int zoziv_sets = 0, unlockable = 0;
    for (Set& s : sets) {
        s.zoziv = mode == "on" ? -1 : Zoziv::effect_index(s.name, area, night, mode == "off" ? -1 : course_number);
        if (s.zoziv != -1) ++zoziv_sets;
        if (s.zoziv >= 0) ++unlockable;
    }
    if (zoziv_sets > 0 && (course_number >= 0 || !unlocked))
        std::fprintf(stderr, "gimmick: %d ZOZIV sets (%s*), %d of them unlockable on TA course %d (VL_ZOZIV=on shows all)\n",
                     zoziv_sets, Zoziv::prefix(area, night), unlockable, course_number);
}

// A set with an index stays closed while no unlock function is set. The frame is passed on, so the
// answer can change during a run.
bool StageGimmick::set_allowed(const Set& set, int32_t frame) const {
    if (set.zoziv == -1) return true;
    if (set.zoziv < -1 || !unlocked) return false;
    return unlocked(frame, set.zoziv);
}

}  // namespace vl
