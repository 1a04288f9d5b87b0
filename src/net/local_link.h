// The UDP link between the machines of a versus race: up to four nodes of one group exchange status
// messages and one race packet per logic step, by multicast, unicast peers or a relay server. Every
// datagram carries the group, the sender's node and a CRC-32 check. The link keeps, per node, the merged
// status, when it was last heard and its latest race packet.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/link_config.h"

namespace vl::net {

constexpr size_t kRaceDataBytes = 1400;
constexpr size_t kRacePayloadBytes = 1412;  // frame, time value, race data
constexpr size_t kStatusPayloadMax = 7964;
constexpr size_t kDatagramMin = 8;
constexpr size_t kDatagramMax = 7972;
constexpr size_t kInstanceTrailer = 12;  // after a status datagram's check value (LocalLink::instance)
constexpr int32_t kLinkPort = 50765;
constexpr int32_t kRelayPort = 50766;

// CRC-32 computed most significant bit first: polynomial 0x04C11DB7, no reflection, no final inversion,
// continued from `initial` (0xFFFFFFFF to start).
uint32_t link_crc(const void* data, size_t length, uint32_t initial = 0xFFFFFFFF);
// One framed datagram: group and race flag, node, length, payload and the check value (big-endian).
std::string link_frame(int32_t group, int32_t node, bool race, const void* payload, size_t length);
// Checks and splits a datagram; the payload points into it. Bytes after the check value are ignored.
bool link_unframe(const void* datagram, size_t length, int32_t* group, int32_t* node, bool* race,
                  const uint8_t** payload, size_t* payload_length);
// Bounds of one node's merged status, far above what a machine's own messages hold (about a dozen fields,
// the largest a car of some hundred bytes): a peer cannot grow it, nor the cost of each merge, for ever.
constexpr size_t kStatusFieldsMax = 64;
constexpr size_t kStatusFieldBytes = 4096;  // one whole field: number, length and text
// Every field of `stored` whose number `received` lacks (in order, byte for byte), then all of `received`;
// `received` alone when `stored` is empty or either is not well-formed protobuf. A field beyond
// kStatusFieldBytes, and the oldest fields beyond kStatusFieldsMax, are left out; `trimmed` tells.
std::string merge_status(const std::string& stored, const std::string& received, bool* trimmed = nullptr);
// Reads a room token (32 hexadecimal digits, or base32 letters giving exactly 16 bytes) into `token`.
bool relay_token(const std::string& text, uint8_t token[16]);
// One relay envelope: "VLRL", version 1, the type (1 hello, 2 data, 3 leave, 4 answer), token, payload.
std::string relay_wrap(int32_t type, const uint8_t token[16], const void* payload, size_t length);
// This machine's IPv4 addresses of interfaces that are up and not loop-back, as "a.b.c.d (name)".
std::vector<std::string> local_ipv4_addresses();

class LocalLink {
public:
    static constexpr int32_t kNodes = 5;  // nodes 0 to 3, and 4 (heard for status only)

    struct Addr {
        uint32_t ip = 0;    // network byte order
        uint16_t port = 0;  // network byte order
    };
    struct RaceSlot {
        bool fresh = false;
        int32_t frame = 0;
        int64_t time = 0;
        uint8_t data[kRaceDataBytes] = {};
    };

    LocalLink();
    ~LocalLink();
    LocalLink(const LocalLink&) = delete;
    LocalLink& operator=(const LocalLink&) = delete;

    // Opens the socket from the settings (closing an open link first); false when the room token, the
    // relay, the socket or the port is unusable. In relay mode the relay may still refuse the room later.
    bool open(const LinkConfig& settings);
    void close();
    bool is_open() const { return socket_ >= 0; }
    // The socket's local port, 0 when closed.
    int32_t local_port() const;

    bool send_status(const std::string& text);
    bool send_race(int32_t frame, int64_t time, const uint8_t* data);
    // Waits up to `milliseconds` for the first datagram (0: no wait), then reads all that are waiting.
    int32_t poll(int32_t milliseconds);
    // The latest race packet of a node (by its frame: one that comes after a newer one not yet taken is left),
    // once; `frame` and `time` may be null.
    bool take_race(int32_t node, uint8_t* data, int32_t* frame, int64_t* time);

    // Keeps this machine heard while the thread that owns the link is held up in one long step (a loading
    // step, a slow frame): the others count a machine gone after 3 s without its status. Once on, a thread
    // of the link's own sends the latest status again every kKeepEvery seconds while the owner has not polled
    // for kKeepStall seconds, provided the owner was sending (statuses, or a race's packets, with the status
    // only every 30 steps) when it stopped, and for at most kKeepFor seconds (a machine that hangs for good
    // is let go). An owner that stops sending on purpose goes on polling, so it is not kept. In a race only
    // race packets keep a cabinet in it: an owner held up while it was sending them has its latest race packet
    // sent again beside the status (the same packet: the others take nothing newer from it).
    static constexpr double kKeepStall = 0.5, kKeepEvery = 0.5, kKeepFor = 15;
    void keep_heard();
    // How many statuses the keeper has sent again; how many race packets.
    uint64_t kept() const;
    uint64_t kept_race() const;

    // Two cabinets that send as one node would both be taken for it: each status datagram carries, after its
    // check value (where a receiver ignores what it finds), this link's instance (the wall-clock milliseconds of
    // its opening, times 1024, plus a random number below 1024). Of two cabinets heard as one node the one on
    // the link first keeps it (one silent for 3 s gives it up): the other's datagrams are refused; once it
    // hears the first, the other cannot race as that node and sends nothing more until it is opened again
    // (node_taken).
    uint64_t instance = 0;
    bool node_taken() const;

    // -1 not in relay mode (or closed, or the room was refused), 0 waiting for the answer, 1 accepted.
    int32_t relay_state() const;
    // Seconds since open while the relay has not answered; else 0.
    double relay_waiting() const;

    // Seconds of the monotonic clock; tests may replace the clock before opening.
    std::function<double()> clock;
    double now() const { return clock(); }

    LinkConfig config;
    std::vector<Addr> destinations;
    std::string status[kNodes];  // merged status texts, empty until heard
    double heard[kNodes] = {};   // when each was last heard
    double race_heard[kNodes] = {};  // when each last sent a race packet
    RaceSlot race[kNodes];
    uint64_t sent = 0, received = 0, dropped = 0;
    uint64_t late = 0;  // race packets received after a newer one of their node not yet taken (left)
    // The relay's answer; its status kRelayNodeRefused when it gave a node outside 0..3.
    static constexpr int32_t kRelayNodeRefused = 0x100;
    int32_t relay_status = 0, relay_room = 0, relay_nodes = 0, relay_mask = 0;

private:
    bool send(const std::string& datagram);
    // False when a status of `node` (0..3) from the `sender` instance is refused: another was heard as it first.
    bool takes_sender(int32_t node, uint64_t sender);
    void hello(bool forced);
    void envelope(const uint8_t* data, size_t size);
    void datagram(const uint8_t* data, size_t size);
    bool send_to(const Addr& to, const std::string& bytes);
    bool send_locked(const std::string& datagram);
    void keeper_loop();

    int socket_ = -1;
    bool relay_mode_ = false;
    bool answered_ = false;
    Addr relay_;
    uint8_t token_[16] = {};
    double last_hello_ = 0;
    double opened_ = 0;
    bool status_trimmed[kNodes] = {};  // the node's status was cut to the bounds (logged once)
    uint64_t owner_[kNodes] = {};       // the instance heard as each node
    double owner_heard_[kNodes] = {};   // when it was last heard
    bool node_taken_ = false;           // a cabinet on the link before this one was heard as its node
    uint32_t twice_told_ = 0;           // bit n: a second cabinet as node n was logged

    // The keeper: `io_` guards the socket's sends and settings between the owner and the keeper's thread.
    mutable std::mutex io_;
    std::condition_variable wake_;
    std::thread keeper_;
    bool keeper_stop_ = false;
    std::string last_status_;       // the owner's latest status datagram
    double last_sent_at_ = 0;       // when the owner last sent a status or a race packet
    std::string last_race_;         // the owner's latest race datagram
    double last_race_at_ = 0;       // when the owner sent it
    double last_poll_at_ = 0;       // when the owner last polled
    double last_kept_at_ = 0;
    uint64_t kept_ = 0;
    uint64_t kept_race_ = 0;
};

}  // namespace vl::net
