// The direct link between hosts: two kova_rire processes in lockstep over a FIFO pair, one host against
// the test acting as its peers (delay, loss, two peers, the dump, a peer that stops), and the refusals of
// the set-up.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "fixtures/input_scripts.h"
#include "fixtures/trace_stream.h"
#include "kova_util.h"
#include "standin_layout.h"

namespace vl::kova {
namespace {

using test::KovaGame;
using test::KovaProcess;
using test::write_text;

const std::string kInput = [] {
    const auto p = test::input_payloads(test::script_full_throttle(1))[0];
    return std::string(p.begin(), p.end());
}();

// A linked race's configuration: the stand-in's side, the battle block's opening word, the peer slots.
std::string link_config(uint32_t side, int32_t opens_in_first, const std::vector<int32_t>& slots) {
    std::string c = test::script_config(0, 0, 0, 0, side);
    test::put_i32(c, 260, opens_in_first);
    test::put_i32(c, 264, static_cast<int32_t>(slots.size()));
    for (size_t i = 0; i < slots.size(); ++i) test::put_i32(c, 268 + 4 * i, slots[i]);
    return c;
}

// The first 8 bytes of the peer link buffers 1..4 as the stand-in shows them in its cut-in output.
std::map<uint32_t, std::string> peer_views(const std::string& out, int buffer) {
    std::map<uint32_t, std::string> views;
    for (const auto& r : test::parse_trace({out.begin(), out.end()}))
        if (r.kind == 30) views[r.frame] = std::string(r.payload.begin() + 8 * buffer, r.payload.begin() + 8 * buffer + 8);
    return views;
}

// What the stand-in puts first into its own link block.
std::string block_head(uint32_t side, uint32_t frame) {
    std::string s = "LNK";
    s += static_cast<char>(side);
    s.append(reinterpret_cast<const char*>(&frame), 4);
    return s;
}

// Whether the loss pattern drops the peers' blocks of frame n: the upper half of n times 0x9E3779B1
// (modulo 2^32), modulo 100, below the percentage.
bool dropped(uint32_t n, int loss) {
    const uint32_t h = static_cast<uint32_t>(uint64_t{n} * 0x9E3779B1u) >> 16;
    return static_cast<int>(h % 100) < loss;
}

TEST(KovaLink, TwoHostsRunInLockstepWithTheDelayAndTheDump) {
    VL_NEED_STANDIN();
    KovaGame g;
    const std::string a_to_b = g.tmp.file("a_to_b"), b_to_a = g.tmp.file("b_to_a");
    ASSERT_EQ(mkfifo(a_to_b.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(b_to_a.c_str(), 0600), 0);
    const std::string config_a = g.tmp.file("a.bin"), config_b = g.tmp.file("b.bin");
    write_text(config_a, test::trace_log({{1, 0, 0, link_config(1, 1, {0})}}));  // opens link-in first
    write_text(config_b, test::trace_log({{1, 0, 0, link_config(2, 0, {0})}}));
    KovaProcess a({g.dll, g.tmp.file("wa"), config_a, "--link-in", b_to_a, "--link-out", a_to_b, "--link-delay", "3",
                   "--link-dump", "dump.bin"},
                  g.tmp.path());
    KovaProcess b({g.dll, g.tmp.file("wb"), config_b, "--link-in", a_to_b, "--link-out", b_to_a, "--link-delay", "3"},
                  g.tmp.path());
    ASSERT_EQ(a.read_frames(1), 1u);
    ASSERT_EQ(b.read_frames(1), 1u);
    const uint32_t frames = 8;
    for (uint32_t n = 1; n <= frames; ++n) {
        ASSERT_TRUE(a.write(kInput));
        ASSERT_TRUE(b.write(kInput));
        ASSERT_EQ(a.read_frames(n + 1), n + 1);
        ASSERT_EQ(b.read_frames(n + 1), n + 1);
    }
    const auto ra = a.finish(), rb = b.finish();
    EXPECT_EQ(ra.status, 0) << ra.err;
    EXPECT_EQ(rb.status, 0) << rb.err;

    // Frame n sees what the other host sent after its frame n - 3; nothing before frame 3.
    const auto seen_by_a = peer_views(ra.out, 1), seen_by_b = peer_views(rb.out, 1);
    for (uint32_t n = 0; n <= frames; ++n) {
        EXPECT_EQ(seen_by_a.at(n), n < 3 ? std::string(8, '\0') : block_head(2, n - 3)) << n;
        EXPECT_EQ(seen_by_b.at(n), n < 3 ? std::string(8, '\0') : block_head(1, n - 3)) << n;
    }

    // The dump: per frame (0 first) its number, the peer's 2032-byte area, the peer's 736-byte area, the
    // own 652-byte area (the own link block) and the 4120-byte area (a null pointer: zeros).
    const auto dump = test::read_text(g.tmp.file("wa/dump.bin")).value_or("");
    const size_t entry = 4 + 2768 + 4772;
    ASSERT_EQ(dump.size(), (frames + 1) * entry);
    for (uint32_t n = 0; n <= frames; ++n) {
        const auto* e = reinterpret_cast<const uint8_t*>(dump.data()) + n * entry;
        EXPECT_EQ(test::le(e, 4), n);
        EXPECT_EQ(e[4 + 100], static_cast<uint8_t>(100 * 7 + 1));
        EXPECT_EQ(e[4 + 2032], 0xA1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e) + 4 + 2768, 8), block_head(1, n));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e) + entry - 4120, 4120), std::string(4120, '\0'));
    }
}

// A delay of no frames is taken: the hosts race linked, and no peer block is ever applied, since the block
// of frame n arrives only after frame n.
TEST(KovaLink, ADelayOfNoFramesRacesWithoutApplyingPeerBlocks) {
    VL_NEED_STANDIN();
    KovaGame g;
    const std::string a_to_b = g.tmp.file("a_to_b"), b_to_a = g.tmp.file("b_to_a");
    ASSERT_EQ(mkfifo(a_to_b.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(b_to_a.c_str(), 0600), 0);
    const std::string config_a = g.tmp.file("a.bin"), config_b = g.tmp.file("b.bin");
    write_text(config_a, test::trace_log({{1, 0, 0, link_config(1, 1, {0})}}));
    write_text(config_b, test::trace_log({{1, 0, 0, link_config(2, 0, {0})}}));
    KovaProcess a({g.dll, g.tmp.file("wa"), config_a, "--link-in", b_to_a, "--link-out", a_to_b, "--link-delay", "0"},
                  g.tmp.path());
    KovaProcess b({g.dll, g.tmp.file("wb"), config_b, "--link-in", a_to_b, "--link-out", b_to_a, "--link-delay", "0"},
                  g.tmp.path());
    ASSERT_EQ(a.read_frames(1), 1u);
    ASSERT_EQ(b.read_frames(1), 1u);
    const uint32_t frames = 4;
    for (uint32_t n = 1; n <= frames; ++n) {
        ASSERT_TRUE(a.write(kInput));
        ASSERT_TRUE(b.write(kInput));
        ASSERT_EQ(a.read_frames(n + 1), n + 1);
        ASSERT_EQ(b.read_frames(n + 1), n + 1);
    }
    const auto ra = a.finish(), rb = b.finish();
    ASSERT_EQ(ra.status, 0) << ra.err;
    ASSERT_EQ(rb.status, 0) << rb.err;
    const auto seen_by_a = peer_views(ra.out, 1), seen_by_b = peer_views(rb.out, 1);
    for (uint32_t n = 0; n <= frames; ++n) {
        EXPECT_EQ(seen_by_a.at(n), std::string(8, '\0')) << n;
        EXPECT_EQ(seen_by_b.at(n), std::string(8, '\0')) << n;
    }
}

// The test as the peers of one host: it opens the FIFOs in the host's order, takes the host's block after
// each frame and answers with one block per peer.
class PeerSide {
public:
    PeerSide(const std::string& from_host, const std::string& to_host) {
        from_ = open(from_host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // lets the host's open go on
        for (int i = 0; i < 60000 && to_ < 0; ++i) {
            to_ = open(to_host.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (to_ < 0 && errno == ENXIO) usleep(1000);  // the host has not opened its end yet
            else if (to_ < 0) break;
        }
        for (int fd : {from_, to_})
            if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    ~PeerSide() {
        stop_sending();
        if (from_ >= 0) close(from_);
    }
    bool ok() const { return from_ >= 0 && to_ >= 0; }
    std::string take() {
        std::string block(652, '\0');
        size_t at = 0;
        while (at < block.size()) {
            const ssize_t n = read(from_, block.data() + at, block.size() - at);
            if (n <= 0) return {};
            at += static_cast<size_t>(n);
        }
        return block;
    }
    bool send(const std::string& bytes) { return ::write(to_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()); }
    void stop_sending() {
        if (to_ >= 0) close(to_);
        to_ = -1;
    }

private:
    int from_ = -1;
    int to_ = -1;
};

std::string peer_block(char who, uint32_t exchange) {
    std::string b(652, who);
    b.replace(0, 4, std::string(reinterpret_cast<const char*>(&exchange), 4));
    return b;
}

TEST(KovaLink, LossDropsTheSameFramesOnEveryHostAndTwoPeersFillTheirSlots) {
    VL_NEED_STANDIN();
    for (int loss : {0, 30, 100}) {
        SCOPED_TRACE("loss " + std::to_string(loss));
        KovaGame g;
        const std::string out = g.tmp.file("out"), in = g.tmp.file("in");
        ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
        ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
        write_text(g.config, test::trace_log({{1, 0, 0, link_config(3, 0, {0, 2})}}));  // peers in buffers 1 and 3
        auto args = g.args();
        args.insert(args.end(), {"--link-in", in, "--link-out", out, "--link-loss", std::to_string(loss),
                                 "--link-dump", "dump.bin"});
        KovaProcess host(args, g.tmp.path());
        PeerSide peers(out, in);
        ASSERT_TRUE(peers.ok());
        const uint32_t frames = 12;
        for (uint32_t n = 0; n <= frames; ++n) {
            if (n) {
                ASSERT_TRUE(host.write(kInput));
            }
            ASSERT_EQ(host.read_frames(n + 1), n + 1);
            EXPECT_EQ(peers.take().substr(0, 8), block_head(3, n)) << "the host's block after frame " << n;
            ASSERT_TRUE(peers.send(peer_block('p', n) + peer_block('q', n)));
        }
        const auto r = host.finish();
        EXPECT_EQ(r.status, 0) << r.err;

        const auto first = peer_views(r.out, 1), second = peer_views(r.out, 3);
        std::string want_first(8, '\0'), want_second(8, '\0');
        for (uint32_t n = 1; n <= frames; ++n) {
            if (!dropped(n, loss)) {
                want_first = peer_block('p', n - 1).substr(0, 8);
                want_second = peer_block('q', n - 1).substr(0, 8);
            }
            EXPECT_EQ(first.at(n), want_first) << n;
            EXPECT_EQ(second.at(n), want_second) << n;
        }
        EXPECT_EQ(test::read_text(g.work + "/dump.bin").value_or("").size(), (frames + 1) * size_t{4 + 5536 + 4772});
    }
}

TEST(KovaLink, PeerThatStopsSendingEndsTheHost) {
    VL_NEED_STANDIN();
    KovaGame g;
    const std::string out = g.tmp.file("out"), in = g.tmp.file("in");
    ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
    write_text(g.config, test::trace_log({{1, 0, 0, link_config(1, 0, {1})}}));
    auto args = g.args();
    args.insert(args.end(), {"--link-in", in, "--link-out", out});
    KovaProcess host(args, g.tmp.path());
    PeerSide peer(out, in);
    ASSERT_TRUE(peer.ok());
    ASSERT_EQ(host.read_frames(1), 1u);
    peer.take();
    peer.stop_sending();
    const auto r = host.finish();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kova_rire: fatal: link: the other side stopped\n"), std::string::npos) << r.err;
    EXPECT_EQ(test::parse_trace({r.out.begin(), r.out.end()}).back().kind, 23) << "no end record after a broken link";
}

TEST(KovaLink, SetUpRefusesBadPeersAndNeedsBothFifos) {
    VL_NEED_STANDIN();
    struct Case {
        std::vector<int32_t> slots;
        const char* message;
    };
    const Case cases[] = {
        {{}, "link: Battle.nRivalNum is not 1..3"},
        {{0, 1, 2, 3}, "link: Battle.nRivalNum is not 1..3"},
        {{0, 4}, "link: a peer slot of the battle block is not 0..3"},
        {{-1}, "link: a peer slot of the battle block is not 0..3"},
    };
    for (const auto& c : cases) {
        KovaGame g;
        write_text(g.config, test::trace_log({{1, 0, 0, link_config(0, 0, c.slots)}}));
        auto args = g.args();
        args.insert(args.end(), {"--link-in", "in", "--link-out", "out"});
        const auto r = test::run_kova_rire(args, g.tmp.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(std::string("kova_rire: fatal: ") + c.message + "\n"), std::string::npos) << r.err;
    }
    // One FIFO alone sets up nothing: the race runs unlinked.
    KovaGame g;
    auto args = g.args();
    args.insert(args.end(), {"--link-in", "no-such-fifo"});
    const auto r = test::run_kova_rire(args, g.tmp.path());
    EXPECT_EQ(r.status, 0) << r.err;
}

// A link file that cannot be used ends the host with its reason: the FIFOs and the dump before the trace
// header, a link-out that refuses the first block after the Init frame.
TEST(KovaLink, LinkFilesThatCannotBeUsedEndTheHost) {
    VL_NEED_STANDIN();
    struct Case {
        std::vector<std::string> args;
        const char* message;
        bool before_header;
    };
    const Case cases[] = {
        {{"--link-in", "no-such-fifo", "--link-out", "out.bin"}, "link: cannot open the FIFOs", true},
        {{"--link-in", "/dev/zero", "--link-out", "out.bin", "--link-dump", "none/dump.bin"},
         "cannot open the --link-dump file", true},
        {{"--link-in", "/dev/zero", "--link-out", "/dev/full"}, "link: write failed", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        KovaGame g;
        write_text(g.config, test::trace_log({{1, 0, 0, link_config(0, 0, {0})}}));
        auto args = g.args();
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = test::run_kova_rire(args, g.tmp.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1), std::string("kova_rire: fatal: ") + c.message + "\n")
            << r.err;
        if (c.before_header) {
            EXPECT_EQ(r.out, "");
        } else {
            const auto records = test::parse_trace({r.out.begin(), r.out.end()});
            ASSERT_FALSE(records.empty());
            EXPECT_EQ(records.back().kind, 23) << "the Init frame, then nothing";
            EXPECT_EQ(records.back().frame, 0u);
        }
    }
}

}  // namespace
}  // namespace vl::kova
