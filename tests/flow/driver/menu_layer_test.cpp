// The menu layer over a small scripted layout in a temporary game folder (dummy GPU backend): naming,
// named values, registered callbacks, in/out flags, the batched tick, loadMovie lookups, and the menu log's
// text forms and lines.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "data/folders.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/temp_dir.h"
#include "flow/driver/menu_layer.h"
#include "flow/driver/menu_log.h"
#include "platform/gfx.h"

namespace vl {
namespace {

using as::Value;

// Each test gets its own game folder holding one scripted layout. Layers made in a test are
// destroyed before TearDown shuts the backend down.
class MenuLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
        set_game_root(dir.path());
        test::write_menu_layer_movie(dir.path(), "DRIVE/T_LAYER00");
    }
    void TearDown() override {
        set_game_root("");  // no override: the folder follows ORVT_ROOT again
        gfx::shutdown();
    }
    test::TempDir dir;
};

// The suffix is dropped in all capitals or all small letters, but not in mixed case. A name that
// is nothing but the suffix stays whole, so the result doesn't become empty.
TEST(MenuLayerName, DropsOnlyTheTwoSuffixForms) {
    const std::pair<const char*, const char*> cases[] = {
        {"DRIVE/A.LMD", "DRIVE/A"}, {"DRIVE/A.lmd", "DRIVE/A"}, {"DRIVE/A.Lmd", "DRIVE/A.Lmd"},
        {".LMD", ".LMD"},           {"x.LMD", "x"},             {"DRIVE/A", "DRIVE/A"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(menu_layer_name(in), out) << in;
}

// A null value means tracing is off, which is different from an empty one. Any other text is
// looked for inside the layer's name, so HEADER matches DRIVE/CMN_HEADER00.
TEST(MenuLayerTrace, EmptyValueTracesAllElseByName) {
    EXPECT_FALSE(menu_trace_on(nullptr, "DRIVE/CMN_HEADER00"));
    EXPECT_TRUE(menu_trace_on("", "DRIVE/ANY"));
    EXPECT_TRUE(menu_trace_on("HEADER", "DRIVE/CMN_HEADER00"));
    EXPECT_FALSE(menu_trace_on("HEADER", "DRIVE/CMN_FOOTER00"));
}

TEST_F(MenuLayerTest, LoadsByNameWithOrWithoutSuffixAndDrivesValues) {
    MenuLayer layer;
    ASSERT_TRUE(layer.load("DRIVE/T_LAYER00.lmd", 14));
    EXPECT_EQ(layer.name, "DRIVE/T_LAYER00");
    EXPECT_EQ(layer.order, 14);
    EXPECT_EQ(layer.number("country_version00"), 0);  // data_jp: the Japanese edition

    // Values keep their type: get returns the text "12" as stored, while number converts it. A
    // value that doesn't exist reads as NaN, so callers can tell it from 0.
    layer.set("v", Value::string("12"));
    EXPECT_EQ(layer.get("v").str, "12");
    EXPECT_EQ(layer.number("v"), 12);
    EXPECT_TRUE(std::isnan(layer.number("absent")));
    layer.set_text("field", "hello");
    EXPECT_EQ(layer.movie_player->texts.at("field"), "hello");
    layer.set_font_override(3, 5);
    EXPECT_EQ(layer.movie_player->font_overrides.at(3), 5);

    // A later registration under one name wins; an unknown name answers undefined.
    EXPECT_EQ(layer.call("Answer").num, 2);
    EXPECT_EQ(layer.call("Nothing").type, as::kUndefined);

    MenuLayer upper;
    ASSERT_TRUE(upper.load("DRIVE/T_LAYER00.LMD", 0));
    EXPECT_EQ(upper.name, "DRIVE/T_LAYER00");
}

// addCallback registers only with a name text and at least three arguments; anything else leaves the list.
TEST_F(MenuLayerTest, AddCallbackNeedsANameAndThreeArguments) {
    MenuLayer layer;
    ASSERT_TRUE(layer.load("DRIVE/T_LAYER00", 10));
    as::Vm& vm = layer.movie_player->vm;
    // Finds flash.external.ExternalInterface from the movie's global object, so the test calls
    // addCallback along the same path as a movie script would.
    const Value iface = vm.get_member(vm.get_member(vm.get_member(Value::object(vm.global), Value::string("flash")),
                                                    Value::string("external")),
                                      Value::string("ExternalInterface"));
    const size_t before = layer.callbacks.size();
    // A function that is already registered serves as the callback to pass, so a refusal below is
    // due to the name or the argument count and not to a bad function.
    const Value answer = layer.callbacks.at("Answer");
    // Refused in turn: a name with only two arguments, a number where the name belongs, and no
    // arguments at all.
    const std::vector<std::vector<Value>> refused = {
        {Value::string("Two"), Value()},
        {Value::number(5), Value(), answer},
        {},
    };
    for (const std::vector<Value>& args : refused) vm.call_method(iface, Value::string("addCallback"), args);
    EXPECT_EQ(layer.callbacks.size(), before);
    EXPECT_EQ(layer.callbacks.count("Two"), 0u);
    // The middle argument may be undefined; it only has to be there. The new name then calls the
    // same function as Answer, hence the 2.
    vm.call_method(iface, Value::string("addCallback"), {Value::string("Three"), Value(), answer});
    EXPECT_EQ(layer.callbacks.size(), before + 1);
    EXPECT_EQ(layer.call("Three").num, 2);
}

// After a failed load the layer has no movie, and all calls must still work: setters and tick do
// nothing, get and call answer undefined, and number answers NaN.
TEST_F(MenuLayerTest, EmptyLayerIsInert) {
    MenuLayer layer;
    EXPECT_FALSE(layer.load("DRIVE/MISSING00", 10));
    EXPECT_FALSE(layer.loaded());
    layer.set("x", 1.0);
    layer.set_text("t", "x");
    layer.tick();
    EXPECT_EQ(layer.get("x").type, as::kUndefined);
    EXPECT_TRUE(std::isnan(layer.number("x")));
    EXPECT_EQ(layer.call("Answer").type, as::kUndefined);
    EXPECT_FALSE(layer.in_done());
    // Asked before a load, the key-icon answer stays "no" for the layer's life.
    EXPECT_FALSE(layer.has_key_icons());
    EXPECT_EQ(layer.key_icons, 0);
}

// in() and out() only clear a flag and tell the movie which way to go. The movie's script sets the
// flag to 1 when its next frame runs, so nothing is done before the tick.
TEST_F(MenuLayerTest, InAndOutCompleteWhenTheMovieSetsTheFlagToOne) {
    MenuLayer layer;
    ASSERT_TRUE(layer.load("DRIVE/T_LAYER00", 10));
    layer.in();
    EXPECT_EQ(layer.number("get_scene_inout"), 1);
    EXPECT_FALSE(layer.in_done());  // set to 0 by in()
    layer.tick_now();
    EXPECT_TRUE(layer.in_done());
    layer.out();
    EXPECT_FALSE(layer.out_done());
    layer.tick_now();
    EXPECT_TRUE(layer.out_done());
    // Only the value 1 counts as done, so the 2 that the movie writes during out() makes in_done
    // false again.
    EXPECT_FALSE(layer.in_done());  // the movie set it to 2
}

// Layers enter the global list when constructed, in that order, and leave it when destroyed.
// Positions are counted from the size found at the start, so layers registered earlier don't
// matter.
TEST_F(MenuLayerTest, BatchedTickAdvancesOnlyMarkedLayersAndUnregistersOnDestruction) {
    const size_t before = g_menu_layers.size();
    auto a = std::make_unique<MenuLayer>();
    MenuLayer b;
    ASSERT_EQ(g_menu_layers.size(), before + 2);
    EXPECT_EQ(g_menu_layers[before], a.get());
    ASSERT_TRUE(a->load("DRIVE/T_LAYER00", 0));
    ASSERT_TRUE(b.load("DRIVE/T_LAYER00", 0));
    a->in();
    b.in();
    // Only layers with this mark move in menu_layers_advance, which clears it afterwards. Both
    // layers were told to come in, so b still waiting shows that the mark decides.
    a->tick_pending = true;
    menu_layers_advance();
    EXPECT_TRUE(a->in_done());
    EXPECT_FALSE(a->tick_pending);
    EXPECT_FALSE(b.in_done());
    // Destroying the first layer must take out its pointer, or the next advance would reach a dead
    // object. The entry for b then moves down one place.
    a.reset();
    ASSERT_EQ(g_menu_layers.size(), before + 1);
    EXPECT_EQ(g_menu_layers[before], &b);
}

// The log remembers the text form of each value. The number 1 and the string '1' differ there, so
// a change of type alone counts as a change.
TEST_F(MenuLayerTest, SettingAValueLogsOnlyChanges) {
    MenuLayer layer;
    ASSERT_TRUE(layer.load("DRIVE/T_LAYER00", 0));
    layer.set("n", 1.0);
    EXPECT_EQ(layer.logged.at("n"), "1");
    layer.set("n", Value::string("1"));
    EXPECT_EQ(layer.logged.at("n"), "'1'");
}

// Paths are relative to the asking movie's folder, and an .swf ending is looked up as .lmd. The
// result uses the spelling found on disk, since a file system that tells case apart needs it to
// open the file.
TEST(MenuMovieLookup, FindsTheFileWhateverItsCase) {
    test::TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.file("data_jp/flash/DRIVE"));
    fs::create_directories(dir.file("data_jp/flash/Sub"));
    test::write_text(dir.file("data_jp/flash/Sub/PaRt.LmD"), "x");
    test::write_text(dir.file("data_jp/flash/DRIVE/x.y.lmd"), "x");
    const std::string from = dir.file("data_jp/flash/DRIVE");
    EXPECT_EQ(menu_movie_lookup(from, "../Sub/Part.SWF"), dir.file("data_jp/flash/Sub/PaRt.LmD"));
    EXPECT_EQ(menu_movie_lookup(from, "../Sub/part.lmd"), dir.file("data_jp/flash/Sub/PaRt.LmD"));
    // The dot in x.y doesn't start a known suffix, so .lmd is added to the whole name instead of
    // replacing the y.
    EXPECT_EQ(menu_movie_lookup(from, "x.y"), dir.file("data_jp/flash/DRIVE/x.y.lmd"));
    EXPECT_EQ(menu_movie_lookup(from, dir.file("data_jp/flash/Sub/PaRt.LmD")), "");  // absolute
    EXPECT_EQ(menu_movie_lookup(from, "../Nowhere/part.swf"), "");
    EXPECT_EQ(menu_movie_lookup(from, "absent.swf"), "");
}

TEST(MenuLog, TextFormsOfValues) {
    // The forms follow Python: None, True and quoted strings with escapes. Whole numbers print
    // without a decimal point, 1e15 switches to an exponent, and fractions get as many digits as
    // they need to read back unchanged.
    const std::pair<Value, const char*> cases[] = {
        {Value(), "undefined"},
        {Value::null(), "None"},
        {Value::boolean(true), "True"},
        {Value::number(3), "3"},
        {Value::number(-42), "-42"},
        {Value::number(3.5), "3.5"},
        {Value::number(0.1), "0.1"},
        {Value::number(1e15), "1e+15"},
        {Value::number(NAN), "nan"},
        {Value::number(INFINITY), "inf"},
        {Value::number(1.0 / 3), "0.3333333333333333"},
        {Value::string("a'b\t"), "'a\\'b\\t'"},
        {Value::string("x\\y\n"), "'x\\\\y\\n'"},
        {Value::object(as::make_object()), "<object>"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(menu_value_repr(v), text) << text;
}

// A line is the frame number right-aligned in seven places, two spaces, the scope in 40 places, a
// space and the text.
TEST(MenuLog, LinesAreAlignedAndLongScopesKeepTheirEnd) {
    test::TempDir dir;
    MenuLog log = menu_log_open(dir.file("log.txt").c_str());
    ASSERT_NE(log.file, nullptr);
    log.frame = 12;
    // This scope has 45 characters, five too many. The five a's at its start are dropped and the
    // 40 b's at its end stay.
    log_line_to(log, std::string(5, 'a') + std::string(40, 'b'), "k = 1");
    log_line_to(log, "short", "k = 2");
    // Closing writes out what is still buffered; without it the file read back below could be
    // short.
    std::fclose(log.file);
    EXPECT_EQ(*test::read_text(dir.file("log.txt")),
              "     12  " + std::string(40, 'b') + " k = 1\n     12  short" + std::string(35, ' ') + " k = 2\n");

    // A file that can't be created and a null name both give no file. The name "1" selects stderr,
    // which the log doesn't own, so it isn't closed here.
    EXPECT_EQ(menu_log_open(dir.file("missing/log.txt").c_str()).file, nullptr);
    EXPECT_EQ(menu_log_open(nullptr).file, nullptr);
    EXPECT_EQ(menu_log_open("1").file, stderr);
}

}  // namespace
}  // namespace vl
