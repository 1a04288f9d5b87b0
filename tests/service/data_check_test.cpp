// The game-data check against a list in its compiled-in form (a zlib stream with its two lengths), the
// counting rules the start-up relies on, and the detail lines' limits.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "fixtures/temp_dir.h"
#include "service/data_check.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_text;

// compressBound gives the largest size the stream can need. compress2 takes that as the room
// available and writes back the size used, and the string is cut to it; otherwise zero bytes would
// trail the stream.
std::string packed(const std::string& text) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), 9);
    out.resize(size);
    return out;
}

// The length of the unpacked text is passed apart from the stream, so that a test can give one
// that does not match.
DataCheck check_packed(const std::string& root, const std::string& z, size_t text_size) {
    return check_game_data_packed(root, reinterpret_cast<const unsigned char*>(z.data()), z.size(), text_size);
}

// Sparse files of the given size.
void sized(const std::string& path, uint64_t size) {
    // resize_file works only on an existing file, so an empty one is written first and then
    // extended.
    write_text(path, "");
    fs::resize_file(path, size);
}

TEST(DataCheckList, CompiledListInflatesOrCountsAsDamaged) {
    // A line starting with a slash sets the folder for the rows after it, and "/" alone is the
    // root. Each row is a name, a tab and the accepted sizes, the original one first: scene.ees is
    // empty in the original and 7387644 bytes when patched.
    const std::string list = "/data\nscene.ees\t0,7387644\n/\nmodule.dll\t2757120\n";
    const std::string z = packed(list);
    TempDir dir;
    sized(dir.file("data/scene.ees"), 7387644);
    sized(dir.file("module.dll"), 2757120);

    const DataCheck ok = check_packed(dir.path(), z, list.size());
    EXPECT_EQ(ok.files, 2u);
    EXPECT_EQ(ok.missing, 0u);
    EXPECT_EQ(ok.changed, 1u) << "the patched size of a file empty in the original";
    EXPECT_EQ(ok.odd_size, 0u);

    std::string flipped = z;
    // Flipping one bit in the middle keeps the stream's length but damages its content.
    flipped[flipped.size() / 2] ^= 0x40;
    // A text length one too small, one too large, a damaged stream and no stream at all must give
    // the same result.
    for (const auto& [bytes, length] : std::vector<std::pair<std::string, size_t>>{
             {z, list.size() - 1}, {z, list.size() + 1}, {flipped, list.size()}, {std::string(), list.size()}}) {
        const DataCheck damaged = check_packed(dir.path(), bytes, length);
        // One missing entry is counted although no file was looked at, so a caller that tests only
        // the missing count still sees a problem.
        EXPECT_EQ(damaged.missing, 1u);
        EXPECT_EQ(damaged.files, 0u);
        EXPECT_EQ(damaged.problems, std::vector<std::string>{"(the program's file list is damaged)"});
        EXPECT_EQ(damaged.check_ms, 0.0);
        EXPECT_EQ(data_check_summary(damaged).rfind("1 of the 0 game files vorlyn needs are missing (0 MB)", 0), 0u);
    }

    EXPECT_EQ(packed_list_fingerprint(reinterpret_cast<const unsigned char*>(z.data()), z.size(), list.size()),
              list_fingerprint(list));
    EXPECT_EQ(packed_list_fingerprint(reinterpret_cast<const unsigned char*>(flipped.data()), flipped.size(), list.size()),
              "811c9dc5")
        << "a damaged list has no rows";
}

TEST(DataCheckList, FileEmptyInTheOriginalIsNeverEmpty) {
    const std::string list = "/data\nscene.ees\t0,7387644\n";
    TempDir dir;
    // Size 0 is the original, 7387644 the patched size, which counts as changed, and 12 is
    // neither, so it counts as changed and as odd.
    for (const auto& [size, changed, odd] : std::vector<std::tuple<uint64_t, uint32_t, uint32_t>>{
             {0, 0, 0}, {7387644, 1, 0}, {12, 1, 1}}) {
        sized(dir.file("data/scene.ees"), size);
        const DataCheck c = check_game_data_list(dir.path(), list);
        EXPECT_EQ(c.empty, 0u) << size;
        EXPECT_EQ(c.changed, changed) << size;
        EXPECT_EQ(c.odd_size, odd) << size;
    }
}

TEST(DataCheckList, DetailLimitsCountListEntries) {
    // A missing top folder is listed once and its files counted without lines; 250 files are missing in a
    // folder that exists.
    std::string list = "/data\n";
    for (int i = 0; i < 250; ++i) list += "f" + std::to_string(i) + "\t1\n";
    list += "/data_jp\nx\t5\n/data_jp/flash\ny\t6\n";
    TempDir dir;
    fs::create_directories(dir.file("data"));
    const DataCheck c = check_game_data_list(dir.path(), list);
    // 250 files in data and one in each data_jp folder make 252, and 250 * 1 + 5 + 6 gives the 261
    // bytes. data_jp/flash lies inside a folder already listed and gets no entry of its own.
    EXPECT_EQ(c.missing, 252u);
    EXPECT_EQ(c.missing_bytes, 261u);
    EXPECT_EQ(c.missing_dirs, std::vector<std::string>{"data_jp"});
    EXPECT_EQ(c.problems.size(), 200u);

    const std::string sixty = data_check_details(c, 60);
    EXPECT_EQ(sixty.rfind("missing  data_jp/ (the whole folder)\nmissing  data/f0\n", 0), 0u) << "folders first";
    // The folder takes one of the 60 lines, 59 files follow, and the closing "and more" line makes
    // 61.
    EXPECT_EQ(std::count(sixty.begin(), sixty.end(), '\n'), 61);
    EXPECT_TRUE(sixty.ends_with("... and more (vorlyn --check-data lists up to 200)\n"));
    const std::string all = data_check_details(c, 260);
    // The limit of 260 is above what was kept, so all kept lines are printed and no closing line
    // is added, although 250 files are missing there.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 201) << "the folder and the 200 kept lines";
    EXPECT_EQ(all.find("... and more"), std::string::npos);
    EXPECT_EQ(data_check_details(DataCheck{}, 60), "");
}

TEST(DataCheckList, ListGivenAsAFileOrNoneAtAll) {
    TempDir dir;
    // The list is global state: it is cleared here so that one left by another test does not
    // count, and again at the end.
    set_game_file_list("");
    const std::string none = prepare_game_file_list("");
    EXPECT_NE(none.find("no list of the game's files"), std::string::npos) << none;
    EXPECT_EQ(original_fingerprint(), "");
    EXPECT_EQ(check_game_data(dir.path()).files, 0u) << "nothing looked at, nothing invented";

    const std::string unreadable = prepare_game_file_list(dir.file("absent.txt"));
    EXPECT_NE(unreadable.find(dir.file("absent.txt") + " cannot be read"), std::string::npos) << unreadable;

    const std::string list = "/data\na.bin\t3\nb.bin\t5,6\n/\ngame.dll\t2\n";
    write_text(dir.file("list.txt"), list);
    fs::create_directories(dir.file("root/data"));
    write_text(dir.file("root/data/a.bin"), "abc");
    write_text(dir.file("root/data/b.bin"), "123456");
    // An empty string means success; otherwise the returned text says what is wrong, as in the two
    // calls above.
    EXPECT_EQ(prepare_game_file_list(dir.file("list.txt")), "");
    EXPECT_EQ(game_file_list(), list);
    const DataCheck c = check_game_data(dir.file("root"));
    // All three rows count as files: a.bin matches its size, b.bin has 6 bytes, its second
    // accepted size, and game.dll was never created.
    EXPECT_EQ(c.files, 3u);
    EXPECT_EQ(c.missing, 1u) << "game.dll";
    EXPECT_EQ(c.changed, 1u) << "b.bin in its second size";
    EXPECT_EQ(original_fingerprint(), list_fingerprint(list));
    set_game_file_list("");
    EXPECT_EQ(original_fingerprint(), "");
}

}  // namespace
}  // namespace vl
