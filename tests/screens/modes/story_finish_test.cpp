/*
 * Checks the length in frames of a story movie, read from its file header, and the tables that
 * turn a meter or BGM id into its message picture and its menu value. The movie tests build small
 * headers in memory, so no real movie is needed; one of them also goes through a file on disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "screens/modes/story_finish.h"

namespace vl {
namespace {

// An ASF header with its File Properties Object at `at`: play duration (100 ns) and preroll (ms); cut to
// `size` bytes.
std::vector<uint8_t> asf_head(size_t at, uint64_t duration, uint64_t preroll, size_t size = 4096) {
    // The last field written ends at `at` + 88, so the buffer is made at least that long first and
    // cut to `size` only at the end. That allows a header that breaks off inside the object.
    std::vector<uint8_t> bytes(std::max<size_t>(size, at + 88), 0);
    const uint8_t guid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                              0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    std::copy(std::begin(guid), std::end(guid), bytes.begin() + long(at));
    // Both values are stored with the lowest byte first.
    for (int i = 0; i < 8; ++i) {
        bytes[at + 64 + size_t(i)] = uint8_t(duration >> (8 * i));
        bytes[at + 80 + size_t(i)] = uint8_t(preroll >> (8 * i));
    }
    bytes.resize(size);
    return bytes;
}

TEST(MovieFrames, LengthFromTheAsfFileProperties) {
    // 42.5 s of play with a 3.1 s preroll: 39.4 s, 2364 frames.
    EXPECT_EQ(movie_frames_of(asf_head(30, 425000000, 3100)), 2364);
    // Ten million units of 100 ns are one second, which is 60 frames.
    EXPECT_EQ(movie_frames_of(asf_head(0, 10000000, 0)), 60);
    EXPECT_EQ(movie_frames_of(asf_head(0, 1000, 3100)), 0) << "a preroll longer than the movie";
    EXPECT_EQ(movie_frames_of(asf_head(0, UINT64_MAX, 0)), 2147483647) << "clamped, not overflowed";
    // The object would end at 100 + 88 = 188, one byte past the 187 given, so no length is taken
    // from it.
    EXPECT_EQ(movie_frames_of(asf_head(100, 10000000, 0, 187)), 0) << "the header runs past what was read";
    EXPECT_EQ(movie_frames_of(std::vector<uint8_t>(4096, 0)), 0);
    EXPECT_EQ(movie_frames_of({}), 0);

    // The same header read from disk gives the same length, and a file that cannot be opened gives
    // 0.
    test::TempDir dir;
    const std::vector<uint8_t> head = asf_head(30, 425000000, 3100);
    test::write_text(dir.file("k.wmv"), std::string(head.begin(), head.end()));
    EXPECT_EQ(movie_frames(dir.file("k.wmv")), 2364);
    EXPECT_EQ(movie_frames(dir.file("missing.wmv")), 0);
}

TEST(StoryRewards, MeterPicturesAndSelections) {
    struct Case {
        int meter;
        const char* stem;
        int number;
    };
    const Case cases[] = {{2, "b061_12_get_mes_txt", 0}, {6, "b061_12_get_mes_txt", 3},
                          {30, "b061_12_get_mes_txt", 6}, {34, "b061_12_get_mes_txt", 10},
                          {37, "b171_07_07_get_mes_txt", 2}, {42, "b111_13_get_mes_txt", 1}};
    for (const Case& c : cases) {
        std::string stem;
        // Starting at -1 makes sure the expected 0 of meter 2 was really written.
        int number = -1;
        EXPECT_TRUE(meter_message_picture(c.meter, stem, number)) << c.meter;
        EXPECT_EQ(stem, c.stem) << c.meter;
        EXPECT_EQ(number, c.number) << c.meter;
    }
    std::string stem;
    int number = 0;
    // Meter 4 lies between ids that have a picture and 43 is just past the last one tested; both
    // are refused.
    EXPECT_FALSE(meter_message_picture(4, stem, number));
    EXPECT_FALSE(meter_message_picture(43, stem, number));

    // The values follow no simple offset, so 4, 5 and 6 are each checked. A BGM outside 1 to 6
    // gives 0.
    EXPECT_EQ(meter_select_value(30), 29);
    EXPECT_EQ(meter_select_value(4), 6);
    EXPECT_EQ(meter_select_value(5), 3);
    EXPECT_EQ(meter_select_value(6), 4);
    EXPECT_EQ(bgm_cd_value(1), 3);
    EXPECT_EQ(bgm_cd_value(6), 6);
    EXPECT_EQ(bgm_cd_value(0), 0);
    EXPECT_EQ(bgm_cd_value(7), 0);
}

}  // namespace
}  // namespace vl
