/*
 * Turns the texts of emtis.tbl and engmap.tbl into an EmtisTables, and provides the arithmetic
 * that evaluates them: saturating truncation, curve interpolation and a voice's level and pitch
 * within its window. The first text is split into a flat list of numbers and a list of names; a
 * cursor then walks the numbers in a fixed section order, with many row counts taken from globals
 * read earlier. The second text is parsed afterwards because its entries are checked against the
 * layers and event rows of the first. A failure gives a message and may leave the tables partly
 * filled.
 */
#include "audio/engine_tables.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "data/files.h"

namespace vl::audio {

namespace {

// Stands between sections, so a section that is one number short or long is noticed at the next
// marker instead of shifting everything after it. The value is a whole number that a double holds
// exactly, so comparing with != is sound.
constexpr double kMarker = 60026;

// The order is the file's order: each number is bound to a name only by its position. Several of
// these values are the row counts of the tables that follow.
constexpr const char* kGlobals1[] = {
    "FD0", "FCC", "FC8", "FC4", "FC0", "FBC", "FB8", "FB4", "FB0", "FAC", "FA8", "FA4", "FA0", "F9C", "F98",
    "F94", "F90", "F8C", "F88", "F84", "F80", "F7C", "F78", "F74", "F70", "F6C", "F68", "F64", "F60", "F5C",
    "F58", "F54", "F50", "F4C", "F48", "F44", "F40", "F3C", "F38", "F34", "F30", "F2C", "F28"};
// Read before group 5 because DE4, DE0, D6C and D68 are row counts for the sections after it.
constexpr const char* kGlobals2[] = {"E04", "E00", "DFC", "DF8", "DF4", "DF0",
                                     "DEC", "DE8", "DE4", "DE0", "D6C", "D68"};
constexpr const char* kGlobals3[] = {"D94", "D90", "D8C", "D88", "D54", "D50", "D4C", "D48"};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_space(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !is_space(line[i])) ++i;
        // The test drops the empty word that trailing spaces would give. The words are views into
        // the line, so the text must outlive them.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Whether strtod consumes the whole word; the value in `out`.
bool parse_number(std::string_view word, double& out) {
    // strtod needs a terminating zero, which a view does not promise, hence the copy. For "12abc"
    // it stops at the letter, so the end test rejects the word.
    const std::string text(word);
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size();
}

// The flat number sequence with its cursor. The first failure sticks: later reads give 0 and change nothing,
// so a step can read on and the caller checks ok() where it matters (loops stop at once).
class Reader {
public:
    // Keeps a reference, so the number list must outlive the reader and stay unchanged while it is
    // in use.
    explicit Reader(const std::vector<double>& numbers) : numbers_(numbers) {}

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    size_t left() const { return numbers_.size() - pos_; }

    void fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
    }
    double take() {
        if (!ok()) return 0;
        if (pos_ >= numbers_.size()) {
            fail("emtis.tbl: ran out of numbers");
            return 0;
        }
        return numbers_[pos_++];
    }
    int32_t integer() { return trunc_i32(take()); }
    void mark(const char* section) {
        const double v = take();
        if (ok() && v != kMarker) fail(std::string("emtis.tbl: no section marker before ") + section);
    }
    Window win() {
        // The five reads are separate statements because their order is the order in the file.
        Window w;
        w.fade_in_start = integer();
        w.full_start = integer();
        w.pitch_centre = integer();
        w.full_end = integer();
        w.fade_out_end = integer();
        return w;
    }
    // Each point is x followed by y, stored as read. Curve::at expects them from the highest x
    // down, and nothing here sorts them.
    Curve curve(int points) {
        Curve c;
        for (int i = 0; i < points && ok(); ++i) {
            Curve::Point p;
            p.x = integer();
            p.y = static_cast<float>(take());
            c.points.push_back(p);
        }
        return c;
    }
    template <size_t N>
    void windows(int32_t count, std::vector<std::array<Window, N>>& out) {
        out.clear();
        // Stopping on ok() bounds a count that is far too large: the loop ends when the numbers
        // run out. That is also why nothing is reserved from the count. A negative count gives an
        // empty table.
        for (int32_t r = 0; r < count && ok(); ++r) {
            std::array<Window, N> set;
            for (Window& w : set) w = win();
            out.push_back(set);
        }
    }
    template <size_t N>
    void ints(int32_t count, std::vector<std::array<int32_t, N>>& out) {
        out.clear();
        for (int32_t r = 0; r < count && ok(); ++r) {
            std::array<int32_t, N> set;
            for (int32_t& v : set) v = integer();
            out.push_back(set);
        }
    }
    template <size_t N>
    void doubles(int32_t count, std::vector<std::array<double, N>>& out) {
        out.clear();
        for (int32_t r = 0; r < count && ok(); ++r) {
            std::array<double, N> rec;
            for (double& v : rec) v = take();
            out.push_back(rec);
        }
    }
    void curves(int32_t count, int points, std::vector<Curve>& out) {
        out.clear();
        for (int32_t r = 0; r < count && ok(); ++r) out.push_back(curve(points));
    }

private:
    const std::vector<double>& numbers_;
    size_t pos_ = 0;
    std::string error_;
};

template <size_t N>
void read_globals(Reader& r, EmtisTables& t, const char* const (&names)[N]) {
    for (const char* name : names) {
        const double v = r.take();
        // Leaves before storing, so a failed read does not enter a name with a made-up 0.
        if (!r.ok()) return;
        t.globals[name] = v;
    }
}

// Accepts lo up to count - 1. Both sides are signed 64-bit, since -1 compared with an unsigned
// size would turn into a huge number.
bool in_range(int64_t v, int64_t lo, size_t count) { return v >= lo && v < static_cast<int64_t>(count); }

// -1 is allowed and means no tone; setup skips such a voice.
bool tone_ok(int32_t v, const EmtisTables& t) { return in_range(v, -1, t.f50_names.size()); }

// The reference checks, in their fixed order; the first failing one's message, else empty.
std::string check_references(const EmtisTables& t) {
    for (const auto& L : t.layers) {
        // Indices are stored as doubles and truncated exactly as setup and update_voices do, so
        // the value checked is the value used later without a check.
        if (!in_range(trunc_i32(L[0]), 0, t.f10.size()) || !in_range(trunc_i32(L[1]), 0, t.f00.size()) ||
            !in_range(trunc_i32(L[2]), 0, t.ef0.size()) || !in_range(trunc_i32(L[3]), 0, t.dd0.size()) ||
            !in_range(trunc_i32(L[38]), 0, t.d6c.size()) || !in_range(trunc_i32(L[39]), 0, t.d68.size()))
            return "emtis.tbl: layer index out of range";
    }
    for (const auto& s : t.f10) {
        if (!in_range(s[0], 0, t.f4c.size()) || !in_range(s[1], 0, t.f48.size())) return "emtis.tbl: F10 set";
        for (int i = 2; i < 10; ++i)
            if (!tone_ok(s[i], t)) return "emtis.tbl: F10 tone";
    }
    // Rows of both tables have the same shape, a window set followed by three tones, so one loop
    // covers them; the set is checked separately because each table points to a different one.
    for (const auto* sets : {&t.f00, &t.ef0})
        for (const auto& s : *sets)
            for (int i = 1; i < 4; ++i)
                if (!tone_ok(s[i], t)) return "emtis.tbl: F00/EF0 tone";
    for (const auto& s : t.f00)
        if (!in_range(s[0], 0, t.f40.size())) return "emtis.tbl: F00 set";
    for (const auto& s : t.ef0)
        if (!in_range(s[0], 0, t.f38.size())) return "emtis.tbl: EF0 set";
    for (const auto& s : t.dd0)
        if (!in_range(s[0], 0, t.de4.size()) || !tone_ok(s[1], t) || !tone_ok(s[2], t)) return "emtis.tbl: DD0";
    return {};
}

std::string parse_emtis(std::string_view text, EmtisTables& t) {
    // find gives npos when there is no newline, and min turns that into the end of the text, so a
    // file with a header only still parses this far.
    const size_t first_end = std::min(text.find('\n'), text.size());
    const std::vector<std::string_view> head = split_words(text.substr(0, first_end));
    if (head.size() < 3 || head[0] != "EMTIS" || head[1] != "3" || head[2] != "3") return "emtis.tbl: not EMTIS 3 3";

    std::vector<std::string> names;
    std::vector<double> numbers;
    size_t pos = first_end;
    while (pos < text.size()) {
        // pos rests on the newline that ended the previous line. After a final newline, start
        // equals the size, which substr accepts, and the loop then ends.
        const size_t start = pos + 1;
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::vector<std::string_view> words = split_words(text.substr(start, end - start));
        pos = end;
        double v = 0;
        // A line with a single word that is not a number is a name; in a line of several words
        // each must be a number. So "Idle" is a name, "12" is a number and "12 Idle" is an error.
        if (words.size() == 1 && !parse_number(words[0], v)) {
            names.emplace_back(words[0]);
            continue;
        }
        for (std::string_view w : words) {
            if (!parse_number(w, v)) return "emtis.tbl: bad number " + std::string(w);
            numbers.push_back(v);
        }
    }

    Reader r(numbers);
    // Looks the count up at the time of the call, so a count must have been read before the
    // section that uses it.
    auto n = [&t](const char* name) { return trunc_i32(t.G(name)); };
    read_globals(r, t, kGlobals1);
    r.mark("tables");
    r.windows(n("F4C"), t.f4c);
    r.windows(n("F48"), t.f48);
    r.ints(n("F44"), t.f10);
    r.windows(n("F40"), t.f40);
    r.ints(n("F3C"), t.f00);
    r.windows(n("F38"), t.f38);
    r.ints(n("F34"), t.ef0);
    r.windows(n("F30"), t.f30);
    r.ints(n("F2C"), t.f2c);
    r.mark("layers");
    r.doubles(n("F28"), t.layers);
    r.mark("ED0");
    r.doubles(n("FA0"), t.ed0);
    r.mark("EC8");
    t.ec8.clear();
    // Uses the same count as ED0, so an event row that parse_engmap accepts for ed0 also fits ec8.
    for (int32_t i = 0; i < n("FA0") && r.ok(); ++i) {
        std::array<std::array<double, 13>, 4> rec;
        for (auto& kind : rec)
            for (double& v : kind) v = r.take();
        t.ec8.push_back(rec);
    }
    r.mark("pair tables 1");
    // The number of curves is fixed rather than read; update_voices takes entries 2 and 3 without
    // checking the size.
    r.curves(24, 4, t.pair_tables);
    read_globals(r, t, kGlobals2);
    r.mark("group 5");
    r.windows(n("DE4"), t.de4);
    r.ints(n("DE0"), t.dd0);
    r.curves(7, 4, t.group5_curves);
    read_globals(r, t, kGlobals3);
    r.curves(n("D6C"), 6, t.d6c);
    r.curves(n("D68"), 6, t.d68);
    r.mark("names");
    // One test covers all the reads above, since the first failure is kept and later reads have no
    // effect.
    if (!r.ok()) return r.error();
    // Leftover numbers mean that a count and its data disagree, even when the markers matched.
    if (r.left() != 0) return "emtis.tbl: " + std::to_string(r.left()) + " numbers left over";

    // Negative counts take no names (they could otherwise balance the sum and split out of range).
    const int64_t c58 = std::max(0, n("F58")), c54 = std::max(0, n("F54")), c50 = std::max(0, n("F50"));
    if (static_cast<int64_t>(names.size()) != c58 + c54 + c50) return "emtis.tbl: name count mismatch";
    // Names are divided by position: with counts 2, 3 and 4 the lists take names 0..1, 2..4 and
    // 5..8. The last list is the one that tone numbers index.
    t.f58_names.assign(names.begin(), names.begin() + c58);
    t.f54_names.assign(names.begin() + c58, names.begin() + c58 + c54);
    t.f50_names.assign(names.begin() + c58 + c54, names.end());
    // Has to wait for the names, because tone numbers are checked against the size of f50_names.
    return check_references(t);
}

std::string parse_engmap(std::string_view text, EmtisTables& t) {
    const std::vector<std::string_view> words = split_words(text);
    size_t next = 0;
    // One integer word as a stream would read it: the whole word must be a base-10 int32.
    auto integer = [&](int32_t& out) {
        if (next >= words.size()) return false;
        const std::string w(words[next]);
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(w.c_str(), &end, 10);
        // long can be wider than 32 bits, so the range is tested explicitly as well as through
        // errno. The cursor moves only once a word is accepted.
        if (end != w.c_str() + w.size() || errno == ERANGE || v < std::numeric_limits<int32_t>::min() ||
            v > std::numeric_limits<int32_t>::max())
            return false;
        ++next;
        out = static_cast<int32_t>(v);
        return true;
    };
    int32_t count = 0;
    if (words.empty() || words[0] != "VL4_ENGMAP") return "engmap.tbl: not VL4_ENGMAP";
    next = 1;
    if (!integer(count) || count <= 0) return "engmap.tbl: not VL4_ENGMAP";
    // Cleared so that loading again does not append to the earlier rows.
    t.engmap.clear();
    // Grown entry by entry rather than sized to N up front: N is data and may be huge.
    for (int32_t e = 0; e < count; ++e) {
        std::array<EngmapEntry, 10> row;
        for (EngmapEntry& p : row) {
            if (!integer(p.layer) || !integer(p.event_row)) return "engmap.tbl: short";
            // With both indices checked here, setup can use them directly.
            if (!in_range(p.layer, 0, t.layers.size()) || !in_range(p.event_row, 0, t.ed0.size()))
                return "engmap.tbl: index out of range";
        }
        t.engmap.push_back(row);
    }
    int32_t extra = 0;
    if (integer(extra)) return "engmap.tbl: numbers left over";
    return {};
}

std::string_view as_text(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

int32_t trunc_i32(double v) {
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// An unknown name reads as 0 rather than failing, so a misspelt name goes unnoticed.
double EmtisTables::G(std::string_view name) const {
    const auto it = globals.find(name);
    return it == globals.end() ? 0.0 : it->second;
}

float Curve::at(int32_t x) const {
    if (points.empty()) return 0;
    // The curve is flat from the first point's x upwards, and a negative x takes that same value.
    if (x < 0 || x >= points[0].x || points.size() == 1) return points[0].y;
    // Finds the segment around x in points of falling x. With (8000, 1), (4000, 0.5) and (0, 0), x
    // = 6000 lies halfway along the first segment and gives 0.75. An x below the last point
    // extends the last segment.
    size_t i = 1;
    while (i + 1 < points.size() && points[i].x > x) ++i;
    const Point& hi = points[i - 1];
    const Point& lo = points[i];
    if (hi.x == lo.x) return lo.y;
    const float t = static_cast<float>(static_cast<int64_t>(x) - lo.x) / static_cast<float>(static_cast<int64_t>(hi.x) - lo.x);
    return hi.y * t + lo.y * (1 - t);
}

void voice_volume_pitch(const Window& w, float max, int32_t x, float base_pitch, float pitch_scale, float power,
                        float octave, int32_t& level, int32_t& pitch) {
    // Differences in 64 bits: the windows are data. The order of the tests keeps every divisor non-zero.
    if (x < w.fade_in_start || x > w.fade_out_end) {
        // Outside its window a voice is silent at the base pitch.
        level = 0;
        pitch = trunc_i32(base_pitch);
        return;
    }
    float r;
    if (x < w.full_start)
        r = max * static_cast<float>(static_cast<int64_t>(x) - w.fade_in_start) /
            static_cast<float>(static_cast<int64_t>(w.full_start) - w.fade_in_start);
    else if (x <= w.full_end)
        r = max;
    else
        r = max * static_cast<float>(static_cast<int64_t>(x) - w.fade_out_end) /
            static_cast<float>(static_cast<int64_t>(w.full_end) - w.fade_out_end);
    // The power bends the fade: with max 10000 and power 0.5, a linear 2500 becomes 5000. Handling
    // 0 separately avoids 0 / 0 when max is 0.
    level = r == 0 ? 0 : trunc_i32(std::pow(r / max, power) * max);
    // octave is the distance from the centre that doubles the pitch: with 4000 and scale 1, 2000
    // above the centre multiplies it by about 1.414. The test for 0 avoids dividing when the
    // offset is nothing.
    const float d = pitch_scale * static_cast<float>(static_cast<int64_t>(x) - w.pitch_centre);
    pitch = d == 0 ? trunc_i32(base_pitch) : trunc_i32(base_pitch * std::exp2(d / octave));
}

// Works on texts already in memory; folder serves only the message. error is written only on
// failure.
bool emtis_parse(std::string_view emtis, std::string_view engmap, const std::string& folder, EmtisTables& tables,
                 std::string* error) {
    std::string message;
    if (emtis.empty())
        message = "cannot read " + folder + "/emtis.tbl";
    else
        message = parse_emtis(emtis, tables);
    if (message.empty()) message = parse_engmap(engmap, tables);
    if (message.empty()) return true;
    if (error) *error = message;
    return false;
}

bool emtis_load(const std::string& folder, EmtisTables& tables, std::string* error) {
    const std::vector<uint8_t> emtis = read_file(folder + "/emtis.tbl");
    // Goes through emtis_parse with empty texts so that its message for an unreadable file is the
    // one reported.
    if (emtis.empty()) return emtis_parse({}, {}, folder, tables, error);
    const std::vector<uint8_t> engmap = read_file(folder + "/engmap.tbl");
    return emtis_parse(as_text(emtis), as_text(engmap), folder, tables, error);
}

}  // namespace vl::audio
