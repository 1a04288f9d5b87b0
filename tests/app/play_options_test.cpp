/*
 * Feeds whole command lines to vl::play_option and compares the StartOptions record it fills and
 * the arguments it turns down. walk() offers it one position after another; play_option moves the
 * index past a value it takes, so that value is not offered again as an option. A false return
 * leaves the argument to the caller, and walk() collects those.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/play_options.h"

namespace {

// Walks the whole command line like start-up does; the arguments that are not play options.
std::vector<std::string> walk(std::vector<std::string> args, vl::StartOptions* options) {
    // The program name fills argv[0], which the loop skips. It has to go in before the pointers
    // are taken, because inserting moves the strings and would leave argv pointing at old storage.
    args.insert(args.begin(), "vorlyn");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    std::vector<std::string> others;
    for (int i = 1; i < static_cast<int>(argv.size()); ++i)
        if (!vl::play_option(static_cast<int>(argv.size()), argv.data(), i, options)) others.push_back(argv[i]);
    return others;
}

TEST(PlayOptions, ValuesAreTakenWhateverTheyLookLike) {
    vl::StartOptions o;
    EXPECT_TRUE(walk({"--data", "--lang", "--window-scale", "abc", "--quit-after", "2.5", "--config"}, &o).empty());
    // --data takes the next argument even though it is an option's name, so --lang is never seen
    // and `lang` stays empty.
    EXPECT_EQ(o.data, "--lang");
    EXPECT_EQ(o.lang, "");
    // Text that is not a number gives 0 and is still consumed, so "abc" is not among the
    // leftovers.
    EXPECT_EQ(o.window_scale, 0);
    EXPECT_EQ(o.quit_after, 2.5);
    EXPECT_EQ(o.config, "") << "a missing value is an empty text";
}

TEST(PlayOptions, LauncherAndSelfUpdate) {
    struct Case {
        std::vector<std::string> args;
        // -1 means neither option was given, 0 is --no-launcher and 1 is --launcher; when both are
        // given, the last one wins.
        int launcher;
        bool self_update;
        std::string self_update_arg;
    };
    // The value of --self-update is optional. "install" is taken as its value, but --no-launcher
    // after it is left to act as an option and sets `launcher` to 0.
    const Case cases[] = {
        {{"--launcher", "--no-launcher"}, 0, false, ""},
        {{"--no-launcher", "--launcher"}, 1, false, ""},
        {{"--self-update", "--no-launcher"}, 0, true, ""},
        {{"--self-update", "install"}, -1, true, "install"},
        {{"--self-update"}, -1, true, ""},
    };
    for (const Case& c : cases) {
        vl::StartOptions o;
        EXPECT_TRUE(walk(c.args, &o).empty());
        EXPECT_EQ(o.launcher, c.launcher);
        EXPECT_EQ(o.self_update, c.self_update);
        EXPECT_EQ(o.self_update_arg, c.self_update_arg);
    }
}

TEST(PlayOptions, EveryOptionLandsInItsField) {
    vl::StartOptions o;
    const auto others = walk({"--config", "c", "--data", "d", "--drive-template", "builtin", "--set-data", "s",
                              "--fullscreen-mode", "borderless", "--window-filter", "integer", "--lang", "en",
                              "--pack", "p", "--render-res", "native", "--render-scale", "75", "--msaa", "4",
                              "--window-size", "1920x1080", "--frame-rate", "120", "--text", "pixels",
                              "--crash-test", "segv", "--play", "--fullscreen", "--windowed", "--print-config",
                              "--check-data", "--machine-info", "--window-scale", "1.5"},
                             &o);
    EXPECT_TRUE(others.empty());
    EXPECT_EQ(o.config, "c");
    EXPECT_EQ(o.data, "d");
    EXPECT_EQ(o.drive_template, "builtin");
    EXPECT_EQ(o.set_data, "s");
    EXPECT_EQ(o.fullscreen_mode, "borderless");
    EXPECT_EQ(o.window_filter, "integer");
    EXPECT_EQ(o.lang, "en");
    EXPECT_EQ(o.pack, "p");
    EXPECT_EQ(o.render_res, "native");
    EXPECT_EQ(o.render_scale, "75");
    EXPECT_EQ(o.msaa, "4");
    EXPECT_EQ(o.window_size, "1920x1080");
    EXPECT_EQ(o.frame_rate, "120");
    EXPECT_EQ(o.text, "pixels");
    EXPECT_EQ(o.crash_test, "segv");
    // --fullscreen and --windowed are both kept: neither clears the other, so the reader of the
    // record has to choose between them.
    EXPECT_TRUE(o.play && o.fullscreen && o.windowed && o.print_config && o.check_data && o.machine_info);
    EXPECT_EQ(o.window_scale, 1.5);
}

TEST(PlayOptions, OtherArgumentsAreLeftToTheDeveloperOptions) {
    vl::StartOptions o;
    // Names match exactly, with case, and a value must be an argument of its own: "--Data" and
    // "--data=y" are both turned down. The "x" after "--Data" is then offered by itself and turned
    // down too.
    EXPECT_EQ(walk({"--Data", "x", "--data=y", "--shot", "a.png"}, &o),
              (std::vector<std::string>{"--Data", "x", "--data=y", "--shot", "a.png"}));
    // With no record the values are still stepped over, so "4" never reaches the developer options.
    EXPECT_EQ(walk({"--msaa", "4", "--car", "X"}, nullptr), (std::vector<std::string>{"--car", "X"}));
}

}  // namespace
