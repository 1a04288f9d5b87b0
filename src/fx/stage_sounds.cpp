/*
 * Turns a stage's parameter text into named sets of timed entries and reports, logic frame by
 * logic frame, which tones start and how loud. Loading scans the text into sets and prepares the
 * zone lookup; after that each update steps the frames since the last call and gathers the plays.
 * A step first advances the sets triggered by the step before and only then tests the car against
 * the zones, so a set begins one frame after the car is found in its zone. Without sets an update
 * returns at once and never asks the zones.
 */
#include "fx/stage_sounds.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/paths.h"
#include "data/files.h"
#include "data/folders.h"
#include "fx/screen_tone.h"

namespace vl {

namespace {

// The cast matters because std::isalnum is undefined for negative values, which a plain char can
// hold for bytes above 127.
bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Matches whole identifiers only: "pos" is found in "pos = {" but not in "position" or "my_pos".
// `at` must not lie beyond the end of the text, or compare throws.
bool word_at(const std::string& t, size_t at, const char* word) {
    const size_t n = std::strlen(word);
    if (t.compare(at, n, word) != 0) return false;
    if (at > 0 && ident_char(t[at - 1])) return false;
    return at + n >= t.size() || !ident_char(t[at + n]);
}

// A key's value: a quoted text, or up to `count` numbers (after an optional "{"). False when no "=" follows
// or it ends the text.
bool read_value(const std::string& t, size_t from, std::string& text, float* nums, int count, int& got) {
    got = 0;
    text.clear();
    size_t p = t.find('=', from);
    if (p == std::string::npos || p + 1 >= t.size()) return false;
    ++p;
    while (p < t.size() && (t[p] == ' ' || t[p] == '\t')) ++p;
    if (p < t.size() && t[p] == '"') {
        // A quote that is never closed takes the rest of the text as its value.
        const size_t q = t.find('"', p + 1);
        text = t.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1);
        return true;
    }
    if (p < t.size() && t[p] == '{') ++p;
    // With a `count` of 0, as for names and paths, this loop never runs and an unquoted value
    // comes back as empty text.
    while (got < count && p < t.size()) {
        while (p < t.size() && (t[p] == ' ' || t[p] == '\t' || t[p] == ',')) ++p;
        if (p >= t.size()) break;
        char* end = nullptr;
        const float v = std::strtof(t.c_str() + p, &end);
        // Anything that is not a number counts as one 0 and ends the list, so "{5}" read with a
        // count of 3 gives 5 and 0 with `got` at 2.
        if (end == t.c_str() + p) {
            nums[got++] = 0;
            break;
        }
        nums[got++] = v;
        p = size_t(end - t.c_str());
    }
    return true;
}

}  // namespace

int32_t StageSound::tone_of(const std::string& name) {
    if (name == "NUD_TONE_RACE_HANABI1") return 14;
    if (name == "NUD_TONE_RACE_HANABI2") return 15;
    return -1;
}

// A flat scan that ignores nesting: each key applies to the set or entry opened last. A name must
// therefore come before its paths, and a path before the pos, rot and dir that belong to it.
std::vector<StageSound::Set> stage_sound_sets(const std::string& t) {
    std::vector<StageSound::Set> sets;
    std::string text;
    float nums[3];
    int got = 0;
    for (size_t at = 0; at < t.size(); ++at) {
        // Null until the newest set has an entry, so a key between a new name and its first path
        // is dropped instead of changing the previous set's entry.
        auto entry = [&]() -> StageSound::Entry* {
            return sets.empty() || sets.back().entries.empty() ? nullptr : &sets.back().entries.back();
        };
        if (word_at(t, at, "name")) {
            if (!read_value(t, at + 4, text, nums, 0, got)) continue;
            sets.push_back({});
            sets.back().name = text;
        } else if (word_at(t, at, "path")) {
            if (sets.empty() || !read_value(t, at + 4, text, nums, 0, got)) continue;
            StageSound::Entry e;
            // An unknown tone name still makes an entry, which then serves as a timed pause.
            e.tone = StageSound::tone_of(text);
            sets.back().entries.push_back(e);
        } else if (word_at(t, at, "pos")) {
            StageSound::Entry* e = entry();
            if (!e || !read_value(t, at + 3, text, nums, 3, got)) continue;
            float* dst[3] = {&e->pos.x, &e->pos.y, &e->pos.z};
            for (int k = 0; k < got; ++k) *dst[k] = nums[k];
        } else if (word_at(t, at, "rot")) {
            StageSound::Entry* e = entry();
            if (!e || !read_value(t, at + 3, text, nums, 3, got)) continue;
            // The first two numbers of "rot" are the fall-off distances, not angles; a third is
            // ignored.
            if (got > 0) e->near = nums[0];
            if (got > 1) e->far = nums[1];
        } else if (word_at(t, at, "dir")) {
            StageSound::Entry* e = entry();
            if (!e || !read_value(t, at + 3, text, nums, 1, got)) continue;
            if (got > 0) e->frames = int32_t(std::trunc(nums[0]));
        }
    }
    return sets;
}

// With near 100 and far 300, a listener at 150 gives u = 50 / 200 = 0.25 and a volume of 0.75.
float stage_sound_volume(const StageSound::Entry& e, float d) {
    // A zero fall-off range: full volume up to the distance, silence beyond.
    if (!(e.far > e.near)) return d <= e.near ? 1.0f : 0.0f;
    const float u = (d - e.near) / (e.far - e.near);
    return u < 0 ? 1.0f : 1.0f - std::min(u, 1.0f);
}

uint64_t StageSound::load(const std::string& stage_name) {
    namespace fs = std::filesystem;
    // Loading the same stage again keeps the sets and their running state.
    if (stage_name == stage) return sets.size();
    stage = stage_name;
    sets.clear();
    last_frame = -1000000;
    const fs::path folder =
        fs::path(game_root()) / "data/effect/stage_effect/sound" / stage_folder_name(stage_name) / "parameter";
    for (const std::string& f : files_ending_with(folder.string(), ".lua")) {
        const std::vector<uint8_t> bytes = read_file(f);
        std::vector<Set> more = stage_sound_sets(std::string(bytes.begin(), bytes.end()));
        for (Set& s : more) sets.push_back(std::move(s));
    }
    // A step indexes the entries and takes a remainder by their number, so a set without entries
    // must not survive loading.
    sets.erase(std::remove_if(sets.begin(), sets.end(), [](const Set& s) { return s.entries.empty(); }), sets.end());
    if (sets.empty()) return 0;
    zones.init(stage_name, "EFFECT", "SET_PA");
    std::string line = "stage_sound: " + std::to_string(sets.size()) + " sets (";
    for (size_t i = 0; i < sets.size(); ++i)
        line += (i ? ", " : "") + sets[i].name + " x" + std::to_string(sets[i].entries.size());
    std::fprintf(stderr, "%s), %llu SET_PA triangles\n", line.c_str(), static_cast<unsigned long long>(zones.triangles));
    return sets.size();
}

std::vector<StageSound::Play> StageSound::update(int first, int frame, const Position& position) {
    std::vector<Play> plays;
    if (sets.empty()) return plays;
    // Restarts the sets after a jump back or a gap before `first`. With last_frame at 50 and first
    // at 60, stepping resumes at 60 from a cleared state.
    if (frame < last_frame || last_frame < first - 1) {
        for (Set& s : sets) {
            s.triggered = false;
            s.count = s.current = 0;
        }
        last_frame = first - 1;
    }
    // A repeated call for the same frame steps nothing, so a play is not reported twice.
    for (int f = last_frame + 1; f <= frame; ++f) step(f, position, plays);
    last_frame = std::max(last_frame, frame);
    return plays;
}

void StageSound::step(int frame, const Position& position, std::vector<Play>& plays) {
    Vec3 car, listener;
    int section = -1;
    const bool known = position && position(frame, car, section, listener);
    for (Set& s : sets) {
        // Count and current entry are kept while the set is not triggered, so a car that comes
        // back resumes the walk where it stopped.
        if (s.triggered && known) {
            const Entry& e = s.entries[size_t(s.current)];
            if (s.count == 0 && e.tone >= 0) {
                const float dx = e.pos.x - listener.x, dy = e.pos.y - listener.y, dz = e.pos.z - listener.z;
                plays.push_back({e.tone, stage_sound_volume(e, std::sqrt(dx * dx + dy * dy + dz * dz))});
            }
            // An entry with 3 frames sounds at count 0 and hands over after its third step; one
            // with 0 frames still lasts one step.
            if (++s.count >= e.frames) {
                s.count = 0;
                s.current = (s.current + 1) % int32_t(s.entries.size());
            }
        }
        // Cleared before the position check, so a frame with an unknown car leaves every set idle
        // in the next step.
        s.triggered = false;
    }
    if (!known) return;
    std::vector<const std::string*> names;
    zones.find_all(car, section, names, false);
    for (Set& s : sets)
        for (const std::string* n : names)
            if (n->find(s.name) != std::string::npos) {
                s.triggered = true;
                break;
            }
}

}  // namespace vl

