// kova_rire runs a whole race on the stand-in module, driven the way its parent drives it: the trace
// stream record by record against frames built independently from the stand-in's answers, the fill byte,
// inputs arriving in pieces, the ends of the input, link play over standard input, the End outputs, and
// a parent that stops reading.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "fixtures/input_scripts.h"
#include "fixtures/trace_stream.h"
#include "kova_util.h"
#include "standin_layout.h"

namespace vl::kova {
namespace {

namespace fs = std::filesystem;
using test::KovaGame;
using test::KovaProcess;
using test::TraceRecord;
using test::write_text;

// The stand-in getter behind each traced kind.
const std::map<uint16_t, int> kExportOf = {
    {10, STANDIN_X_PLAY_STATE}, {11, STANDIN_X_METER}, {12, STANDIN_X_RACE}, {13, STANDIN_X_MY_CAR_DISP},
    {14, STANDIN_X_MY_CAR_DISP}, {15, STANDIN_X_CAR_CAMERA}, {16, STANDIN_X_SE_MY_CAR}, {17, STANDIN_X_RIVAL_DISP},
    {18, STANDIN_X_OTHER_DISP}, {19, STANDIN_X_PLAY_RESULT}, {20, STANDIN_X_PLAY_LOG}, {21, STANDIN_X_REACTIVE},
    {22, STANDIN_X_PLACE}, {24, STANDIN_X_RIVAL_DISP}, {25, STANDIN_X_SIGN}, {26, STANDIN_X_JCT_SELECT},
    {27, STANDIN_X_TIME_ATTACK}, {28, STANDIN_X_JCT_BLOCK}, {29, STANDIN_X_STORY}, {30, STANDIN_X_CUT_IN},
    {31, STANDIN_X_MIRROR_CAMERA}, {32, STANDIN_X_SE_RIVAL}, {33, STANDIN_X_SE_OTHER}, {34, STANDIN_X_SE_LISTENER},
    {35, STANDIN_X_TARGET}, {36, STANDIN_X_PHANTOM}, {37, STANDIN_X_JCT_DECIDE_LINE}, {39, STANDIN_X_BATTLE},
    {40, STANDIN_X_GOAL_LINE}, {41, STANDIN_X_SPLIT_LINE}};

// One frame as the stream must carry it, from the stand-in's answers.
std::vector<TraceRecord> expected_frame(uint32_t f, const std::vector<uint8_t>& first, bool car, bool link) {
    test::FrameSpec s;
    s.frame = f;
    s.first = first;
    s.my_car = car;
    s.link = link;
    for (int k = 1; k <= 15; ++k) {
        const auto bit = static_cast<uint16_t>(1u << k);
        if (k <= 3 && standin_answer(STANDIN_X_RIVAL_DISP, k, f)) s.rivals_true |= bit;
        if (k >= 4 && standin_answer(STANDIN_X_OTHER_DISP, k, f)) s.others_true |= bit;
        if (k <= 3 && standin_answer(STANDIN_X_SE_RIVAL, k, f)) s.se_rivals_true |= bit;
        if (k >= 4 && standin_answer(STANDIN_X_SE_OTHER, k, f)) s.se_others_true |= bit;
    }
    for (const auto& [kind, exp] : kExportOf)
        if (kind != 17 && kind != 18 && kind != 24 && kind != 32 && kind != 33 && standin_answer(exp, 0, f))
            s.answered.insert(kind);
    return test::frame_records(s);
}

// What the stand-in writes into a getter's buffer; every other byte keeps the fill byte.
std::vector<uint8_t> expected_getter_payload(const TraceRecord& r, uint8_t fill) {
    std::vector<uint8_t> p(r.payload.size(), fill);
    const auto f = static_cast<uint8_t>(r.frame);
    const int exp = kExportOf.at(r.kind);
    p[0] = static_cast<uint8_t>(exp);
    p[1] = f;
    switch (r.kind) {
    case 10: std::fill(p.begin(), p.begin() + 4, 0), p[4] = p[5] = 1, p[6] = 4, p[7] = f; break;
    case 14: p[0] = 7; break;
    case 24: p[0] = 10, p[1] = static_cast<uint8_t>(r.sub); break;
    case 17: case 18: case 32: case 33: p[2] = static_cast<uint8_t>(r.sub); break;
    case 30: std::fill(p.begin() + 8, p.begin() + 40, 0); break;  // the (empty) peer link buffers
    case 37: p[12] = 130, p[24] = 131; break;
    case 40: p[12] = 131; break;
    case 41: p[12] = 132; break;
    }
    return p;
}

// The player car before step n ran: the frame and input of step n - 1 in front of the stand-in's pattern.
std::vector<uint8_t> expected_car(uint32_t n, const std::vector<uint8_t>& previous_input) {
    std::vector<uint8_t> car(STANDIN_CAR_BYTES);
    for (size_t i = 0; i < car.size(); ++i) car[i] = static_cast<uint8_t>(i * 13);
    const uint32_t f = n ? n - 1 : 0;
    std::memcpy(car.data(), &f, 4);
    std::fill(car.begin() + 4, car.begin() + 28, 0);
    if (!previous_input.empty()) std::copy(previous_input.begin(), previous_input.end(), car.begin() + 4);
    return car;
}

// Kind, sub, frame and length of every record, and every kind-23 payload whole.
std::string shape(const std::vector<TraceRecord>& records) {
    std::string s;
    for (const auto& r : records) {
        s += std::to_string(r.kind) + "/" + std::to_string(r.sub) + "/" + std::to_string(r.frame) + "/" +
             std::to_string(r.payload.size());
        if (r.kind == 23)
            for (uint8_t b : r.payload) s += "." + std::to_string(b);
        s += " ";
    }
    return s;
}

std::string text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

struct RaceCase {
    const char* name;
    uint32_t flags;
    const char* fill;  // KOVA_RIRE_FILL, or null
    uint8_t fill_byte;
};

TEST(KovaRace, StreamFollowsTheGetterOrderFrameByFrame) {
    VL_NEED_STANDIN();
    const RaceCase cases[] = {
        {"player car, default fill", 0, nullptr, 0},
        {"no player car, fill 0x1AB", STANDIN_NO_CAR, "0x1AB", 0xAB},
    };
    const auto inputs = test::input_payloads(test::script_steering_sine(5, 4, 0.5f));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KovaGame g;
        const std::string config = test::script_config(c.flags);
        write_text(g.config, test::trace_log({{1, 0, 0, config}}));
        std::vector<std::string> env;
        if (c.fill) env.push_back(std::string("KOVA_RIRE_FILL=") + c.fill);
        KovaProcess p(g.args(), g.tmp.path(), env);
        ASSERT_TRUE(p.started());

        // The header and frame 0 arrive before any input is given; then one frame per input, strictly in turn.
        ASSERT_EQ(p.read_frames(1), 1u);
        const size_t frame0_bytes = p.out().size();
        for (size_t i = 0; i < inputs.size(); ++i) {
            ASSERT_TRUE(p.write(text(inputs[i])));
            ASSERT_EQ(p.read_frames(i + 2), i + 2);
        }
        const auto r = p.finish();
        EXPECT_EQ(r.status, 0) << r.err;
        const auto bytes = std::vector<uint8_t>(r.out.begin(), r.out.end());
        ASSERT_EQ(test::parse_trace({bytes.begin(), bytes.begin() + static_cast<long>(frame0_bytes)}).back().kind, 23)
            << "frame 0 ends the first piece of output";
        const auto got = test::parse_trace(bytes);

        const bool car = !(c.flags & STANDIN_NO_CAR);
        std::vector<TraceRecord> want = expected_frame(0, {config.begin(), config.end()}, car, false);
        for (uint32_t n = 1; n <= inputs.size(); ++n) {
            const auto fr = expected_frame(n, inputs[n - 1], car, false);
            want.insert(want.end(), fr.begin(), fr.end());
        }
        want.push_back({4, 0, static_cast<uint32_t>(inputs.size()), {}});
        ASSERT_EQ(shape(got), shape(want));

        for (const auto& rec : got) {
            SCOPED_TRACE("kind " + std::to_string(rec.kind) + " frame " + std::to_string(rec.frame));
            if (rec.kind == 1) {
                EXPECT_EQ(std::memcmp(rec.payload.data(), config.data(), 72), 0);
                EXPECT_EQ(std::memcmp(rec.payload.data() + 112, config.data() + 112, 1128 - 112), 0);
                for (int i = 0; i < 5; ++i) EXPECT_NE(test::le(rec.payload.data() + 72 + 8 * i, 8), 0u) << i;
            } else if (rec.kind == 2) {
                EXPECT_EQ(rec.payload, inputs[rec.frame - 1]);
            } else if (rec.kind == 3) {
                EXPECT_EQ(rec.payload, expected_car(rec.frame, rec.frame > 1 ? inputs[rec.frame - 2] : std::vector<uint8_t>{}))
                    << "the car is traced before the step runs";
            } else if (kExportOf.count(rec.kind)) {
                EXPECT_EQ(rec.payload, expected_getter_payload(rec, c.fill_byte));
            }
        }
        EXPECT_NE(r.err.find("kova_rire: Init "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("kova_rire: 5 frames; Exec "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("  logf   "), std::string::npos) << r.err;
        EXPECT_EQ(test::read_text(g.work + "/standin-ended.txt"), "End\n") << "End without outputs";
    }
}

TEST(KovaRace, InputEndsAtAndInsideAFrame) {
    VL_NEED_STANDIN();
    struct Case {
        const char* name;
        std::vector<size_t> pieces;  // bytes written in turn, each read by the child before the next
        uint32_t last_frame;
        int status;
    };
    const Case cases[] = {
        {"closed right after start", {}, 0, 0},
        {"an input in three pieces", {5, 10, 9}, 1, 0},
        {"ten bytes and the end", {24, 10}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KovaGame g;
        KovaProcess p(g.args(), g.tmp.path());
        ASSERT_EQ(p.read_frames(1), 1u);
        std::string input = text(test::input_payloads(test::script_full_throttle(1))[0]);
        for (size_t piece : c.pieces) ASSERT_TRUE(p.write_consumed(input.substr(0, piece)));
        const auto r = p.finish();
        EXPECT_EQ(r.status, c.status) << r.err;
        const auto got = test::parse_trace({r.out.begin(), r.out.end()});
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().kind, 4);
        EXPECT_EQ(got.back().frame, c.last_frame);
        EXPECT_NE(r.err.find("kova_rire: " + std::to_string(c.last_frame) + " frames; "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("EOF inside a CGameInput") != std::string::npos, c.status == 1) << r.err;
    }
}

TEST(KovaRace, LinkPlayReadsTheMaskedBlobsAndTracesTheOwnBlock) {
    VL_NEED_STANDIN();
    KovaGame g;
    write_text(g.config, test::trace_log({{1, 0, 0, test::script_config(0, 0, 0, 0, 7)}}));
    auto args = g.args();
    args.insert(args.end(), {"--link", "1"});
    KovaProcess p(args, g.tmp.path());
    ASSERT_EQ(p.read_frames(1), 1u);
    const std::string input = text(test::input_payloads(test::script_full_throttle(1))[0]);
    auto blob = [](char c) { return std::string(1400, c); };
    auto mask = [](uint32_t m) { return std::string(reinterpret_cast<const char*>(&m), 4); };
    // Mask 5: blobs for peers 1 and 3. Mask 0x10: bit 4 carries nothing. Then a blob cut short.
    ASSERT_TRUE(p.write(input + mask(5) + blob('a') + blob('c')));
    ASSERT_EQ(p.read_frames(2), 2u);
    ASSERT_TRUE(p.write(input + mask(0x10)));
    ASSERT_EQ(p.read_frames(3), 3u);
    ASSERT_TRUE(p.write(input + mask(2) + blob('b').substr(0, 700)));
    const auto r = p.finish();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("kova_rire: EOF inside a CGameInput\n"), std::string::npos);

    const auto got = test::parse_trace({r.out.begin(), r.out.end()});
    std::map<uint32_t, std::vector<uint8_t>> cut_in, own;
    for (const auto& rec : got) {
        if (rec.kind == 30) cut_in[rec.frame] = rec.payload;
        if (rec.kind == 38) own[rec.frame] = rec.payload;
    }
    ASSERT_EQ(own.size(), 3u) << "one own block per frame";
    const auto seen = [&](uint32_t f) { return std::string(cut_in[f].begin() + 8, cut_in[f].begin() + 40); };
    const std::string none(8, '\0');
    EXPECT_EQ(seen(0), none + none + none + none);
    EXPECT_EQ(seen(1), std::string(8, 'a') + none + std::string(8, 'c') + none);
    EXPECT_EQ(seen(2), seen(1)) << "bit 4 reads nothing and changes nothing";
    for (uint32_t f = 0; f <= 2; ++f) {
        ASSERT_EQ(own[f].size(), 1400u);
        EXPECT_EQ(std::string(own[f].begin(), own[f].begin() + 4), "LNK\x07");
        EXPECT_EQ(test::le(own[f].data() + 4, 4), f);
        EXPECT_EQ(own[f][1399], 0xEE);
    }
    EXPECT_EQ(got.back().kind, 4);
    EXPECT_EQ(got.back().frame, 2u);
}

TEST(KovaRace, EndOutputsStopAtASamplingFileThatCannotBeWritten) {
    VL_NEED_STANDIN();
    KovaGame g;
    write_text(g.config, test::trace_log({{1, 0, 0, test::script_config(0, 100, 0, 10)}}));
    // The sampling output's folder is missing: the outputs end there, so neither the older run file (which
    // an empty run would remove) nor the habit file is touched. The race itself ended at a frame boundary.
    write_text(g.work + "/run.bin", "old run");
    auto args = g.args();
    args.insert(args.end(), {"--sampling-out", "missing/sampling.bin", "--run-out", "run.bin", "--habit-out", "habit.bin"});
    auto r = test::run_kova_rire(args, g.tmp.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("kova_rire: cannot write missing/sampling.bin\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("kova_rire: End: no run"), std::string::npos) << r.err;
    EXPECT_EQ(test::read_text(g.work + "/run.bin"), "old run");
    EXPECT_FALSE(fs::exists(g.work + "/habit.bin"));
    EXPECT_EQ(test::read_text(g.work + "/standin-ended.txt"), "End files\n");
    EXPECT_EQ(test::parse_trace({r.out.begin(), r.out.end()}).back().kind, 4) << "the race still ends in order";

    // The sampling file written, the empty run removes the older run file, and a habit output that lands
    // on a folder is reported; still status 0.
    write_text(g.work + "/habit.bin/keep", "a folder in the way");
    args = g.args();
    args.insert(args.end(), {"--sampling-out", "sampling.bin", "--run-out", "run.bin", "--habit-out", "habit.bin"});
    r = test::run_kova_rire(args, g.tmp.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::read_text(g.work + "/sampling.bin"), std::string(100, 's'));
    EXPECT_NE(r.err.find("kova_rire: End: no run\n"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(g.work + "/run.bin"));
    EXPECT_NE(r.err.find("kova_rire: cannot write habit.bin\n"), std::string::npos) << r.err;
    EXPECT_EQ(test::read_text(g.work + "/habit.bin/keep"), "a folder in the way");

    // With every output writable: the bytes the module reported, an empty sampling file kept, no
    // temporary file left beside them.
    write_text(g.config, test::trace_log({{1, 0, 0, test::script_config(0, 0, 300, 10)}}));
    fs::remove_all(g.work + "/habit.bin");
    write_text(g.work + "/sampling.bin", "old sampling");
    args = g.args();
    args.insert(args.end(), {"--sampling-out", "sampling.bin", "--run-out", "run.bin", "--habit-out", "habit.bin"});
    r = test::run_kova_rire(args, g.tmp.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::read_text(g.work + "/sampling.bin"), "");
    EXPECT_EQ(test::read_text(g.work + "/run.bin"), std::string(300, 'r'));
    EXPECT_EQ(test::read_text(g.work + "/habit.bin"), std::string(10, 'h'));
    EXPECT_NE(r.err.find("kova_rire: End: sampling 0 bytes -> sampling.bin\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kova_rire: End: run 300 bytes -> run.bin\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kova_rire: End: habit 10 bytes -> habit.bin\n"), std::string::npos) << r.err;
    for (const auto& e : fs::directory_iterator(g.work))
        EXPECT_EQ(e.path().filename().string().find(".bin."), std::string::npos) << e.path();
}

TEST(KovaRace, ParentThatStopsReadingEndsTheRaceWithItsFiles) {
    VL_NEED_STANDIN();
    KovaGame g;
    write_text(g.config, test::trace_log({{1, 0, 0, test::script_config(0, 0, 20)}}));
    auto args = g.args();
    args.insert(args.end(), {"--run-out", "run.bin"});
    KovaProcess p(args, g.tmp.path());
    ASSERT_EQ(p.read_frames(1), 1u);
    p.close_output();
    ASSERT_TRUE(p.write(text(test::input_payloads(test::script_full_throttle(1))[0])));
    const auto r = p.finish();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("kova_rire: stdout closed, ending\n"), std::string::npos) << r.err;
    EXPECT_EQ(test::read_text(g.work + "/run.bin"), std::string(20, 'r'));
    EXPECT_EQ(r.err.find(" frames; Exec"), std::string::npos) << "no statistics after the parent left";
}

}  // namespace
}  // namespace vl::kova
