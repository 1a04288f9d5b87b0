#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "models/car.h"

namespace vl {
namespace {

GpuTexture tex(int tag) {
    GpuTexture t;
    t.width = tag;
    return t;
}

void give_rims(Car& car, std::map<uint32_t, int> rims) {
    // Starting from an empty library drops ids that are not listed. rim_generation is left alone,
    // so a test that imitates a reload must raise it itself.
    car.rim_textures = TextureLib{};
    for (const auto& [id, tag] : rims) car.rim_textures.textures[id] = tex(tag);
}

// Texture id to tag of a library.
std::map<uint32_t, int> tags(const TextureLib& lib) {
    std::map<uint32_t, int> out;
    for (const auto& [id, t] : lib.textures) out[id] = t.width;
    return out;
}

TEST(RimSharing, StoryCarsDrawTheSourceCarsRimsByDefault) {
    Car story, source, player;
    story.config.car = "CRC_M1_DRV";
    player.config.car = "PLC_M1";
    story.share_rim_textures(source, true);
    EXPECT_EQ(story.rim_source, &source);
    // Naming the car itself as the source ends the sharing, as does passing false.
    story.share_rim_textures(story, true);
    EXPECT_EQ(story.rim_source, nullptr);
    story.share_rim_textures(source, true);
    story.share_rim_textures(source, false);
    EXPECT_EQ(story.rim_source, nullptr);
    // A player's car is never changed.
    player.rim_source = &story;
    player.share_rim_textures(source, true);
    EXPECT_EQ(player.rim_source, &story);
    player.share_rim_textures(player, false);
    EXPECT_EQ(player.rim_source, &story);
}

// The switch is read once per process: each mode runs in a child process of its own.
void in_mode(const char* mode, void (*body)()) {
    // The threadsafe style runs the test program again for the child, so the switch is read afresh
    // there. The variable must be set before body makes its first call.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failed expectations inside the child are not seen by the parent, so they are turned into
    // exit code 1.
    EXPECT_EXIT(
        {
            setenv("VL_RIM_SHARE", mode, 1);
            body();
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "")
        << mode;
}

TEST(RimSharing, IdModeOverlaysTheSourceTexturesUntilItReloads) {
    in_mode("id", [] {
        Car story, source;
        story.config.car = "CRC_A";
        give_rims(story, {{1, 10}, {2, 20}});
        give_rims(source, {{2, 30}, {3, 40}});
        source.rim_generation = 1;
        story.share_rim_textures(source, true);
        EXPECT_EQ(story.rim_source, nullptr);  // meshes stay the car's own
        // The source wins where both have an id: 2 changes from 20 to 30, 1 stays and 3 is added.
        EXPECT_EQ(tags(story.rim_textures), (std::map<uint32_t, int>{{1, 10}, {2, 30}, {3, 40}}));
        EXPECT_EQ(tags(story.shared_rim_textures), (std::map<uint32_t, int>{{1, 10}, {2, 20}}));
        EXPECT_EQ(story.rim_texture_source, &source);

        // The overlay is current: nothing is copied again.
        story.rim_textures.textures[9] = tex(90);
        story.share_rim_textures(source, true);
        EXPECT_EQ(story.rim_textures.textures.count(9), 1u);
        // The source loaded its wheels again: rebuilt from the car's own textures.
        give_rims(source, {{3, 50}});
        source.rim_generation = 2;
        story.share_rim_textures(source, true);
        // Id 2 is back at 20 rather than the earlier 30, because the rebuild starts from the saved
        // originals and not from the old overlay.
        EXPECT_EQ(tags(story.rim_textures), (std::map<uint32_t, int>{{1, 10}, {2, 20}, {3, 50}}));

        story.share_rim_textures(source, false);
        EXPECT_EQ(tags(story.rim_textures), (std::map<uint32_t, int>{{1, 10}, {2, 20}}));
        EXPECT_EQ(story.rim_texture_source, nullptr);
    });
}

TEST(RimSharing, AllAndOffModes) {
    in_mode("all", [] {
        Car story, source;
        story.config.car = "CRC_A";
        // This mode shares even when the second argument is false.
        story.share_rim_textures(source, false);
        EXPECT_EQ(story.rim_source, &source);
        story.share_rim_textures(story, true);
        EXPECT_EQ(story.rim_source, nullptr);
    });
    in_mode("off", [] {
        Car story, source;
        story.config.car = "CRC_A";
        // Sets up by hand a car in the middle of sharing: 30 is the overlaid texture, 10 the saved
        // original. The call must restore 10 and clear both pointers, although it passes true.
        give_rims(story, {{1, 30}});
        story.shared_rim_textures.textures[1] = tex(10);
        story.rim_texture_source = &source;
        story.rim_source = &source;
        story.share_rim_textures(source, true);
        EXPECT_EQ(story.rim_source, nullptr);
        EXPECT_EQ(story.rim_texture_source, nullptr);
        EXPECT_EQ(tags(story.rim_textures), (std::map<uint32_t, int>{{1, 10}}));
    });
}

}  // namespace
}  // namespace vl
