// Course loading, section streaming and the extra models, on a small stage written as the game lays it
// out, with the GPU layer's dummy backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/course_writer.h"
#include "fixtures/fake_game.h"
#include "fixtures/stage_writer.h"
#include "fixtures/temp_dir.h"
#include "data/files.h"
#include "data/workers.h"
#include "stage/stage_resolve.h"
#include "fx/street_lamps.h"
#include "gpu/prefetch.h"
#include "models/course.h"
#include "platform/gfx.h"

namespace vl {
namespace {

using test::CourseObject;

// Most cases lay out their files under this stage key through the fixture's FakeGame, load them
// with Course::load and the same key, and then check the course's public lists. items and
// side_items hold the created objects, loaded the section numbers, pending the entries waiting to
// be revealed and released the entries waiting to be freed.
constexpr const char* kStage = "A_OSAKA_DAY_NML";

// The default flags are not among the values that course_dropped_shader rejects, and 0x100 is the
// texture id that the common.nut of write_stage holds. A case therefore needs to pass flags or
// textures only when they are what it tests; otherwise the name alone decides how the object is
// sorted.
CourseObject obj(const std::string& name, uint32_t flags = 0x10000001, std::vector<uint32_t> textures = {0x100}) {
    CourseObject o;
    o.name = name;
    o.flags = flags;
    o.textures = std::move(textures);
    return o;
}

// The GPU layer is set up and shut down around each test. A Course declared in a test body is
// destroyed before TearDown runs, while the layer is still up, so keep courses local to the body
// and do not make them fixture members.
class CourseFiles : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        // A fatal failure here makes gtest skip the test body, but TearDown still runs, so
        // gfx::shutdown is also reached after a setup that failed.
        ASSERT_TRUE(gfx::setup(d));
    }
    void TearDown() override { gfx::shutdown(); }

    // A COMMON file and one area "AREA1" holding sections 101 (three entries) and 102 (five entries).
    void write_stage() {
        // BASE_REFC_01 is not a main pass object and goes to side_items, so COMMON adds a single
        // entry to items. Cases rely on this: items[0] is BASE_ROAD_01 and the objects of the
        // first section loaded start at items[1]. Adding an object here shifts those indexes.
        test::write_stage_model(game, kStage, "COMMON", "COMMON_01.bin",
                                test::course_model({obj("BASE_ROAD_01"), obj("BASE_REFC_01")}));
        test::write_stage_textures(game, kStage, "COMMON", "common.nut", test::texture_file({{0x100, false}}));
        test::write_stage_textures(game, kStage, "AREA1", "area.nut", test::texture_file({{0x200, true}}));
        std::vector<std::vector<CourseObject>> three, five;
        for (int k = 0; k < 3; ++k) three.push_back({obj("A_NEAR_" + std::to_string(k))});
        // Each entry pairs a main pass object with a _REFR_ one, so revealing an entry has to
        // reach both items and side_items. The queue counts entries, which is why ten objects give
        // five pending steps.
        for (int k = 0; k < 5; ++k) five.push_back({obj("B_LONG_" + std::to_string(k)), obj("B_REFR_" + std::to_string(k))});
        test::write_section(game, kStage, "AREA1", 101, test::course_model_entries(three));
        test::write_section(game, kStage, "AREA1", 102, test::course_model_entries(five));
        // The pivot has a different value on each axis, so a swapped or dropped component shows up
        // in the world matrices checked later. Only AREA1 is listed; any other area has no pivot.
        test::write_pivots(game, test::pivot_lua({}, {{"AREA1", {10, 0, -20}}}));
    }

    // Counts main pass items only; objects in side_items are left out. Section 0 stands for files
    // without a section number, such as those of COMMON.
    size_t count_section(const Course& c, int s) const {
        return size_t(std::count_if(c.items.begin(), c.items.end(), [&](const Course::Item& i) { return i.section == s; }));
    }

    test::FakeGame game;
};

TEST(CourseNames, FileHelpersAndObjectFilters) {
    // Both kinds of slash end the folder part, and the double ending .nud.gz is cut as a whole,
    // not just .gz.
    EXPECT_EQ(model_file_name("a/b\\KEEP_01.nud.gz"), "KEEP_01");
    EXPECT_EQ(model_file_name("plain"), "plain");
    struct Case { const char* name; bool main; bool keep; };
    // An object outside the main pass can still be kept, and ROAD_REFC_01 is such a case. The
    // reflection marks outweigh _CAST_: WALL_CAST_REFR_01 is kept while X_CAST_ is dropped.
    for (const Case& c : {Case{"ROAD_REFC_01", false, true}, Case{"WALL_BACK_01", false, false},
                          Case{"WALL_CAST_REFR_01", false, true}, Case{"SKY_RFBG", false, true},
                          Case{"ROAD_01", true, true}, Case{"X_CAST_", false, false}}) {
        EXPECT_EQ(main_pass_object(c.name), c.main) << c.name;
        EXPECT_EQ(course_keep(0, c.name), c.keep) << c.name;
    }
    // The high digits of the flags do not affect these results: 0x10000200 and 0x20000218 are
    // dropped for their low parts 0x200 and 0x218, while 0x219 stays.
    EXPECT_TRUE(course_dropped_shader(0x10000200));
    EXPECT_TRUE(course_dropped_shader(0x217));
    EXPECT_TRUE(course_dropped_shader(0x20000218));
    EXPECT_FALSE(course_dropped_shader(0x219));

    test::TempDir dir;
    test::write_text(dir.file("b.bin"), "x");
    test::write_text(dir.file("a.bin"), "x");
    test::write_text(dir.file("c.bin.gz"), "x");
    test::write_text(dir.file("d.BIN"), "x");
    // The ending must match exactly and in case, so c.bin.gz and d.BIN are left out. b.bin was
    // written before a.bin to show that the result is sorted by name and not by creation.
    const auto files = files_in(dir.path(), ".bin");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(model_file_name(files[0]), "a");
    EXPECT_EQ(model_file_name(files[1]), "b");
    EXPECT_TRUE(files_in(dir.path() + "/missing", ".bin").empty());
}

TEST_F(CourseFiles, StageAndAreaNamesResolveToExistingFolders) {
    // YAESU exists in two stages so that the ending has to decide. For A_TOKYO_DAY_NML the first
    // match by name would be A_TOKYO_NGT_NML, but B_TOKYO_DAY_NML shares the ending _DAY_NML and
    // is chosen.
    for (const char* dir : {"A_OSAKA_DAY_NML/OSAKA", "A_OSAKA_DAY_NML/COMMON", "A_TOKYO_DAY_NML/C1",
                            "A_TOKYO_NGT_NML/C1", "A_TOKYO_NGT_NML/YAESU", "B_TOKYO_DAY_NML/YAESU"})
        game.make_dir(std::string("data/course/stage/") + dir);
    const std::string stages = game.path("data/course/stage/");
    struct Case { const char* stage; const char* area; bool ok; const char* stage_out; const char* area_out; std::string log; };
    // The first rows cover spelling: lower case names take the case of the folders, a missing
    // leading A_ is filled in, and an empty area is valid and stays empty.
    for (const Case& k : {Case{"a_osaka_day_nml", "osaka", true, "A_OSAKA_DAY_NML", "OSAKA", ""},
                          Case{"OSAKA_DAY_NML", "", true, "A_OSAKA_DAY_NML", "", ""},
                          // An area of another stage moves the request there, preferring the same ending.
                          Case{"A_TOKYO_DAY_NML", "YAESU", true, "B_TOKYO_DAY_NML", "YAESU",
                               "area YAESU is not part of stage A_TOKYO_DAY_NML, using stage B_TOKYO_DAY_NML\n"},
                          Case{"A_TOKYO_NGT_NML", "YAESU", true, "A_TOKYO_NGT_NML", "YAESU", ""},
                          Case{"A_TOKYO_DAY_NML", "NOWHERE", false, "", "", "no area NOWHERE in any stage (stage A_TOKYO_DAY_NML has: C1)\n"},
                          Case{"A_HAKONE_DAY_NML", "", false, "", "", "no stage A_HAKONE_DAY_NML in " + stages + "\n"}}) {
        std::string stage = k.stage, area = k.area;
        testing::internal::CaptureStderr();
        // stage and area are passed in and rewritten in place on success. The log is compared as a
        // whole, so a plain match must print nothing at all.
        EXPECT_EQ(resolve_stage_area(stage, area), k.ok) << k.stage << " " << k.area;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), k.log) << k.stage << " " << k.area;
        // After a failure the two strings have no expected value, so they are not compared.
        if (!k.ok) continue;
        EXPECT_EQ(stage, k.stage_out) << k.stage;
        EXPECT_EQ(area, k.area_out) << k.stage;
    }
}

TEST_F(CourseFiles, StreetLampsOfTheStageKeyAndTheirFlags) {
    // Appends one 28-byte record: six floats in 24 bytes, then the 32-bit flags. The position
    // comes first and the colour after it, so v[2] is read back as z and v[4] as g.
    auto record = [](std::vector<uint8_t>& out, std::array<float, 6> v, uint32_t flags) {
        const size_t at = out.size();
        out.resize(at + 28);
        std::memcpy(&out[at], v.data(), 24);
        std::memcpy(&out[at + 24], &flags, 4);
    };
    std::vector<uint8_t> a, b;
    record(a, {1, 2, 3, 1, 0.5f, 0}, 2);
    record(a, {0, 0, 0, 1, 1, 1}, 3);  // at the origin: skipped
    record(a, {4, 5, 6, 1, 1, 1}, 4);  // neither flag bit: skipped
    a.push_back(9);                    // a trailing byte that fills no record
    record(b, {7, 8, 9, 0, 0, 1}, 1);
    // b.bin is written first, yet its lamp must come second, because the files are read in name
    // order. c.txt holds a valid record, so a loader that ignored the ending would find a third
    // lamp.
    game.write("data/course/street_lamp/A_OSAKA_NGT/b.bin", b);
    game.write("data/course/street_lamp/A_OSAKA_NGT/a.bin", a);
    game.write("data/course/street_lamp/A_OSAKA_NGT/c.txt", b);
    StreetLampHalos h;
    h.load("A_OSAKA_NGT_NML");
    EXPECT_TRUE(h.night);
    // Of the four records only flags 2 in a.bin and flags 1 in b.bin remain. The record with flags
    // 3 has both bits set and is still skipped, because its position is the origin.
    ASSERT_EQ(h.lamps.size(), 2u);
    EXPECT_EQ(h.lamps[0].x, 1);
    EXPECT_EQ(h.lamps[0].g, 0.5f);
    EXPECT_EQ(h.lamps[0].flags, 2u);
    EXPECT_EQ(h.lamps[1].z, 9);
    // The same object is loaded again to check that lamps of the previous stage do not stay behind
    // when the new one has none.
    h.load("A_OSAKA_DAY_NML");
    EXPECT_FALSE(h.night);
    EXPECT_TRUE(h.lamps.empty());
    h.load("A_OSAKA");
    EXPECT_TRUE(h.lamps.empty());
}

TEST_F(CourseFiles, WholeAreaLoadSortsObjectsAndNumbersSectionsByTheLastMark) {
    test::write_stage_model(game, kStage, "COMMON", "X_COMMON_RESIDENT.bin",
                            test::course_model({obj("DOME_01"), obj("DOME_02")}));
    test::write_stage_textures(game, kStage, "COMMON", "common.nut", test::texture_file({{0x100, false}}));
    // The eight objects form one entry and split three ways: two go to side_items, two (HILL and
    // TREE) to items, and four are dropped, WALL_BACK_01 by its name and the GONE ones by their
    // shader flags.
    test::write_stage_model(
        game, kStage, "AREA1", "X_SECT12_SECT3.bin",
        test::course_model({obj("ROAD_REFC_01"), obj("WALL_BACK_01"), obj("WALL_CAST_REFR_01"),
                            obj("GONE_A", 0x10000200), obj("GONE_B", 0x217), obj("GONE_C", 0x218),
                            obj("HILL_BGSP_01"), obj("TREE_NEAR_01")}));
    test::write_stage_model(game, kStage, "AREA1", "PLAIN.bin", test::course_model({obj("SIGN_ROAD_01")}));

    Course c;
    // An area with an empty section list loads every file of that area; giving sections instead
    // leaves whole_area false.
    ASSERT_TRUE(c.load(kStage, "AREA1", {}));
    EXPECT_EQ(c.stage, kStage);
    EXPECT_TRUE(c.whole_area);
    EXPECT_EQ(c.loaded, std::vector<int32_t>{3}) << "the last _SECT counts; a file without one is section 0";
    ASSERT_EQ(c.side_items.size(), 2u);
    EXPECT_EQ(c.side_items[0].model, "ROAD_REFC_01");
    EXPECT_EQ(c.side_items[1].section, 3);
    // COMMON: 2 resident sky items; area files in byte order: PLAIN (section 0), then BGSP + NEAR of section 3.
    ASSERT_EQ(c.items.size(), 5u);
    EXPECT_TRUE(c.items[0].style.sky && c.items[1].style.sky) << "entry 0 of a resident file is sky";
    EXPECT_EQ(c.items[2].section, 0);
    EXPECT_FALSE(c.items[2].style.sky);
    const auto& hill = c.items[3];
    const auto& tree = c.items[4];
    EXPECT_EQ(hill.section, 3);
    EXPECT_TRUE(tree.style.sky) << "a BGSP polygon makes its whole entry sky";
    EXPECT_EQ(tree.cls, 0) << "and gives it its class";
    EXPECT_TRUE(c.cube_made);
    EXPECT_FALSE(c.white.empty());
    EXPECT_TRUE(c.grey_cube.cube);
}

TEST_F(CourseFiles, FailsWithoutStageOrModels) {
    Course c;
    EXPECT_FALSE(c.load("A_NOWHERE_DAY_NML", "AREA1", {}));
    // The folder exists but is empty, so the stage and area resolve and the failure has to come
    // from finding no models.
    game.make_dir(std::string("data/course/stage/") + kStage + "/AREA1");
    const std::string st = kStage;
    for (const bool sections : {false, true}) {
        Course d;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(sections ? d.load(kStage, "", {999}) : d.load(kStage, "AREA1", {})) << "no item at all";
        const std::string log = testing::internal::GetCapturedStderr();
        // With sections given, the two messages are searched as one string, so the missing section
        // must be reported directly before the summary for the course.
        EXPECT_NE(log.find(sections ? "no section 999 in stage " + st + "\ncourse " + st + ": no models for these sections\n"
                                    : "course " + st + ": no models for AREA1\n"),
                  std::string::npos)
            << log;
    }
}

// What a stage lacks is said once on standard error, and the course goes on with its defaults.
TEST_F(CourseFiles, MissingTablesAndPivotsAreReportedAndDefaulted) {
    write_stage();
    // write_stage lists a pivot for AREA1 only and writes no relation table and no kanban
    // parameters, so loading AREA2 meets all three gaps in one go.
    test::write_stage_model(game, kStage, "AREA2", "PLAIN.bin", test::course_model({obj("SIGN_ROAD_01")}));
    const std::string st = kStage;
    Course c;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(c.load(kStage, "AREA2", {}));
    const std::string log = testing::internal::GetCapturedStderr();
    for (const std::string& w :
         {"course " + st + ": no section table, no RelatedSection/DISTCLIP/HIDECLIP\n",
          "could not read " + game.path("data/course/parameter/shader_param/KanbanParam.lua") +
              ", using the built-in kanban table\n",
          std::string("no pivot for AREA2, using the origin\n")})
        EXPECT_NE(log.find(w), std::string::npos) << w << "\n" << log;
    EXPECT_FALSE(c.clip.ready);
    int signs = 0;
    for (const Course::Item& it : c.items)
        if (it.model.starts_with("SIGN")) {
            ++signs;
            EXPECT_FLOAT_EQ(it.world.m[12], 0) << "placed at the origin";
        }
    // Guards the loop above, which would check nothing if no sign had been created.
    EXPECT_EQ(signs, 1);
    // No keep-out folder: nothing, silently; no junction files: the count line with 0.
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.load_keepout(), 0);
    EXPECT_EQ(c.load_junction(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "junction: 0 models\n");
}

TEST_F(CourseFiles, SectionLoadUsesPivotLoadListAndRevealsGradually) {
    write_stage();
    // The six numbers are three pairs, and the first of each pair is the address: 4 for Z_NEAR_, 0
    // for Y_ROAD_X and 8 for X_NEAR_Z. The names are listed out of address order so that the sort
    // matters.
    test::write_loadlist(game, kStage, "AREA1",
                         test::loadlist_lua({{101, {{"NEAR", {{4, 0, 0, 0, 8, 0}, {"Z_NEAR_", "Y_ROAD_X", "X_NEAR_Z"}}}}}}));
    Course c;
    ASSERT_TRUE(c.load(kStage, "", {101}));
    EXPECT_FALSE(c.whole_area);
    EXPECT_EQ(c.loaded, std::vector<int32_t>{101});
    EXPECT_EQ(count_section(c, 101), 3u);
    // This points into c.items, so it is used only before load_section adds more items, which
    // could move them.
    const Course::Item* first = nullptr;
    for (const auto& it : c.items)
        if (it.section == 101) {
            first = &it;
            break;
        }
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->world.m[12], 10);
    EXPECT_FLOAT_EQ(first->world.m[14], -20);
    // The pivot moves the culling sphere along with the matrix: its centre is the model's centre
    // plus 10 in x.
    EXPECT_FLOAT_EQ(first->sphere[0], first->model_sphere[0] + 10);
    // Names sorted by address (4, 0, 8): Y_ROAD_X, Z_NEAR_, X_NEAR_Z. Entry 0's listed name is of another
    // class and is not taken; entries 1 and 2 are renamed.
    EXPECT_EQ(c.items[1].model, "A_NEAR_0");
    EXPECT_EQ(c.items[2].model, "Z_NEAR_");
    EXPECT_EQ(c.items[3].model, "X_NEAR_Z");
    EXPECT_EQ(c.loadlist_renames, 2);

    EXPECT_TRUE(c.load_section(101)) << "already added";
    EXPECT_EQ(count_section(c, 101), 3u);
    EXPECT_FALSE(c.load_section(777)) << "in no area";
    EXPECT_EQ(c.loaded.size(), 1u);

    // At three entries per step the five entries of section 102 go 5, 2, 0. Until its entry is
    // reached an item exists but is not ready.
    c.create_speed = 3;
    ASSERT_TRUE(c.load_section(102));
    EXPECT_EQ(c.pending.size(), 5u);
    for (const auto& it : c.items)
        if (it.section == 102) EXPECT_FALSE(it.ready);
    c.step_loading();
    EXPECT_EQ(c.pending.size(), 2u);
    c.step_loading();
    EXPECT_TRUE(c.pending.empty());
    for (const auto& it : c.items) EXPECT_TRUE(it.ready);
    for (const auto& it : c.side_items) EXPECT_TRUE(it.ready);
}

TEST_F(CourseFiles, SectionPrefetchReadsOnlySectionsNotYetAdded) {
    write_stage();
    Course c;
    ASSERT_TRUE(c.load(kStage, "", {101}));
    // Loading section 101 may itself have filled the caches. They are emptied first so that
    // whatever is found afterwards came from the prefetch.
    gpu_drop_prefetched();
    drop_file_caches();
    if (worker_count() > 0) {
        // Section 555 is in no area and must simply be passed over. The second argument forces
        // reading on the calling thread and is not needed when there are workers.
        c.prefetch_sections({101, 102, 555}, false);
        EXPECT_FALSE(gpu_items_cached(c.section_file(101, "AREA1"))) << "already added";
        EXPECT_TRUE(gpu_items_cached(c.section_file(102, "AREA1")));
    } else {
        // Without workers the files are read ahead at once when forced.
        c.prefetch_sections({101}, true);
        EXPECT_EQ(prefetch_kept_bytes(), 0u) << "already added";
        c.prefetch_sections({101, 102, 555}, true);
        EXPECT_GT(prefetch_kept_bytes(), 0u);
    }
    // Both caches are reached through free functions and are not part of the Course, so they are
    // emptied again to keep later tests independent.
    gpu_drop_prefetched();
    drop_file_caches();
}

// The speeds are read once per process, so each case runs in a fresh child process.
TEST(CourseSpeeds, FromTheRelationTableOrTheEnvironment) {
    // The threadsafe style starts the test binary anew for each EXPECT_EXIT instead of continuing
    // in a forked copy, so the child has not yet read any speed. It runs this test again up to its
    // own case, writing the files and variables afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case { std::vector<float> block; bool file; const char* speed; const char* release; int create_want, release_want; };
    // The block lists the create speed first and the release speed second, so {3.9, 2} gives 3 and
    // 2. Both default to 5.
    const Case cases[] = {
        {{3.9f, 2}, true, nullptr, nullptr, 3, 2},  // truncated
        {{4}, true, nullptr, nullptr, 4, 5},        // one value: release keeps its default
        {{}, false, nullptr, nullptr, 5, 5},        // no table
        {{3, 2}, true, "0", "0", 0, 0},             // the environment wins; 0 switches both off
        {{3, 2}, true, "x", "7", 0, 7},             // a non-number reads as 0
    };
    for (const Case& k : cases) {
        test::FakeGame game;
        if (k.file) test::write_related_sections(game, test::related_section_lua({}, k.block));
        test::ScopedEnv speed("VL_LOAD_SPEED", k.speed ? std::optional<std::string>(k.speed) : std::nullopt);
        test::ScopedEnv release("VL_LOAD_RELEASE", k.release ? std::optional<std::string>(k.release) : std::nullopt);
        // The comparison runs in the child and comes back only as its exit code, so the wanted
        // values are printed here to tell which case failed.
        EXPECT_EXIT(std::exit(Course::load_speed_create() == k.create_want &&
                                      Course::load_speed_release() == k.release_want
                                  ? 0
                                  : 1),
                    testing::ExitedWithCode(0), "")
            << k.create_want << " " << k.release_want;
    }
}

TEST_F(CourseFiles, ReleaseQueuesBuffersAndFreesBeforeRevealing) {
    write_stage();
    Course c;
    ASSERT_TRUE(c.load(kStage, "", {101, 102}));
    const size_t common = count_section(c, 0);

    // The argument lists the sections to keep, not those to drop. With an empty list both sections
    // would go if the release speed were above 0.
    c.release_sections({});
    EXPECT_EQ(c.loaded.size(), 2u) << "release speed 0 keeps everything";

    c.release_speed = 1;
    const int buffers = gfx::pool_counts().buffers;
    c.release_sections({102});
    EXPECT_EQ(c.loaded, std::vector<int32_t>{102});
    EXPECT_EQ(count_section(c, 101), 0u);
    EXPECT_EQ(count_section(c, 0), common) << "COMMON is never dropped";
    ASSERT_EQ(c.released.size(), 3u) << "one entry per (section, entry index)";
    EXPECT_EQ(gfx::pool_counts().buffers, buffers) << "revealed items' buffers wait in the queue";

    // Queue one reveal; a step with release entries frees one entry and reveals nothing.
    c.create_speed = 5;
    // The reload creates new items and two new buffers while the old three entries of section 101
    // still wait in released. Old and new copies of the section therefore exist side by side for a
    // while.
    ASSERT_TRUE(c.load_section(101));
    ASSERT_FALSE(c.pending.empty());
    const size_t pending = c.pending.size();
    // The buffer count balances out: the reload added two and freeing the first old entry destroys
    // two, which gives the number taken before the release. The file's other two entries hold no
    // buffers of their own.
    c.step_loading();
    EXPECT_EQ(c.released.size(), 2u);
    EXPECT_EQ(c.pending.size(), pending);
    EXPECT_EQ(gfx::pool_counts().buffers, buffers) << "the file's two buffers went with the first entry";
    c.step_loading();
    c.step_loading();
    EXPECT_TRUE(c.released.empty());
    // Three steps were spent on the three released entries, one each at release speed 1. Only this
    // fourth step reveals, and a create speed of 5 covers the three pending entries at once.
    c.step_loading();
    EXPECT_TRUE(c.pending.empty());

    // Dropping a section whose items are not revealed destroys their buffers at once.
    c.create_speed = 5;
    // Section 101 is revealed by now, so its buffers go to the queue and are still part of the
    // count taken next. The two buffers added and removed below belong to the new, unrevealed copy
    // alone.
    c.release_sections({102});
    const int before = gfx::pool_counts().buffers;
    ASSERT_TRUE(c.load_section(101));
    EXPECT_EQ(gfx::pool_counts().buffers, before + 2);
    c.release_sections({102});
    EXPECT_EQ(gfx::pool_counts().buffers, before);
    EXPECT_TRUE(c.pending.empty());
}

TEST_F(CourseFiles, ViewWithoutClipShowsPlainItemsAndChosenKeepouts) {
    write_stage();
    test::write_keepout_textures(game, "keepout.nut.gz", test::texture_file({{0x300, false}}));
    // The folder name is the stage key with the time of day taken out: A_OSAKA_DAY_NML and
    // A_OSAKA_NGT_NML both lead to A_OSAKA_NML.
    test::write_keepout_model(game, "A_OSAKA_NML", "OsChuo_Entrance", test::course_model({obj("BAR_01"), obj("BAR_02")}));
    test::write_keepout_model(game, "A_OSAKA_NML", "OsChuo_Exit", test::course_model({obj("BAR_03")}));
    Course c;
    ASSERT_TRUE(c.load(kStage, "", {101}));
    // The result counts model files, not objects: two files here give three items.
    ASSERT_EQ(c.load_keepout(), 2) << "day and night share the folder without _DAY_";
    EXPECT_NE(c.lib.get(0x300), nullptr);
    size_t keepouts = 0;
    for (const auto& it : c.items)
        if (it.is_keepout) {
            ++keepouts;
            // Section -1 keeps these items apart from COMMON, whose items are section 0.
            EXPECT_EQ(it.section, -1);
            EXPECT_FALSE(it.shown);
        }
    EXPECT_EQ(keepouts, 3u);

    c.set_keepout(0, 1);
    // Items carry the file name as their model, so one chosen keep-out counts once for each object
    // in its file: two for OsChuo_Entrance.
    auto shown = [&](const char* model) {
        int n = 0;
        for (const auto& it : c.items) n += it.is_keepout && it.model == model && it.shown;
        return n;
    };
    EXPECT_EQ(shown("OsChuo_Entrance"), 2);
    EXPECT_EQ(shown("OsChuo_Exit"), 0);
    // items[3] is the last plain item of section 101. Hiding it by hand shows that update_view
    // sets the flag again and does not merely leave it alone.
    c.items[3].shown = false;
    c.update_view(Vec3{}, Vec3{});  // no clip tables: plain items shown, keep-outs by the pair
    EXPECT_TRUE(c.items[3].shown);
    EXPECT_EQ(shown("OsChuo_Entrance"), 2);
    // The last name has index 148, so neither 149 nor -1 selects a model and every keep-out is
    // hidden.
    c.set_keepout(149, -1);
    EXPECT_EQ(shown("OsChuo_Entrance") + shown("OsChuo_Exit"), 0);
    // A plain course item does not count as an effect item even while it is shown; a posed gimmick
    // item does.
    EXPECT_FALSE(c.effect_item_visible(c.items[0]));
    EXPECT_STREQ(keepout_name(148), "TpDownToUp_Exit");
    EXPECT_EQ(keepout_name(149), nullptr);

    test::write_stage_model(game, "A_OSAKA_NGT_NML", "COMMON", "C.bin", test::course_model({obj("ROAD_01")}));
    Course night;
    ASSERT_TRUE(night.load("A_OSAKA_NGT_NML", "", {}));
    EXPECT_TRUE(night.night);
    EXPECT_EQ(night.load_keepout(), 2) << "the night stage uses the same folder";
}

TEST_F(CourseFiles, JunctionBoardsArePosedAlongTheLine) {
    write_stage();
    // The size of 10 gives each board a sphere of radius 10, which makes the scale visible in the
    // radius checked below.
    test::write_junction_file(game, "JctSelector_Str_Left.nud.gz", test::course_model({obj("SL")}, 10));
    test::write_junction_file(game, "JctSelector_Crv_Right.nud.gz", test::course_model({obj("CR")}, 10));
    test::write_junction_file(game, "JctSelector_Crv_Left.nud.gz", test::course_model({obj("CL")}, 10));
    Course c;
    ASSERT_TRUE(c.load(kStage, "", {101}));
    ASSERT_EQ(c.load_junction(), 3);

    // The order of the two arguments matters: 58, 57 gives state 0, but 57, 58 gives state 6.
    EXPECT_EQ(Course::jct_select_state(58, 57), 0);
    EXPECT_EQ(Course::jct_select_state(57, 58), 6);
    EXPECT_EQ(Course::jct_select_state(96, 95), 2);

    // B = (100, 5, 0), A = B + (0, 0, -200): dz <= 0, theta = 90 degrees, scale 2.
    const float line[9] = {100, 5, -200, 0, 0, 0, 100, 5, 0};
    // State 0 shows the straight left board and the curved right one, while the curved left board
    // stays hidden.
    c.set_junction(0, line);
    int shown = 0;
    for (const auto& it : c.items) {
        if (!it.is_junction) continue;
        if (it.model == "JctSelector_Crv_Left") {
            EXPECT_FALSE(it.shown);
            continue;
        }
        ASSERT_TRUE(it.shown) << it.model;
        ++shown;
        // The matrix is a quarter turn about the vertical axis times 2: the cosine terms vanish,
        // the sine terms become -2 and 2, and the height scale m[5] is 2. The translation is B,
        // and the sphere radius grows from 10 to 20.
        EXPECT_NEAR(it.world.m[0], 0, 1e-5);
        EXPECT_NEAR(it.world.m[2], -2, 1e-5);
        EXPECT_NEAR(it.world.m[5], 2, 1e-6);
        EXPECT_NEAR(it.world.m[8], 2, 1e-5);
        EXPECT_FLOAT_EQ(it.world.m[12], 100);
        EXPECT_FLOAT_EQ(it.world.m[13], 5);
        EXPECT_NEAR(it.sphere[3], 20, 1e-4);
    }
    EXPECT_EQ(shown, 2);
    const float same[9] = {1, 2, 3, 0, 0, 0, 1, 2, 3};
    c.set_junction(0, same);
    for (const auto& it : c.items)
        if (it.is_junction) EXPECT_FALSE(it.shown) << "a zero-length line hides the boards";
    // The boards are shown again first, because the zero-length line has just hidden them;
    // otherwise the check of state 6 would pass without it doing anything.
    c.set_junction(0, line);
    c.set_junction(6, line);
    for (const auto& it : c.items)
        if (it.is_junction) EXPECT_FALSE(it.shown);
}

TEST_F(CourseFiles, GimmickModelsAreReadOnceAndPosedByBone) {
    write_stage();
    const std::string path = game.write("data/effect/gate.nud", test::course_model({obj("GATE"), obj("POST")}, 5));
    Course c;
    ASSERT_TRUE(c.load(kStage, "", {101}));
    // The result is the number of items added, one for each object in the file. The second
    // argument is the id by which set_gimmick later finds these items.
    EXPECT_EQ(c.add_gimmick_model(path, 7), 2u);
    EXPECT_EQ(c.add_gimmick_model(path, 8), 2u) << "cached model, items of its own";
    EXPECT_EQ(c.model_cache.size(), 1u);
    EXPECT_EQ(c.add_gimmick_model(game.path("data/effect/none.nud"), 9), 0u);
    EXPECT_EQ(c.model_cache.size(), 2u) << "a missing model is cached empty";

    // Taken only after the last model is added, since adding items can move the existing ones and
    // leave the pointer dangling.
    Course::Item* gate = nullptr;
    for (auto& it : c.items)
        if (it.gimmick == 7) {
            gate = &it;
            break;
        }
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->model, "gate");
    EXPECT_FALSE(gate->shown);
    // The index lies past the end of the three matrices given below. Only m0 has x = 50 and a
    // scale of 3, so the position and the tripled sphere radius both prove that the first matrix
    // was used.
    gate->object_bone = 5;
    Mat4 m0 = Mat4::identity(), m1 = Mat4::identity();
    m0.m[0] = m0.m[5] = m0.m[10] = 3;
    m0.m[12] = 50;
    m1.m[12] = -50;
    c.set_gimmick(7, true, {m0, m1, m1});
    EXPECT_TRUE(gate->shown);
    EXPECT_FLOAT_EQ(gate->world.m[12], 50) << "bone 5 of three matrices uses the first";
    EXPECT_FLOAT_EQ(gate->sphere[3], gate->model_sphere[3] * 3);
    EXPECT_TRUE(c.effect_item_visible(*gate));
    // With no matrix there is no pose, so the item is hidden even though the call asks for it to
    // be shown.
    c.set_gimmick(7, true, {});
    EXPECT_FALSE(gate->shown);
    // The items of id 8 share the cached model but were not posed, so the calls for id 7 must have
    // left them hidden.
    for (const auto& it : c.items)
        if (it.gimmick == 8) EXPECT_FALSE(it.shown);
}

TEST_F(CourseFiles, ReportAndEyePlacementReadTheLoadedItems) {
    // A flat road piece 200 wide around (1000, 0, 1000) and a sky dome.
    CourseObject road = obj("MAIN_ROAD_01");
    road.at = {1000, 0, 1000};
    road.size = 100;
    // Road and dome are separate entries on purpose: a BGSP object turns its whole entry into sky,
    // which would take the road along with it.
    test::write_stage_model(game, kStage, "COMMON", "C.bin",
                            test::course_model_entries({{road}, {obj("DOME_BGSP_01", 0x10000001, {0x999})}}));
    Course c;
    ASSERT_TRUE(c.load(kStage, "", {}));
    // No load list is written here, so the count is set by hand to see that the report prints it.
    c.loadlist_renames = 3;
    testing::internal::CaptureStdout();
    c.qa_report();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(std::string("qa course ") + kStage + ": items 2"), std::string::npos) << out;
    EXPECT_NE(out.find("loadlist-renamed 3"), std::string::npos) << out;
    EXPECT_NE(out.find("class ROAD 1"), std::string::npos) << out;
    EXPECT_NE(out.find("class BGSP 1"), std::string::npos) << out;

    Vec3 eye{1000, 20, 1000};
    float yaw = 7;
    // The road spans 900 to 1100 in x and z, so this eye is already above it. The call returns
    // false and leaves yaw at its odd start value.
    EXPECT_FALSE(c.place_eye(eye, yaw)) << "already over the road";
    EXPECT_EQ(yaw, 7);
    eye = Vec3{-5000, 0, -5000};
    ASSERT_TRUE(c.place_eye(eye, yaw));
    EXPECT_NEAR(eye.x, 1000, 150);
    EXPECT_NEAR(eye.z, 1000, 150);
}

// Sections 101 (x 2000..2100), 102 (2090..2200) and 103 (2200..2300) of area C1, z 0..100; 101 draws 101
// and 102 and hides 103; 103 has no relation. Every model file's sphere lies at the origin, more than 2000
// from every view, so the stage's LONG distance of 1000 clips them unless they are sky.
TEST_F(CourseFiles, ViewWithClipTablesHidesSectionsAndDistantModels) {
    constexpr const char* kTokyo = "A_TOKYO_DAY_NML";
    // Sections 101 and 102 overlap between x 2090 and 2100. The views below stand at 2050 and
    // 2250, clear of that strip, so each lies in exactly one section.
    test::write_sect_polygons(game, "A_TOKYO",
                              test::sect_polygon_lua({{{101, test::geo_square(2000, 0, 2100, 100)},
                                                       {102, test::geo_square(2090, 0, 2200, 100)},
                                                       {103, test::geo_square(2200, 0, 2300, 100)}}}));
    test::RelatedEntrySpec e101{{101, 102}, {103}, true};
    test::RelatedEntrySpec e102{{102, 101}, {}, false};
    test::write_related_sections(game, test::related_section_lua({{{e101, e102}}}, {3, 2}));
    // Only the LONG class gets a distance. The EVER signs are just as far away, but the relation
    // alone decides whether they are drawn.
    test::write_default_distances(game, kTokyo, {{"LONG", 1000}});
    // Both COMMON models are of class LONG and differ only in their file: the resident one becomes
    // sky and escapes the distance test, while the pole in Y.bin does not.
    test::write_stage_model(game, kTokyo, "COMMON", "X_COMMON_RESIDENT.bin",
                            test::course_model({obj("HILL_LONG_01")}, 1));
    test::write_stage_model(game, kTokyo, "COMMON", "Y.bin", test::course_model({obj("POLE_LONG_01")}, 1));
    for (int s : {101, 102, 103})
        test::write_section(game, kTokyo, "C1", s,
                            test::course_model({obj("SIGN_EVER_" + std::to_string(s))}, 1));

    Course c;
    ASSERT_TRUE(c.load(kTokyo, "C1", {}));
    ASSERT_TRUE(c.clip.ready);
    // Names come out in item order, COMMON files first and then the sections in rising order, and
    // the comparisons below depend on that order.
    auto shown = [&]() {
        std::vector<std::string> out;
        for (const auto& it : c.items)
            if (it.shown) out.push_back(it.name);
        return out;
    };
    c.update_view(Vec3{2050, 0, 50}, Vec3{2050, 0, 50});
    EXPECT_TRUE(c.clip_updated);
    EXPECT_EQ(shown(), (std::vector<std::string>{"HILL_LONG_01", "SIGN_EVER_101", "SIGN_EVER_102"}))
        << "103 is hidden by the relation, the COMMON pole by distance, the sky never";
    // Section 103 has no relation entry, so only the section itself is drawn and 101 and 102
    // disappear.
    c.update_view(Vec3{2250, 0, 50}, Vec3{2250, 0, 50});
    EXPECT_EQ(shown(), (std::vector<std::string>{"HILL_LONG_01", "SIGN_EVER_103"}))
        << "a whole-area load draws only the related sections";
    // With clipping off, all five items return, including the distant pole and the unrelated
    // sections, although the tables are still loaded.
    c.use_clip = false;
    c.update_view(Vec3{2250, 0, 50}, Vec3{2250, 0, 50});
    EXPECT_EQ(shown().size(), c.items.size());
}

}  // namespace
}  // namespace vl
