/*
 * Turns the named sets in a stage's Lua files into one picture tone per frame. load comes first:
 * it gathers the sets and, when there are some, the zones. update then runs step for the frames
 * not yet stepped; step asks the zones for the names around the located position and starts, keeps
 * or reverses one Anim per matched set. The Anims carry the state from frame to frame, so going
 * back means replaying from the first frame. value and describe only read the result.
 */
#include "fx/screen_tone.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/paths.h"
#include "base/switches.h"
#include "data/files.h"
#include "data/folders.h"

namespace vl {

namespace {

// Sixty steps add up to 0.99996, so an animation passes 1 on its sixty-first step and stops with t
// near 1.0166.
constexpr float kStep = 0.016666f;

bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The position of a key's value: the key not preceded by an identifier character, then spaces or tabs and
// "="; then past spaces and tabs. -1 when absent or when nothing follows. Fills `text_out` from a quoted
// value, else `num_out` from the leading number.
long lua_value(const std::string& text, const std::string& key, size_t from, std::string* text_out, float* num_out) {
    for (size_t at = text.find(key, from); at != std::string::npos; at = text.find(key, at + 1)) {
        // Rejects a match at the end of a longer name, so "speed" is not found in "max_speed"; a
        // longer tail such as "speeds" fails the "=" test below.
        if (at > 0 && ident_char(text[at - 1])) continue;
        size_t p = at + key.size();
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
        if (p >= text.size() || text[p] != '=') continue;
        ++p;
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
        if (p >= text.size()) return -1;
        if (text_out && text[p] == '"') {
            const size_t q = text.find('"', p + 1);
            *text_out = text.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1);
        } else if (num_out) {
            *num_out = std::strtof(text.c_str() + p, nullptr);
        }
        return long(p);
    }
    return -1;
}

int tone_log_level() {
    static const int level = [] {
        return switch_int("VL_TONE_LOG").value_or(0);
    }();
    return level;
}

}  // namespace

std::string stage_folder_name(const std::string& stage) {
    std::string s = stage;
    // The order matters: "A_EXT_NML" loses both endings and becomes "A", while "A_NML_EXT" loses
    // only "_EXT" and becomes "A_NML".
    for (const char* suffix : {"_NML", "_EXT"})
        if (s.size() > 4 && s.compare(s.size() - 4, 4, suffix) == 0) s.resize(s.size() - 4);
    return s;
}

std::vector<ScreenTone::Set> screen_tone_sets(const std::string& text) {
    std::vector<ScreenTone::Set> out;
    size_t at = 0;
    for (;;) {
        std::string name;
        const long v = lua_value(text, "name", at, &name, nullptr);
        if (v < 0) break;
        const long next = lua_value(text, "name", size_t(v), nullptr, nullptr);
        float speed = 0;
        const long sp = lua_value(text, "speed", size_t(v), nullptr, &speed);
        ScreenTone::Set s;
        s.name = name;
        // A speed counts only when it stands before the next name. With name = "A", name = "B",
        // speed = 0.7 in that order, A gets the neutral 0.55 and B gets 0.7.
        s.speed = sp >= 0 && (next < 0 || sp < next) ? speed : ScreenTone::kNeutral;
        if (!s.name.empty()) out.push_back(s);
        at = size_t(v);
    }
    return out;
}

size_t ScreenTone::load(const std::string& stage) {
    namespace fs = std::filesystem;
    if (stage == loaded) return sets.size();
    // Noted before reading, so a stage that turns out to have no sets is not read again on the
    // next call.
    loaded = stage;
    sets.clear();
    anims.clear();
    last_frame = -1000000;
    active = false;
    const fs::path folder =
        fs::path(game_root()) / "data/effect/stage_effect/screen_tone" / stage_folder_name(stage) / "parameter";
    for (const std::string& f : files_ending_with(folder.string(), ".lua")) {
        const std::vector<uint8_t> bytes = read_file(f);
        const std::vector<Set> more = screen_tone_sets(std::string(bytes.begin(), bytes.end()));
        sets.insert(sets.end(), more.begin(), more.end());
    }
    if (sets.empty()) return 0;
    zones.init(stage, "EFFECT", "SET_PE");
    std::string line = "screen_tone: " + std::to_string(sets.size()) + " sets (";
    for (size_t i = 0; i < sets.size(); ++i) {
        char b[64];
        std::snprintf(b, sizeof b, " %.2f", double(sets[i].speed));
        line += (i ? ", " : "") + sets[i].name + b;
    }
    std::fprintf(stderr, "%s), %llu SET_PE triangles\n", line.c_str(), static_cast<unsigned long long>(zones.triangles));
    return sets.size();
}

void ScreenTone::update(int first_frame, int frame, const Locate& locate) {
    if (sets.empty()) return;
    // Only going back, or a last_frame from before the range (as load leaves it), starts over. A
    // jump ahead keeps the Anims and steps through the gap: from 100 to 105 runs frames 101 to
    // 105, and the same frame again runs none.
    if (frame < last_frame || last_frame < first_frame - 1) {
        anims.clear();
        active = false;
        last_frame = first_frame - 1;
    }
    for (int f = last_frame + 1; f <= frame; ++f) step(f, locate);
    last_frame = std::max(frame, last_frame);
}

void ScreenTone::step(int frame, const Locate& locate) {
    for (Anim& a : anims) {
        if (a.t < 1) {
            a.t += kStep;
            a.value = std::fabs(a.from * (1 - a.t) + a.to * a.t);
        }
        a.on = false;
    }
    if (!anims.empty()) {
        // The Anim created last decides the tone, whatever the others do. It is read before the
        // zones are tested, so a set matched for the first time in this frame shows from the next
        // step.
        tone = anims.back().value;
        active = true;
    }
    std::vector<const std::string*> names;
    Vec3 at;
    int section = -1;
    if (locate && locate(frame, at, section)) zones.find_all(at, section, names, false);
    for (const std::string* zone : names)
        for (size_t s = 0; s < sets.size(); ++s) {
            if (!sets[s].name.empty() && zone->find(sets[s].name) == std::string::npos) continue;
            auto it = std::find_if(anims.begin(), anims.end(), [&](const Anim& a) { return a.set == int32_t(s); });
            if (it == anims.end()) {
                Anim a;
                a.set = int32_t(s);
                a.on = true;
                a.to = sets[s].speed;
                a.t = std::fabs(sets[s].speed - kNeutral) < 0.01f ? 1.0f : 0.0f;
                anims.push_back(a);
                continue;
            }
            it->on = true;
            // A running animation is never redirected. Leaving a zone halfway lets the run reach
            // its target first; the loop below then sends it back to neutral.
            if (it->t >= 1) start(*it, sets[s].speed);
        }
    for (Anim& a : anims)
        if (!a.on && a.t >= 1) start(a, kNeutral);
    if (tone_log_level() > 1)
        for (const Anim& a : anims)
            if (a.t == 0)
                std::fprintf(stderr, "screen_tone: frame %d %s %.5f -> %.5f\n", frame, sets[size_t(a.set)].name.c_str(),
                             double(a.from), double(a.to));
}

void ScreenTone::start(Anim& anim, float target) {
    anim.from = anim.value;
    anim.to = target;
    // A gap under 0.01 counts as arrived and leaves t at 1 or more. A run from 0.55 to 0.8 ends
    // near 0.8042, and that 0.0042 does not set it off again while the zone still holds.
    if (std::fabs(anim.to - anim.from) >= 0.01f) anim.t = 0;
}

bool ScreenTone::value(float& out) const {
    if (!active) return false;
    out = tone;
    return true;
}

std::string ScreenTone::describe() const {
    std::string out = "screen_tone:";
    char b[128];
    for (const Anim& a : anims) {
        std::snprintf(b, sizeof b, " %s%s t %.4f %.5f", sets[size_t(a.set)].name.c_str(), a.on ? "(on)" : "", double(a.t),
                      double(a.value));
        out += b;
    }
    if (active) {
        std::snprintf(b, sizeof b, " -> %.5f", double(tone));
        out += b;
    }
    return out;
}

}  // namespace vl
