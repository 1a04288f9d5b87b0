// NUB banks: tones, names, loops and levels from written banks; every damaged-file message.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "audio/nub.h"
#include "fixtures/nub_writer.h"
#include "fixtures/temp_dir.h"

namespace vl::audio {
namespace {

using test::NubSpec;
using test::NubToneSpec;

// Eight samples in two channels are four frames, and the loop covers frames 1 and 2. Values such
// as 258 and 0x1234 have two different bytes, so swapped bytes would show, and the extremes test
// the full range. The level, pan and other settings all differ, so two fields read in each other's
// place are noticed.
NubToneSpec stereo_loop() {
    NubToneSpec t;
    t.name = "Engine_Low";
    t.label = "low rumble";
    t.channels = 2;
    t.rate = 48000;
    t.samples = {1, -1, 258, -258, 32767, -32768, 0x1234, 0x7f00};
    t.loop = true;
    t.loop_start = 1;
    t.loop_end = 3;
    t.level_db = 7.5f;
    t.pan = -20;
    t.width = 5;
    t.spread = 0.25f;
    t.center = 0.5f;
    t.fx_db = -12;
    t.extra = 3;
    return t;
}

// Four 8-bit samples, given as stored bytes: the lowest value, silence, the highest and the one
// next to the lowest. In mono each byte is a frame.
NubToneSpec unsigned_mono() {
    NubToneSpec t;
    t.name = "click";
    t.channels = 1;
    t.rate = 22050;
    t.bits = 8;
    t.bytes8 = {0, 128, 255, 1};
    return t;
}

TEST(NubBank, ReadsTonesNamesAndLoops) {
    test::TempDir dir;
    NubToneSpec loud = unsigned_mono();
    loud.name = "";  // an empty record name stays empty, it is not replaced by a number
    loud.level_db = 150;
    loud.loop = true;
    loud.loop_start = 2;
    loud.loop_end = 9;  // past the data: ends at the last frame
    // A names file is written along with the bank, and the last argument becomes the bank name
    // that the load gives back.
    test::write_nub(dir.path(), "RACE", NubSpec{{stereo_loop(), unsigned_mono(), loud}}, "race bank");

    NubBank bank;
    std::string error;
    // An empty names path makes the loader look for the names file beside the bank, under the name
    // that nub_names_path forms.
    ASSERT_TRUE(nub_load(dir.file("RACE.nub"), "", bank, &error)) << error;
    EXPECT_EQ(bank.name, "race bank");
    ASSERT_EQ(bank.tones.size(), 3u);

    const Tone& a = bank.tones[0];
    EXPECT_EQ(a.name, "Engine_Low");
    EXPECT_EQ(a.label, "low rumble");
    EXPECT_EQ(a.channels, 2);
    EXPECT_EQ(a.rate, 48000u);
    EXPECT_EQ(a.bits, 16);
    EXPECT_TRUE(a.loop);
    EXPECT_EQ(a.loop_start, 1u);
    EXPECT_EQ(a.loop_end, 3u);
    EXPECT_EQ(a.pcm, (std::vector<int16_t>{1, -1, 258, -258, 32767, -32768, 0x1234, 0x7f00}));
    EXPECT_FLOAT_EQ(a.level_db, 7.5f);
    EXPECT_FLOAT_EQ(a.pan, -20);
    EXPECT_FLOAT_EQ(a.width, 5);
    EXPECT_FLOAT_EQ(a.spread, 0.25f);
    EXPECT_FLOAT_EQ(a.center, 0.5f);
    EXPECT_FLOAT_EQ(a.fx_db, -12);
    EXPECT_EQ(a.extra, 3u);

    // Unsigned 8-bit: 0 is the most negative value, 128 is silence.
    const Tone& b = bank.tones[1];
    EXPECT_EQ(b.bits, 8);
    EXPECT_EQ(b.rate, 22050u);
    // An 8-bit sample becomes (byte - 128) * 256, so 255 gives 127 * 256 = 32512 and 1 gives
    // -32512. The positive end does not reach 32767.
    EXPECT_EQ(b.pcm, (std::vector<int16_t>{-32768, 0, 32512, -32512}));
    EXPECT_FALSE(b.loop);

    const Tone& c = bank.tones[2];
    EXPECT_EQ(c.name, "");
    EXPECT_EQ(c.level_db, 0) << "a level of magnitude 100 or more counts as 0";
    EXPECT_EQ(c.loop_start, 2u);
    EXPECT_EQ(c.loop_end, 4u) << "a loop past the data ends at the last frame";

    // Names match whatever their case, but only as a whole; the result is the tone's index, or -1
    // if there is none.
    EXPECT_EQ(bank.find("engine_low"), 0);
    EXPECT_EQ(bank.find("CLICK"), 1);
    EXPECT_EQ(bank.find("Engine"), -1) << "a prefix is no match";
    EXPECT_EQ(bank.find("nothing"), -1);
}

TEST(NubBank, GainAndFingerprint) {
    Tone t;
    t.level_db = 10;
    // A level of 10 dB is unity gain, so the factor is 10 to the power (level - 10) / 20. Level 0
    // therefore gives 10 to the power -0.5, about 0.3162.
    EXPECT_FLOAT_EQ(tone_gain(t), 1.0f);
    t.level_db = 0;
    EXPECT_NEAR(tone_gain(t), 0.316228f, 1e-5);

    // FNV-1a by hand: 16-bit samples low byte first; 8-bit samples as the stored unsigned byte.
    auto fnv = [](std::initializer_list<uint8_t> bytes) {
        uint64_t h = 0xcbf29ce484222325ull;
        for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
        return h;
    };
    t.bits = 16;
    t.pcm = {0x1234, -2};
    // As 16-bit two's complement, -2 is 0xfffe, so its bytes enter the hash as fe and then ff.
    EXPECT_EQ(pcm_fnv1a64(t), fnv({0x34, 0x12, 0xfe, 0xff}));
    t.bits = 8;
    t.pcm = {-32768, 0, 32512};
    // The samples held in memory are already widened to 16 bits, so the hash has to turn them
    // back: 32512 / 256 + 128 is 255, the byte that was stored.
    EXPECT_EQ(pcm_fnv1a64(t), fnv({0x00, 0x80, 0xff}));
    t.pcm.clear();
    // With no samples the hash is just its starting value.
    EXPECT_EQ(pcm_fnv1a64(t), 0xcbf29ce484222325ull);
}

TEST(NubBank, NamesFileRules) {
    test::TempDir dir;
    const std::string path = dir.file("SYSTEM.nub");
    // The directory is kept, and the file name becomes a fixed prefix, the bank's name without its
    // extension, and .bin.
    EXPECT_EQ(nub_names_path("/g/data/sound/RACE.nub"), "/g/data/sound/nuSound2ToneStrRACE.bin");
    EXPECT_EQ(nub_names_path("BGM/SYS_01B.nub"), "BGM/nuSound2ToneStrSYS_01B.bin");

    NubSpec spec{{unsigned_mono(), unsigned_mono()}};
    const test::Bytes bank_bytes = test::nub_bytes(spec);
    // The bank is written by itself here, because write_nub would put a names file next to it.
    test::write_text(path, std::string(bank_bytes.begin(), bank_bytes.end()));

    // No names file, then one of 63 bytes: numbers as names, the bank name untouched.
    for (int size : {-1, 63}) {
        if (size >= 0) test::write_text(dir.file("nuSound2ToneStrSYSTEM.bin"), std::string(size, 'x'));
        NubBank bank;
        bank.name = "before";
        ASSERT_TRUE(nub_load(path, "", bank));
        EXPECT_EQ(bank.name, "before");
        EXPECT_EQ(bank.tones[0].name, "#0");
        EXPECT_EQ(bank.tones[1].name, "#1");
    }

    // A names file whose second record is cut off names only the first tone; a names file given by path wins.
    test::Bytes names = test::nub_names_bytes("sys", spec.tones);
    // After the 64-byte header each record takes 128 bytes, so the first is whole and the second
    // lacks its last 28. Tone 1 thus falls back to its number.
    names.resize(64 + 128 + 100);
    test::write_text(dir.file("names.bin"), std::string(names.begin(), names.end()));
    NubBank bank;
    // The 63-byte file from the loop above still lies beside the bank, so the names can only come
    // from the path passed in.
    ASSERT_TRUE(nub_load(path, dir.file("names.bin"), bank));
    EXPECT_EQ(bank.name, "sys");
    EXPECT_EQ(bank.tones[0].name, "click");
    EXPECT_EQ(bank.tones[1].name, "#1");
}

TEST(NubBank, EmptyBankAndTinyTone) {
    test::TempDir dir;
    test::write_nub(dir.path(), "EMPTY", NubSpec{}, "empty");
    NubBank bank;
    ASSERT_TRUE(nub_load(dir.file("EMPTY.nub"), "", bank));
    EXPECT_TRUE(bank.tones.empty());

    NubToneSpec tiny;
    tiny.samples = {};
    tiny.channels = 2;
    // One frame of this tone needs 4 bytes, so a single byte yields no sample. The bank still
    // loads, with the tone present but empty.
    tiny.data_size = 1;  // less than one sample
    tiny.loop = true;
    tiny.loop_end = 5;
    // A second tone puts further data in the file behind the single byte.
    NubToneSpec padding;
    padding.samples = {7, 7, 7, 7};
    test::write_nub(dir.path(), "TINY", NubSpec{{tiny, padding}}, "tiny");
    ASSERT_TRUE(nub_load(dir.file("TINY.nub"), "", bank));
    EXPECT_TRUE(bank.tones[0].pcm.empty());
    // The loop end is cut to the frame count, which is 0 here.
    EXPECT_EQ(bank.tones[0].loop_end, 0u);
}

// Every damaged bank gives its exact message; tones before the damage stay loaded.
TEST(NubBank, DamagedBanks) {
    test::TempDir dir;
    const std::string path = dir.file("BAD.nub");
    struct Case {
        const char* what;
        std::function<test::Bytes()> make;
        std::string message;
        // When one tone is damaged, this equals its index: damage in tone 1 leaves tone 0 loaded,
        // damage in tone 0 leaves none.
        size_t good_tones;  // complete tones before the failure
    };
    // Each case starts from a fresh, valid bank of two tones and changes one thing, so the message
    // can be traced to that change. The edit is captured by value because the returned function
    // runs later, after this call has ended.
    auto with = [](std::function<void(NubSpec&)> edit) {
        return [edit] {
            NubSpec s{{unsigned_mono(), stereo_loop()}};
            edit(s);
            return test::nub_bytes(s);
        };
    };
    // The edits reach each check in turn: file size, magic, table and data area, tone header, tag,
    // format and sample data. In the align case the stereo 16-bit tone needs 4 bytes per frame, so
    // an alignment of 2 contradicts its own format.
    const std::vector<Case> cases = {
        {"short", [] { return test::Bytes(31, 0); }, "cannot read " + path, 0},
        {"magic", with([](NubSpec& s) { s.magic = 0x00010202; }), path + ": not a NUB 0x10201 bank", 0},
        {"count", with([](NubSpec& s) { s.count = 1000; }), path + ": table or data area out of range", 0},
        // 32 + 4 * 0x40000000 wraps to 32 in 32-bit arithmetic.
        {"count wraps", with([](NubSpec& s) { s.count = 0x40000000; }), path + ": table or data area out of range", 0},
        {"data area", with([](NubSpec& s) { s.data_area_size = 0xffffffff; }),
         path + ": table or data area out of range", 0},
        {"header", with([](NubSpec& s) { s.header_at = {std::nullopt, 0xfffffff0}; }),
         path + ": tone header out of range", 1},
        {"tag", with([](NubSpec& s) { s.tones[1].tag = "wa"; }), path + ": tone 1 is not \"wav\"", 1},
        {"tag longer", with([](NubSpec& s) { s.tones[0].tag = "wavx"; }), path + ": tone 0 is not \"wav\"", 0},
        {"format", with([](NubSpec& s) { s.tones[1].format = 2; }), path + ": tone 1 has an unsupported format", 1},
        {"bits", with([](NubSpec& s) { s.tones[0].bits = 12; }), path + ": tone 0 has an unsupported format", 0},
        {"channels", with([](NubSpec& s) { s.tones[1].channels = 0; }), path + ": tone 1 has an unsupported format", 1},
        {"align", with([](NubSpec& s) { s.tones[1].block_align = 2; }), path + ": tone 1 has an unsupported format", 1},
        {"data", with([](NubSpec& s) { s.tones[1].data_offset = 1000; }), path + ": tone data out of range", 1},
        // D + O + S past 2^32 must not wrap back into the file.
        {"data wraps", with([](NubSpec& s) { s.tones[1].data_offset = 0xfffffff0; }), path + ": tone data out of range",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::Bytes b = c.make();
        test::write_text(path, std::string(b.begin(), b.end()));
        NubBank bank;
        std::string error;
        EXPECT_FALSE(nub_load(path, "", bank, &error));
        EXPECT_EQ(error, c.message);
        // A tone that failed may still have an entry in the bank, so a good one is told by its
        // samples and not by the number of tones.
        for (size_t i = 0; i < bank.tones.size(); ++i)
            EXPECT_EQ(!bank.tones[i].pcm.empty(), i < c.good_tones) << "tone " << i;
    }
    NubBank bank;
    std::string error;
    // A missing file gets the same message as one too short for the 32-byte header.
    EXPECT_FALSE(nub_load(dir.file("missing.nub"), "", bank, &error));
    EXPECT_EQ(error, "cannot read " + dir.file("missing.nub"));
}

}  // namespace
}  // namespace vl::audio
