// The event camera's span: the camera file's header checks, the first frame and the end of the run of cuts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "hud/event_camera.h"

namespace vl {
namespace {

// One cut of the camera file, in frames: it runs from start to start + duration, or covers just
// its start frame when single is set.
struct Cut {
    int32_t start;
    float duration;
    bool single = false;
};

// A CamData.EES: 512-byte header (count at 260, size at 272, records at 276 + 280, their size at 284), then
// 352-byte records (start at 4, duration at 8, single-frame flag at 12).
std::string cam_file(const std::vector<Cut>& cuts) {
    // The buffer starts as zeros, so fields that aren't written below read as 0. Two cuts make 512
    // + 2 * 352 = 1216 bytes.
    std::string b(512 + cuts.size() * 352, '\0');
    const auto put = [&](size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    put(260, uint32_t(cuts.size()));
    put(272, uint32_t(b.size()));
    // The records' offset is split over two fields, 500 + 12 = 512. Neither part is zero, so a
    // reader that used just one of them would look in the wrong place.
    put(276, 500);
    put(280, 12);
    put(284, uint32_t(cuts.size() * 352));
    for (size_t k = 0; k < cuts.size(); ++k) {
        const size_t at = 512 + k * 352;
        std::memcpy(b.data() + at + 4, &cuts[k].start, 4);
        std::memcpy(b.data() + at + 8, &cuts[k].duration, 4);
        b[at + 12] = cuts[k].single ? 1 : 0;
    }
    return b;
}

// The check inside doesn't stop the test. If the file were refused, the caller would get the list
// as the reader left it and its own expectations would fail as well.
std::vector<CameraCut> cuts_of(const std::vector<Cut>& cuts) {
    std::vector<CameraCut> out;
    EXPECT_TRUE(event_camera_cuts(cam_file(cuts), out));
    return out;
}

// The span begins at the chosen first cut and is extended while another cut follows on. In the
// first case the cuts end at 99, 199 and 299, and each next one starts one frame later, so last is
// 299. In the second nothing starts after 99 until 200, so the span ends at 99.
TEST(EventCamera, FirstAndLastFrames) {
    struct Case {
        const char* what;
        std::vector<Cut> cuts;
        // The end frame of the longest car track. A cut must start below it to be chosen as the
        // first one, except for a cut at frame 0. When no cut qualifies, last begins at this value
        // and can still be extended from there: 300 + 10 = 310, while no cuts at all leave 50.
        int longest;
        bool ok;
        int first, last;
    };
    const Case cases[] = {
        {"a run of three cuts", {{0, 99}, {100, 99}, {200, 99}}, 300, true, 0, 299},
        {"a gap ends the span", {{0, 99}, {200, 99}}, 300, true, 0, 99},
        {"in either order", {{200, 99}, {0, 99}}, 300, true, 0, 99},
        {"frame 0 wins over earlier starts", {{50, 10}, {0, 10}}, 300, true, 0, 10},
        {"the earliest start below the tracks' end", {{80, 10}, {30, 10}, {400, 5}}, 300, true, 30, 40},
        {"a start at the tracks' end never counts", {{300, 10}}, 300, false, -1, 310},
        {"no car tracks: only frame 0 counts", {{5, 10}}, 0, false, -1, 0},
        {"no car tracks with frame 0", {{0, 10}}, 0, true, 0, 10},
        {"a single frame ignores its duration", {{0, 500, true}, {1, 20}}, 100, true, 0, 21},
        {"cuts marked -1 take no part", {{-1, 1000}, {10, 5}}, 100, true, 10, 15},
        {"no cuts", {}, 50, false, -1, 50},
    };
    for (const Case& c : cases) {
        // Both start at 7, a value that is no expected answer, so an output that isn't written
        // shows up.
        int first = 7, last = 7;
        EXPECT_EQ(event_camera_span(cuts_of(c.cuts), c.longest, first, last), c.ok) << c.what;
        EXPECT_EQ(first, c.first) << c.what;
        EXPECT_EQ(last, c.last) << c.what;
    }
}

TEST(EventCamera, ABrokenHeaderLeavesTheAnswersAlone) {
    std::vector<CameraCut> cuts;
    // One byte less than the header.
    EXPECT_FALSE(event_camera_cuts(std::string(511, '\0'), cuts));
    // The header still gives 512 + 352 = 864 bytes while the file now has 865.
    std::string wrong_size = cam_file({{0, 10}});
    wrong_size.push_back('\0');
    EXPECT_FALSE(event_camera_cuts(wrong_size, cuts));
    std::string wrong_records = cam_file({{0, 10}});
    // One record takes 352 bytes, so 351 contradicts the count of 1.
    const uint32_t bad = 351;
    std::memcpy(wrong_records.data() + 284, &bad, 4);
    EXPECT_FALSE(event_camera_cuts(wrong_records, cuts));
    std::string beyond = cam_file({{0, 10}});
    // Added in 32 bits, 500 + 0xFFFFFF00 wraps to 244, which would lie inside the file. The sum
    // must be made in a wider type for this header to be refused.
    const uint32_t far = 0xFFFFFF00u;
    std::memcpy(beyond.data() + 280, &far, 4);
    EXPECT_FALSE(event_camera_cuts(beyond, cuts));
    std::string huge = cam_file({});
    // The product is 88 times 2 to the power 32, so bytes is 0 here and agrees with a file that
    // holds no records at all.
    const uint32_t count = 0x40000000u, bytes = count * 352u;  // wraps in 32 bits: must not pass as 0
    std::memcpy(huge.data() + 260, &count, 4);
    std::memcpy(huge.data() + 284, &bytes, 4);
    EXPECT_FALSE(event_camera_cuts(huge, cuts));

    test::FakeGame game;
    int first = 7, last = 7;
    EXPECT_FALSE(event_scene_span(game.path("data_jp/scene/none"), first, last));
    game.write("data_jp/scene/s/CamData.EES", wrong_size);
    EXPECT_FALSE(event_scene_span(game.path("data_jp/scene/s"), first, last));
    // 7 + 7: neither the missing folder nor the refused file has written to the two answers.
    EXPECT_EQ(first + last, 14);
}

TEST(EventCamera, TheCarTracksBoundTheSpan) {
    test::FakeGame game;
    const std::string dir = "data_jp/scene/s";
    // The last frame is a float at offset 268, so a track needs at least 272 bytes. For a smaller
    // size the value is left out of the file.
    const auto track = [&](int n, float last_frame, size_t size) {
        std::string b(size, '\0');
        if (size >= 272) std::memcpy(b.data() + 268, &last_frame, 4);
        game.write(dir + "/CarData" + std::to_string(n) + ".EES", b);
    };
    // 120.9 is cut to 120, which is still more than the 80 of track 3. Number 1 is not written.
    track(0, 120.9f, 512);
    track(2, 300.5f, 271);  // too short: counts 0
    track(3, 80, 272);
    // The longest readable track ends at frame 120 (truncated): a cut starting there is past it.
    int first = -5, last = -5;
    // A start at 120 is not below the tracks' end of 120, so there is no first frame, yet last
    // still becomes 120 + 5.
    game.write(dir + "/CamData.EES", cam_file({{120, 5}}));
    EXPECT_FALSE(event_scene_span(game.path(dir), first, last));
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, 125);
    // One frame earlier the same cut qualifies and the span is 119 to 124.
    game.write(dir + "/CamData.EES", cam_file({{119, 5}}));
    EXPECT_TRUE(event_scene_span(game.path(dir), first, last));
    EXPECT_EQ(first, 119);
    EXPECT_EQ(last, 124);
}

}  // namespace
}  // namespace vl
