// The nationwide-first event table (see zenichi.h).
#include "screens/attract/zenichi.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "data/files.h"
#include "data/folders.h"

namespace vl {

namespace {

// One name-plate entry; layout stays -1 when no number is found for it.
struct Plate {
    int id = 0;
    int layout = -1;
    std::string text;
};

// Both lists keep file order, because the public numbers are 1-based positions in them, not ids.
struct Data {
    std::vector<ZenichiEvent> events;
    std::vector<Plate> plates;
};

constexpr size_t npos = std::string::npos;

// The text without its comments; quoted strings (no escapes) are kept whole, "--" inside them included.
std::string strip_comments(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        // Strings are tested before comments so that dashes inside quotes survive. An unclosed
        // quote copies the rest of the text.
        if (s[i] == '"') {
            const size_t end = s.find('"', i + 1);
            const size_t stop = end == npos ? s.size() : end + 1;
            out.append(s, i, stop - i);
            i = stop;
        } else if (s.compare(i, 4, "--[[") == 0) {
            // The block form has to be tested before the line form, as both begin with "--". An
            // unclosed block drops the rest of the text.
            const size_t end = s.find("]]", i + 4);
            i = end == npos ? s.size() : end + 2;
        } else if (s.compare(i, 2, "--") == 0) {
            const size_t end = s.find('\n', i);
            // The newline itself is kept, so words on either side of a line comment do not run
            // together.
            i = end == npos ? s.size() : end;
        } else {
            out += s[i++];
        }
    }
    return out;
}

// The "}" matching the "{" at `open`, quoted strings skipped whole; npos when there is none.
size_t matching(const std::string& s, size_t open) {
    // Expects `open` to be on a "{", which takes the depth to 1. In "{1,{2}}" the depth goes 1, 2,
    // 1, 0 and the result is position 6, the outer brace.
    int depth = 0;
    for (size_t i = open; i < s.size(); ++i) {
        if (s[i] == '"') {
            const size_t end = s.find('"', i + 1);
            if (end == npos) return npos;
            i = end;
        } else if (s[i] == '{') {
            ++depth;
        } else if (s[i] == '}' && --depth == 0) {
            return i;
        }
    }
    return npos;
}

// Takes the next quoted string lying wholly before `limit` and moves `pos` past it. On failure
// `pos` and `out` keep their values, so a caller's default survives.
bool next_string(const std::string& s, size_t& pos, size_t limit, std::string& out) {
    const size_t open = s.find('"', pos);
    if (open == npos || open >= limit || open + 1 >= s.size()) return false;
    const size_t close = s.find('"', open + 1);
    if (close == npos || close >= limit) return false;
    out = s.substr(open + 1, close - open - 1);
    pos = close + 1;
    return true;
}

// Takes the next run of digits before `limit` and leaves `pos` just behind it, so repeated calls
// walk through a list. `out` is untouched when no number is left.
bool next_int(const std::string& s, size_t& pos, size_t limit, int& out) {
    while (pos < limit) {
        const char c = s[pos];
        if (c >= '0' && c <= '9') {
            // The sum is held in 64 bits and capped at every digit, so it cannot overflow however
            // long the run: 2147483648 becomes 2147483647.
            int64_t v = 0;
            while (pos < limit && s[pos] >= '0' && s[pos] <= '9') v = std::min<int64_t>(v * 10 + (s[pos++] - '0'), INT_MAX);
            out = int(v);
            return true;
        }
        // Quoted strings are skipped whole, so digits in a picture name are not taken for a
        // number.
        if (c == '"') {
            const size_t end = s.find('"', pos + 1);
            if (end == npos) {
                // Moving to the limit makes later calls with this `pos` fail at once.
                pos = limit;
                return false;
            }
            pos = end + 1;
            continue;
        }
        ++pos;
    }
    return false;
}

// The entries ("{" ... "}") of the table that opens at the first "{" after the first `key`: their opening
// and closing positions.
std::vector<std::pair<size_t, size_t>> entries_of(const std::string& s, const char* key) {
    std::vector<std::pair<size_t, size_t>> out;
    const size_t at = s.find(key);
    if (at == npos) return out;
    const size_t open = s.find('{', at);
    if (open == npos) return out;
    const size_t close = matching(s, open);
    if (close == npos) return out;
    size_t from = open + 1;
    for (;;) {
        const size_t e = s.find('{', from);
        if (e == npos || e >= close) break;
        const size_t end = matching(s, e);
        if (end == npos || end > close) break;
        out.emplace_back(e, end);
        // Continuing behind the closing brace keeps tables nested in an entry from being listed as
        // entries themselves.
        from = end + 1;
    }
    return out;
}

// The braces of the first "{" after the first `key` within [from, to]; false when not both lie inside.
bool sub_table(const std::string& s, const char* key, size_t from, size_t to, size_t& open, size_t& close) {
    // The search runs on past the entry when the key is missing there, so the bound check is what
    // stops a later entry's table from being used.
    const size_t at = s.find(key, from);
    if (at == npos || at >= to) return false;
    open = s.find('{', at);
    if (open == npos || open >= to) return false;
    close = matching(s, open);
    return close != npos && close <= to;
}

Data read_data(const std::string& file) {
    Data d;
    const std::string s = strip_comments(file);
    for (const auto& [from, to] : entries_of(s, "ZENICH_INFO")) {
        ZenichiEvent ev;
        size_t open = 0, close = 0;
        if (sub_table(s, "TITLE_TEXT", from, to, open, close)) {
            size_t pos = open;
            // Up to three titles are read in order; further ones are ignored and missing ones stay
            // empty.
            for (std::string& title : ev.title_text) next_string(s, pos, close, title);
        }
        if (sub_table(s, "NAME_PLATE", from, to, open, close)) {
            size_t pos = open;
            for (int& n : ev.name_plate) next_int(s, pos, close, n);
        }
        d.events.push_back(ev);
    }
    for (const auto& [from, to] : entries_of(s, "NAME_PLATE_INFO")) {
        Plate p;
        size_t pos = from;
        next_int(s, pos, to, p.id);
        // The position goes back to the start for the string, then the layout is sought behind it.
        // For { 7, "abc", 2 } this gives id 7, text "abc" and layout 2.
        pos = from;
        next_string(s, pos, to, p.text);
        if (!next_int(s, pos, to, p.layout)) p.layout = -1;
        d.plates.push_back(p);
    }
    return d;
}

// The single owner of the table, shared by the lazy read and by zenichi_load_text; null until one
// of them has run.
std::unique_ptr<Data>& data_slot() {
    static std::unique_ptr<Data> slot;
    return slot;
}

const Data& data() {
    std::unique_ptr<Data>& slot = data_slot();
    if (slot) return *slot;
    // An empty table is stored before the file is read, so a missing file is logged once and later
    // calls find no entries instead of trying again.
    slot = std::make_unique<Data>();
    const std::string path = game_root() + "/data_jp/menu/Zenichi/ZenichiConfig.lua";
    const std::vector<uint8_t> bytes = load(path);
    if (bytes.empty()) {
        std::fprintf(stderr, "flow: zenichi: no %s\n", path.c_str());
        return *slot;
    }
    *slot = read_data(std::string(bytes.begin(), bytes.end()));
    std::fprintf(stderr, "flow: zenichi: %zu events, %zu name plates\n", slot->events.size(), slot->plates.size());
    return *slot;
}

// The pointer leads into the shared table and is valid only until zenichi_load_text replaces it,
// so use it at once and do not keep it.
const Plate* plate(int n) {
    const Data& d = data();
    return n >= 1 && size_t(n) <= d.plates.size() ? &d.plates[size_t(n - 1)] : nullptr;
}

std::string folder() { return game_root() + "/data_jp/menu/Zenichi/"; }

bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Called before any lookup, this also keeps the game's file from being read, since the slot is
// then already filled.
void zenichi_load_text(const std::string& text) { data_slot() = std::make_unique<Data>(read_data(text)); }

bool zenichi_event(int n, ZenichiEvent& out) {
    const Data& d = data();
    if (n < 1 || size_t(n) > d.events.size()) return false;
    out = d.events[size_t(n - 1)];
    return true;
}

bool zenichi_name_plate(int n, int& id, std::string& text) {
    const Plate* p = plate(n);
    if (!p) return false;
    id = p->id;
    text = p->text;
    return true;
}

int zenichi_name_plate_layout(int n) {
    const Plate* p = plate(n);
    return p ? p->layout : -1;
}

std::string zenichi_title_path(const std::string& name) {
    if (name.empty()) return {};
    return folder() + "title_txt/" + name;
}

std::string zenichi_plate_path(int n, int kind) {
    static const char* const kFormats[] = {
        "nameplate_s/cmn_dressup_nameplate_s%02d_%02d_00.nut",
        "nameplate_l/cmn_dressup_nameplate_l%02d_%02d_00.nut",
        "nameplate_custom/cmn_nameplate_custom%02d_%02d_00.nut",
        "nameplate_txt/b074_04_02_dressup_nameplate_txt%02d_%02d.nut",
    };
    const Plate* p = plate(n);
    // The name must reach index 24, the last digit read below, hence the minimum of 25 characters.
    if (!p || kind < 0 || kind > 3 || p->text.size() < 25) return {};
    const std::string& t = p->text;
    if (!digit(t[20]) || !digit(t[21]) || !digit(t[23]) || !digit(t[24])) return {};
    // With "03" at 20 and "12" at 23, a is 3 and b is 12, so kind 0 gives
    // "nameplate_s/cmn_dressup_nameplate_s03_12_00.nut". The character between the pairs is not
    // checked.
    const int a = (t[20] - '0') * 10 + (t[21] - '0'), b = (t[23] - '0') * 10 + (t[24] - '0');
    char name[96];
    std::snprintf(name, sizeof name, kFormats[kind], a, b);
    return folder() + name;
}

std::string zenichi_name_plate_path(int n) { return zenichi_plate_path(n, 0); }

}  // namespace vl
