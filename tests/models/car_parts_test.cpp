/*
 * Checks which mesh parts of a car are drawn, in two layers. The PartFilter tests pass whole id
 * ranges to keep_part through kept and compare the surviving set, so a part that wrongly stays
 * fails as surely as one that wrongly goes. An id holds the part number in its low 16 bits and an
 * optional aero mask above them. The PartSwitches tests ask the Car itself, whose answers follow
 * its flags, levels and car_id. Most tests change one config or car step by step, so earlier
 * settings stay in force until overwritten.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "data/xmd.h"
#include "models/car.h"

namespace vl {
namespace {

// The parts of `ids` that keep_part keeps for the configuration.
std::set<uint32_t> kept(const CarConfig& cfg, const Car& car, int v, const std::vector<uint32_t>& ids) {
    std::set<uint32_t> out;
    for (uint32_t id : ids)
        if (keep_part(id, cfg, car, v)) out.insert(id);
    return out;
}

std::vector<uint32_t> range(uint32_t lo, uint32_t hi) {
    // Both ends are included: range(40, 51) gives twelve ids. A lo above hi gives an empty list.
    std::vector<uint32_t> r;
    for (uint32_t i = lo; i <= hi; ++i) r.push_back(i);
    return r;
}

// Bit n of the mask stands for aero n, and part must fit in 16 bits or it would spill into the
// mask. masked(336, 0b100) is 0x40150: part 0x150, for aero 2.
uint32_t masked(uint32_t part, uint32_t mask) { return mask << 16 | part; }

TEST(PartFilter, WingsFollowTheAeroKitAndTheWingNumber) {
    Car car;
    CarConfig cfg;
    cfg.aero = 2;
    // With no wing number set, the part is the group's first id plus aero: 336 + 2 = 338, and 321
    // + 2 = 323 below.
    EXPECT_EQ(kept(cfg, car, 0, range(336, 355)), (std::set<uint32_t>{338}));
    // Unmasked 336 was dropped just above for aero 2; with bit 2 in its mask it stays, so a
    // matching mask outranks the numbering.
    EXPECT_TRUE(keep_part(masked(336, 0b100), cfg, car, 0));
    EXPECT_FALSE(keep_part(masked(336, 0b010), cfg, car, 0));  // another kit's mask
    EXPECT_EQ(kept(cfg, car, 0, range(321, 335)), (std::set<uint32_t>{323}));

    cfg.wing = 3;
    // A wing number takes over from the kit: aero is still 2, yet 338 gives way to 350.
    EXPECT_EQ(kept(cfg, car, 0, range(336, 355)), (std::set<uint32_t>{350}));
    EXPECT_TRUE(kept(cfg, car, 0, range(321, 335)).empty());
    cfg.wing = 2;
    EXPECT_EQ(kept(cfg, car, 0, range(321, 335)), (std::set<uint32_t>{333}));
    cfg.wing = 4;
    EXPECT_EQ(kept(cfg, car, 0, range(321, 335)), (std::set<uint32_t>{334}));
    for (int none : {-1, 127}) {
        cfg.wing = none;
        EXPECT_TRUE(kept(cfg, car, 0, range(321, 355)).empty()) << none;
    }
}

TEST(PartFilter, GtWingStaysReplaceTheWings) {
    Car car;
    CarConfig cfg;
    cfg.gt_wing = {2, 3, 1, 1, 1, 0};
    // Twelve stay meshes, 40 to 51, cover 2 kinds x 3 mounts x 2 stay choices; kind 2, mount 3,
    // stay 1 lands on the last, and kind 1, mount 1, stay 0 on the first.
    EXPECT_EQ(kept(cfg, car, 0, range(40, 51)), (std::set<uint32_t>{51}));
    EXPECT_TRUE(kept(cfg, car, 0, range(321, 355)).empty());
    cfg.gt_wing = {1, 1, 0, 1, 1, 0};
    EXPECT_EQ(kept(cfg, car, 0, range(40, 51)), (std::set<uint32_t>{40}));
    // Every (kind, mount, stay) picks its own stay mesh.
    std::set<uint32_t> all;
    for (int kind : {1, 2})
        for (int mount : {1, 2, 3})
            for (int stay : {0, 5}) {
                cfg.gt_wing = {kind, mount, stay, 1, 1, 0};
                const std::set<uint32_t> one = kept(cfg, car, 0, range(40, 51));
                ASSERT_EQ(one.size(), 1u);
                all.insert(*one.begin());
            }
    // Twelve different results out of twelve candidate ids mean that no two combinations share a
    // mesh and no mesh is left over.
    EXPECT_EQ(all.size(), 12u);
    // Without a mount the stays go and the ordinary wing rules apply.
    cfg.gt_wing = {1, 0, 0, 1, 1, 0};
    EXPECT_TRUE(kept(cfg, car, 0, range(40, 51)).empty());
    EXPECT_EQ(kept(cfg, car, 0, range(336, 355)), (std::set<uint32_t>{336}));
    cfg.gt_wing = {};
    EXPECT_TRUE(kept(cfg, car, 0, range(40, 51)).empty());
}

TEST(PartFilter, TrunksRollBarsMirrorsAndSingles) {
    Car car;
    CarConfig cfg;
    cfg.trunk = 1;
    // The range is four blocks of twelve, starting at 177, 189, 201 and 213. Trunk 1 picks the
    // second and fourth, trunk 0 the first and third, and aero is the offset inside a block: 177 +
    // 3 = 180, 201 + 3 = 204.
    EXPECT_EQ(kept(cfg, car, 0, range(177, 224)), (std::set<uint32_t>{189, 213}));
    cfg.trunk = 0;
    EXPECT_EQ(kept(cfg, car, 0, range(177, 224)), (std::set<uint32_t>{177, 201}));
    cfg.aero = 3;
    EXPECT_EQ(kept(cfg, car, 0, range(177, 224)), (std::set<uint32_t>{180, 204}));
    EXPECT_TRUE(keep_part(masked(177, 0b1000), cfg, car, 0));
    cfg.aero = 0;

    // The last argument of kept indexes both 70.. and 80..: 3 gives 73 and 83. With -1 the first
    // group yields nothing, while the second falls back to 80.
    EXPECT_EQ(kept(cfg, car, -1, range(70, 89)), (std::set<uint32_t>{80}));
    EXPECT_EQ(kept(cfg, car, 3, range(70, 89)), (std::set<uint32_t>{73, 83}));
    EXPECT_EQ(kept(cfg, car, 0, range(70, 89)), (std::set<uint32_t>{70, 80}));

    cfg.mirror = 5;
    // Mirror 2 is 67 + 2 = 69; 5 would point past the group, so it falls back to 67.
    EXPECT_EQ(kept(cfg, car, 0, range(67, 69)), (std::set<uint32_t>{67}));
    cfg.mirror = 2;
    EXPECT_EQ(kept(cfg, car, 0, range(67, 69)), (std::set<uint32_t>{69}));

    // Parts 3 and 10 are never kept; the singles always.
    EXPECT_EQ(kept(cfg, car, 0, range(0, 14)), (std::set<uint32_t>{0, 1, 2, 4, 5, 6, 7, 8, 11, 12, 13, 14}));
    // Part 9 is absent from the set above because neon was still unset.
    cfg.neon = 7;
    EXPECT_TRUE(keep_part(9, cfg, car, 0));
    car.plate_ok = true;
    EXPECT_FALSE(keep_part(6, cfg, car, 0));
    EXPECT_FALSE(keep_part(309, cfg, car, 0));  // a plate without illumination
}

TEST(PartFilter, AeroMaskComesFirst) {
    Car car;
    CarConfig cfg;
    // Bits 0 and 2 are set, so the mesh belongs to kits 0 and 2 and must vanish for kit 1,
    // although the same part without a mask is kept there.
    const uint32_t part12 = masked(12, 0b101);
    for (int aero : {0, 2}) {
        cfg.aero = aero;
        EXPECT_TRUE(keep_part(part12, cfg, car, 0)) << aero;
    }
    cfg.aero = 1;
    EXPECT_FALSE(keep_part(part12, cfg, car, 0));
    EXPECT_TRUE(keep_part(12, cfg, car, 0));
    cfg.aero = 40;  // beyond the mask's bits: no masked mesh belongs to it
    EXPECT_FALSE(keep_part(masked(12, 0xFFFF), cfg, car, 0));

    // Bonnet meshes go by the mapped bonnet number; aero-dependent ones by the kit.
    cfg.aero = 1;
    cfg.bonnet = 4;  // variant 1
    // Variant 1 is added to the first id of each group: 90 + 1 and 99 + 1.
    EXPECT_EQ(kept(cfg, car, 0, range(90, 108)), (std::set<uint32_t>{91, 100}));
    EXPECT_TRUE(keep_part(118, cfg, car, 0));
    EXPECT_TRUE(keep_part(130, cfg, car, 0));
    EXPECT_FALSE(keep_part(129, cfg, car, 0));
    EXPECT_TRUE(keep_part(masked(129, 0b10), cfg, car, 0));
}

// Numbers from card files and the command line may be anything: none of them reaches another part.
TEST(PartFilter, ExtremeNumbersMatchNoOtherPart) {
    Car car;
    CarConfig cfg;
    cfg.aero = INT32_MAX;
    cfg.wing = INT32_MAX;
    // What remains when aero and wing are unusable: no wing or trunk part at all. A sum such as
    // 336 + INT32_MAX does not fit an int, so it must not wrap round onto a real id.
    const std::set<uint32_t> stock = {0, 1, 2, 4, 5, 6, 7, 8, 11, 12, 13, 14, 67, 70, 80, 90, 99};
    EXPECT_EQ(kept(cfg, car, 0, range(0, 460)), stock);
    // An oversized last argument matches neither 70.. nor 80.., unlike -1, which still gives 80.
    EXPECT_EQ(kept(cfg, car, INT32_MAX, range(60, 100)), (std::set<uint32_t>{67, 90, 99}));
    cfg.aero = INT32_MIN;
    cfg.wing = INT32_MIN;
    EXPECT_EQ(kept(cfg, car, 0, range(0, 460)), stock);
    EXPECT_FALSE(keep_part(masked(12, 0xFFFF), cfg, car, 0));
}

TEST(PartSwitches, StateFlagsMufflersAndHeights) {
    Car car;
    car.car_id = 5;
    struct Case {
        bool flag0, flag1;
        int muffler, height, part;
        bool shown;
    };
    const Case cases[] = {
        {false, true, 17, 17, 300, false}, {true, true, 17, 17, 300, true},   {false, true, 17, 17, 330, false},
        {false, false, 17, 17, 250, true}, {false, true, 17, 17, 250, false}, {false, true, 17, 17, 270, true},
        {false, false, 17, 17, 270, false}, {false, true, 1, 17, 160, true},  {false, true, 1, 17, 170, false},
        {false, true, 2, 17, 160, false},  {false, true, 2, 17, 170, true},   {false, true, 17, 7, 75, false},
        {false, true, 17, 8, 75, true},    {false, true, 17, 17, 500, true},
        {false, true, 17, 17, 0x10000 + 300, false},  // the part number is the low 16 bits
    };
    // One car serves all cases; that works because each case sets all four fields that vary.
    for (const Case& c : cases) {
        car.state_flag0 = c.flag0;
        car.state_flag1 = c.flag1;
        car.muffler_level = c.muffler;
        car.height_level = c.height;
        EXPECT_EQ(car.part_shown(c.part), c.shown) << c.part << " flags " << c.flag0 << c.flag1;
    }
    // The wing group of parts 404..451.
    car.state_flag1 = true;
    EXPECT_TRUE(car.part_shown(445));
    EXPECT_FALSE(car.part_shown(420));
    // Only the wing number changes here, and it alone turns part 420 from hidden to shown.
    car.config.wing = 2;
    EXPECT_TRUE(car.part_shown(420));
    car.state_flag1 = false;
    EXPECT_TRUE(car.part_shown(404));
    car.config.wing = 0;
    car.config.gt_wing.kind = 1;
    EXPECT_TRUE(car.part_shown(410));
    EXPECT_FALSE(car.part_shown(430));
    // Roll bars show for the newer cars whatever the height.
    car.height_level = 0;
    car.car_id = 150;
    EXPECT_TRUE(car.part_shown(72));

    // Special cars: only the first muffler set, no muffler type, no height mode.
    car.car_id = 27;
    car.muffler_level = 17;
    EXPECT_TRUE(car.part_shown(160));
    EXPECT_FALSE(car.part_shown(170));
    EXPECT_EQ(car.muffler_type(), 0);
    car.height_level = 17;
    EXPECT_EQ(car.height_mode(false), 0);
    EXPECT_EQ(car.height_mode(true), 2);
    // Both levels are still 17, so the different answers come from car_id alone.
    car.car_id = 5;
    EXPECT_EQ(car.muffler_type(), 1);
    EXPECT_EQ(car.height_mode(true), 3);
    car.height_level = 5;
    EXPECT_EQ(car.height_mode(false), 0);
    car.muffler_level = 1;
    EXPECT_EQ(car.muffler_type(), 0);
}

TEST(PartSwitches, HeightDownScalesTheRearDrop) {
    Car car;
    const float down[4] = {2, -3, 4, -5};
    for (int i = 0; i < 4; ++i) car.hight_down[i] = down[i];
    // The second value is 0.33 of the input, as in 2 * 0.33 = 0.66. For index 2 the first value is
    // scaled too, 4 * 0.33 = 1.32, while the negative -5 at index 3 stays whole.
    const std::pair<float, float> want[6] = {{2, 0.66f}, {-3, -0.99f}, {1.32f, 1.32f}, {-5, -1.65f}, {0, 0}, {0, 0}};
    for (int i = 0; i < 6; ++i) {
        // The last two rounds ask for -1 and 4, just outside the four wheels, and expect zeros.
        const auto got = car.height_down(i < 4 ? i : (i == 4 ? -1 : 4));
        EXPECT_FLOAT_EQ(got.first, want[i].first) << i;
        EXPECT_FLOAT_EQ(got.second, want[i].second) << i;
    }
}

}  // namespace
}  // namespace vl
