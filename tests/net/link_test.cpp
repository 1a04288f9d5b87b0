/*
 * Tests the cabinets' link from its plain functions (checksum, framing, status merging, room
 * tokens) up to whole LocalLink objects that talk over real UDP sockets on loopback. A live test
 * opens links, puts datagrams on the wire through another LocalLink or a raw Udp socket, calls
 * poll() to take them in, then reads the link's public tables and counters. Where time matters the
 * links run on a clock the test moves, while the waits in poll() and receive() pass in real time.
 * Log lines are checked as well: standard error is captured around the calls, and one capture must
 * end before the next begins.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "fixtures/udp_port.h"
#include "fixtures/run_program.h"
#include "net/local_link.h"
#include "net/pb.h"

namespace vl::net {
namespace {

// Takes the bytes as numbers, so a frame can hold zero bytes: a string made from a plain literal
// would end at the first one.
std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out += char(b);
    return out;
}

// A plain UDP socket on 127.0.0.1 for the test's side of the wire: a raw sender, a fake peer or relay.
class Udp {
public:
    Udp() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t size = sizeof a;
        // The bind above asked for port 0, so the system chose a free port; it is known only by
        // reading the socket's name back.
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
    }
    ~Udp() { ::close(fd_); }
    int port() const { return port_; }
    // Sends from the bound socket, so the receiver sees port() as the source. The relay tests need
    // this, because the link tells its relay from a stranger by where a datagram comes from. The
    // result of sendto is not looked at; a datagram that fails to leave shows up later as a poll
    // or receive that finds nothing.
    void send(int port, const std::string& data) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(uint16_t(port));
        ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // The next datagram, with the sender's port; nothing after a minute (a sender that never sends).
    std::optional<std::string> receive(int* from_port = nullptr) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0) return std::nullopt;
        // Larger than any UDP payload over IPv4 can be, so no datagram is cut short and a
        // comparison covers all of it.
        char buffer[65536];
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 0) return std::nullopt;
        if (from_port) *from_port = ntohs(from.sin_port);
        return std::string(buffer, size_t(n));
    }
    // True only if the whole wait passes with nothing to read. A datagram that does come is left
    // in the socket for the next receive(), and a failing poll (-1) counts as not quiet. The wait
    // is real time: a test that moves a fake clock must still give the sender time to act.
    bool quiet(int milliseconds = 50) {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, milliseconds) == 0;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

int free_udp_port() { return test::free_port(); }

// In seconds. The tests share it and it is not put back between them, so a test either sets it
// first or relies on differences alone.
double g_now = 1000;
double fake_clock() { return g_now; }

// Settings for a link without a relay. Multicast is off, so what it sends goes to the listed peers
// alone; with an empty list the link serves as a listener. A peer is written as an address, with
// or without ":port".
LinkConfig direct(int node, int group, int port, std::vector<std::string> peers) {
    LinkConfig c;
    c.node = node;
    c.group = group;
    c.port = port;
    c.multicast = false;
    c.peers = std::move(peers);
    return c;
}

// The digits 1 to 9 are the customary check input for CRCs, and 0x0376E6E7 is the result for this
// variant: most significant bit first, started from all ones, not inverted at the end. Empty input
// therefore gives back the start value, 0xFFFFFFFF. The missing inversion is also what lets a
// result be passed in as the start for the next piece.
TEST(LinkCheck, Crc32MostSignificantBitFirst) {
    EXPECT_EQ(link_crc("123456789", 9), 0x0376E6E7u);
    EXPECT_EQ(link_crc("", 0), 0xFFFFFFFFu);
    EXPECT_EQ(link_crc("\0\0\0\0", 4), 0xC704DD7Bu) << "no final inversion";
    EXPECT_EQ(link_crc("56789", 5, link_crc("1234", 4)), 0x0376E6E7u) << "continued from a running value";

    const std::string frame = link_frame(1, 2, false, "\x08\x01", 2);
    // Group 1, node 2, then the length L = 6, which counts the 2 payload bytes and the 4 check
    // bytes, so the frame is L + 4 = 10 bytes. The check goes out most significant byte first; in
    // any other order the remainder over the whole frame would not come to 0.
    EXPECT_EQ(frame, bytes({0x01, 0x02, 0x06, 0x00, 0x08, 0x01, 0xFD, 0x2E, 0x44, 0x29}));
    EXPECT_EQ(link_crc(frame.data(), frame.size()), 0u) << "the residue over a frame with its check is 0";
}

TEST(LinkCheck, UnframeChecksEveryBit) {
    const std::string frame = link_frame(1, 2, false, "\x08\x01", 2);
    int32_t group, node;
    bool race;
    const uint8_t* payload;
    size_t length;
    ASSERT_TRUE(link_unframe(frame.data(), frame.size(), &group, &node, &race, &payload, &length));
    EXPECT_EQ(group, 1);
    EXPECT_EQ(node, 2);
    EXPECT_FALSE(race);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(payload), length), "\x08\x01");

    // Ten bytes make 80 single-bit changes. Those in the length byte take different ways to the
    // same refusal: 6 becomes 7 and points past the end, becomes 2 and is below the 4 check bytes,
    // or becomes 4 and the check is read from the wrong place.
    for (size_t bit = 0; bit < frame.size() * 8; ++bit) {
        std::string bad = frame;
        bad[bit / 8] = char(bad[bit / 8] ^ (1 << (bit % 8)));
        EXPECT_FALSE(link_unframe(bad.data(), bad.size(), &group, &node, &race, &payload, &length)) << bit;
    }
    // Bytes behind the frame's own end are passed over and do not count in the payload length. A
    // status datagram relies on this: it carries the sender's instance as a trailer after the
    // frame.
    const std::string longer = frame + "trailing";
    EXPECT_TRUE(link_unframe(longer.data(), longer.size(), &group, &node, &race, &payload, &length));
    EXPECT_EQ(length, 2u);

    const std::string race_frame = link_frame(129, 3, true, "", 0);
    ASSERT_TRUE(link_unframe(race_frame.data(), race_frame.size(), &group, &node, &race, &payload, &length));
    EXPECT_EQ(group, 1) << "only 7 bits of the group travel";
    EXPECT_TRUE(race);
    EXPECT_EQ(length, 0u);

    // The largest status payload fills a datagram to exactly kDatagramMax. One byte more is
    // refused although the frame inside is intact, so the size limit comes on top of the tolerance
    // for trailing bytes.
    const std::string largest = link_frame(1, 0, false, std::string(kStatusPayloadMax, 'a').data(), kStatusPayloadMax);
    EXPECT_EQ(largest.size(), kDatagramMax);
    EXPECT_TRUE(link_unframe(largest.data(), largest.size(), &group, &node, &race, &payload, &length));
    const std::string too_large = largest + "x";
    EXPECT_FALSE(link_unframe(too_large.data(), too_large.size(), &group, &node, &race, &payload, &length));
    // Four header bytes and four check bytes make 8 the smallest frame, the one with an empty
    // payload; 7 bytes cannot hold it.
    EXPECT_FALSE(link_unframe(frame.data(), 7, &group, &node, &race, &payload, &length));
    std::string short_length = frame;
    short_length[2] = 3;  // L below 4
    EXPECT_FALSE(link_unframe(short_length.data(), short_length.size(), &group, &node, &race, &payload, &length));
    std::string past_end = frame;
    past_end[2] = 7;  // L + 4 beyond the datagram
    EXPECT_FALSE(link_unframe(past_end.data(), past_end.size(), &group, &node, &race, &payload, &length));
}

TEST(LinkStatus, MergeKeepsFieldsTheSenderLeftOut) {
    const std::string stored = pb::Writer().s(1, "a").s(2, "b").bytes;
    const std::string received = pb::Writer().s(2, "c").s(3, "d").bytes;
    // Kept fields come first in their old order and the received ones follow: field 1 stays "a",
    // field 2 goes from "b" to "c", field 3 is new. The order matters beyond looks, since trimming
    // takes the front of the text to be the oldest.
    EXPECT_EQ(merge_status(stored, received), pb::Writer().s(1, "a").s(2, "c").s(3, "d").bytes);
    // Kept fields stay byte for byte, a 64-bit fixed one included; duplicates of a replaced number all go.
    const std::string with_fixed = bytes({0x09, 1, 2, 3, 4, 5, 6, 7, 8, 0x10, 0x01, 0x10, 0x02});
    EXPECT_EQ(merge_status(with_fixed, bytes({0x10, 0x05})), bytes({0x09, 1, 2, 3, 4, 5, 6, 7, 8, 0x10, 0x05}));
    EXPECT_EQ(merge_status("", received), received);
    EXPECT_EQ(merge_status(bytes({0x0B}), received), received) << "a stored text that does not parse";
    // When either side does not parse, nothing is merged and the received text stands alone, as it
    // came. A bad received status thus also replaces the good fields stored before it.
    EXPECT_EQ(merge_status(stored, bytes({0x12, 0x09})), bytes({0x12, 0x09})) << "a received text that does not parse";
    EXPECT_EQ(merge_status(stored, ""), stored);
}

// `count` varint fields numbered from `first` on, each holding its own number.
std::string numbered(uint64_t first, uint64_t count) {
    // Statuses can be joined by plain concatenation, so expected results are written as sums:
    // numbered(1, 4) + numbered(8, 5) is fields 1 to 4 followed by 8 to 12.
    pb::Writer w;
    for (uint64_t n = first; n < first + count; ++n) w.u(n, n);
    return w.bytes;
}

TEST(LinkStatus, MergeKeepsEachNodesStatusWithinBounds) {
    const std::string long_text(kStatusFieldBytes, 'x');  // the whole field: above the bound by its head
    const std::string fits(kStatusFieldBytes - 3, 'y');   // number, two length bytes and text: the bound
    struct Case {
        const char* what;
        std::string stored, received, merged;
        bool trimmed;
    };
    // The first row keeps 1 to 4 and 8 to 12 and appends 5 to 7, still 12 fields. In the second,
    // 64 stored and 10 new make 74, so the 10 oldest go and 11 to 64 remain. A received status
    // that is too long by itself is cut at its end instead: of 104 fields the first 64 stay. A
    // field that is too large is left out alone, and its neighbours are still merged.
    const Case cases[] = {
        {"a machine's own status passes whole", numbered(1, 12), numbered(5, 3),
         numbered(1, 4) + numbered(8, 5) + numbered(5, 3), false},
        {"new field numbers push the oldest out", numbered(1, kStatusFieldsMax), numbered(1000, 10),
         numbered(11, kStatusFieldsMax - 10) + numbered(1000, 10), true},
        {"a received status alone is bounded too", "", numbered(1, kStatusFieldsMax + 40),
         numbered(1, kStatusFieldsMax), true},
        {"a field above the text bound is left out", numbered(1, 2), pb::Writer().s(3, long_text).u(4, 4).bytes,
         numbered(1, 2) + numbered(4, 1), true},
        {"a field at the bound is kept", "", pb::Writer().s(3, fits).bytes, pb::Writer().s(3, fits).bytes, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so a merge_status that left the flag
        // unwritten would fail the row, also where nothing is trimmed.
        bool trimmed = !c.trimmed;
        EXPECT_EQ(merge_status(c.stored, c.received, &trimmed), c.merged) << c.what;
        EXPECT_EQ(trimmed, c.trimmed) << c.what;
    }
    // A peer sending ever new field numbers keeps its status at the bound, however long it goes on.
    std::string status;
    // 2000 rounds of 50 new numbers each. From the second round on the status is full: 14 fields
    // of the round before and the 50 new ones make 64. The last round brings 99951 to 100000.
    for (uint64_t n = 1; n < 100000; n += 50) status = merge_status(status, numbered(n, 50));
    pb::Message m;
    ASSERT_TRUE(m.parse(status));
    EXPECT_EQ(m.fields.size(), kStatusFieldsMax);
    EXPECT_EQ(m.fields.back().number, 100000) << "the newest fields are kept";
}

TEST(LinkDirect, APeerBeyondTheStatusBoundsIsCutAndNamedOnce) {
    const int port = free_udp_port();
    LocalLink link;
    link.clock = fake_clock;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(link.open(direct(0, 3, port, {})));
    testing::internal::GetCapturedStderr();
    Udp peer;
    // A fresh capture after the open, so the log can be compared as a whole: a second warning, or
    // one about node 1, would fail the test.
    testing::internal::CaptureStderr();
    // Each round brings 40 numbers not seen before. The first fits; the second makes 80 and is cut
    // by 16, which logs the warning; the 18 rounds after it are cut silently. At the end 1916 to
    // 1939 and 2000 to 2039 are left, 64 fields.
    for (uint64_t n = 1; n <= 20; ++n) {
        const std::string status = numbered(n * 100, 40);
        peer.send(port, link_frame(3, 2, false, status.data(), status.size()));
        ASSERT_EQ(link.poll(1000), 1) << n;
    }
    // A second node within the bounds shows that they are applied to each node by itself: its
    // status stays whole while node 2 is being cut.
    const std::string friendly = numbered(1, 3);
    peer.send(port, link_frame(3, 1, false, friendly.data(), friendly.size()));
    ASSERT_EQ(link.poll(1000), 1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "versus: node 2 sends more status than any machine needs (over 64 fields or 4096 bytes in one): the "
              "rest is dropped\n");
    pb::Message m;
    ASSERT_TRUE(m.parse(link.status[2]));
    EXPECT_EQ(m.fields.size(), kStatusFieldsMax);
    EXPECT_EQ(m.fields.back().number, 2039) << "the newest fields are kept";
    EXPECT_EQ(link.status[1], friendly);
}

TEST(LinkRelay, RoomTokensAndEnvelopes) {
    uint8_t expected[16];
    // Gives 0x00, 0x11, 0x22 and so on up to 0xFF, the same 16 bytes the hex token spells out.
    for (int i = 0; i < 16; ++i) expected[i] = uint8_t(0x11 * i);
    // Base32 of those 16 bytes: 26 letters.
    const std::string base32 = "AAISEM2EKVTHPCEZVK54ZXPO74";
    struct Case {
        std::string text;
        bool ok;
    };
    // A letter holds 5 bits and the token needs 128. 25 letters give 125 bits, one byte short; 26
    // give 130 and 27 give 135, both 16 bytes with less than a byte left over; 28 give 140, enough
    // for a 17th byte, and are refused. Spaces, dashes, closing "=" signs and the case of letters
    // make no difference, but a text of nothing else is no token.
    const Case cases[] = {
        {base32, true},
        {"aaisem2ekvthpcezvk54zxpo74", true},
        {"AAIS EM2E-KVTH PCEZ-VK54 ZXPO 74======", true},
        {base32 + "A", true},  // the 27th letter's bits are ignored
        {base32.substr(0, 25), false},
        {base32 + "AA", false},  // a 17th byte
        {"AAISEM2EKVTHPCEZVK54ZXPO71", false},  // not a base32 letter
        {"00112233445566778899aabbccddeeff", true},
        {"", false},
        {" - ", false},
    };
    for (const Case& c : cases) {
        uint8_t token[16] = {};
        EXPECT_EQ(relay_token(c.text, token), c.ok) << c.text;
        // The accepted row of 32 characters is the hex form; its bytes are compared further down,
        // with upper-case digits.
        if (c.ok && c.text.size() != 32) {
            EXPECT_EQ(std::memcmp(token, expected, 16), 0) << c.text;
        }
    }
    uint8_t hex[16];
    ASSERT_TRUE(relay_token("00112233445566778899AABBCCDDEEFF", hex));
    EXPECT_EQ(std::memcmp(hex, expected, 16), 0);

    // An envelope is 22 bytes of head and then the contents: 6 bytes that end in the kind, and the
    // 16-byte token. The relay tests tell envelopes apart by the kind at index 5 (1 hello, 2 data,
    // 3 leave, 4 the relay's answer) and find the inner frame from index 22.
    const std::string envelope = relay_wrap(2, expected, "xy", 2);
    EXPECT_EQ(envelope.substr(0, 6), std::string("VLRL\x01\x02", 6));
    EXPECT_EQ(envelope.substr(6, 16), std::string(reinterpret_cast<const char*>(expected), 16));
    EXPECT_EQ(envelope.substr(22), "xy");
}

TEST(LinkDirect, TwoLinksExchangeStatusAndRacePackets) {
    const int port_a = free_udp_port(), port_b = free_udp_port();
    LocalLink a, b;
    a.clock = b.clock = fake_clock;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(a.open(direct(0, 1, port_a, {"127.0.0.1:" + std::to_string(port_b)})));
    ASSERT_TRUE(b.open(direct(1, 129, port_b, {"127.0.0.1:" + std::to_string(port_a)})));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("versus: link open: node 0, group 1, port " + std::to_string(port_a) + ", 1 unicast peer(s)\n"),
              std::string::npos)
        << log;

    ASSERT_TRUE(a.send_status(pb::Writer().u(1, 1).s(2, "car").bytes));
    ASSERT_TRUE(a.send_status(pb::Writer().u(1, 2).bytes));  // only what changed
    // One poll may take both datagrams or just the first, depending on when they arrive, so the
    // sum is checked. The second poll then merely waits its 100 ms out.
    EXPECT_EQ(b.poll(1000) + b.poll(100), 2);
    // The second status left out field 2, which is kept from the first; field 1 is replaced and so
    // moves behind it.
    EXPECT_EQ(b.status[0], pb::Writer().s(2, "car").u(1, 2).bytes) << "groups 1 and 129 hear each other";
    EXPECT_EQ(b.heard[0], g_now);
    EXPECT_EQ(b.received, 2u);
    EXPECT_EQ(a.sent, 2u);

    uint8_t data[kRaceDataBytes];
    for (size_t i = 0; i < sizeof data; ++i) data[i] = uint8_t(i * 7);
    ASSERT_TRUE(a.send_race(-5, -1234567890123LL, data));
    // Makes the second packet differ from the first, so the comparison below shows that the data
    // belongs to frame 6 and not to frame -5.
    data[0] ^= 0xFF;
    ASSERT_TRUE(a.send_race(6, 99, data));  // overwrites the unread packet
    b.poll(1000);
    b.poll(100);
    uint8_t got[kRaceDataBytes] = {};
    int32_t frame = 0;
    int64_t time = 0;
    ASSERT_TRUE(b.take_race(0, got, &frame, &time));
    EXPECT_EQ(frame, 6);
    EXPECT_EQ(time, 99);
    EXPECT_EQ(std::memcmp(got, data, sizeof got), 0);
    // The frame and time outputs are optional. A node number out of range, such as the -3 below,
    // is answered with false like a node that has no packet waiting.
    EXPECT_FALSE(b.take_race(0, got, nullptr, nullptr)) << "each packet is handed out once";
    EXPECT_FALSE(b.take_race(-3, got, nullptr, nullptr));

    b.close();
    EXPECT_TRUE(b.status[0].empty()) << "close forgets the nodes";
    // Two statuses and two race packets. The race packet that was overwritten counts as received
    // too.
    EXPECT_EQ(b.received, 4u) << "the counters survive close";
    EXPECT_FALSE(b.send_status("x"));
    EXPECT_EQ(b.poll(0), 0);
}

// A link that its keeper keeps heard, on a clock the test moves (`now`), with the peer `peer` that has had the
// owner's first status (`sent`); standard error is captured.
std::atomic<double> keep_now;
// The test's thread plays the owner. By blocking in peer.receive() or peer.quiet() it stops
// polling, which is what being held up means here, while the keeper works in a thread of its own.
// The link is declared after the peer and so is destroyed first, with the peer's socket still
// open.
struct KeptLink : testing::Test {
    void SetUp() override {
        keep_now = 1000;
        // The keeper reads the clock while the test moves it, hence the atomic.
        link.clock = [] { return keep_now.load(); };
        testing::internal::CaptureStderr();
        ASSERT_TRUE(link.open(direct(0, 1, free_udp_port(), {"127.0.0.1:" + std::to_string(peer.port())})));
        link.keep_heard();
        // Marks the owner's last poll at 1000. The tests count the time held up from this moment,
        // so nothing may move the clock before SetUp ends.
        link.poll(0);
        ASSERT_TRUE(link.send_status(pb::Writer().u(1, 7).bytes));
        // The datagram as it left the socket. What the keeper sends later must equal it byte for
        // byte.
        sent = peer.receive().value_or("");
        ASSERT_FALSE(sent.empty());
    }
    std::atomic<double>& now = keep_now;
    Udp peer;
    LocalLink link;
    std::string sent;
};

// The link's keeper sends the owner's latest status on while the owner, which was sending statuses or race
// packets, is held up in one step (it polls no more); not while it polls on, not once it stopped sending, and
// not for an owner held up beyond the keeper's limit. One held up in its race has its latest race packet sent
// again too. The keeper looks every 100 ms: a quiet peer is judged
// over 300.
TEST_F(KeptLink, TheKeeperSendsTheStatusOnOnlyWhileTheOwnerIsHeldUp) {
    // Half the stall limit has passed since the poll at 1000, which is still too little for the
    // keeper to step in.
    now = 1000 + LocalLink::kKeepStall / 2;
    EXPECT_TRUE(peer.quiet(300)) << "an owner that polled just now is not held up";
    now = 1002;
    EXPECT_EQ(peer.receive().value_or(""), sent) << "held up: the same status again";
    // The clock stands still at 1002, so the next repeat does not fall due however long the real
    // wait is.
    EXPECT_TRUE(peer.quiet(300)) << "once for each kKeepEvery";
    EXPECT_EQ(link.kept(), 1u);
    now = 1000 + LocalLink::kKeepFor + 1;
    EXPECT_TRUE(peer.quiet(300)) << "an owner held up this long is let go";

    link.poll(0);  // the owner polls on at 1016 but sent its last status at 1000
    now = now + 2;
    EXPECT_TRUE(peer.quiet(300)) << "an owner that stopped sending statuses is not kept";
    EXPECT_EQ(link.kept(), 1u);
    EXPECT_EQ(link.kept_race(), 0u) << "an owner held up while it sent statuses only is not sent as racing";

    // A racing owner sends a race packet every step and its status only every 30 steps: one held up after a
    // race packet is kept.
    link.poll(0);
    const uint8_t race[kRaceDataBytes] = {};
    // No status is sent here, so the last one still dates from 1000, far beyond the keeper's
    // limit. The race packet alone makes the owner count as sending again.
    ASSERT_TRUE(link.send_race(1, 1, race));
    const std::string race_sent = peer.receive().value_or("");
    ASSERT_FALSE(race_sent.empty()) << "the race packet";
    now = now + 2;
    // The status goes out ahead of the race packet, and the two receives depend on that order.
    EXPECT_EQ(peer.receive().value_or(""), sent) << "held up after a race packet: the status again";
    EXPECT_EQ(peer.receive().value_or(""), race_sent) << "and the race packet again: only those keep it in the race";
    EXPECT_EQ(link.kept(), 2u);
    EXPECT_EQ(link.kept_race(), 1u);
    const std::string log = testing::internal::GetCapturedStderr();
    // The 2.0 s is the first hold-up, from the poll at 1000 to 1002. The capture has been running
    // since SetUp, so the line is still in it.
    EXPECT_NE(log.find("versus: held up for 2.0 s: the link sends the status on meanwhile\n"), std::string::npos) << log;
}

// An owner held up in a log write that stalls holds standard error's lock: the keeper, which says once that it
// keeps the owner heard, must not wait for that lock, nor hold the link's while it tries, and sends on.
TEST_F(KeptLink, TheKeeperSendsOnWhileTheOwnerHoldsTheLog) {
    // The lock belongs to this thread, so an ordinary write to standard error from the keeper's
    // thread would block until funlockfile. No ASSERT may stand between the two calls: its early
    // return would leave the stream locked.
    flockfile(stderr);  // the owner, held up, is writing its log
    now = 1002;
    const std::string first = peer.receive().value_or("");  // the keeper's first, after which it would say so
    // Moves on by exactly one interval, which makes the second repeat due. It would not come if
    // the keeper were stuck on its log line after the first.
    now = 1002 + LocalLink::kKeepEvery;
    const std::string second = peer.receive().value_or("");
    funlockfile(stderr);
    EXPECT_EQ(first, sent);
    EXPECT_EQ(second, sent) << "the keeper sends on while the log is held";
    EXPECT_EQ(link.kept(), 2u);
    // Ends the capture that SetUp began; left open, it would break the next test that starts one.
    testing::internal::GetCapturedStderr();
}

TEST(LinkDirect, DatagramRule) {
    const int port = free_udp_port();
    LocalLink link;
    link.clock = fake_clock;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(link.open(direct(0, 3, port, {})));
    testing::internal::GetCapturedStderr();
    const std::string race_payload(kRacePayloadBytes, '\x01');
    struct Case {
        const char* what;
        std::string datagram;
        uint64_t received, dropped;
    };
    // Index 4 is the first payload byte, behind the four header bytes, so the header still reads
    // well and the check alone gives the change away.
    std::string corrupt = link_frame(3, 1, false, "\x08\x01", 2);
    corrupt[4] ^= 1;
    // Node 4 may send a status but no race packet, and node 5 is not heard at all. A race packet
    // one byte short passes the frame check and counts as received, then counts as dropped for its
    // size, which is why that row raises both counters.
    const Case cases[] = {
        {"status of node 1", link_frame(3, 1, false, "\x08\x01", 2), 1, 0},
        {"status of node 4", link_frame(3, 4, false, "\x08\x02", 2), 1, 0},
        {"race of node 4", link_frame(3, 4, true, race_payload.data(), race_payload.size()), 0, 1},
        {"status of node 5", link_frame(3, 5, false, "\x08\x03", 2), 0, 1},
        {"other group", link_frame(4, 2, false, "\x08\x04", 2), 0, 1},
        {"corrupt", corrupt, 0, 1},
        {"short race: received, then dropped", link_frame(3, 2, true, race_payload.data(), kRacePayloadBytes - 1), 1, 1},
        {"not a frame", "hello", 0, 1},
    };
    Udp sender;
    for (const Case& c : cases) {
        const uint64_t received = link.received, dropped = link.dropped;
        sender.send(port, c.datagram);
        // poll() counts the datagrams it read, the dropped ones included, so it returns 1 in every
        // row.
        EXPECT_EQ(link.poll(1000), 1) << c.what;
        EXPECT_EQ(link.received - received, c.received) << c.what;
        EXPECT_EQ(link.dropped - dropped, c.dropped) << c.what;
    }
    EXPECT_EQ(link.status[1], "\x08\x01");
    EXPECT_EQ(link.status[4], "\x08\x02");
    // No whole race packet was accepted in the rows above, so nothing is handed out and the
    // outputs can be null.
    for (int n = 0; n < LocalLink::kNodes; ++n) EXPECT_FALSE(link.take_race(n, nullptr, nullptr, nullptr)) << n;
}

TEST(LinkDirect, PeersAndOpenFailures) {
    LocalLink link;
    // Two usable peers and two with a bad port, one not a number and one above 65535. A bad peer
    // is logged and left out; it does not fail the open, and the others keep their order.
    LinkConfig c = direct(0, 1, free_udp_port(), {"127.0.0.1", "127.0.0.1:50767", "127.0.0.1:x", "127.0.0.1:70000"});
    c.port = free_udp_port();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(link.open(c));
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(link.destinations.size(), 2u);
    EXPECT_EQ(ntohs(link.destinations[0].port), 50765) << "a peer without a port gets the standard one";
    EXPECT_EQ(ntohs(link.destinations[1].port), 50767);
    EXPECT_EQ(link.destinations[0].ip, htonl(INADDR_LOOPBACK));
    EXPECT_NE(log.find("versus: peer 127.0.0.1:x: cannot resolve\n"), std::string::npos) << log;
    EXPECT_NE(log.find("versus: peer 127.0.0.1:70000: cannot resolve\n"), std::string::npos) << log;

    Udp taken;  // holds its port without address reuse
    LocalLink other;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(other.open(direct(1, 1, taken.port(), {})));
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("versus: bind to port " + std::to_string(taken.port()) + " failed ("), std::string::npos) << log;
    EXPECT_FALSE(other.is_open());

    // Each of the two relay opens has one thing wrong: first the room with a good relay, then the
    // relay's port with a good room. Unlike a bad peer, either one fails the open.
    LinkConfig relay;
    relay.relay = "127.0.0.1";
    relay.room = "not a token";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(other.open(relay));
    relay.room = "00112233445566778899aabbccddeeff";
    relay.relay = "127.0.0.1:port";
    EXPECT_FALSE(other.open(relay));
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("versus: room \"not a token\" is not a link_token"), std::string::npos) << log;
    EXPECT_NE(log.find("versus: relay 127.0.0.1:port: cannot resolve\n"), std::string::npos) << log;
    EXPECT_EQ(other.relay_state(), -1);
}

// Multicast set-up that goes wrong leaves the link open, sending to the group all the same: an interface
// that is no IPv4 address falls back to the system's choice; one that no interface here has refuses the join.
TEST(LinkDirect, MulticastSetUpFailuresLeaveTheLinkOpen) {
    struct Case {
        const char* interface;
        const char* line;  // the line, up to the system's error number where it has one
        const char* rest;
    };
    const Case cases[] = {
        {"eth-zero", "versus: interface eth-zero is not an IPv4 address (the system's choice instead)\n", ""},
        {"192.0.2.1", "versus: IP_ADD_MEMBERSHIP 225.0.0.1 failed (", "): unicast peers only\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interface);
        LocalLink link;
        LinkConfig config = direct(0, 1, free_udp_port(), {});
        config.multicast = true;
        config.interface = c.interface;
        testing::internal::CaptureStderr();
        const bool opened = link.open(config);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(opened) << log;
        const size_t at = log.find(c.line);
        ASSERT_NE(at, std::string::npos) << log;
        // Searched from the start of the line, since the system's error number stands between the
        // two parts. Where the rest is empty this check always passes.
        EXPECT_NE(log.find(c.rest, at), std::string::npos) << log;
        // Joining a group governs what is received, not what is sent, so the group stays a
        // destination after a failed join.
        ASSERT_EQ(link.destinations.size(), 1u);
        EXPECT_EQ(link.destinations[0].ip, inet_addr("225.0.0.1"));
        EXPECT_EQ(ntohs(link.destinations[0].port), config.port);
    }
}

// No descriptor left for the socket: the open fails and says why.
TEST(LinkDirect, NoSocketLeftFailsTheOpen) {
    LocalLink link;
    const LinkConfig config = direct(0, 1, free_udp_port(), {});
    // The system hands out the lowest free number, so every number below this one is in use. With
    // the limit set to it (5 would allow 0 to 4) the next socket call must fail with EMFILE.
    const int lowest = ::open("/dev/null", O_RDONLY);  // the lowest free descriptor
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
    // again afterwards.
    rlimit none = saved;
    none.rlim_cur = rlim_t(lowest);
    // Starting and reading a capture need descriptors too: it begins before the limit is lowered
    // and is read after the limit is restored.
    testing::internal::CaptureStderr();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    const bool opened = link.open(config);
    setrlimit(RLIMIT_NOFILE, &saved);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(opened);
    EXPECT_FALSE(link.is_open());
    EXPECT_EQ(log, "versus: socket failed (" + std::to_string(EMFILE) + ")\n");
}

// The relay's answer, sent as kind 4: one byte each for status, node, number of nodes and online
// mask, then the room number in four bytes, lowest first. Room 42 becomes 42, 0, 0, 0.
std::string answer(int status, int node, int count, int mask, int32_t room) {
    uint8_t token[16] = {};
    const uint8_t p[8] = {uint8_t(status), uint8_t(node), uint8_t(count), uint8_t(mask),
                          uint8_t(room), uint8_t(room >> 8), uint8_t(room >> 16), uint8_t(uint32_t(room) >> 24)};
    return relay_wrap(4, token, p, 8);
}

TEST(LinkRelay, JoinsARoomThroughTheRelay) {
    Udp relay;
    g_now = 1000;
    LocalLink link;
    link.clock = fake_clock;
    LinkConfig c;
    c.node = 1;
    c.group = 2;
    c.relay = "127.0.0.1:" + std::to_string(relay.port());
    c.room = "00112233445566778899aabbccddeeff";
    testing::internal::CaptureStderr();
    ASSERT_TRUE(link.open(c));
    // The link's local port is learned from its first hello; what the test sends as the relay goes
    // there.
    int link_port = 0;
    std::optional<std::string> got = relay.receive(&link_port);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->substr(0, 6), std::string("VLRL\x01\x01", 6)) << "a hello at once";
    EXPECT_EQ(got->substr(6, 16), bytes({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC,
                                         0xDD, 0xEE, 0xFF}));
    EXPECT_EQ(link.relay_state(), 0);
    EXPECT_FALSE(link.send_status("\x08\x01")) << "nothing is sent before the answer";
    g_now += 0.25;
    EXPECT_EQ(link.relay_waiting(), 0.25);
    // A hello that is due goes out from within poll(). The first was sent at 1000, so at 1000.25
    // there is none and at 1000.5 comes the second.
    link.poll(0);
    EXPECT_TRUE(relay.quiet()) << "hellos every half second before the answer";
    g_now += 0.25;
    link.poll(0);
    ASSERT_TRUE(relay.receive());

    // Accepted as node 2 of 3, online mask 7, room 42. The node differs from the configured 1, and
    // the room's number wins: it goes into link.config and into the frames sent from then on.
    relay.send(link_port, answer(0, 2, 3, 0x7, 42));
    link.poll(1000);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("versus: link to relay " + c.relay + " (local port " + std::to_string(link_port) +
                       "): waiting for the room's answer\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("versus: node 1 given, the room's is 2: 2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("versus: link open through relay " + c.relay + ": room 42, node 2 of 3, group 2, online mask 0x7\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(link.relay_state(), 1);
    EXPECT_EQ(link.config.node, 2);
    EXPECT_EQ(link.relay_room, 42);
    EXPECT_EQ(link.relay_waiting(), 0);

    // The last hello went out at 1000.5. It is now 1001.4, so the status must be the next thing
    // the relay reads; the further 0.1 s below completes the second and brings the hello.
    g_now += 0.9;
    ASSERT_TRUE(link.send_status("\x08\x01"));
    got = relay.receive();
    ASSERT_TRUE(got);
    ASSERT_EQ(got->substr(4, 2), std::string("\x01\x02", 2)) << "no hello due 0.9 s after the last";
    int32_t group, node;
    bool race;
    const uint8_t* payload;
    size_t length;
    const std::string inner = got->substr(22);
    ASSERT_TRUE(link_unframe(inner.data(), inner.size(), &group, &node, &race, &payload, &length));
    EXPECT_EQ(node, 2);
    EXPECT_EQ(group, 2);
    g_now += 0.1;
    link.poll(0);
    got = relay.receive();
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)[5], 1) << "keep-alive hellos every second after the answer";

    uint8_t token[16] = {};
    // Three datagrams: a peer's status in a proper envelope, an envelope of a kind the link does
    // not know, and the same proper envelope from a socket that is not the relay. The first is
    // taken, the other two are dropped.
    const std::string from_peer = link_frame(2, 0, false, "\x08\x09", 2);
    relay.send(link_port, relay_wrap(2, token, from_peer.data(), from_peer.size()));
    relay.send(link_port, relay_wrap(9, token, nullptr, 0));
    Udp stranger;
    stranger.send(link_port, relay_wrap(2, token, from_peer.data(), from_peer.size()));
    const uint64_t dropped = link.dropped;
    link.poll(1000);
    // Reads on until 100 ms bring nothing more, so all three are in before the counters are
    // compared.
    while (link.poll(100) > 0) {
    }
    EXPECT_EQ(link.status[0], "\x08\x09");
    EXPECT_EQ(link.dropped, dropped + 2) << "an unknown envelope and a datagram from outside the relay";

    link.close();
    got = relay.receive();
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)[5], 3) << "a leave on close";
}

// A room the relay refuses sends nothing: one whose token the relay does not know, and one it would give a node
// outside 0..3 (its byte read as it came: no datagram of it would be taken). The reason is said on the first
// answer only.
TEST(LinkRelay, ARefusedRoomSendsNothing) {
    struct Case {
        std::string answer;
        const char* said;
    };
    // The first answer carries a refusing status. The second accepts but gives node 200, which
    // would read as a negative number if the byte were taken as signed.
    const Case cases[] = {{answer(1, 0, 0, 0, 0), " does not know this room's token"},
                          {answer(0, 200, 1, 1, 5), " gives this machine node 200, not one of 0 to 3: the room is not used\n"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.said);
        Udp relay;
        LocalLink link;
        link.clock = fake_clock;
        LinkConfig c;
        c.relay = "127.0.0.1:" + std::to_string(relay.port());
        c.room = "AAISEM2EKVTHPCEZVK54ZXPO74";
        testing::internal::CaptureStderr();
        ASSERT_TRUE(link.open(c));
        int link_port = 0;
        ASSERT_TRUE(relay.receive(&link_port));
        relay.send(link_port, k.answer);
        relay.send(link_port, k.answer);
        link.poll(1000);
        link.poll(100);
        const std::string log = testing::internal::GetCapturedStderr();
        const std::string line = "versus: relay " + c.relay + k.said;
        EXPECT_NE(log.find(line), std::string::npos) << log;
        // The first and the last match are in the same place, so the line is there exactly once
        // although the answer came twice.
        EXPECT_EQ(log.find(line), log.rfind(line)) << "logged on the first answer only";
        EXPECT_EQ(log.find("link open through relay"), std::string::npos) << log;
        EXPECT_EQ(link.relay_state(), -1);
        EXPECT_EQ(link.config.node, -1);
        EXPECT_FALSE(link.send_status("\x08\x01"));
        uint8_t data[kRaceDataBytes] = {};
        EXPECT_FALSE(link.send_race(1, 1, data));
        link.close();
        // The clock stands still, so no further hello was due and the leave is the next datagram
        // in the relay's socket.
        const std::optional<std::string> leave = relay.receive();
        ASSERT_TRUE(leave);
        EXPECT_EQ((*leave)[5], 3) << "the relay answered, so the link says it leaves";
    }
}

// A node's race packet that comes after a newer one not yet taken (sent before it, late on the way) is left:
// the latest stays; once taken, the next packet fills the slot whatever its frame.
TEST(LinkDirect, ALateRacePacketDoesNotReplaceANewerOne) {
    const int port_a = free_udp_port(), port_b = free_udp_port();
    LocalLink a, b;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(a.open(direct(0, 1, port_a, {"127.0.0.1:" + std::to_string(port_b)})));
    ASSERT_TRUE(b.open(direct(1, 1, port_b, {})));
    testing::internal::GetCapturedStderr();
    uint8_t data[kRaceDataBytes] = {};
    // The first data byte repeats the frame number, which shows that the data and the frame of a
    // packet are kept together.
    const auto deliver = [&](int32_t frame) {
        data[0] = uint8_t(frame);
        ASSERT_TRUE(a.send_race(frame, 0, data));
        b.poll(1000);
    };
    int32_t frame = 0;
    deliver(40);
    deliver(38);
    // Frame 38 is older than the waiting 40 and counts as late. A second 40 is not older and does
    // not count, so late stays at 1.
    deliver(40);
    ASSERT_TRUE(b.take_race(0, data, &frame, nullptr));
    EXPECT_EQ(frame, 40);
    EXPECT_EQ(data[0], 40);
    EXPECT_EQ(b.late, 1u);
    deliver(12);
    ASSERT_TRUE(b.take_race(0, data, &frame, nullptr));
    EXPECT_EQ(frame, 12) << "the slot was taken";
}

// Two cabinets that send as one node: the one on the link first keeps it. A third hears the other's datagrams
// refused (said once); the other hears its node taken (node_taken) and sends nothing more; the first hears the
// other refused. One silent for more than 3 s gives its node up (a cabinet started again takes it).
TEST(LinkDirect, TheCabinetOnTheLinkFirstKeepsItsNode) {
    const int port_first = free_udp_port(), port_other = free_udp_port(), port_third = free_udp_port();
    LocalLink first, other, third;
    first.clock = other.clock = third.clock = fake_clock;
    testing::internal::CaptureStderr();
    // The first and the other cabinet send to the third and to each other, so all sides of the
    // conflict can be seen; the third only listens.
    ASSERT_TRUE(first.open(direct(1, 1, port_first, {"127.0.0.1:" + std::to_string(port_third), "127.0.0.1:" + std::to_string(port_other)})));
    ASSERT_TRUE(other.open(direct(1, 1, port_other, {"127.0.0.1:" + std::to_string(port_third), "127.0.0.1:" + std::to_string(port_first)})));
    ASSERT_TRUE(third.open(direct(0, 1, port_third, {})));
    // The instance decides who was first, the lower one being the earlier. It is set by hand, so
    // the outcome does not hang on how two links opened at almost the same moment get theirs.
    other.instance = first.instance + 1;  // opened later
    ASSERT_TRUE(first.send_status("\x08\x01"));
    ASSERT_TRUE(other.send_status("\x08\x02"));
    ASSERT_TRUE(other.send_status("\x08\x03"));
    // Three statuses are on the way, one of the first and two of the other. Should one poll take
    // several, a later one just runs out its second. Two refusals with one log line show that it
    // is said once.
    for (int k = 0; k < 3; ++k) third.poll(1000);
    // Each learns of the conflict by reading the other's status: the later cabinet gives way, the
    // earlier goes on.
    other.poll(1000);
    first.poll(1000);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(third.status[1], "\x08\x01") << "the first's status only";
    EXPECT_EQ(test::count_of(log, "versus: a second cabinet sends as node 1, on the link after the first: it is refused\n"), 1)
        << log;
    EXPECT_TRUE(other.node_taken());
    EXPECT_FALSE(first.node_taken());
    EXPECT_NE(log.find("versus: another cabinet, on the link before this one, sends as node 1 too: this one cannot race "
                       "as node 1 and sends nothing more\n"),
              std::string::npos)
        << log;
    EXPECT_FALSE(other.send_status("\x08\x09"));
    EXPECT_NE(log.find("versus: another cabinet, on the link after this one, sends as node 1 too: it is refused\n"),
              std::string::npos)
        << log;
    // Past the 3 s after which a silent node is given up. That frees the number for a cabinet that
    // comes new to it, not for the one that already gave way.
    g_now += 3.5;
    EXPECT_TRUE(other.node_taken()) << "for good";
    LocalLink again;
    again.clock = fake_clock;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(again.open(direct(1, 1, free_udp_port(), {"127.0.0.1:" + std::to_string(port_third)})));
    // Higher than both instances before it, so by order alone it would be refused. It is heard
    // because the third has had nothing from the first for 3.5 s.
    again.instance = other.instance + 1;
    ASSERT_TRUE(again.send_status("\x08\x04"));
    third.poll(1000);
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(third.status[1], "\x08\x04") << "the first, silent for 3.5 s, gave the node up\n" << log;
}

TEST(LinkRecord, RecordAndDumpFiles) {
    test::TempDir dir;
    test::ScopedEnv rec("VL_VS_REC", dir.file("rec.bin"));
    test::ScopedEnv dump("VL_VS_DUMP", dir.path());
    const int port_a = free_udp_port(), port_b = free_udp_port();
    LocalLink a, b;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(a.open(direct(3, 1, port_a, {"127.0.0.1:" + std::to_string(port_b)})));
    ASSERT_TRUE(b.open(direct(1, 1, port_b, {})));
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(a.send_status("\x08\x01"));
    ASSERT_TRUE(a.send_status("\x08\x02"));
    ASSERT_EQ(b.poll(1000) + b.poll(100), 2);

    // The dump holds the bare frame without the instance trailer, while the records further down
    // include the trailer.
    const std::string first = link_frame(1, 3, false, "\x08\x01", 2);
    EXPECT_EQ(test::read_text(dir.file("node3_status.bin")), first) << "only the first status is dumped";
    EXPECT_FALSE(test::read_text(dir.file("node3_race.bin")));

    const std::optional<std::string> file = test::read_text(dir.file("rec.bin"));
    ASSERT_TRUE(file);
    // Both links write to the same file: two statuses sent by one and two received by the other.
    // Each record has 16 bytes of head: 8 for the time, 4 for the address, 2 for the port and 2
    // for the length.
    ASSERT_EQ(file->size(), 4 * (16 + first.size() + kInstanceTrailer)) << "each status with this link's instance";
    struct Seen {
        uint32_t ip;
        uint16_t port, length;
        std::string datagram;
    };
    std::vector<Seen> records;
    for (size_t at = 0; at < file->size();) {
        Seen s;
        double wall;
        // The fields are copied out because a record starts wherever the one before it ended, with
        // no alignment for a double. The bound below tells wall-clock seconds from a clock that
        // starts near 0.
        std::memcpy(&wall, file->data() + at, 8);
        EXPECT_GT(wall, 1.6e9);
        std::memcpy(&s.ip, file->data() + at + 8, 4);
        std::memcpy(&s.port, file->data() + at + 12, 2);
        std::memcpy(&s.length, file->data() + at + 14, 2);
        s.datagram = file->substr(at + 16, s.length);
        at += 16 + s.length;
        records.push_back(s);
    }
    // Sent ones carry address 0 and the sender's own port, received ones the sender's address and port.
    EXPECT_EQ(records[0].ip, 0u);
    EXPECT_EQ(records[0].port, htons(uint16_t(port_a)));
    EXPECT_EQ(records[0].datagram.substr(0, first.size()), first);
    // Takes whichever of the last two records has an address, and so is a received one. Its port
    // is stored in network byte order, hence the htons in the comparison.
    const Seen& heard = records[2].ip == 0 ? records[3] : records[2];
    EXPECT_EQ(heard.ip, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(heard.port, htons(uint16_t(port_a)));
}

TEST(LinkDirect, MulticastOnLoopback) {
    const int port = free_udp_port();
    LinkConfig c = direct(0, 1, port, {});
    c.multicast = true;
    c.interface = "127.0.0.1";
    LocalLink a, b;
    testing::internal::CaptureStderr();
    const bool opened = a.open(c);
    c.node = 1;
    // Both links use the same port on this machine, so the second open also shows that the first
    // does not keep the port to itself.
    const bool opened_b = b.open(c);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened && opened_b) << log;
    EXPECT_NE(log.find("multicast 225.0.0.1 on 127.0.0.1, 0 unicast peer(s)"), std::string::npos) << log;
    // Having no multicast here is a property of the machine and not a failure of the link, so the
    // test is skipped. This comes after the check that both links opened, which must hold either
    // way.
    if (log.find("IP_ADD_MEMBERSHIP") != std::string::npos) GTEST_SKIP() << "no multicast on loopback here: " << log;
    if (!a.send_status("\x08\x07")) GTEST_SKIP() << "no multicast route on this machine";
    b.poll(1000);
    while (b.poll(50) > 0) {
    }
    a.poll(0);
    EXPECT_EQ(b.status[0], "\x08\x07");
    EXPECT_EQ(a.status[0], "\x08\x07") << "a machine hears its own multicast";
}

TEST(LinkAddresses, ListsUsableIPv4Addresses) {
    // Four groups of digits, with an optional text in brackets after a space. The first group is
    // captured so that loopback addresses can be ruled out; on a machine with no other address the
    // list may be empty and the test passes.
    const std::regex form(R"((\d{1,3})\.\d{1,3}\.\d{1,3}\.\d{1,3}( \(.+\))?)");
    for (const std::string& entry : local_ipv4_addresses()) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(entry, m, form)) << entry;
        EXPECT_NE(m[1].str(), "127") << entry;
    }
}

}  // namespace
}  // namespace vl::net
