// Engine tables: a written engine loads with its sections, names and engine map; every damaged file gives
// its own message; the curve and crossfade-window laws.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "audio/engine_tables.h"
#include "fixtures/emtis_writer.h"
#include "fixtures/temp_dir.h"

namespace vl::audio {
namespace {

using test::EmtisSpec;

// Returns the message of a parse that must fail, so callers compare whole messages. The default
// engine map is the small one, which leaves the damage in spec as the only cause.
std::string load_error(const EmtisSpec& spec, const std::string& engmap = test::engmap_text(test::small_engmap())) {
    EmtisTables t;
    std::string error;
    EXPECT_FALSE(emtis_parse(test::emtis_text(spec), engmap, "/x", t, &error));
    return error;
}

// Goes through the files on disk rather than through emtis_parse, so it also covers reading both
// tables from the folder.
TEST(EngineTables, LoadsWrittenEngine) {
    test::TempDir dir;
    EmtisSpec spec = test::small_engine();
    spec.first_line = "EMTIS 3 3 extra words";
    spec.values["F70"] = 1e3;  // read by nothing, stored all the same
    // A second record makes the count 2, so the size check below shows that the reader follows the
    // written count.
    spec.f30.push_back(spec.f30[0]);
    test::write_engine_tables(dir.path(), spec, test::small_engmap(), false);
    // A name between number lines and the numbers split over the lines differently change nothing.
    std::string text = *test::read_text(dir.file("emtis.tbl"));
    // The 18 characters are the name and its line break. Put back right after the first line, the
    // name is still the first one met, so f58_names must keep its order.
    text.erase(text.find("misfire/Pop_A.wav\n"), 18);
    text.insert(text.find('\n') + 1, "misfire/Pop_A.wav\n");
    test::write_text(dir.file("emtis.tbl"), text);

    EmtisTables t;
    std::string error;
    // ASSERT rather than EXPECT, because the checks below index into tables that a failed load may
    // leave empty.
    ASSERT_TRUE(emtis_load(dir.path(), t, &error)) << error;
    EXPECT_EQ(t.G("FD0"), 1200);
    EXPECT_EQ(t.G("F70"), 1000);
    EXPECT_EQ(t.G("D48"), 100);
    // An unknown name reads as 0 and raises no error, so a misspelt name in a caller goes
    // unnoticed.
    EXPECT_EQ(t.G("NOPE"), 0);
    ASSERT_EQ(t.f4c.size(), 1u);
    EXPECT_EQ(t.f4c[0][1].fade_in_start, 2500);
    EXPECT_EQ(t.f4c[0][1].fade_out_end, 6000);
    EXPECT_EQ(t.f10[0][9], 7);
    EXPECT_EQ(t.f30.size(), 2u);
    ASSERT_EQ(t.layers.size(), 1u);
    EXPECT_EQ(t.layers[0][21], 8000);
    EXPECT_EQ(t.ed0[0][24], 1000);
    EXPECT_EQ(t.ec8[0][3][12], 200);
    ASSERT_EQ(t.pair_tables.size(), 24u);
    EXPECT_EQ(t.pair_tables[20].points.size(), 4u);
    EXPECT_EQ(t.pair_tables[20].points[0].x, 200);
    EXPECT_EQ(t.pair_tables[20].points[0].y, 20.0f);
    EXPECT_EQ(t.de4[0][1].pitch_centre, 6000);
    EXPECT_EQ(t.dd0[0][2], 15);
    EXPECT_EQ(t.group5_curves.size(), 7u);
    ASSERT_EQ(t.d6c.size(), 1u);
    EXPECT_EQ(t.d6c[0].points.size(), 6u);
    EXPECT_EQ(t.d6c[0].points[0].x, 10000);
    EXPECT_EQ(t.f58_names, (std::vector<std::string>{"misfire/Pop_A.wav", "misfire/Pop_B.wav"}));
    EXPECT_EQ(t.f54_names, std::vector<std::string>{"spare"});
    ASSERT_EQ(t.f50_names.size(), 16u);
    EXPECT_EQ(t.f50_names[0], "engine/Eng_0.wav");
    EXPECT_EQ(t.f50_names[15], "engine/Eng_15.wav");
    ASSERT_EQ(t.engmap.size(), 2u);
    EXPECT_EQ(t.engmap[1][9].layer, 0);
}

TEST(EngineTables, NumberWordsAndMarkers) {
    // A single-word number line is a number (1e3), a marker is the number 60026 however written.
    EmtisSpec spec = test::small_engine();
    std::string text = test::emtis_text(spec);
    // The first marker in the text is the one before the tables section, which is why the failure
    // further down names that section.
    const size_t marker = text.find("\n60026\n");
    text.replace(marker, 7, "\n60026.0\n");
    EmtisTables t;
    std::string error;
    EXPECT_TRUE(emtis_parse(text, test::engmap_text(test::small_engmap()), "/x", t, &error)) << error;

    // A marker must equal 60026 exactly: 60026.5 is not cut down to it and counts as an ordinary
    // number.
    std::string half = test::emtis_text(spec);
    half.replace(half.find("\n60026\n"), 7, "\n60026.5\n");
    EXPECT_FALSE(emtis_parse(half, test::engmap_text(test::small_engmap()), "/x", t, &error));
    EXPECT_EQ(error, "emtis.tbl: no section marker before tables");

    spec.f2c[0] = {1e3, 2, 3, 4, 5};
    spec.extra_lines = {};
    std::string single = test::emtis_text(spec);
    // The writer puts the row out as 1000 2 3 4 5. Rewriting it with 1e3 alone on a line tests the
    // one spot where a number could pass for a name, since a line of one non-numeric word is a
    // name.
    single.replace(single.find("1000 2 3 4 5"), 12, "1e3\n2 3 4 5");
    ASSERT_TRUE(emtis_parse(single, test::engmap_text(test::small_engmap()), "/x", t, &error)) << error;
    EXPECT_EQ(t.f2c[0][0], 1000);
}

TEST(EngineTables, DamagedFilesGiveTheirMessage) {
    struct Case {
        const char* expect;
        std::function<void(EmtisSpec&)> damage;
    };
    // Tone limits follow from the 16 names in F50: 15 is the last valid tone, 16 is rejected, and
    // -2 is rejected although -1 is allowed. Layer indices have no such exception, so -1 fails
    // there. In the second name count case the total still fits, -1 + 1 + 19 = 19 against 2 + 1 +
    // 16 = 19 names, so a negative count has to be refused for itself.
    const std::vector<Case> cases = {
        {"emtis.tbl: not EMTIS 3 3", [](EmtisSpec& s) { s.first_line = "EMTIS 3 4"; }},
        {"emtis.tbl: not EMTIS 3 3", [](EmtisSpec& s) { s.first_line = "EMTIS 3"; }},
        {"emtis.tbl: bad number Eng.wav", [](EmtisSpec& s) { s.extra_lines = {"Eng.wav 12"}; }},
        {"emtis.tbl: ran out of numbers", [](EmtisSpec& s) { s.d68.clear(), s.values["D68"] = 1; }},
        {"emtis.tbl: 3 numbers left over", [](EmtisSpec& s) { s.extra_lines = {"1 2 3"}; }},
        {"emtis.tbl: name count mismatch", [](EmtisSpec& s) { s.extra_lines = {"another_name"}; }},
        {"emtis.tbl: name count mismatch", [](EmtisSpec& s) { s.values["F58"] = -1; s.values["F50"] = 19; }},
        {"emtis.tbl: layer index out of range", [](EmtisSpec& s) { s.layers[0][3] = 1; }},
        {"emtis.tbl: layer index out of range", [](EmtisSpec& s) { s.layers[0][39] = -1; }},
        {"emtis.tbl: layer index out of range", [](EmtisSpec& s) { s.f10.clear(); }},  // count 0: no rows
        {"emtis.tbl: F10 set", [](EmtisSpec& s) { s.f10[0][1] = 1; }},
        {"emtis.tbl: F10 tone", [](EmtisSpec& s) { s.f10[0][9] = 16; }},
        {"emtis.tbl: F10 tone", [](EmtisSpec& s) { s.f10[0][2] = -2; }},
        {"emtis.tbl: F00/EF0 tone", [](EmtisSpec& s) { s.ef0[0][3] = 16; }},
        {"emtis.tbl: F00 set", [](EmtisSpec& s) { s.f00[0][0] = 1; }},
        {"emtis.tbl: EF0 set", [](EmtisSpec& s) { s.ef0[0][0] = -1; }},
        {"emtis.tbl: DD0", [](EmtisSpec& s) { s.dd0[0][0] = 1; }},
        {"emtis.tbl: DD0", [](EmtisSpec& s) { s.dd0[0][2] = -2; }},
    };
    for (const Case& c : cases) {
        // A fresh engine for each case keeps one case's damage from hiding the message of the
        // next.
        EmtisSpec spec = test::small_engine();
        c.damage(spec);
        EXPECT_EQ(load_error(spec), c.expect);
    }
    for (const char* section : {"tables", "layers", "ED0", "EC8", "pair tables 1", "group 5", "names"}) {
        EmtisSpec spec = test::small_engine();
        spec.omit_markers = {section};
        // Without its marker the section's first number is taken for one; the last one finds no number.
        EXPECT_EQ(load_error(spec), std::string(section) == "names"
                                        ? std::string("emtis.tbl: ran out of numbers")
                                        : std::string("emtis.tbl: no section marker before ") + section);
    }
}

// The accepted side of the limits above: -1 is a valid tone in F10, F00 and DD0, and a table that
// no index refers to may be empty, whereas clearing F10 fails because the layers point into it.
TEST(EngineTables, ToneMinusOneAndEmptyTables) {
    EmtisSpec spec = test::small_engine();
    spec.f10[0][5] = -1;
    spec.f00[0][1] = -1;
    spec.dd0[0][2] = -1;
    spec.f30.clear();  // a count of 0 reads no records and nothing points into it
    spec.f2c.clear();
    EmtisTables t;
    std::string error;
    ASSERT_TRUE(emtis_parse(test::emtis_text(spec), test::engmap_text(test::small_engmap()), "/x", t, &error))
        << error;
    EXPECT_EQ(t.f10[0][5], -1);
    EXPECT_TRUE(t.f30.empty());
}

// The tables are valid in each case, so the message can only come from the engine map.
TEST(EngineTables, EngineMapFailures) {
    const std::string emtis = test::emtis_text(test::small_engine());
    const auto rows = test::small_engmap();
    std::string full = test::engmap_text(rows);
    std::string short_map = full.substr(0, full.rfind("0 0"));  // 19 pairs and a half
    // The first row is valid and the second holds the pair 0, 1, so checking must go past the
    // first row and cover the second number of a pair. The case with 1, 0 covers the first number.
    std::string bad_index = test::engmap_text({rows[0], std::vector<std::pair<int, int>>(10, {0, 1})});
    // A map that declares 0 rows gets the same message as a wrong or absent header word.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "engmap.tbl: not VL4_ENGMAP"},
        {"VL4_ENGMAP 0", "engmap.tbl: not VL4_ENGMAP"},
        {"ENGMAP 1", "engmap.tbl: not VL4_ENGMAP"},
        {short_map, "engmap.tbl: short"},
        {full + "7", "engmap.tbl: numbers left over"},
        {bad_index, "engmap.tbl: index out of range"},
        {test::engmap_text({std::vector<std::pair<int, int>>(10, {1, 0})}), "engmap.tbl: index out of range"},
    };
    for (const auto& [engmap, expect] : cases) {
        EmtisTables t;
        std::string error;
        EXPECT_FALSE(emtis_parse(emtis, engmap, "/x", t, &error)) << expect;
        EXPECT_EQ(error, expect);
    }
    EmtisTables t;
    std::string error;
    EXPECT_TRUE(emtis_parse(emtis, full + "\n# end", "/x", t, &error)) << error;  // a trailing word is no number
    // A huge count fails short without reserving room for it.
    EXPECT_FALSE(emtis_parse(emtis, "VL4_ENGMAP 2147483647 0 0", "/x", t, &error));
    EXPECT_EQ(error, "engmap.tbl: short");
}

TEST(EngineTables, UnreadableFolder) {
    test::TempDir dir;
    EmtisTables t;
    std::string error;
    // Both files are absent here and the message names emtis.tbl, so that one is reported first.
    EXPECT_FALSE(emtis_load(dir.path(), t, &error));
    EXPECT_EQ(error, "cannot read " + dir.path() + "/emtis.tbl");
    // The tables alone, without the engine map, fail on the map.
    test::write_text(dir.file("emtis.tbl"), test::emtis_text(test::small_engine()));
    // An absent map gets the message of an empty one, unlike emtis.tbl, whose path is reported as
    // unreadable.
    EXPECT_FALSE(emtis_load(dir.path(), t, &error));
    EXPECT_EQ(error, "engmap.tbl: not VL4_ENGMAP");
}

TEST(EngineTables, CurveAt) {
    // Points run from the highest abscissa down. Above the first point its value holds, so 2000
    // gives 1; between points the value is linear, so 750 gives 0.5 + 0.5 * 250 / 500 = 0.75. A
    // negative abscissa gives 1, not the -0.001 that extending the last segment would give.
    const Curve c{{{1000, 1.0f}, {500, 0.5f}, {0, 0.0f}}};
    const std::vector<std::pair<int, float>> cases = {{2000, 1.0f}, {1000, 1.0f}, {750, 0.75f}, {500, 0.5f},
                                                      {250, 0.25f}, {0, 0.0f},    {-1, 1.0f}};
    for (const auto& [x, y] : cases) EXPECT_FLOAT_EQ(c.at(x), y) << x;
    // Below the last point the curve is not clamped: the slope of 1 per 500 carries on, so 0 gives
    // 0 - 500 / 500 = -1.
    EXPECT_FLOAT_EQ((Curve{{{1000, 1.0f}, {500, 0.0f}}}).at(0), -1.0f);  // the last segment extended
    EXPECT_EQ(Curve{}.at(5), 0.0f);
    EXPECT_EQ((Curve{{{10, 3.0f}, {5, 4.0f}, {5, 7.0f}}}).at(4), 7.0f);  // equal abscissas: the lower point
}

TEST(EngineTables, VoiceVolumeAndPitch) {
    // Fade in from 1000 to 2000, pitch centre 3000, fade out from 5000 to 6000.
    const Window w{1000, 2000, 3000, 5000, 6000};
    struct Case {
        int x;
        float power;
        int level;
        int pitch;
    };
    // At 1500 the fade is (1500 - 1000) / 1000 = 0.5, so the level is 5000, or 2500 with power 2.
    // With these arguments the pitch moves one octave per 1200 away from the centre and is
    // truncated. The edge at 1000 still belongs to the window: its level is 0 but its pitch is
    // bent, while 999 and 6500 lie outside and return the base pitch 65536.
    const std::vector<Case> cases = {
        {1500, 1, 5000, static_cast<int>(65536 * std::exp2(-1500.0 / 1200))},
        {3000, 1, 10000, 65536},
        {5500, 1, 5000, static_cast<int>(65536 * std::exp2(2500.0 / 1200))},
        {1500, 2, 2500, static_cast<int>(65536 * std::exp2(-1500.0 / 1200))},
        {999, 1, 0, 65536},
        {6500, 1, 0, 65536},
        {1000, 1, 0, static_cast<int>(65536 * std::exp2(-2000.0 / 1200))},
    };
    for (const Case& c : cases) {
        // Starting from -1, which no case expects, shows up a call that leaves an output
        // unwritten.
        int level = -1, pitch = -1;
        voice_volume_pitch(w, 10000, c.x, 65536, 1, c.power, 1200, level, pitch);
        EXPECT_EQ(level, c.level) << c.x;
        EXPECT_EQ(pitch, c.pitch) << c.x;
    }
    // Degenerate windows (no fade span) switch the voice on and off without dividing by zero.
    int level = -1, pitch = -1;
    voice_volume_pitch(Window{1000, 1000, 1000, 1000, 1000}, 10000, 1000, 65536, 1, 1, 1200, level, pitch);
    EXPECT_EQ(level, 10000);
    voice_volume_pitch(Window{1000, 1000, 1000, 1000, 1000}, 10000, 1001, 65536, 1, 1, 1200, level, pitch);
    EXPECT_EQ(level, 0);
}

}  // namespace
}  // namespace vl::audio
