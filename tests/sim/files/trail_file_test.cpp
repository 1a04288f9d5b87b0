/*
 * Follows a trail through its whole life: sampling_point fills a 52-byte record from the player
 * car, sampling_store thins the records out, sampling_file turns the block into file bytes and
 * trail_read loads them into a trail object. Further tests reshape loaded records with trail_bend
 * and trail_turn. Expected files come from a separate writer in the fixtures, so a mistake shared
 * by the coder and decoder would still show. Tests that read files go through the process-wide
 * work folder, which the TrailTest fixture sets and resets.
 */
#include "sim/files/trail_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures/race_files_writer.h"
#include "fixtures/temp_dir.h"
#include "race_files_harness.h"
#include "sim/course/course_geometry.h"
#include "sim/files/work_files.h"
#include "sim/frame/numerics.h"

namespace {

using race_files_test::Obj;
using race_files_test::RaceImage;
using vl::test::RecordBytes;
using vl::test::TrailFile;
namespace sf = vl::sim::sample_f;
namespace bf = vl::sim::sampling_f;

constexpr char kName[] = "data/Kova/ytTrailTempFile.trail";

// A race image with a work folder of its own (reset afterwards: the folder is process-wide).
class TrailTest : public ::testing::Test {
protected:
    vl::test::TempDir dir;
    RaceImage r;
    TrailTest() { vl::sim::set_work_dir(dir.path()); }
    // The destructor body runs before the members are destroyed, so the work folder is reset while
    // dir still exists.
    ~TrailTest() override { vl::sim::set_work_dir(""); }

    // work_path puts the work folder in front of kName here, while trail_read is handed the bare
    // name.
    void write(const std::vector<uint8_t>& bytes) {
        vl::test::write_text(vl::sim::work_path(kName), std::string(bytes.begin(), bytes.end()));
    }
    // Copies just the counted records, not the capacity, so a recording block with spare room can
    // be compared with a loaded trail that has none.
    std::vector<uint8_t> stored(Obj block) {
        const int n = block.i32(bf::kCount);
        const uint8_t* p = block.ptr(bf::kRecords).data();
        return std::vector<uint8_t>(p, p + 52 * n);
    }
};

// Builds one record for tests that bypass sampling_point. The 4 and the time scale of 1 are also
// what a fresh pending record holds, as the store test checks.
std::vector<uint8_t> sample(float distance, uint32_t area, float in_area, float speed = 0.0f) {
    RecordBytes b(52);
    b.f32(sf::kDistance, distance).f32(sf::kSpeed, speed).u32(sf::kFour, 4).u32(sf::kArea, area);
    b.f32(sf::kAreaDistance, in_area).f32(sf::kTimeScale, 1.0f).i16(sf::kHitSlot, 32767);
    return b.b;
}

TEST(TrailCoding, TransposesAndDeltaCodesAcrossByteColumns) {
    std::vector<uint8_t> recs(2 * 52, 0);
    recs[0] = 5;
    recs[52] = 7;
    // With two records, coded bytes 0 and 1 are column 0 and bytes 2 and 3 are column 1. Each byte
    // is the difference from the one before, and the chain runs on across columns: 5, then 7 - 5 =
    // 2, then 0 - 7 = 249 modulo 256. The rest are 0, so the sum is 5 + 2 + 249 = 256, which also
    // shows that byte_sum does not wrap at 8 bits.
    const std::vector<uint8_t> s = vl::sim::code_records(recs.data(), 2, 52);
    ASSERT_EQ(s.size(), 104u);
    EXPECT_EQ(s[0], 5);
    EXPECT_EQ(s[1], 2);
    EXPECT_EQ(s[2], 249);
    EXPECT_EQ(vl::sim::byte_sum(s.data(), s.size()), 256u);

    // Random records: the coding matches the independent writer and decodes back.
    std::vector<std::vector<uint8_t>> rows(7, std::vector<uint8_t>(52));
    // A fixed seed gives the same records on every run, so a failure can be repeated.
    uint32_t x = 12345;
    std::vector<uint8_t> flat;
    for (auto& row : rows)
        for (auto& b : row) {
            x = vl::sim::lcg_next(x);
            // Takes the top byte because the low bits of such a generator repeat after short
            // periods.
            b = static_cast<uint8_t>(x >> 24);
            flat.push_back(b);
        }
    const std::vector<uint8_t> coded = vl::sim::code_records(flat.data(), rows.size(), 52);
    // The round trip below would pass even if coder and decoder shared the same mistake; this
    // comparison would not.
    EXPECT_EQ(coded, vl::test::coded_block(rows, 52));
    std::vector<uint8_t> back(flat.size());
    vl::sim::decode_records(coded.data(), rows.size(), 52, back.data());
    EXPECT_EQ(back, flat);
}

TEST_F(TrailTest, SamplingPointTakesThePlayerCarsFields) {
    const Obj car = r.player();
    const Obj area = r.area(17, "a17");
    car.set_f32(0x958, 12000.0f);
    car.set_f32(0x954, -350.0f);
    car.set_f32(0x4D0, 80.0f);
    car.set_f32(0x96C, 30.0f);
    car.set_f32(0xAAC, 3.0f);
    car.set_f32(0xAB0, 0.0f);
    car.set_f32(0xAB4, 4.0f);
    car.set_f32(0x98, 2.0f);
    car.set_f32(0x304, 0.5f);
    // Body turned a quarter about the vertical axis.
    const float m[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    std::memcpy(car.data() + 0x48C, m, sizeof m);
    car.set_ptr(0x918, area);
    car.set_f32(0x908, 9000.0f);
    r.img.set_f32(vl::sim::rva::kTimeScale, 0.75f);
    car.set_u8(0x114, 1);
    car.set_f32(0x150, 6000.0f);
    car.set_f32(0xFC, 2500.0f);
    car.set_i32(0xC4, 0x12340002);
    car.set_i16(0x3C, -7);

    alignas(8) uint8_t rec[52] = {};
    const Obj o(static_cast<void*>(rec));
    vl::sim::sampling_point(r.world, o);
    EXPECT_EQ(o.f32(sf::kDistance), 12000.0f);
    EXPECT_EQ(o.f32(sf::kLateral), -350.0f);
    // The height is a difference of two car fields: 80 at 0x4D0 less 30 at 0x96C.
    EXPECT_EQ(o.f32(sf::kHeight), 50.0f);
    EXPECT_EQ(o.f32(sf::kSpeed), 5.0f);  // |(3, 0, 4)| x 2 x 0.5
    int16_t want[3];
    vl::sim::mat_to_angles(want, m);
    // A full turn is 65536 units, so a quarter is 16384. The check makes sure the matrix gives an
    // angle other than zero; with all angles zero the loop below could pass on a record that was
    // never filled.
    EXPECT_EQ(want[1], 16384);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(o.i16(sf::kAngles + 2 * i), want[i]);
    EXPECT_EQ(o.i32(sf::kFour), 4);
    EXPECT_EQ(o.u32(sf::kArea), 17u);
    // Distance 12000 less the 9000 stored at 0x908.
    EXPECT_EQ(o.f32(sf::kAreaDistance), 3000.0f);
    // The global time scale times the car's own factor at 0x304: 0.75 * 0.5. The same factor also
    // enters the speed above.
    EXPECT_EQ(o.f32(sf::kTimeScale), 0.375f);
    EXPECT_EQ(o.f32(sf::kWallSpeed), 6000.0f);
    EXPECT_EQ(o.f32(sf::kClosing), 2500.0f);
    // Only the low 16 bits of 0x12340002 are kept.
    EXPECT_EQ(o.i16(sf::kHitSlot), 2);
    EXPECT_EQ(o.i16(sf::kHitLevel), -7);

    // The car still holds 6000 at 0x150, so a zero wall speed shows that the byte at 0x114 decides
    // whether it is recorded.
    car.set_u8(0x114, 0);
    std::memset(rec, 0, sizeof rec);
    vl::sim::sampling_point(r.world, o);
    EXPECT_EQ(o.f32(sf::kWallSpeed), 0.0f);
}

TEST_F(TrailTest, StoreKeepsEveryThirdFrameWithTheLargestValuesBetween) {
    EXPECT_FALSE(vl::sim::sampling_store(r.world, r.alloc(52)));  // no block
    // Room for three records: frames 0, 3 and 6 fill it, and frame 7 is refused.
    const Obj B = r.sampling(3);
    // Frames 0..9: wall speeds and hit levels that peak between stored frames.
    const float wall[10] = {1, 9, 2, 3, 4, 8, 5, 1, 1, 1};
    const int16_t level[10] = {0, 5, 2, 1, 0, 0, 7, 0, 0, 0};
    for (int f = 0; f < 10; ++f) {
        RecordBytes rec(52);
        rec.f32(sf::kDistance, 100.0f * f).f32(sf::kWallSpeed, wall[f]).i16(sf::kHitSlot, static_cast<int16_t>(f));
        rec.i16(sf::kHitLevel, level[f]);
        const bool ok = vl::sim::sampling_store(r.world, Obj(static_cast<void*>(rec.b.data())));
        EXPECT_EQ(ok, f <= 6) << "frame " << f;  // from the eighth frame on the table is full
    }
    EXPECT_EQ(B.i32(bf::kCount), 3);
    EXPECT_EQ(B.i32(bf::kFrame), 7);  // a full table changes nothing, not even the counter
    const Obj t = B.ptr(bf::kRecords);
    // Record 1 gathers frames 1 to 3 and record 2 frames 4 to 6. The distance is that of the
    // storing frame, the wall speed the largest of the group: max(9, 2, 3) = 9 and max(4, 8, 5) =
    // 8. The hit slot comes from the frame with the highest hit level, not the highest wall speed:
    // in record 2 the wall speed peaks at frame 5, but level 7 is at frame 6, so the slot is 6.
    const float want_distance[3] = {0, 300, 600}, want_wall[3] = {1, 9, 8};
    const int16_t want_slot[3] = {0, 1, 6}, want_level[3] = {0, 5, 7};
    for (int i = 0; i < 3; ++i) {
        const Obj s = t.at(52 * i);
        EXPECT_EQ(s.f32(sf::kDistance), want_distance[i]) << i;
        EXPECT_EQ(s.f32(sf::kWallSpeed), want_wall[i]) << i;
        EXPECT_EQ(s.i16(sf::kHitSlot), want_slot[i]) << i;
        EXPECT_EQ(s.i16(sf::kHitLevel), want_level[i]) << i;
    }
    // The pending record starts afresh after each stored record.
    EXPECT_EQ(B.f32(bf::kPending + sf::kTimeScale), 1.0f);
    EXPECT_EQ(B.i32(bf::kPending + sf::kFour), 4);
}

TEST_F(TrailTest, SamplingFileIsTheTrailFileOfTheRunAndReadsBack) {
    r.area(3, "alpha");
    r.area(4, "beta");
    r.area(9, "gamma");
    r.ramp(12, "ramp-twelve");
    const Obj B = r.sampling(8, 12, 0xCAFEF00Du);
    // Into beta, back to alpha (one level up), beta again (no new entry), then gamma (deeper than before).
    const std::vector<std::vector<uint8_t>> recs = {
        sample(100, 3, 100, 10), sample(200, 4, 0, 20), sample(150, 3, 150, 5),
        sample(210, 4, 10, 7),   sample(400, 9, 0, 30),
    };
    // The records are copied straight into the block and the count is set by hand, because
    // sampling_store would keep only every third one.
    for (size_t i = 0; i < recs.size(); ++i) std::memcpy(B.ptr(bf::kRecords).at(52 * i).data(), recs[i].data(), 52);
    B.set_i32(bf::kCount, static_cast<int>(recs.size()));

    TrailFile want;
    want.areas = {"alpha", "beta", "gamma"};
    want.ramp = "ramp-twelve";
    want.seed = 0xCAFEF00Du;
    want.records = recs;
    const std::vector<uint8_t> bytes = vl::sim::sampling_file(r.world);
    EXPECT_EQ(bytes, vl::test::trail_file_bytes(want));

    write(bytes);
    const Obj T = r.alloc(bf::kSize);
    ASSERT_EQ(vl::sim::trail_read(r.world, T, kName), 1);
    EXPECT_EQ(T.u32(bf::kMagic), vl::sim::kTrailMagic);
    ASSERT_EQ(T.i32(bf::kAreaCount), 3);
    // The file stores names, but the loaded list holds the pointers of the area table, which has 8
    // bytes per area number.
    EXPECT_EQ(T.ptr(bf::kAreas).ptr(0), r.img.ptr(vl::sim::kAreaTableRva + 8 * 3));
    EXPECT_EQ(T.ptr(bf::kAreas).ptr(8), r.img.ptr(vl::sim::kAreaTableRva + 8 * 4));
    EXPECT_EQ(T.ptr(bf::kAreas).ptr(16), r.img.ptr(vl::sim::kAreaTableRva + 8 * 9));
    // One null entry follows the last area and closes the list.
    EXPECT_FALSE(T.ptr(bf::kAreas).ptr(24));
    EXPECT_EQ(T.i32(bf::kRamp), 12);
    EXPECT_EQ(T.u32(bf::kSeed), 0xCAFEF00Du);
    EXPECT_EQ(T.i32(bf::kFileInterval), 3);
    EXPECT_EQ(T.i32(bf::kCount), 5);
    // Capacity is the number of records in the file, not the 8 the recording block had room for.
    EXPECT_EQ(T.i32(bf::kCapacity), 5);
    EXPECT_EQ(stored(T), stored(B));
}

TEST_F(TrailTest, SamplingFileListsGivenAreasAndEmptyNames) {
    const Obj a = r.area(5, "five");
    const Obj B = r.sampling(4, 0);
    // Nothing stored yet: no file.
    EXPECT_TRUE(vl::sim::sampling_file(r.world).empty());
    // With the block pointer cleared there is nothing to write either. The block is put back
    // below, since the rest of the test fills it.
    r.img.set_ptr(vl::sim::kSamplingRva, Obj());
    EXPECT_TRUE(vl::sim::sampling_file(r.world).empty());
    r.img.set_ptr(vl::sim::kSamplingRva, B);

    // Flag clear: the block's own list (a null entry writes an empty name); ramp 0 writes an empty ramp name.
    const Obj list = r.alloc(24);
    list.set_ptr(0, Obj());
    list.set_ptr(8, a);
    B.set_ptr(bf::kAreas, list);
    B.set_i32(bf::kAreaCount, 2);
    B.set_u8(bf::kDerived, 0);
    B.set_i32(bf::kCount, 1);
    std::memcpy(B.ptr(bf::kRecords).data(), sample(1, 5, 1).data(), 52);
    TrailFile want;
    want.areas = {"", "five"};
    want.records = {sample(1, 5, 1)};
    EXPECT_EQ(vl::sim::sampling_file(r.world), vl::test::trail_file_bytes(want));
}

TEST_F(TrailTest, ReadingMapsUnknownNamesToEntryZero) {
    const Obj zero = r.area(0, "zero");
    r.area(1, "one");
    r.ramp(0, "");
    TrailFile t;
    t.areas = {"one", "nowhere"};
    t.ramp = "";
    t.records = {sample(1, 1, 1), sample(2, 1, 2), sample(3, 1, 3)};
    write(vl::test::trail_file_bytes(t));
    const Obj T = r.alloc(bf::kSize);
    // A leftover value, so that the 0 expected below has to be written by the reader.
    T.set_i32(bf::kRamp, 55);
    ASSERT_EQ(vl::sim::trail_read(r.world, T, kName), 1);
    EXPECT_EQ(T.ptr(bf::kAreas).ptr(8), zero);
    // An empty name matches ramp entry 0 only when that entry carries an empty name; either way the index is 0.
    EXPECT_EQ(T.i32(bf::kRamp), 0);
    r.ramp(7, "x");
    // No ramp entry carries this name, so the 0 below is the fallback and not a match.
    t.ramp = "unknown ramp";
    write(vl::test::trail_file_bytes(t));
    ASSERT_EQ(vl::sim::trail_read(r.world, T, kName), 1);
    EXPECT_EQ(T.i32(bf::kRamp), 0);

    // m = 0: no block, the check follows the count.
    t.records.clear();
    const std::vector<uint8_t> empty = vl::test::trail_file_bytes(t);
    write(empty);
    ASSERT_EQ(vl::sim::trail_read(r.world, T, kName), 1);
    EXPECT_EQ(T.i32(bf::kCount), 0);

    // A name that reaches 128 bytes without its NUL ends the name loop; reading goes on with the ramp name.
    // Here two names are announced; the first runs 128 bytes, so "one" that follows is read as the ramp name.
    std::vector<uint8_t> f;
    vl::test::append_u32(f, vl::sim::kTrailMagic);
    vl::test::append_u32(f, 2);
    f.insert(f.end(), 128, 'q');
    for (char c : std::string("one")) f.push_back(static_cast<uint8_t>(c));
    f.push_back(0);
    // These three numbers are the seed, the sample spacing and the record count. The count is 0,
    // so the check follows at once.
    vl::test::append_u32(f, 1);
    vl::test::append_u32(f, 3);
    vl::test::append_u32(f, 0);
    vl::test::append_check(f);
    write(f);
    ASSERT_EQ(vl::sim::trail_read(r.world, T, kName), 1);
    // The announced count stays at 2 although neither name was resolved, so the list has to be
    // read with its null entries in mind.
    EXPECT_EQ(T.i32(bf::kAreaCount), 2);
    EXPECT_FALSE(T.ptr(bf::kAreas).ptr(0));
    EXPECT_FALSE(T.ptr(bf::kAreas).ptr(8));
    EXPECT_FALSE(T.ptr(bf::kAreas).ptr(16));
}

TEST_F(TrailTest, BrokenFilesFailAndClearTheObject) {
    r.area(1, "one");
    TrailFile good;
    good.areas = {"one"};
    good.ramp = "r";
    good.records = {sample(1, 1, 1), sample(2, 1, 2)};
    const std::vector<uint8_t> ok = vl::test::trail_file_bytes(good);
    // Offset of the record block: magic 4, name count 4, "one" with its NUL 4, "r" with its NUL 2,
    // then 12 for seed, spacing and record count, which makes 26.
    const size_t block_at = 4 + 4 + 4 + 2 + 12;

    TrailFile wrong_magic = good;
    wrong_magic.magic = 0x0170316Bu;
    TrailFile high_name = good;
    high_name.areas = {"\xC3\xA9t\xC3\xA9"};  // bytes above 0x7F: summed as signed on reading
    // The first 13 bytes end right after the letter "r", before its NUL, and the 200 letters added
    // below hold no NUL either.
    std::vector<uint8_t> ramp_without_nul(ok.begin(), ok.begin() + 13);
    ramp_without_nul.insert(ramp_without_nul.end(), 200, 'r');
    std::vector<uint8_t> bad_check = ok;
    bad_check.back() ^= 1;
    std::vector<uint8_t> many_names(ok.begin(), ok.begin() + 4);
    vl::test::append_u32(many_names, 0xFFFFFFF0u);
    many_names.insert(many_names.end(), ok.begin() + 8, ok.end());
    // Cuts off just before the record count, which is the last number in front of the block. The
    // count put in its place times 52 bytes does not fit in 32 bits, so the reader must compare it
    // with the bytes left without overflowing.
    std::vector<uint8_t> many_records(ok.begin(), ok.begin() + block_at - 4);
    vl::test::append_u32(many_records, 0x7FFFFFFFu);
    many_records.insert(many_records.end(), ok.begin() + block_at, ok.end());

    // The plain cuts of the good file end inside the name count (6), inside the ramp name (13),
    // before the seed (14), one byte short of the two records (103 of 104), and before the 4-byte
    // check.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"wrong magic", vl::test::trail_file_bytes(wrong_magic)},
        {"no count", std::vector<uint8_t>(ok.begin(), ok.begin() + 6)},
        {"ramp name without NUL", ramp_without_nul},
        {"ends in the ramp name", std::vector<uint8_t>(ok.begin(), ok.begin() + 13)},
        {"no seed", std::vector<uint8_t>(ok.begin(), ok.begin() + 14)},
        {"short record block", std::vector<uint8_t>(ok.begin(), ok.begin() + block_at + 103)},
        {"no check", std::vector<uint8_t>(ok.begin(), ok.end() - 4)},
        {"wrong check", bad_check},
        {"name bytes above 0x7F", vl::test::trail_file_bytes(high_name)},
        {"more names than bytes", many_names},
        {"more records than bytes", many_records},
    };
    for (const auto& c : cases) {
        write(c.bytes);
        const Obj T = r.alloc(bf::kSize);
        // The object's own address and the nines are only markers that are not zero, so the checks
        // below can tell cleared fields from fields that were never set.
        T.set_ptr(bf::kRecords, T);
        T.set_i32(bf::kCapacity, 9);
        T.set_i32(bf::kCount, 9);
        T.set_ptr(bf::kAreas, T);
        T.set_i32(bf::kAreaCount, 9);
        EXPECT_EQ(vl::sim::trail_read(r.world, T, kName), 0) << c.what;
        EXPECT_FALSE(T.ptr(bf::kRecords)) << c.what;
        EXPECT_EQ(T.i32(bf::kCapacity), 0) << c.what;
        EXPECT_EQ(T.i32(bf::kCount), 0) << c.what;
        EXPECT_FALSE(T.ptr(bf::kAreas)) << c.what;
        EXPECT_EQ(T.i32(bf::kAreaCount), 0) << c.what;
    }

    // A missing file: 0 and the object untouched.
    const Obj T = r.alloc(bf::kSize);
    T.set_i32(bf::kCount, 9);
    EXPECT_EQ(vl::sim::trail_read(r.world, T, "data/Kova/none.trail"), 0);
    EXPECT_EQ(T.i32(bf::kCount), 9);
}

TEST_F(TrailTest, EveryCutOrFlippedByteIsRefusedSafely) {
    r.area(1, "one");
    TrailFile t;
    t.areas = {"one", "one"};
    t.ramp = "r";
    t.records = {sample(1, 1, 1), sample(2, 1, 2), sample(3, 1, 3)};
    const std::vector<uint8_t> ok = vl::test::trail_file_bytes(t);
    for (size_t n = 0; n < ok.size(); ++n) {
        write(std::vector<uint8_t>(ok.begin(), ok.begin() + static_cast<std::ptrdiff_t>(n)));
        EXPECT_EQ(vl::sim::trail_read(r.world, r.alloc(bf::kSize), kName), 0) << n << " bytes";
    }
    // A changed byte breaks the sum (or the structure) but never the reader.
    for (size_t i = 0; i < ok.size(); ++i) {
        std::vector<uint8_t> b = ok;
        // XOR with a value other than zero changes every byte, and one byte changes the sum by
        // less than 256, so the sum cannot come out the same. A changed letter in a name is caught
        // by the sum alone, because an unknown name is otherwise accepted as entry 0.
        b[i] ^= 0x5A;
        write(b);
        EXPECT_EQ(vl::sim::trail_read(r.world, r.alloc(bf::kSize), kName), 0) << "byte " << i;
    }
}

TEST_F(TrailTest, TrailRecordsAreMarked) {
    const Obj t = vl::sim::trail_records(r.world, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.i32(52 * i + sf::kFour), 4);
        // Reads the first two 16-bit angles at once.
        EXPECT_EQ(t.u32(52 * i + sf::kAngles), 0u);
    }
    EXPECT_TRUE(vl::sim::trail_records(r.world, -5));  // a zero-byte request still yields a block
}

// A trail object over n records with the given positions.
Obj positions(RaceImage& r, const std::vector<std::pair<float, float>>& p, int interval = 3) {
    const Obj T = r.alloc(bf::kSize);
    const Obj t = vl::sim::trail_records(r.world, static_cast<int>(p.size()));
    for (size_t i = 0; i < p.size(); ++i) {
        t.set_f32(52 * static_cast<int>(i) + sf::kDistance, p[i].first);
        t.set_f32(52 * static_cast<int>(i) + sf::kLateral, p[i].second);
    }
    T.set_ptr(bf::kRecords, t);
    T.set_i32(bf::kCount, static_cast<int>(p.size()));
    T.set_i32(bf::kCapacity, static_cast<int>(p.size()));
    T.set_i32(bf::kFileInterval, interval);
    return T;
}

// Returns distance and lateral position of record k; k is not checked against the count.
std::pair<float, float> at(Obj T, int k) {
    const Obj t = T.ptr(bf::kRecords);
    return {t.f32(52 * k + sf::kDistance), t.f32(52 * k + sf::kLateral)};
}

TEST_F(TrailTest, BendRoundsTheCornerAndKeepsItsEnds) {
    // The corner is at (1000, 0). All coordinates and their halves are exact in a float, so the
    // results can be compared for equality.
    const Obj T = positions(r, {{0, 0}, {1000, 0}, {1000, 1000}});
    vl::sim::trail_bend(T, 0, 1, 2);
    EXPECT_EQ(at(T, 0), std::make_pair(0.0f, 0.0f));
    // Halfway between A1 = (500, 0) and B0 = (1000, 500).
    EXPECT_EQ(at(T, 1), std::make_pair(750.0f, 250.0f));
    EXPECT_EQ(at(T, 2), std::make_pair(1000.0f, 1000.0f));

    // A straight, evenly spaced stretch stays where it is.
    const Obj S = positions(r, {{0, 0}, {1000, 0}, {2000, 0}, {3000, 0}, {4000, 0}});
    vl::sim::trail_bend(S, 0, 2, 4);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(at(S, k), std::make_pair(1000.0f * k, 0.0f)) << k;

    // a, m, b not strictly increasing, or beyond the records: nothing changes.
    const Obj U = positions(r, {{0, 0}, {1000, 0}, {1000, 1000}});
    // In order: a equals m, m equals b, all three equal, descending, b one past the last record
    // (index 2), and a negative a. One object serves all cases because none of them may move a
    // record.
    for (const auto& [a, m, b] : {std::tuple{0, 0, 2}, {0, 2, 2}, {1, 1, 1}, {2, 1, 0}, {0, 1, 3}, {-1, 0, 2}}) {
        vl::sim::trail_bend(U, a, m, b);
        EXPECT_EQ(at(U, 1), std::make_pair(1000.0f, 0.0f)) << a << m << b;
    }

    // A zero-length first step: no direction there, the first control points coincide with p_a.
    const Obj Z = positions(r, {{0, 0}, {0, 0}, {1000, 0}, {2000, 0}});
    vl::sim::trail_bend(Z, 0, 1, 3);
    EXPECT_EQ(at(Z, 0), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(at(Z, 3), std::make_pair(2000.0f, 0.0f));
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(at(Z, k).first)) << k;
}

TEST_F(TrailTest, TurnBlendsTheYawTowardThePathAwayFromTheEnds) {
    // 21 records along +y: the path heading is atan2(-dy, -dx) = -pi/2, i.e. -16384 units.
    std::vector<std::pair<float, float>> p;
    // points holds two floats per record, in the same order as the pairs in p, so record i sits at
    // 2 * i.
    std::vector<float> points;
    for (int i = 0; i < 21; ++i) {
        p.emplace_back(0.0f, 1000.0f * i);
        points.push_back(0.0f);
        points.push_back(1000.0f * i);
    }
    const Obj T = positions(r, p, 3);
    const std::vector<int16_t> yaws(21, 0);
    // The last index is included, so 0 to 20 covers all 21 records. At a spacing of 3 the turn
    // takes 18 / 3 = 6 records from either end. Record 1 gets a sixth of -16384, which is -2730.67
    // and is stored as -2730 with the fraction dropped.
    vl::sim::trail_turn(T, points, yaws, 0, 20);
    const Obj t = T.ptr(bf::kRecords);
    EXPECT_EQ(t.i16(0 * 52 + sf::kYaw), 0);       // c = 0 at the ends
    EXPECT_EQ(t.i16(1 * 52 + sf::kYaw), -2730);   // c = 3 / 18
    EXPECT_EQ(t.i16(10 * 52 + sf::kYaw), -16384); // fully turned after 18 / h records
    EXPECT_EQ(t.i16(20 * 52 + sf::kYaw), 0);

    // h above 24: u = 0, lo = hi, no heading: the yaw is blended toward 0.
    const Obj W = positions(r, p, 30);
    const std::vector<int16_t> y1000(21, 1000);
    vl::sim::trail_turn(W, points, y1000, 0, 20);
    EXPECT_EQ(W.ptr(bf::kRecords).i16(5 * 52 + sf::kYaw), 0);
    // The records themselves start at yaw 0, so the 1000 here shows that the blend starts from the
    // yaws passed in and that the end record keeps its own.
    EXPECT_EQ(W.ptr(bf::kRecords).i16(20 * 52 + sf::kYaw), 1000);

    // last < first, or a stretch beyond the points: nothing.
    const Obj N = positions(r, p, 3);
    vl::sim::trail_turn(N, points, y1000, 5, 4);
    vl::sim::trail_turn(N, points, y1000, 0, 21);
    // A yaw of 1000 was passed in, so any record that had been written, even an end one, would no
    // longer be 0.
    for (int i = 0; i < 21; ++i) EXPECT_EQ(N.ptr(bf::kRecords).i16(52 * i + sf::kYaw), 0) << i;
}

}  // namespace
