/*
 * Checks how AppOptions is written back to an INI file and that a saved file reads back to the
 * same options. options_lines turns a record into a fixed, ordered list of section, key, value and
 * remove flag, and the tests compare records through that list. options_save takes the new record
 * and the previous one, and returns how many lines it changed, or -1 on failure. The last test
 * makes many single changes, saves each to its own file, loads it and compares, then does the same
 * with all of them combined.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/options.h"
#include "fixtures/temp_dir.h"

namespace {

using vl::AppOptions;
using vl::ConfigEntry;
using vl::test::read_text;
using vl::test::TempDir;
using vl::test::write_text;

// Gives names such as "pad deadzone". The section is needed because keys repeat: deadzone exists
// under both pad and wheel.
std::string line_name(const ConfigEntry& e) { return e.section + " " + e.key; }

// The options a file gives, and its warnings.
AppOptions load(const std::string& path, std::vector<std::string>& warnings) {
    vl::AppConfig config;
    std::string error;
    // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and so do not
    // compile in a function that returns one.
    EXPECT_TRUE(vl::config_load(path, config, error)) << error;
    AppOptions o = vl::options_from_config(config);
    // Has to follow options_from_config, which can add warnings of its own to the config.
    warnings = config.warnings;
    return o;
}

// Returns positions, which identify a line because the list has the same order for every record.
// The remove flag counts too: an unset node and a chosen node 0 both have the value "0" and differ
// only there.
std::vector<size_t> differing(const AppOptions& a, const AppOptions& b) {
    const auto la = vl::options_lines(a), lb = vl::options_lines(b);
    std::vector<size_t> out;
    for (size_t i = 0; i < la.size(); ++i)
        if (la[i].value != lb[i].value || la[i].remove != lb[i].remove) out.push_back(i);
    return out;
}

// The size check is fatal so that the loop cannot run past the shorter list. It leaves only this
// helper, not the test that called it.
void expect_same_lines(const AppOptions& got, const AppOptions& want, const std::string& what) {
    const auto a = vl::options_lines(got), b = vl::options_lines(want);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].value, b[i].value) << what << ": " << line_name(a[i]);
        EXPECT_EQ(a[i].remove, b[i].remove) << what << ": " << line_name(a[i]);
    }
}

// Pins the names and order of all lines. 68 names are spelled out here, and the other 45 come from
// the key actions and the wheel slots, which makes 113. Adding an option, an action or a slot
// means updating this list and the totals.
TEST(OptionLines, FixedKeysInOrder) {
    const std::vector<ConfigEntry> lines = vl::options_lines(AppOptions{});
    std::vector<std::string> want = {"window fullscreen", "window fullscreen_mode", "window filter", "window resolution",
                                     "window vsync", "window render_scale", "window msaa", "sound volume"};
    // Key names follow the numeric order of the enum, so its values must run from 0 without gaps.
    for (int i = 0; i < vl::kKeyActionCount; ++i)
        want.push_back(std::string("keys ") + vl::key_action_name(static_cast<vl::KeyAction>(i)));
    // The first fourteen are input slots and the last three are settings. Wheel-only slots such as
    // clutch have no [pad] line, which is why this list is spelled out and not taken from
    // pad_slot_list.
    for (const char* s : {"steer", "gas", "brake", "left", "right", "shift_up", "shift_down", "camera", "restart",
                          "card", "test", "view", "intrude", "menu", "deadzone", "wheel_lock", "device"})
        want.push_back(std::string("pad ") + s);
    for (const vl::PadSlot& s : vl::pad_slot_list()) want.push_back(std::string("wheel ") + s.name);
    for (const char* s : {"rotation", "deadzone", "gas_deadzone", "brake_deadzone", "clutch_deadzone",
                          "shifter_clutch", "devices"})
        want.push_back(std::string("wheel ") + s);
    for (const char* s : {"steer_rise", "steer_return", "speed_lock", "gas_rise", "brake_rise", "pad_outer", "pad_curve"})
        want.push_back(std::string("input ") + s);
    for (const char* s : {"ui hints", "ui glyphs", "window perf_overlay", "window frame_rate", "window text",
                          "window brightness", "sound bgm", "sound se", "sound engine", "sound car_se",
                          "sound mute_unfocused", "game language", "game menu_timers", "network enabled",
                          "wheel ffb", "wheel ffb_strength", "wheel ffb_spring", "wheel ffb_damper",
                          "wheel ffb_reverse", "pad rumble", "pad rumble_strength", "pad rumble_triggers",
                          "versus node", "versus group", "versus peer", "versus port", "versus multicast",
                          "versus interface", "game region"})
        want.push_back(s);
    // Both sizes are checked fatally before the loop, which indexes want by the length of lines.
    ASSERT_EQ(want.size(), 113u);
    ASSERT_EQ(lines.size(), 113u);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(line_name(lines[i]), want[i]) << "line " << i + 1;

    // Folds the remove flag into the text so that one comparison covers both. An unknown name
    // gives "(missing)", built as std::string because every return in a lambda must deduce the
    // same type.
    auto value = [&](const std::string& name) {
        for (const ConfigEntry& e : lines)
            if (line_name(e) == name) return e.value + (e.remove ? " (remove)" : "");
        return std::string("(missing)");
    };
    EXPECT_EQ(value("window resolution"), "auto");
    EXPECT_EQ(value("keys fullscreen"), "F11, Alt+Enter, Ctrl+Cmd+F");
    // An action without keys is written as the word none, not as an empty value.
    EXPECT_EQ(value("keys gear_r"), "none");
    EXPECT_EQ(value("pad shift_up"), "rb, b");
    EXPECT_EQ(value("pad deadzone"), "0.08");
    EXPECT_EQ(value("wheel clutch"), "auto");
    EXPECT_EQ(value("wheel rotation"), "900");
    EXPECT_EQ(value("wheel devices"), "none");
    EXPECT_EQ(value("input steer_return"), "0.1667");
    EXPECT_EQ(value("network enabled"), "on");
    // An unset node still has a value here; the flag is what tells the save to drop the line.
    EXPECT_EQ(value("versus node"), "0 (remove)");
    EXPECT_EQ(value("versus peer"), " (remove)");
    EXPECT_EQ(value("game region"), "auto");

    AppOptions fixed;
    fixed.render_scale = 0;  // a fixed size from the older key is written as the default scale
    fixed.render_res_text = "native";
    // No differing line means that such a record, compared with the defaults, leaves nothing to
    // write.
    EXPECT_EQ(differing(fixed, AppOptions{}).size(), 0u);
}

// What gets written depends on the two records, not on what the file already holds.
TEST(OptionsSave, WritesOnlyWhatChanged) {
    TempDir dir;
    const std::string path = dir.file("vorlyn.ini");
    EXPECT_EQ(vl::options_save(path, AppOptions{}, AppOptions{}), 0);
    EXPECT_FALSE(read_text(path).has_value()) << "nothing to save creates no file";

    write_text(path, "# mine\n[sound]\nvolume = 80   # quiet\nbgm = 40\n");
    AppOptions before, now;
    // The file says 80 and the previous record says 100, but only the move from 100 to 55 matters.
    // bgm is equal in both records, so the file's 40 stays, as do the comments; only the gap
    // before "# quiet" shrinks to one space.
    now.volume = 55;
    EXPECT_EQ(vl::options_save(path, now, before), 1);
    EXPECT_EQ(read_text(path), "# mine\n[sound]\nvolume = 55 # quiet\nbgm = 40\n");

    AppOptions node;
    node.versus_node_set = true;  // node 0, set for the first time
    EXPECT_EQ(vl::options_save(path, node, before), 1);
    EXPECT_NE(read_text(path)->find("[versus]\nnode = 0\n"), std::string::npos) << *read_text(path);
    // The same records with their roles swapped: the new record has no node, so its line is taken
    // out.
    EXPECT_EQ(vl::options_save(path, before, node), 1);
    EXPECT_EQ(read_text(path)->find("node"), std::string::npos) << "unsetting removes the line";

    AppOptions no_keys;
    // Clearing has to leave a visible "none" in the file, since an absent line would bring the
    // default keys back.
    no_keys.keys.of(vl::KeyAction::view).clear();
    EXPECT_EQ(vl::options_save(path, no_keys, before), 1);
    EXPECT_NE(read_text(path)->find("[keys]\nview = none\n"), std::string::npos) << *read_text(path);

    // An ordinary file now has the name that the next path uses as a folder, so the save has to
    // fail.
    write_text(dir.file("plain"), "");
    EXPECT_EQ(vl::options_save(dir.file("plain/vorlyn.ini"), now, before), -1) << "no folder can be made there";
    AppOptions bad;
    bad.versus_peer = "host #2";  // the file would read this as a comment
    // Taken before the refused save, so the contents can be compared afterwards.
    const std::string kept = *read_text(path);
    EXPECT_EQ(vl::options_save(path, bad, before), -1);
    EXPECT_EQ(read_text(path), kept) << "a refused write leaves the file alone";
}

// Every option line: a changed value written into a file and read back gives the same lines.
TEST(OptionsSave, EveryOptionReadsBack) {
    using Change = std::function<void(AppOptions&)>;
    // Returns a change for one wheel or pad slot. If the text does not parse, the fatal check
    // leaves only this lambda; when the options stay untouched, the empty-difference check in the
    // loop then stops the test.
    auto slot = [](bool wheel, int i, const char* text) {
        return [=](AppOptions& o) { ASSERT_TRUE(vl::pad_slot_parse(wheel ? o.wheel : o.pad, i, text, nullptr)); };
    };
    // Each entry must move at least one line away from its default. Many use limits or awkward
    // values, such as a third, which has no exact decimal form and only has to print the same
    // after loading.
    std::vector<Change> changes = {
        [](AppOptions& o) { o.fullscreen = true; },
        [](AppOptions& o) { o.fullscreen_mode = vl::FullscreenMode::borderless; },
        [](AppOptions& o) { o.filter = vl::ScaleFilter::nearest; },
        [](AppOptions& o) { o.window_size = {1600, 900}; },
        [](AppOptions& o) { o.vsync = "2"; },
        [](AppOptions& o) { o.render_scale = 75; },
        [](AppOptions& o) { o.msaa = 4; },
        [](AppOptions& o) { o.volume = 0; },
        [](AppOptions& o) { o.pad.deadzone = 0.15f; },
        [](AppOptions& o) { o.pad.wheel_lock = 270; },
        [](AppOptions& o) { o.pad.device = "1234:5678#2"; },
        [](AppOptions& o) { o.wheel.rotation = 1080; },
        [](AppOptions& o) { o.wheel.deadzone = 0.125f; },
        [](AppOptions& o) { o.wheel.gas_deadzone = 0.1f; },
        [](AppOptions& o) { o.wheel.brake_deadzone = 0.3f; },
        [](AppOptions& o) { o.wheel.clutch_deadzone = 0.0f; },
        [](AppOptions& o) { o.wheel.shifter_clutch = true; },
        [](AppOptions& o) { o.wheel.devices = "1234:5678, abcd:ef01"; },
        [](AppOptions& o) { o.feel.steer_rise = 0.5f; },
        [](AppOptions& o) { o.feel.steer_return = 0.3f; },
        [](AppOptions& o) { o.feel.speed_lock = 0.05f; },
        [](AppOptions& o) { o.feel.gas_rise = 0; },
        [](AppOptions& o) { o.feel.brake_rise = 5; },
        [](AppOptions& o) { o.feel.pad_outer = 1.0f / 3.0f; },
        [](AppOptions& o) { o.feel.pad_curve = 2; },
        [](AppOptions& o) { o.hints = false; },
        [](AppOptions& o) { o.glyphs = "switch"; },
        [](AppOptions& o) { o.perf_overlay = "detailed"; },
        [](AppOptions& o) { o.frame_rate = "display"; },
        [](AppOptions& o) { o.text = "pixels"; },
        [](AppOptions& o) { o.brightness = 150; },
        [](AppOptions& o) { o.bgm = 10; },
        [](AppOptions& o) { o.se = 20; },
        [](AppOptions& o) { o.engine = 30; },
        [](AppOptions& o) { o.car_se = 40; },
        [](AppOptions& o) { o.mute_unfocused = true; },
        [](AppOptions& o) { o.language = "zh-CN"; },
        [](AppOptions& o) { o.menu_timers = "arcade"; },
        [](AppOptions& o) { o.offline = true; },
        [](AppOptions& o) { o.ffb = false; },
        [](AppOptions& o) { o.ffb_strength = 0; },
        [](AppOptions& o) { o.ffb_spring = 200; },
        [](AppOptions& o) { o.ffb_damper = 50; },
        [](AppOptions& o) { o.ffb_reverse = true; },
        [](AppOptions& o) { o.rumble = false; },
        [](AppOptions& o) { o.rumble_strength = 100; },
        [](AppOptions& o) { o.rumble_triggers = false; },
        [](AppOptions& o) { o.versus_node_set = true, o.versus_node = 3; },
        [](AppOptions& o) { o.versus_group = 127; },
        [](AppOptions& o) { o.versus_peer = "10.0.0.2:50765, host-b"; },
        [](AppOptions& o) { o.versus_port = 1; },
        [](AppOptions& o) { o.versus_multicast = false; },
        [](AppOptions& o) { o.versus_interface = " 10.0.0.1 "; },  // outer spaces survive through quotes
        [](AppOptions& o) { o.region = "JP-13"; },
    };
    for (int i = 0; i < vl::kKeyActionCount; ++i) {
        const auto a = static_cast<vl::KeyAction>(i);
        // Codes depend on i, so each action gets its own pair: action 2 gets 292 with Ctrl and 67
        // with Alt. Capture is by value because i and a are gone when the change runs.
        changes.push_back([=](AppOptions& o) { o.keys.of(a) = {{290 + i, vl::kModCtrl}, {65 + i, vl::kModAlt}}; });
        // An action with no default keys, such as gear_r, is skipped, because clearing it would
        // change nothing.
        if (!vl::default_key_bindings().of(a).empty()) changes.push_back([=](AppOptions& o) { o.keys.of(a).clear(); });
    }
    const std::vector<vl::PadSlot>& slots = vl::pad_slot_list();
    for (int i = 0; i < vl::kPadSlotCount; ++i) {
        // Wheel-only slots have no [pad] line, so a pad change to them could never show up in the
        // comparison.
        if (!slots[i].wheel_only) changes.push_back(slot(false, i, "button7@Desk Pad, -right_y"));
        // Setting none is a change only where the default is something else.
        if (!slots[i].wheel_only && vl::pad_slot_text(vl::default_pad_bindings(), i) != "none")
            changes.push_back(slot(false, i, "none"));
        changes.push_back(slot(true, i, "axis3(+1..-0.5)@1234:5678, hat0_left"));
        changes.push_back(slot(true, i, "none"));
    }

    std::set<size_t> covered;
    TempDir dir;
    AppOptions all;
    for (size_t n = 0; n < changes.size(); ++n) {
        AppOptions o;
        changes[n](o);
        // The same change also piles up in one record. Later entries overwrite earlier ones, so an
        // action with default keys ends up cleared there and every wheel slot ends up as none.
        changes[n](all);
        const std::vector<size_t> diff = differing(o, AppOptions{});
        ASSERT_FALSE(diff.empty()) << "change " << n << " changes no line";
        covered.insert(diff.begin(), diff.end());

        const std::string path = dir.file("one" + std::to_string(n) + ".ini");
        // Starts from an existing file with a comment and an empty section, so the save has to
        // merge into it, not create it.
        write_text(path, "; written by hand\n[window]\n");
        // Ties the returned count to the number of differing lines.
        ASSERT_EQ(vl::options_save(path, o, AppOptions{}), static_cast<int>(diff.size())) << "change " << n;
        std::vector<std::string> warnings;
        const AppOptions back = load(path, warnings);
        // Calling front() on an empty list would be undefined, but gtest evaluates the message
        // only when the check fails.
        EXPECT_TRUE(warnings.empty()) << "change " << n << ": " << warnings.front();
        expect_same_lines(back, o, "change " + std::to_string(n) + " (" + *read_text(path) + ")");
    }
    // A new option line without a matching change above makes this fail, even if all the other
    // checks pass.
    EXPECT_EQ(covered.size(), 113u) << "every line is exercised";

    // Everything at once, and back to the defaults again.
    const std::string path = dir.file("all.ini");
    ASSERT_GT(vl::options_save(path, all, AppOptions{}), 100);
    std::vector<std::string> warnings;
    expect_same_lines(load(path, warnings), all, "all changes");
    EXPECT_TRUE(warnings.empty());
    // Works on the file just written, with the records swapped. Lines flagged for removal have to
    // disappear and the rest return to default values.
    ASSERT_GT(vl::options_save(path, AppOptions{}, all), 100);
    expect_same_lines(load(path, warnings), AppOptions{}, "back to the defaults");
    EXPECT_TRUE(warnings.empty());
}

}  // namespace
