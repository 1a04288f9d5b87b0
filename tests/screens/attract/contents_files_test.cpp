#include <gtest/gtest.h>

#include <string>

#include "fixtures/nut_writer.h"
#include "gpu/arena.h"
#include "platform/gfx.h"
#include "screens/attract/contents_files.h"

namespace vl {
namespace {

std::string pictures(int count) {
    const test::Bytes b = test::numbered_colour_nut(count);
    return std::string(b.begin(), b.end());
}

// A server that names another promotion file every cycle: the pictures of the id before are destroyed when
// the next id's are made, and only as many as the layout has places for are made.
TEST(PromoPictures, OnlyTheOfferedIdsPicturesAndOnlyAsManyAsThePlaces) {
    gfx::Desc d;
    d.backend = gfx::Backend::dummy;
    ASSERT_TRUE(gfx::setup(d));
    const int before = gpu_counts().images;
    PromoPictures shown;
    testing::internal::CaptureStderr();
    for (uint32_t id = 1; id <= 20; ++id) promo_pictures_for(shown, id, pictures(3), 4);
    EXPECT_EQ(shown.list.size(), 3u);
    EXPECT_EQ(gpu_counts().images - before, 3) << "the pictures of 19 ids before are gone";
    const GpuTexture first = shown.list.front();
    promo_pictures_for(shown, 20, pictures(3), 4);
    EXPECT_EQ(shown.list.front().image.id, first.image.id) << "the same id: the pictures made for it";

    promo_pictures_for(shown, 21, pictures(500), 4);
    EXPECT_EQ(shown.list.size(), 4u);
    EXPECT_EQ(gpu_counts().images - before, 4);
    promo_pictures_for(shown, 22, "no picture file", 4);
    EXPECT_TRUE(shown.list.empty());
    EXPECT_EQ(gpu_counts().images - before, 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "flow: B041_01_PROMO_SEL00 lacks b041_01_promo_img04.tga: 4 of 500 promotion pictures shown\n"
              "flow: promotion contents 22 is not a NUT\n");
    gfx::shutdown();
}

// The parsed news file of a kind is kept for its current id only: a server naming another file each time
// keeps one file per kind.
TEST(NewsFiles, OneFileAKindForItsCurrentId) {
    for (uint32_t id = 1; id <= 20; ++id) {
        EXPECT_EQ(news_file(3, id, pictures(int(id % 4) + 1)).textures.size(), id % 4 + 1);
        EXPECT_EQ(news_file(6, 100 + id, pictures(6)).textures.size(), 6u);
    }
    EXPECT_EQ(news_files_kept(), 2u);
    EXPECT_EQ(news_file(3, 20, "").textures.size(), 1u) << "the same id is not read again";
    EXPECT_TRUE(news_file(3, 21, "no picture file").textures.empty());
}

}  // namespace
}  // namespace vl
