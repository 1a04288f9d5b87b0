// The engine tables of the game's sound folder: emtis.tbl (crossfade windows, voice sets, layer, shift-event
// and misfire records, curves and the tone names) and engmap.tbl (which layer and event row each engine
// sound number uses at each tune level), with the laws the engine synthesiser applies to them. Loaded once
// per race on the sound-file worker; read-only afterwards, so any number of threads may read them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vl::audio {

// A voice's crossfade window over engine speed (revolutions per minute), in file order.
struct Window {
    int32_t fade_in_start = 0;  // silent below
    int32_t full_start = 0;     // full level from here
    int32_t pitch_centre = 0;   // the tone's recorded pitch here
    int32_t full_end = 0;       // fades out above
    int32_t fade_out_end = 0;   // silent again above
};

// Points stored with the abscissa falling.
struct Curve {
    struct Point {
        int32_t x = 0;
        float y = 0;
    };
    std::vector<Point> points;

    // Linear between neighbouring points; the first value at or beyond the first abscissa and for negative
    // x; the last segment extended below the last abscissa; 0 for an empty curve.
    float at(int32_t x) const;
};

struct EngmapEntry {
    int32_t layer = 0;      // index into EmtisTables::layers
    int32_t event_row = 0;  // index into EmtisTables::ed0 and ec8
};

struct EmtisTables {
    std::map<std::string, double, std::less<>> globals;
    std::vector<std::array<Window, 4>> f4c;   // group 1 window sets
    std::vector<std::array<Window, 4>> f48;   // group 2 window sets
    std::vector<std::array<int32_t, 10>> f10;  // groups 1 and 2: f4c row, f48 row, 4 + 4 tones
    std::vector<std::array<Window, 3>> f40;   // group 3 window sets
    std::vector<std::array<Window, 3>> f38;   // group 4 window sets
    std::vector<std::array<int32_t, 4>> f00;   // group 3: f40 row, 3 tones
    std::vector<std::array<int32_t, 4>> ef0;   // group 4: f38 row, 3 tones
    std::vector<std::array<Window, 4>> f30;   // unused by the synthesiser
    std::vector<std::array<int32_t, 5>> f2c;   // unused by the synthesiser
    std::vector<std::array<double, 47>> layers;
    std::vector<std::array<double, 30>> ed0;                   // shift-event records
    std::vector<std::array<std::array<double, 13>, 4>> ec8;    // misfire records, four kinds each
    std::vector<Curve> pair_tables;                            // 24 curves of 4 points
    std::vector<std::array<Window, 2>> de4;   // group 5 window sets
    std::vector<std::array<int32_t, 3>> dd0;   // group 5: de4 row, 2 tones
    std::vector<Curve> group5_curves;          // 7 curves of 4 points
    std::vector<Curve> d6c;                    // 6 points each, over engine speed
    std::vector<Curve> d68;                    // 6 points each, over road speed
    std::vector<std::string> f58_names;        // misfire pop tones
    std::vector<std::string> f54_names;        // unused
    std::vector<std::string> f50_names;        // ENGINE bank tones, by tone number
    std::vector<std::array<EngmapEntry, 10>> engmap;  // per engine sound number, per tune level 0..9

    // The named value, 0 when the file did not define it. Allocates nothing.
    double G(std::string_view name) const;
};

// Reads folder + "/emtis.tbl" and folder + "/engmap.tbl" and checks every cross-reference. On failure
// `error` (when given) receives the first failure's message and the tables are partly filled.
bool emtis_load(const std::string& folder, EmtisTables& tables, std::string* error = nullptr);
// The same over texts already in memory (`folder` only names emtis.tbl in the unreadable-file message).
bool emtis_parse(std::string_view emtis, std::string_view engmap, const std::string& folder, EmtisTables& tables,
                 std::string* error = nullptr);

// Level (0..max, shaped by `power`) and pitch (base_pitch * 2^(pitch_scale * (x - centre) / octave)) of a
// voice with the window at engine speed x; both truncated toward zero.
void voice_volume_pitch(const Window& window, float max, int32_t x, float base_pitch, float pitch_scale, float power,
                        float octave, int32_t& level, int32_t& pitch);

// Truncation toward zero that saturates at the int32 range (NaN gives 0): the tables' numbers are data and
// may hold anything.
int32_t trunc_i32(double v);

}  // namespace vl::audio
