/*
 * Writes traces with TraceWriter and reads them back with TraceReader, through files and through
 * pipes, then checks the functions that take a configuration and inputs out of a log. A stream is
 * an 8-byte header followed by records, each a 12-byte header and its payload; the cut points and
 * offsets below are worked out from these sizes. A live reader hands on whole frames and needs the
 * end record to finish well, while a file may stop anywhere and still gives the whole records
 * before the cut. Longer pipe tests write from a second thread, since a full pipe blocks its
 * writer.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>

#include "base/trace_io.h"
#include "drive/trace_log.h"
#include "fixtures/input_scripts.h"
#include "fixtures/temp_dir.h"
#include "fixtures/trace_stream.h"

using vl::TraceReader;
using vl::TraceWriter;
using vl::test::TraceRecord;

namespace {

// The default 1128 is the shortest payload that kova_log_config accepts. Equal arguments give
// equal bytes, so tests can compare with a fresh call.
std::vector<uint8_t> config_payload(uint32_t n = 1128) { return vl::test::stamped_payload(n, 1, 0, 0, 0x11); }

// A race with rivals, optional getters, link records and a large kind-3 payload in every frame.
std::vector<TraceRecord> sample_race(int steps) {
    std::vector<TraceRecord> out;
    const auto inputs = vl::test::input_payloads(vl::test::script_steering_sine(steps, 40));
    for (int f = 0; f <= steps; ++f) {
        vl::test::FrameSpec s;
        s.frame = f;
        // Frame 0 carries the configuration and frame f the input of step f, hence f - 1. Thirty
        // steps therefore make 31 frames.
        s.first = f == 0 ? config_payload() : inputs[f - 1];
        s.my_car = true;
        // These flags change with periods of 2 and 3, and the link with 5, so neighbouring frames
        // are not copies of one another.
        s.rivals_true = f % 2 ? 0x6 : 0;
        s.others_true = f % 3 ? 0x30 : 0;
        s.se_rivals_true = 0x2;
        s.answered = {11, 15, 37, 40};
        s.link = f % 5 == 0;
        s.fill = static_cast<uint8_t>(f);
        auto fr = vl::test::frame_records(s);
        out.insert(out.end(), fr.begin(), fr.end());
    }
    // The end record has no payload and bears the number of the last frame.
    out.push_back({vl::kTraceEnd, 0, static_cast<uint32_t>(steps), {}});
    return out;
}

// Leaves the writer open, so that the caller can check what close() returns; buffered bytes may
// not have reached the file before that.
void write_all(TraceWriter& w, const std::vector<TraceRecord>& records) {
    w.header();
    for (const TraceRecord& r : records)
        w.record(r.kind, r.sub, r.frame, r.payload.data(), static_cast<uint32_t>(r.payload.size()));
}

// Reads a live stream frame by frame as the logic bridge does; kind 4 ends it and is not handed on.
std::vector<TraceRecord> read_live(int fd, TraceReader::Frame& last) {
    TraceReader in(fd, TraceReader::Mode::live);
    std::vector<TraceRecord> got;
    EXPECT_TRUE(in.read_header());
    auto sink = [&](uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* p, uint32_t n) {
        // Copies the payload, so nothing here depends on the reader's buffer after the callback
        // returns.
        got.push_back({kind, sub, frame, std::vector<uint8_t>(p, p + n)});
    };
    // The status that stops the loop is left in last, which lets the caller tell a proper end from
    // a failure.
    while ((last = in.read_frame(sink)) == TraceReader::Frame::complete) {
    }
    return got;
}

// Collects records up to the first result that is not a record, whether that is the end, a cut or
// damage. Unlike read_live it includes the kind 4 record.
std::vector<TraceRecord> read_file(const std::string& path) {
    TraceReader in;
    EXPECT_TRUE(in.open_file(path));
    EXPECT_TRUE(in.read_header());
    std::vector<TraceRecord> got;
    vl::RecordView r;
    while (in.next(r) == TraceReader::Next::record)
        got.push_back({r.header.kind, r.header.sub, r.header.frame,
                       std::vector<uint8_t>(r.payload, r.payload + r.header.length)});
    return got;
}

TEST(TraceStream, PipeAndFileReadBackTheRecordsWrittenByteForByte) {
    vl::test::TempDir dir;
    const auto race = sample_race(30);  // about 400 KiB: several pipe buffers and writer buffers

    const std::string path = dir.file("race.bin");
    {
        TraceWriter w(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), true);
        write_all(w, race);
        // Closed and checked before the file is read, because a late write error would show up
        // here.
        ASSERT_TRUE(w.close());
    }
    auto on_disk = vl::test::parse_trace(vl::test::trace_bytes(race));
    EXPECT_EQ(vl::test::read_trace_file(path), on_disk);
    EXPECT_EQ(vl::test::trace_diff(read_file(path), race), "");

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The race is larger than a pipe holds, so writing it on this thread would block before the
    // reading starts.
    std::thread producer([&] {
        TraceWriter w(fds[1], true);
        w.header();
        // Flushed once per frame, as the host program does.
        for (const TraceRecord& r : race) {
            w.record(r.kind, r.sub, r.frame, r.payload.data(), static_cast<uint32_t>(r.payload.size()));
            // Without this flush the end of a frame could wait in the writer's buffer, and the
            // reader would not get the frame until later data pushed it out.
            if (r.kind == vl::kTraceFrameEnd) w.flush();
        }
        w.close();
    });
    TraceReader::Frame last;
    const auto live = read_live(fds[0], last);
    // Join before closing the read end; a writer still at work would otherwise meet a broken pipe.
    producer.join();
    ::close(fds[0]);
    EXPECT_EQ(last, TraceReader::Frame::ended);
    std::vector<TraceRecord> expected(race.begin(), race.end() - 1);  // kind 4 is not handed on
    EXPECT_EQ(vl::test::trace_diff(live, expected), "");
}

TEST(TraceStream, LiveStreamThatStopsMidFrameOrWithoutKind4Fails) {
    const auto race = sample_race(2);
    // 4 cuts inside the stream header and 8 + 5 inside the first record's header. For 0, the 12
    // bytes taken off are the whole end record, which has no payload.
    for (size_t cut : {size_t{4}, size_t{8 + 5}, size_t{0}}) {
        auto bytes = vl::test::trace_bytes(race);
        bytes.resize(cut ? cut : bytes.size() - 12);  // 0: everything but the final kind 4
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::thread producer([&] {
            // Nothing closes the writer by name: leaving the scope has to send the bytes and close
            // the pipe, or the reader would wait for more.
            TraceWriter w(fds[1], true);
            w.bytes(bytes.data(), bytes.size());
        });
        TraceReader in(fds[0], TraceReader::Mode::live);
        int frames = 0;
        // Starts as failed because with a cut of 4 read_header() already fails and no frame is
        // ever read.
        TraceReader::Frame f = TraceReader::Frame::failed;
        if (in.read_header())
            while ((f = in.read_frame([](auto...) {})) == TraceReader::Frame::complete) ++frames;
        producer.join();
        ::close(fds[0]);
        EXPECT_EQ(f, TraceReader::Frame::failed) << "cut " << cut;
        // sample_race(2) makes frames 0, 1 and 2, and all three are complete when just the end
        // record is gone.
        EXPECT_EQ(frames, cut ? 0 : 3) << "cut " << cut;
        // A stream that merely stops is a failure but not damage; that word is kept for headers
        // with impossible values, as in the tests below.
        EXPECT_FALSE(in.damaged());
    }
}

TEST(TraceStream, FileCutAnywhereKeepsEveryWholeRecordBeforeTheCut) {
    vl::test::TempDir dir;
    const auto race = sample_race(1);
    const auto bytes = vl::test::trace_bytes(race);
    std::vector<size_t> ends;  // where each record ends
    size_t pos = 8;
    // The first record ends at 8 + 12 + 1128 = 1148, the next one starts there.
    for (const TraceRecord& r : race) ends.push_back(pos += 12 + r.payload.size());
    // Inside a header, inside the small and the large payloads, exactly at a record's end, one byte short.
    for (size_t cut : {size_t{8}, size_t{15}, ends[0] - 1, ends[0], ends[0] + 12 + 100, ends[1] + 6, bytes.size() - 1}) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
        vl::test::write_bytes(dir.file("cut.bin"), part);
        // Counts the records that end at or before the cut: a cut at 1148 keeps one record, a cut
        // at 1147 none.
        size_t whole = 0;
        while (whole < ends.size() && ends[whole] <= cut) ++whole;
        const auto got = read_file(dir.file("cut.bin"));
        EXPECT_EQ(got.size(), whole) << "cut at " << cut;
        EXPECT_EQ(vl::test::trace_diff(got, std::vector<TraceRecord>(race.begin(), race.begin() + whole)), "");
    }
}

TEST(TraceStream, PayloadLimitIsExactAndRefusedBeforeReading) {
    constexpr uint32_t kLimit = vl::kTraceMaxPayload;
    for (uint32_t length : {kLimit, kLimit + 1}) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::thread producer([&] {
            TraceWriter w(fds[1], true);
            w.header();
            if (length == kLimit) {
                // A payload of exactly the limit is sent with a frame end behind it, so that the
                // live reader can complete the frame.
                std::vector<uint8_t> big(length, 0x7E);
                w.record(vl::kTracePlayState, 0, 0, big.data(), length);
                uint8_t end[16] = {};
                w.record(vl::kTraceFrameEnd, 0, 0, end, 16);
            } else {
                uint8_t h[12];
                // The header is encoded by hand to announce one byte more than the limit, with no
                // such payload to send.
                vl::RecordHeader{vl::kTracePlayState, 0, 0, length}.encode(h);
                w.bytes(h, sizeof h);
                // Thirty bytes do follow, so a reader that started on the payload would move its
                // offset past 20 and the check below would notice.
                w.bytes("payload that never comes whole", 30);
            }
        });
        TraceReader in(fds[0], TraceReader::Mode::live);
        ASSERT_TRUE(in.read_header());
        uint32_t seen = 0;
        const auto f = in.read_frame([&](uint16_t kind, uint16_t, uint32_t, const uint8_t* p, uint32_t n) {
            if (kind != vl::kTracePlayState) return;
            seen = n;
            // The last byte shows that the payload arrived to its end, not just that its length
            // was reported.
            EXPECT_EQ(p[n - 1], 0x7E);
        });
        producer.join();
        ::close(fds[0]);
        if (length == kLimit) {
            EXPECT_EQ(f, TraceReader::Frame::complete);
            EXPECT_EQ(seen, kLimit);
        } else {
            EXPECT_EQ(f, TraceReader::Frame::failed);
            EXPECT_TRUE(in.damaged()) << "refused on its header, not on the missing bytes";
            EXPECT_EQ(in.offset(), 8u + 12u) << "nothing of the payload was read";
        }
    }
}

TEST(TraceStream, ImpossibleFrameNumbersAreRefused) {
    // Live: frames rise one at a time.
    std::vector<TraceRecord> live = {{10, 0, 0, std::vector<uint8_t>(8)}, {10, 0, 1, std::vector<uint8_t>(8)},
                                     {10, 0, 4000000000u, std::vector<uint8_t>(8)}};
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const auto bytes = vl::test::trace_bytes(live);
    // Three records of 12 + 8 bytes and the header make 68 bytes, which a pipe takes at once, so
    // no thread is needed.
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    {
        TraceReader in(fds[0], TraceReader::Mode::live);
        ASSERT_TRUE(in.read_header());
        vl::RecordView r;
        EXPECT_EQ(in.next(r), TraceReader::Next::record);
        EXPECT_EQ(in.next(r), TraceReader::Next::record);
        // Going from frame 0 to 1 is accepted; the jump to 4000000000 is refused although the
        // record itself is whole.
        EXPECT_EQ(in.next(r), TraceReader::Next::failed);
        EXPECT_TRUE(in.damaged());
    }
    ::close(fds[0]);

    // File: no frame beyond one 12-byte record per frame; the records before stay.
    vl::test::TempDir dir;
    // 1292 / 12 is 107 and a remainder, so frames 0, 1 and 7 pass, gaps included. Frame 200 is
    // refused and reading stops there, which leaves three records.
    std::vector<TraceRecord> file = {{1, 0, 0, config_payload()}, {2, 0, 1, std::vector<uint8_t>(24)},
                                     {2, 0, 7, std::vector<uint8_t>(24)}, {2, 0, 200, std::vector<uint8_t>(24)},
                                     {2, 0, 201, std::vector<uint8_t>(24)}};
    vl::test::write_bytes(dir.file("f.bin"), vl::test::trace_bytes(file));  // 1292 bytes: frames up to 107
    TraceReader in;
    ASSERT_TRUE(in.open_file(dir.file("f.bin")));
    ASSERT_TRUE(in.read_header());
    vl::RecordView r;
    int n = 0;
    while (in.next(r) == TraceReader::Next::record) ++n;
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(in.damaged());
}

TEST(TraceStream, WriterReportsAFullDiskAndWritesNothingAfterIt) {
    // On Linux this device opens normally and answers writes with "no space left", so the error
    // comes from the write and not from the open.
    TraceWriter w(::open("/dev/full", O_WRONLY), true);
    ASSERT_TRUE(w.is_open());
    w.header();
    EXPECT_TRUE(w.ok()) << "still buffered";
    // The flush is the first real write. The error stays with the writer, so close() reports
    // failure as well.
    EXPECT_FALSE(w.flush());
    EXPECT_EQ(w.error(), ENOSPC);
    EXPECT_FALSE(w.close());

    // A failed pipe stops the writer for good, so a file never gets records after a gap.
    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    // The read end is closed, so writing raises SIGPIPE, which would end the test program if it
    // were not ignored; ignored, the write returns EPIPE.
    TraceWriter p(fds[1], true);
    std::vector<uint8_t> big(100000);
    // Large enough that record() has to write by itself, so the failure shows without a flush.
    p.record(3, 0, 1, big.data(), static_cast<uint32_t>(big.size()));
    EXPECT_FALSE(p.ok());
    EXPECT_EQ(p.error(), EPIPE);
    EXPECT_FALSE(p.close());
}

TEST(TraceLog, InputsFollowTheSelectionRules) {
    vl::test::TempDir dir;
    // The frame number goes into the payload too, so the bytes of a result tell which record it
    // came from.
    auto input = [](uint32_t frame, uint32_t n = 24) {
        std::vector<uint8_t> p = vl::test::stamped_payload(n, 2, 0, frame);
        return TraceRecord{2, 0, frame, p};
    };
    std::vector<TraceRecord> log = {
        input(1),                          // before the first kind 1: passed over
        {10, 0, 0, std::vector<uint8_t>(8)},
        {1, 0, 0, config_payload()},
        input(0),                          // frame 0
        input(1),                          // taken
        input(1),                          // repeated frame
        input(2, 23),                      // too short
        input(2, 30),                      // taken: first 24 bytes
        {1, 0, 0, config_payload()},       // a second kind 1 changes nothing
        input(5),                          // taken (gaps allowed)
        input(4),                          // below the last one taken
    };
    auto bytes = vl::test::trace_bytes(log);
    bytes[4] = 2;  // version 2 is read like version 1
    bytes.resize(bytes.size() + 20, 0);  // and a record cut short at the end
    bytes[bytes.size() - 20] = 2;
    vl::test::write_bytes(dir.file("log.bin"), bytes);

    const auto inputs = vl::kova_log_inputs(dir.file("log.bin"));
    ASSERT_EQ(inputs.size(), 3u);
    const uint32_t frames[] = {1, 2, 5};
    for (size_t i = 0; i < 3; ++i) {
        // A longer stamped payload begins with the same bytes as a shorter one, so the 30-byte
        // record of frame 2 is compared with a 24-byte one.
        const auto want = vl::test::stamped_payload(24, 2, 0, frames[i]);
        EXPECT_EQ(std::vector<uint8_t>(inputs[i].bytes(), inputs[i].bytes() + 24), want) << i;
    }

    // With its first byte changed the file is no longer a trace; it gives an empty list, as a
    // missing file does.
    bytes[0] = 'X';
    vl::test::write_bytes(dir.file("bad.bin"), bytes);
    EXPECT_TRUE(vl::kova_log_inputs(dir.file("bad.bin")).empty());
    EXPECT_TRUE(vl::kova_log_inputs(dir.file("missing.bin")).empty());
}

// A damaged log's inputs: each value out of its range is taken as the nearest in it (a value that is no number
// as 0); values in range, a negative zero and the smallest denormal among them, keep their bits.
TEST(TraceLog, InputsOutOfTheirRangesAreTakenAsTheNearest) {
    vl::test::TempDir dir;
    const float nan = std::nanf(""), inf = INFINITY, tiny = std::numeric_limits<float>::denorm_min();
    struct Case {
        float put[3];  // accelerator, brake, steering
        int32_t gear;
        float taken[3];
        int32_t gear_taken;
    };
    // Accelerator and brake run from 0 to 1, steering from -1 to 1 and gear from -1 to 6. The
    // third case puts in 1.5, -0.25, 3.0 and INT32_MAX and gets 1, 0, 1 and 6.
    const Case cases[] = {
        {{0.5f, 1.0f, -1.0f}, 6, {0.5f, 1.0f, -1.0f}, 6},
        {{-0.0f, tiny, -0.0f}, -1, {-0.0f, tiny, -0.0f}, -1},
        {{1.5f, -0.25f, 3.0f}, INT32_MAX, {1.0f, 0.0f, 1.0f}, 6},
        {{-inf, inf, -inf}, INT32_MIN, {0.0f, 1.0f, -1.0f}, -1},
        {{nan, -nan, nan}, 7, {0.0f, 0.0f, 0.0f}, 6},
        {{0.0f, 0.0f, 0.0f}, -2, {0.0f, 0.0f, 0.0f}, -1},
    };
    // The configuration has to come first, since inputs before it are passed over.
    std::vector<TraceRecord> log = {{1, 0, 0, config_payload()}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        vl::CGameInput in;
        in.accel = cases[i].put[0], in.brake = cases[i].put[1], in.steer = cases[i].put[2], in.gear = cases[i].gear;
        in.press = 1;
        in.extra[5] = 0xAB;  // the bytes the logic does not read are carried as they are
        // Numbering starts at 1 and rises, because frame 0 and repeated frames are not taken and
        // the results would no longer line up with the cases.
        log.push_back({2, 0, uint32_t(i + 1), std::vector<uint8_t>(in.bytes(), in.bytes() + 24)});
    }
    vl::test::write_bytes(dir.file("damaged.bin"), vl::test::trace_bytes(log));
    const auto inputs = vl::kova_log_inputs(dir.file("damaged.bin"));
    ASSERT_EQ(inputs.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Compares bits, as == would take -0.0 for 0.0. The 12 bytes cover accelerator, brake and
        // steering, which lie one after another from accel on.
        EXPECT_EQ(std::memcmp(&inputs[i].accel, c.taken, 12), 0)
            << i << ": " << inputs[i].accel << " " << inputs[i].brake << " " << inputs[i].steer;
        EXPECT_EQ(inputs[i].gear, c.gear_taken) << i;
        EXPECT_EQ(inputs[i].press, 1) << i;
        EXPECT_EQ(inputs[i].extra[5], 0xAB) << i;
    }
}

TEST(TraceLog, ConfigurationIsTheFirstKind1OfAtLeast1128Bytes) {
    vl::test::TempDir dir;
    struct Case {
        std::vector<TraceRecord> records;
        size_t want;  // payload bytes found, 0 for none
    };
    // In the second case 1127 bytes are one too few, and the good record after it is not tried.
    const Case cases[] = {
        {{{10, 0, 0, std::vector<uint8_t>(8)}, {1, 0, 0, config_payload(1200)}}, 1200},
        {{{1, 0, 0, config_payload(1127)}, {1, 0, 0, config_payload()}}, 0},  // the first one decides
        {{{1, 0, 0, config_payload()}}, 1128},
        {{{2, 0, 1, std::vector<uint8_t>(24)}}, 0},
    };
    for (const Case& c : cases) {
        vl::test::write_bytes(dir.file("c.bin"), vl::test::trace_bytes(c.records));
        std::vector<uint8_t> cfg;
        EXPECT_EQ(vl::kova_log_config(dir.file("c.bin"), cfg), c.want != 0);
        // The whole payload is handed over, so 1200 bytes are not shortened to 1128; without a
        // configuration the vector stays empty.
        EXPECT_EQ(cfg.size(), c.want);
        if (c.want) {
            EXPECT_EQ(cfg, config_payload(static_cast<uint32_t>(c.want)));
        }
    }
    auto cut = vl::test::trace_bytes({{1, 0, 0, config_payload()}});
    // One byte off the end leaves the record incomplete, so it does not count even though its
    // header announces 1128 bytes.
    cut.pop_back();
    vl::test::write_bytes(dir.file("cut.bin"), cut);
    std::vector<uint8_t> cfg;
    EXPECT_FALSE(vl::kova_log_config(dir.file("cut.bin"), cfg));
}

TEST(TraceLog, ConfigurationLogReplacesItsPathAtomically) {
    namespace fs = std::filesystem;
    vl::test::TempDir dir;
    const auto cfg = config_payload();
    // A link at the output path stays: the file it points to is replaced.
    vl::test::write_text(dir.file("target"), "old");
    fs::create_symlink(dir.file("target"), dir.file("config.bin"));
    std::string error;
    ASSERT_TRUE(vl::write_config_log(dir.file("config.bin"), cfg.data(), 1128, &error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir.file("config.bin")));
    // The log is a single kind 1 record for frame 0, with no end record after it.
    EXPECT_EQ(vl::test::read_trace_file(dir.file("target")), (std::vector<TraceRecord>{{1, 0, 0, cfg}}));
    EXPECT_EQ(fs::file_size(dir.file("config.bin")), 8u + 12u + 1128u);

    // A missing folder is not made; the call fails and names the path in its error.
    EXPECT_FALSE(vl::write_config_log(dir.file("no/such/folder/c.bin"), cfg.data(), 1128, &error));
    EXPECT_NE(error.find("no/such/folder/c.bin"), std::string::npos);
    // The two entries are the target and the link to it; a temporary file left by either call
    // would make a third.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2) << "no leftovers";
}

TEST(TraceFrames, FixtureFramesFollowTheWritersOrder) {
    vl::test::FrameSpec s;
    s.frame = 3;
    s.first = std::vector<uint8_t>(24);
    auto plain = vl::test::frame_records(s);
    ASSERT_EQ(plain.size(), 38u);  // 37 records and kind 23
    vl::TraceFrameEnd end;
    ASSERT_TRUE(vl::TraceFrameEnd::decode(plain.back().payload.data(), 16, end));
    // The count leaves out the end record that carries it: 38 records, 37 counted.
    EXPECT_EQ(end.records, 37u);
    EXPECT_EQ(end.answered, 1u);
    EXPECT_EQ(end.rival_mask | end.other_mask, 0);
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(static_cast<int32_t>(plain[i].payload.size()), vl::trace_payload_size(plain[i].kind)) << i;

    s.my_car = true;
    s.link = true;
    s.rivals_true = 0x4;
    s.answered = {41};
    auto full = vl::test::frame_records(s);
    ASSERT_TRUE(vl::TraceFrameEnd::decode(full.back().payload.data(), 16, end));
    EXPECT_EQ(end.records, full.size() - 1);
    // The link record comes after the split line and directly before the frame end, so both are
    // looked up from the back.
    EXPECT_EQ(full[full.size() - 2].kind, vl::kTraceLink);
    EXPECT_EQ(full[full.size() - 3].kind, vl::kTraceSplitLine);
    EXPECT_EQ(end.rival_mask, 0x4);
    // The plain frame has bit 0 alone; the settings above add bits 7 and 31. Bit 31 is why the
    // constants are unsigned.
    EXPECT_EQ(end.answered, 1u | 1u << 7 | 1u << 31);
    uint8_t encoded[16];
    // Encoding the decoded values again must give the same 16 bytes, which shows that decoding
    // loses nothing.
    end.encode(encoded);
    EXPECT_EQ(std::vector<uint8_t>(encoded, encoded + 16), full.back().payload);
}

TEST(TraceFrames, InMemoryRecordsAppendAndWalk) {
    // The native engine keeps a step's records back to back in memory, without a stream header.
    const auto frame = vl::test::frame_records({.frame = 2, .first = std::vector<uint8_t>(24, 9), .my_car = true});
    std::vector<uint8_t> bytes;
    for (const TraceRecord& r : frame)
        vl::trace_append(bytes, r.kind, r.sub, r.frame, r.payload.data(), static_cast<uint32_t>(r.payload.size()));
    EXPECT_EQ(bytes, vl::test::trace_bytes(frame, false));
    // The whole buffer, one byte less, and 11 bytes, which is one short of a record header.
    for (size_t cut : {bytes.size(), bytes.size() - 1, size_t{11}}) {
        size_t pos = 0, n = 0;
        vl::RecordView r;
        // The walk moves pos forward and stops when what is left before cut is not a whole record.
        // The vector keeps its full size, so a walk that ignored cut would show up as one record
        // too many.
        while (vl::trace_next(bytes.data(), cut, pos, r)) {
            EXPECT_EQ(r.header.kind, frame[n].kind);
            EXPECT_EQ(std::vector<uint8_t>(r.payload, r.payload + r.header.length), frame[n].payload);
            ++n;
        }
        // One missing byte costs just the last record, and 11 bytes give none.
        EXPECT_EQ(n, cut == bytes.size() ? frame.size() : cut == 11 ? 0 : frame.size() - 1) << cut;
    }
}

}  // namespace
