// Two native-backed test hosts racing a linked versus race over the logic host program's FIFO link: they
// stay in step and give, record for record, the streams of the same pair joined in one process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "drive/trace_log.h"
#include "fixtures/input_scripts.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"
#include "sim/link/linked_pair.h"

namespace link_test {
namespace {

using vl::test::ProgramOutcome;

// The handshake, the count-down and 1,200 racing frames.
constexpr int kSteps = 1600;

std::vector<vl::CGameInput> race_inputs(int steps) { return vl::test::script_steering_sine(steps, 240, 0.125f); }

struct HostRun {
    ProgramOutcome outcome;
    std::vector<TraceRecord> streams[2];
    std::string errors[2];
    std::string dumps[2];  // with `dump`: each host's --link-dump file
};

// The pair's machines as two hosts started together, joined by two FIFOs, each told its inputs with an
// empty peer mask on standard input (link play's relay stays silent: the blocks travel on the FIFOs).
HostRun run_hosts(LinkedPair& pair, const std::vector<vl::CGameInput>& inputs,
                  const std::vector<std::string>& extra = {}, bool dump = false) {
    HostRun run;
    vl::test::TempDir dir;
    const std::string fifo[2] = {dir.file("to_0"), dir.file("to_1")};
    for (const std::string& f : fifo)
        if (::mkfifo(f.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << f;
    std::string script;
    for (int m = 0; m < 2; ++m) {
        LinkedSide& s = pair.side[m];
        const std::string n = std::to_string(m);
        const std::string config = dir.file("config_" + n), input = dir.file("input_" + n);
        EXPECT_TRUE(vl::write_config_log(config, s.kit.config.bytes.data(), vl::ConfigPlay::kBytes));
        std::vector<uint8_t> bytes;
        for (const vl::CGameInput& in : inputs) {
            bytes.insert(bytes.end(), in.bytes(), in.bytes() + vl::kGameInputBytes);
            bytes.insert(bytes.end(), 4, 0);
        }
        vl::test::write_bytes(input, bytes);
        // Each host has its own time limit: one left waiting on a FIFO must not outlive the test.
        std::string line = "timeout 100 \"$0\" '" + s.kit.module_path() + "' '" + s.kit.work_dir() + "' '" + config +
                           "' --link 1 --link-in '" + fifo[m] + "' --link-out '" + fifo[1 - m] + "'";
        for (const std::string& e : extra) line += " '" + e + "'";
        if (dump) line += " --link-dump '" + dir.file("dump_" + n) + "'";
        line += " < '" + input + "' > '" + dir.file("out_" + n) + "' 2> '" + dir.file("err_" + n) + "'";
        script += m == 0 ? line + " & first=$!\n" : line + "; second=$?; wait $first; exit $(( $? * 16 + second ))\n";
    }
    vl::test::ProgramRun r;
    r.program = "/bin/sh";
    r.args = {"-c", script, vl::test::bin_program("native_host")};
    r.env_drop = {"VL_TEST_HOST_", "KOVA_RIRE_FILL="};
    r.env_set = {"VL_TEST_HOST_PARTS=native"};
    run.outcome = vl::test::run_program(r);
    for (int m = 0; m < 2; ++m) {
        const std::string n = std::to_string(m);
        run.errors[m] = vl::test::read_text(dir.file("err_" + n)).value_or("");
        if (dump) run.dumps[m] = vl::test::read_text(dir.file("dump_" + n)).value_or("");
        const std::string out = vl::test::read_text(dir.file("out_" + n)).value_or("");
        run.streams[m] = vl::test::parse_trace(std::vector<uint8_t>(out.begin(), out.end()));
    }
    return run;
}

TEST(LinkedHosts, TwoHostsOverTheFifoLinkGiveTheStreamsOfThePairInOneProcess) {
    const std::vector<vl::CGameInput> inputs = race_inputs(kSteps);
    LinkedPair pair;
    pair.run(inputs);
    for (const LinkedSide& s : pair.side) ASSERT_EQ(s.failure, "") << "after " << s.steps << " steps";

    LinkedPair hosts;  // its kits only: the module, the work folders and the configurations
    const HostRun run = run_hosts(hosts, inputs);
    ASSERT_FALSE(run.outcome.timed_out);
    ASSERT_EQ(run.outcome.status, 0) << run.errors[0] << run.errors[1];
    for (int m = 0; m < 2; ++m) {
        // The address words sit at the same places in both processes' records.
        const vl::test::AddressWords words = address_words(pair.side[m].records, pair.side[m].seq);
        ASSERT_EQ(run.streams[m].size(), pair.side[m].records.size()) << m;
        EXPECT_EQ(vl::test::trace_diff(vl::test::without_addresses(run.streams[m], words),
                                       vl::test::without_addresses(pair.side[m].records, words)),
                  "")
            << m;
    }
}

// The link option's own paths: a delay of 0 frames and a link that loses every frame's blocks both leave the
// hosts racing without ever connecting (no peer block is ever applied); the dump holds, frame by frame from
// Init's, the race's own link block as the frame's link record shows it.
TEST(LinkedHosts, ADelayOfNoFramesALinkThatLosesEverythingAndTheDump) {
    const std::vector<vl::CGameInput> inputs = race_inputs(40);
    LinkedPair no_delay_hosts;
    const HostRun no_delay = run_hosts(no_delay_hosts, inputs, {"--link-delay", "0"});
    ASSERT_EQ(no_delay.outcome.status, 0) << no_delay.errors[0] << no_delay.errors[1];
    LinkedPair hosts;
    const HostRun run = run_hosts(hosts, inputs, {"--link-loss", "100"}, true);
    ASSERT_EQ(run.outcome.status, 0) << run.errors[0] << run.errors[1];
    LinkedPair pair;
    pair.run(inputs);
    // The link frame that a machine sends advances only while it is connected: in one process it has by the
    // last step, over a link that loses everything it never moves from the first step's.
    const auto link_frame = [](const std::vector<TraceRecord>& records, uint32_t step) {
        const TraceRecord* r = find(records, vl::kTraceLink, step);
        int32_t frame = -1;
        if (r) std::memcpy(&frame, r->payload.data() + 0x34, 4);
        return frame;
    };
    for (int m = 0; m < 2; ++m) {
        EXPECT_GT(link_frame(pair.side[m].records, 40), link_frame(pair.side[m].records, 1) + 20) << m;
        for (const HostRun* r : {&run, &no_delay}) {
            EXPECT_EQ(link_frame(r->streams[m], 40), link_frame(r->streams[m], 1)) << m;
            EXPECT_NE(link_frame(r->streams[m], 1), -1) << m;
        }
    }
    constexpr size_t kEntry = 4 + 2032 + 736 + 652 + 4120;  // one peer
    constexpr size_t kOwnBlock = 4 + 2032 + 736;
    for (int m = 0; m < 2; ++m) {
        const std::string& dump = run.dumps[m];
        ASSERT_EQ(dump.size(), 41 * kEntry) << m;
        for (uint32_t f = 0; f <= 40; ++f) {
            const char* entry = dump.data() + f * kEntry;
            uint32_t frame;
            std::memcpy(&frame, entry, 4);
            EXPECT_EQ(frame, f);
            const TraceRecord* link = find(run.streams[m], vl::kTraceLink, f);
            ASSERT_TRUE(link) << f;
            EXPECT_EQ(std::memcmp(entry + kOwnBlock, link->payload.data(), 652), 0) << m << " frame " << f;
        }
    }
}

}  // namespace
}  // namespace link_test
