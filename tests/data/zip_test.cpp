/*
 * Checks unpacking a zip into a folder and finding its pack.json, using archives built in memory
 * and saved to a temporary folder. Odd archives come about in two ways: writer options record
 * unusual or false values, and other damage is patched into the finished bytes at known offsets.
 * Failures are compared with the full message, so changing an error text in the extractor means
 * changing it here too. Some tests also look at the disk afterwards, because names and the
 * declared total must be checked before the first file is written, whereas a wrong size or CRC
 * shows up during extraction.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "data/zip.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zip_writer.h"

namespace fs = std::filesystem;

namespace {

using vl::test::ZipArchiveOptions;
using vl::test::ZipEntryOptions;
using vl::test::ZipWriter;

// One counter names both the archive and its output folder: the first save writes t1.zip and makes
// out() mean out1, the next moves both to 2. Results of one archive thus cannot be mistaken for
// those of another, but out() must be read before the next save.
class Zip : public testing::Test {
protected:
    std::string save(ZipWriter& w, const ZipArchiveOptions& opts = {}) {
        w.finish(opts);
        const std::string path = dir_.file("t" + std::to_string(++n_) + ".zip");
        EXPECT_TRUE(w.save(path));
        return path;
    }
    std::string out() { return dir_.file("out" + std::to_string(n_)); }
    // The expectation is not fatal, so the message is returned for comparison even when the
    // extraction wrongly succeeds. In unzip_error(save(w)) the argument is evaluated first, so
    // out() already belongs to the new archive.
    std::string unzip_error(const std::string& zip) {
        std::string error;
        EXPECT_FALSE(vl::unzip_to(zip, out(), &error));
        return error;
    }

    vl::test::TempDir dir_;
    int n_ = 0;
};

// The placeholder keeps a file that was not created apart from one that is empty, which the
// empty.txt check relies on.
std::string file_text(const std::string& path) { return vl::test::read_text(path).value_or("<missing>"); }

TEST_F(Zip, ExtractsEveryKindOfEntry) {
    ZipWriter w;
    ZipEntryOptions stored, described, wide, offset64;
    stored.method = 0;
    described.data_descriptor = true;
    wide.zip64 = true;
    offset64.zip64_offset_only = true;  // the block holds the offset alone, not in the sizes' places
    // The block is a two-byte id, a two-byte length of 2 and the data "xy". The explicit 6 is
    // needed because the text contains a zero byte, at which a plain literal would be cut.
    wide.extra = std::string("\x99\x99\x02\x00xy", 6);  // an unknown block after the zip64 one
    const std::string big(300000, 'b');
    w.add("plain.txt", "deflated text");
    w.add("stored.bin", "stored bytes", stored);
    w.add("desc/after.bin", big, described);
    w.add("wide.bin", "zip64 sizes", wide);
    w.add("offset64.bin", "a wide offset only", offset64);
    w.add("win\\sub\\file.txt", "backslashes");
    // A ".." is accepted as long as the path stays inside the folder; here it cancels "a" and
    // leaves up.txt.
    w.add("a/../up.txt", "lifted");
    w.add("empty.txt", "");
    w.add_dir("only_dir/");
    // 65535 is the longest comment its 16-bit length field allows, which puts the end record as
    // far from the end of the file as it can be.
    const std::string zip = save(w, {std::string(65535, 'c'), false, false});
    std::string error = "untouched";
    ASSERT_TRUE(vl::unzip_to(zip, out(), &error)) << error;
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(file_text(out() + "/plain.txt"), "deflated text");
    EXPECT_EQ(file_text(out() + "/stored.bin"), "stored bytes");
    // Compared inside EXPECT_TRUE so that a mismatch does not print 300,000 characters.
    EXPECT_TRUE(file_text(out() + "/desc/after.bin") == big);
    EXPECT_EQ(file_text(out() + "/wide.bin"), "zip64 sizes");
    EXPECT_EQ(file_text(out() + "/offset64.bin"), "a wide offset only");
    EXPECT_EQ(file_text(out() + "/win/sub/file.txt"), "backslashes");
    EXPECT_EQ(file_text(out() + "/up.txt"), "lifted");
    EXPECT_EQ(file_text(out() + "/empty.txt"), "");
    EXPECT_FALSE(fs::exists(out() + "/only_dir")) << "a directory entry creates nothing by itself";
}

TEST_F(Zip, Zip64EndRecords) {
    ZipWriter a;
    a.add("x.txt", "x");
    const std::string good = save(a, {"", true, false});
    ASSERT_TRUE(vl::unzip_to(good, out()));
    EXPECT_EQ(file_text(out() + "/x.txt"), "x");

    ZipWriter b;
    b.add("x.txt", "x");
    EXPECT_EQ(unzip_error(save(b, {"", false, true})), "damaged zip64 locator");

    ZipWriter c;
    c.add("x.txt", "x");
    c.finish({"", true, false});
    std::string bytes = c.bytes();
    // Searching backwards finds the record near the end of the archive. Changing the last byte of
    // its signature leaves the locator intact but pointing at something that is no longer a
    // record.
    const size_t rec = bytes.rfind(std::string("PK\x06\x06", 4));
    bytes[rec + 3] = 7;
    vl::test::write_text(dir_.file("bad64.zip"), bytes);
    EXPECT_EQ(unzip_error(dir_.file("bad64.zip")), "damaged zip64 end record");
}

TEST_F(Zip, RefusesNamesThatLeaveTheFolder) {
    // In "a/../../x" the first ".." only cancels "a" and the second leaves the folder. The
    // backslash name shows that separators are converted before the check, which is why the
    // expected message has slashes.
    for (const std::string name : {"../x", "a/../../x", "/etc/x", "..\\x", "ok/../../../x"}) {
        ZipWriter w;
        w.add("fine.txt", "first");
        w.add(name, "escape");
        const std::string zip = save(w);
        std::string shown = name;
        std::replace(shown.begin(), shown.end(), '\\', '/');
        EXPECT_EQ(unzip_error(zip), "unsafe file name in the zip: " + shown);
        EXPECT_FALSE(fs::exists(dir_.file("x")));
        EXPECT_FALSE(fs::exists(out() + "/fine.txt")) << "names are checked before anything is written";
    }
    EXPECT_FALSE(fs::exists("/etc/x"));
}

TEST_F(Zip, DamagedArchivesGiveTheirMessages) {
    struct Case {
        const char* what;
        std::function<void(ZipWriter&)> build;
        std::string error;
    };
    ZipEntryOptions m12, past_end, bad_crc, ends_early, bad_local;
    m12.method = 12;
    past_end.method = 0;
    // Just 4 bytes of data follow, so the declared million runs beyond the end of the file.
    past_end.declared_csize = 1000000;
    bad_crc.method = 0;
    bad_crc.declared_crc = 1234;
    const std::string text(5000, 't');
    // Half of the real compressed size: the range lies within the file, but the decompressor runs
    // out of input before the stream ends.
    ends_early.declared_csize = static_cast<int64_t>(vl::test::raw_deflate(text).size() / 2);
    const Case cases[] = {
        {"method 12", [&](ZipWriter& w) { w.add("m.bin", "data", m12); }, "m.bin: compression method 12 (only stored and deflate)"},
        {"past the end", [&](ZipWriter& w) { w.add("p.bin", "data", past_end); }, "p.bin: the zip is cut short"},
        {"crc", [&](ZipWriter& w) { w.add("c.bin", "data", bad_crc); }, "c.bin: damaged (size or CRC does not match)"},
        {"ends early", [&](ZipWriter& w) { w.add("e.bin", text, ends_early); }, "e.bin: damaged data (ends early)"},
    };
    for (const Case& c : cases) {
        ZipWriter w;
        c.build(w);
        EXPECT_EQ(unzip_error(save(w)), c.error) << c.what;
    }

    // Data that is not a deflate stream, and a flipped byte in stored data.
    {
        ZipWriter w;
        ZipEntryOptions o;
        o.method = 0;
        w.add("d.bin", "some stored payload", o);
        w.finish();
        std::string bytes = w.bytes();
        // The fixed part of a local header is 30 bytes and the name "d.bin" is 5, so this is the
        // fourth data byte, at offset 38. The length stays the same, so only the CRC can reveal
        // the change.
        bytes[30 + 5 + 3] ^= 0x20;  // inside the stored data
        vl::test::write_text(dir_.file("flip.zip"), bytes);
        EXPECT_EQ(unzip_error(dir_.file("flip.zip")), "d.bin: damaged (size or CRC does not match)");
        bytes = w.bytes();
        bytes[8] = 8;  // the local method is not read; make the directory say deflate instead
        const size_t cd = bytes.find(std::string("PK\x01\x02", 4));
        // The method field is 10 bytes into a directory entry. Plain text is now handed to the
        // decompressor, which must reject it.
        bytes[cd + 10] = 8;
        vl::test::write_text(dir_.file("junk.zip"), bytes);
        EXPECT_EQ(unzip_error(dir_.file("junk.zip")), "d.bin: damaged data");
        bytes = w.bytes();
        bytes[0] = 'X';  // the local header signature
        vl::test::write_text(dir_.file("local.zip"), bytes);
        EXPECT_EQ(unzip_error(dir_.file("local.zip")), "d.bin: damaged local header");
        bytes = w.bytes();
        bytes[cd + 1] = 'X';
        vl::test::write_text(dir_.file("entry.zip"), bytes);
        EXPECT_EQ(unzip_error(dir_.file("entry.zip")), "damaged central directory entry");
        bytes = w.bytes();
        // Without a comment the end record closes with the 4-byte directory offset and a 2-byte
        // comment length. The third byte from the end is thus the offset's top byte, and 0x7F
        // there puts the directory about 2 GiB into a tiny file.
        bytes[bytes.size() - 3] = 0x7F;  // directory offset far past the end
        vl::test::write_text(dir_.file("dir.zip"), bytes);
        EXPECT_EQ(unzip_error(dir_.file("dir.zip")), "damaged central directory");
    }
    // An end record takes at least 22 bytes, so 21 are refused by size alone, while the 100 bytes
    // below are long enough but hold no signature.
    vl::test::write_text(dir_.file("tiny.zip"), std::string(21, 'P'));
    EXPECT_EQ(unzip_error(dir_.file("tiny.zip")), "not a zip file");
    vl::test::write_text(dir_.file("noend.zip"), std::string(100, 'P'));
    EXPECT_EQ(unzip_error(dir_.file("noend.zip")), "not a zip file (no end record)");
    EXPECT_EQ(unzip_error(dir_.file("missing.zip")), "cannot open " + dir_.file("missing.zip"));
    // A folder opens but its tail cannot be read.
    fs::create_directories(dir_.file("folder.zip"));
    EXPECT_EQ(unzip_error(dir_.file("folder.zip")), "cannot read " + dir_.file("folder.zip"));
    // An output file that cannot be opened for writing: a folder already holds its name.
    ZipWriter w;
    w.add("taken.bin", "data");
    const std::string zip = save(w);
    fs::create_directories(out() + "/taken.bin");
    EXPECT_EQ(unzip_error(zip), "cannot write " + out() + "/taken.bin");
}

// Archives of several MiB are extracted on the worker pool: same files, same first error.
TEST_F(Zip, LargeArchivesGiveTheSameResultOnThePool) {
    // Length and letter both depend on i, so entries swapped or mixed between threads would not
    // compare equal.
    auto content = [](int i) { return std::string(600000 + i, static_cast<char>('a' + i)); };
    ZipWriter good;
    for (int i = 0; i < 12; ++i) good.add("d" + std::to_string(i % 3) + "/e" + std::to_string(i), content(i));
    const std::string zip = save(good);
    ASSERT_TRUE(vl::unzip_to(zip, out()));
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(file_text(out() + "/d" + std::to_string(i % 3) + "/e" + std::to_string(i)) == content(i)) << i;

    ZipWriter bad;
    ZipEntryOptions wrong_crc;
    wrong_crc.declared_crc = 1;
    // Two entries are bad, and a worker may reach e9 first. The error reported must still be that
    // of the earliest bad entry in the archive, e5.
    for (int i = 0; i < 12; ++i) bad.add("e" + std::to_string(i), content(i), i == 5 || i == 9 ? wrong_crc : ZipEntryOptions{});
    EXPECT_EQ(unzip_error(save(bad)), "e5: damaged (size or CRC does not match)");

    ZipWriter twice;
    // The first and last entries share a name, so their order must hold even when other entries
    // are written in parallel. Entry 0 has 600000 bytes and entry 11 has 600011, so the wrong
    // winner is noticed.
    for (int i = 0; i < 12; ++i) twice.add(i == 11 ? "e0" : "e" + std::to_string(i), content(i));
    const std::string dup = save(twice);
    ASSERT_TRUE(vl::unzip_to(dup, out()));
    EXPECT_TRUE(file_text(out() + "/e0") == content(11)) << "the later entry of a name wins";
}

TEST_F(Zip, AnEntryIsNeverWrittenPastItsDeclaredSize) {
    ZipWriter w;
    ZipEntryOptions small;
    small.declared_size = 1000;
    w.add("bomb.bin", std::string(4 << 20, 0), small);
    EXPECT_EQ(unzip_error(save(w)), "bomb.bin: damaged (size or CRC does not match)");
    // The output file is left behind after the failure; file_size would throw if it were gone.
    EXPECT_LE(fs::file_size(out() + "/bomb.bin"), 1000u);
}

TEST_F(Zip, RefusesArchivesDeclaringMoreThanTheLimit) {
    ZipWriter w;
    ZipEntryOptions huge;
    huge.zip64 = true;
    // 5 GiB does not fit the 32-bit size field, hence zip64. Neither entry exceeds the limit
    // alone, but together they declare 10 GiB, so a.bin must not be written before the sum is
    // known.
    huge.declared_size = int64_t{5} << 30;
    w.add("a.bin", "tiny", huge);
    w.add("b.bin", "tiny", huge);
    EXPECT_EQ(unzip_error(save(w)), "the zip would unpack to more than 8 GiB");
    EXPECT_FALSE(fs::exists(out() + "/a.bin"));
}

TEST_F(Zip, PackJsonAtTheTopOrOneFolderDown) {
    struct Case {
        std::vector<std::string> names;
        bool ok;
        std::string want;  // the text, or the error
    };
    // One at the top wins wherever it stands in the archive and however many folders hold another.
    // Otherwise exactly one folder may have it, and two levels down is too deep to count.
    const Case cases[] = {
        {{"x/pack.json", "pack.json", "z/pack.json"}, true, "pack.json"},
        {{"data/a.txt", "wrap/pack.json"}, true, "wrap/pack.json"},
        {{"a/pack.json", "b/pack.json"}, false, "more than one pack.json in it"},
        {{"a/b/pack.json"}, false, "no pack.json in it"},
        {{}, false, "no pack.json in it"},
    };
    for (const Case& c : cases) {
        ZipWriter w;
        // Each entry contains its own name, so the returned text tells which one was chosen.
        for (const std::string& n : c.names) w.add(n, n);
        std::string text, error;
        EXPECT_EQ(vl::zip_pack_json(save(w), text, &error), c.ok);
        EXPECT_EQ(c.ok ? text : error, c.want);
    }
    ZipWriter big;
    // One byte over the limit; the oversized entry is reported as a failed write and not as a
    // missing pack.json.
    big.add("pack.json", std::string(vl::kZipPackJsonMax + 1, ' '));
    std::string text, error;
    EXPECT_FALSE(vl::zip_pack_json(save(big), text, &error));
    EXPECT_EQ(error, "cannot write pack.json");
}

}  // namespace
