/*
 * Exchanges checksummed UDP datagrams between machines, either directly (multicast group and
 * unicast peers) or wrapped in an envelope through one relay. Sending builds a frame, remembers it
 * and hands it to the socket under the lock `io_`; `poll` reads what has arrived, unwraps relay
 * envelopes, checks each frame and files it by node as merged status text or as the latest race
 * packet, which `take_race` hands out. A background thread shares the socket and the remembered
 * datagrams through `io_` and repeats them while `poll` is not being called. `open` has to succeed
 * before anything travels, and `close` clears what was learned from the others.
 */
#include "base/output_files.h"
#include "base/switches.h"
#include "net/local_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "net/pb.h"

namespace vl::net {

namespace {

constexpr const char* kGroup = "225.0.0.1";
// recvfrom cuts a longer datagram to this size without reporting an error, so the size seen
// afterwards is that of the cut one.
constexpr size_t kReceiveBuffer = 8010;
// Four magic bytes, the fixed byte 1, the type byte and the 16-byte token, as relay_wrap lays them
// out; the payload starts right after.
constexpr size_t kEnvelopeHeader = 22;
// A flood of datagrams cannot hold the main thread: one poll reads at most this many. Four machines send a
// few datagrams a step; 256 of the largest cost the step about 2 MB of checking, well within its 16.7 ms
// (4096 made it tens of milliseconds).
constexpr int32_t kPollLimit = 256;
// The instance trailer after a status datagram's check value: these four bytes, then the instance.
constexpr char kInstanceMagic[4] = {'V', 'L', 'I', 'D'};

// Has no fixed zero point, so its values serve for differences alone; in return, setting the
// system's clock does not disturb the time-outs built on it.
double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Remainders for the polynomial 0x04C11DB7, highest bit first. Entry 1 starts as 0x01000000, is
// shifted seven times to 0x80000000, and the eighth shift drops the top bit and leaves 0x04C11DB7.
// The static's initialisation runs once even when two threads arrive together, and the table is
// never freed, so it stays valid until the process ends.
const uint32_t* crc_table() {
    static const auto* table = [] {
        auto* t = new uint32_t[256];
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i << 24;
            for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// A field walk with the codec's rules; false when the text is not well-formed protobuf.
struct FieldSpan {
    // `start` is the offset of the tag and `end` the one past the value, so copying that range
    // moves a field whole, tag included.
    uint64_t number;
    size_t start, end;
};
// The bytes 08 05 12 01 41 give field 1 at 0 to 2 and field 2 at 2 to 5. Wire types other than 0,
// 1, 2 and 5 (groups among them) count as malformed. On false, `out` may already hold the fields
// before the fault, so a caller must not use it then.
bool walk_fields(const std::string& text, std::vector<FieldSpan>& out) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(text.data());
    const size_t size = text.size();
    size_t pos = 0;
    while (pos < size) {
        const size_t start = pos;
        uint64_t tag, value;
        if (!pb::read_varint(data, size, &pos, &tag)) return false;
        switch (tag & 7) {
        case 0:
            if (!pb::read_varint(data, size, &pos, &value)) return false;
            break;
        case 1:
            if (size - pos < 8) return false;
            pos += 8;
            break;
        case 2:
            // Compared with the bytes left instead of adding to `pos`, because a huge length would
            // wrap the sum and pass. The varint read has to come first, as it moves `pos` past the
            // length itself.
            if (!pb::read_varint(data, size, &pos, &value) || value > size - pos) return false;
            pos += size_t(value);
            break;
        case 5:
            if (size - pos < 4) return false;
            pos += 4;
            break;
        default:
            return false;
        }
        out.push_back({tag >> 3, start, pos});
    }
    return true;
}

// "host" or "host:port" to an IPv4 address; false when the port is not a number 1 to 65535 or the host
// has no IPv4 address.
bool resolve(const std::string& text, int32_t default_port, LocalLink::Addr& out) {
    std::string host = text;
    int32_t port = default_port;
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        const std::string digits = text.substr(colon + 1);
        // Five digits at most keep atoi within int; "host:70000" passes here and falls to the
        // range check below.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        port = std::atoi(digits.c_str());
    }
    if (port <= 0 || port > 65535 || host.empty()) return false;
    in_addr address{};
    // A dotted address is taken as it is; anything else goes to a name lookup, which can block for
    // as long as the system's resolver takes. Of several addresses found, the first is used.
    if (inet_pton(AF_INET, host.c_str(), &address) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
        address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    // Both are stored in network byte order, so they go into a sockaddr unchanged and compare
    // directly with what recvfrom reports.
    out.ip = address.s_addr;
    out.port = htons(uint16_t(port));
    return true;
}

// VL_VS_REC: every datagram sent or received, with a 16-byte header; the file is opened once per run.
void record(uint32_t ip, uint16_t port, const uint8_t* data, size_t size) {
    // The header has 16 bits for the length, so a larger size could not be written truthfully.
    if (size >= 65536) return;
    // Opened once, at the first datagram: a file that cannot be made is said once.
    static FILE* file = [] {
        const std::string path = env_text("VL_VS_REC");
        return path.empty() ? nullptr : output_open(path, "ab", "versus: VL_VS_REC");
    }();
    if (!file) return;
    const double wall =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const uint16_t length = uint16_t(size);
    // Layout: wall time as a double at 0, address at 8, port at 12, length at 14. Address and port
    // are in network order, time and length in the machine's own. Sent datagrams carry address 0,
    // which tells them from received ones.
    uint8_t header[16];
    std::memcpy(header, &wall, 8);
    std::memcpy(header + 8, &ip, 4);
    std::memcpy(header + 12, &port, 2);
    std::memcpy(header + 14, &length, 2);
    std::fwrite(header, 1, 16, file);
    std::fwrite(data, 1, size, file);
    // Flushed each time, so that a run that ends abruptly still leaves the records up to its last
    // datagram.
    std::fflush(file);
}

// VL_VS_DUMP: the first status and the first race datagram sent in the run, each written once.
void dump(bool race, int32_t node, const std::string& datagram) {
    // Indexed by `race`: 0 for status, 1 for race. The mark is set before the write, so a write
    // that fails is not tried again.
    static bool done[2] = {false, false};
    const std::string folder = env_text("VL_VS_DUMP");
    if (folder.empty() || done[race]) return;
    done[race] = true;
    const std::string path = folder + "/node" + std::to_string(node) + (race ? "_race.bin" : "_status.bin");
    output_write(path, datagram, "versus: VL_VS_DUMP");
}

// Lowest byte first whatever the machine's own order: 0x0102 in 2 bytes becomes 02 01. Bits above
// `bytes` are dropped.
void put_le(uint8_t* at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = uint8_t(value >> (8 * i));
}
uint64_t get_le(const uint8_t* at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint64_t(at[i]) << (8 * i);
    return value;
}

}  // namespace

// Plain CRC with no final inversion. Two properties follow: passing one piece's result as
// `initial` for the next equals a single run over both, and running over data followed by its own
// CRC, high byte first, gives 0. link_unframe rests on the second.
uint32_t link_crc(const void* data, size_t length, uint32_t initial) {
    const uint32_t* table = crc_table();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t crc = initial;
    for (size_t i = 0; i < length; ++i) crc = (crc << 8) ^ table[(crc >> 24) ^ p[i]];
    return crc;
}

// Header of 4 bytes, payload, 4 bytes of CRC. The length field counts header and payload but not
// the CRC: a payload of 10 bytes makes a datagram of 18 with 14 in the field. The group loses its
// upper bits (200 travels as 72) and the node is cut to one byte.
std::string link_frame(int32_t group, int32_t node, bool race, const void* payload, size_t length) {
    std::string out(length + 8, '\0');
    uint8_t* p = reinterpret_cast<uint8_t*>(out.data());
    p[0] = uint8_t((race ? 0x80 : 0) | (group & 0x7F));
    p[1] = uint8_t(node);
    // Two bytes hold at most 65535, so a payload may not exceed 65531 bytes.
    put_le(p + 2, length + 4, 2);
    if (length) std::memcpy(p + 4, payload, length);
    const uint32_t crc = link_crc(p, length + 4);
    // High byte first, unlike the length field; the receiver's check for a remainder of zero
    // depends on this order.
    p[length + 4] = uint8_t(crc >> 24);
    p[length + 5] = uint8_t(crc >> 16);
    p[length + 6] = uint8_t(crc >> 8);
    p[length + 7] = uint8_t(crc);
    return out;
}

// On success `payload` points into the caller's buffer and lives no longer than it; on failure no
// output is touched. Bytes after the CRC are tolerated, and that is what lets a status datagram
// carry its instance trailer.
bool link_unframe(const void* datagram, size_t length, int32_t* group, int32_t* node, bool* race,
                  const uint8_t** payload, size_t* payload_length) {
    if (length < kDatagramMin || length > kDatagramMax) return false;
    const uint8_t* p = static_cast<const uint8_t*>(datagram);
    const size_t l = size_t(get_le(p + 2, 2));
    // Below 4 the payload length `l - 4` would wrap around; beyond the received size the CRC would
    // read past the buffer.
    if (l < 4 || length < l + 4) return false;
    // The span includes the CRC itself, so an intact frame leaves zero and the sent value need not
    // be extracted.
    if (link_crc(p, l + 4) != 0) return false;
    *group = p[0] & 0x7F;
    *race = (p[0] & 0x80) != 0;
    *node = p[1];
    *payload = p + 4;
    *payload_length = l - 4;
    return true;
}

// Field by field: stored fields 1 and 2 with received 2 and 3 give the old 1, then the new 2 and
// 3. A number present in the received text replaces all stored fields of that number, while
// repeats within one text stay together. Received text that is not well-formed is returned as it
// is, in place of the stored text.
std::string merge_status(const std::string& stored, const std::string& received, bool* trimmed) {
    if (trimmed) *trimmed = false;
    std::vector<FieldSpan> old_fields, new_fields;
    if (!walk_fields(received, new_fields)) return received;
    // Clearing is needed because the walk leaves behind the fields it had read before the fault.
    if (!walk_fields(stored, old_fields)) old_fields.clear();  // nothing of it is kept
    // The received fields, then the stored ones it does not replace; each kept only within the bounds. The
    // newest fields win the places: the received ones first, then the stored from the last one back.
    std::vector<std::pair<const std::string*, FieldSpan>> kept;
    bool dropped = false;
    // Notes where a field lies without copying it, so both texts must stay unchanged until the
    // result is built. The size checked includes the field's tag.
    auto keep = [&](const std::string* text, const FieldSpan& field) {
        if (field.end - field.start > kStatusFieldBytes || kept.size() >= kStatusFieldsMax) {
            dropped = true;
            return;
        }
        kept.push_back({text, field});
    };
    for (const FieldSpan& field : new_fields) keep(&received, field);
    // The border inside `kept`: received fields in their order before it, stored ones in reverse
    // after it.
    const size_t received_kept = kept.size();
    // Runs from the last stored field to the first, so when the places run out it is the front of
    // the stored text that goes.
    for (size_t i = old_fields.size(); i-- > 0;) {
        const FieldSpan& field = old_fields[i];
        bool replaced = false;
        for (const FieldSpan& other : new_fields)
            if (other.number == field.number) {
                replaced = true;
                break;
            }
        if (!replaced) keep(&stored, field);
    }
    if (trimmed) *trimmed = dropped;
    // In their order of old: the stored fields first, then the received ones.
    std::string out;
    out.reserve(stored.size() + received.size());
    // Walking the second part backwards undoes the reversal: kept as r1 r2 | s3 s1, the text
    // becomes s1 s3 r1 r2.
    for (size_t i = kept.size(); i-- > received_kept;)
        out.append(*kept[i].first, kept[i].second.start, kept[i].second.end - kept[i].second.start);
    for (size_t i = 0; i < received_kept; ++i)
        out.append(*kept[i].first, kept[i].second.start, kept[i].second.end - kept[i].second.start);
    return out;
}

// Takes 32 hex digits or base32 text, ignoring spaces, dashes, padding and case. `token` is
// written only on success.
bool relay_token(const std::string& text, uint8_t token[16]) {
    std::string clean;
    for (char c : text) {
        if (c == ' ' || c == '-' || c == '=') continue;
        clean += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    if (clean.empty()) return false;
    auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    // No base32 token is mistaken for hex here: 32 base32 characters would make 20 bytes, which
    // the decoder below refuses anyway.
    if (clean.size() == 32) {
        bool all_hex = true;
        for (char c : clean) all_hex = all_hex && hex(c) >= 0;
        if (all_hex) {
            for (size_t i = 0; i < 16; ++i) token[i] = uint8_t(hex(clean[2 * i]) << 4 | hex(clean[2 * i + 1]));
            return true;
        }
    }
    // 26 characters carry 130 bits: 16 bytes, with the last 2 bits ignored. 25 characters yield
    // only 15 bytes and are refused.
    uint8_t out[16];
    size_t count = 0;
    uint32_t bits = 0;
    int held = 0;
    for (char c : clean) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= '2' && c <= '7') v = c - '2' + 26;
        else return false;
        // At most 7 bits are held over, so 12 is the most `bits` has to carry. "MZ" is 12 and 25:
        // 12 * 32 + 25 = 409 in 10 bits, which emits 409 >> 2 = 102 and keeps the low two bits, 1.
        bits = (bits << 5) | uint32_t(v);
        held += 5;
        if (held >= 8) {
            held -= 8;
            // Checked before the store, since a 17th byte would land past the array.
            if (count == 16) return false;
            out[count++] = uint8_t(bits >> held);
            bits &= (1u << held) - 1;
        }
    }
    if (count != 16) return false;
    std::memcpy(token, out, 16);
    return true;
}

// Types in use here: 1 is the hello, 2 carries a framed datagram, 3 says the link leaves; the
// relay's answer comes back as type 4. The hello and the leave have no payload, so null with
// length 0 is allowed.
std::string relay_wrap(int32_t type, const uint8_t token[16], const void* payload, size_t length) {
    std::string out = "VLRL";
    out += char(1);
    out += char(type);
    out.append(reinterpret_cast<const char*>(token), 16);
    if (length) out.append(static_cast<const char*>(payload), length);
    return out;
}

std::vector<std::string> local_ipv4_addresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        // The system may list an interface without an address, so the null check has to precede
        // the family.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
        // The address is in network order, so its bytes in memory are already in the order they
        // are printed.
        const uint8_t* b =
            reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        if (b[0] == 127) continue;
        std::string text = std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
                           std::to_string(b[3]);
        if (i->ifa_name && *i->ifa_name) text += std::string(" (") + i->ifa_name + ")";
        out.push_back(text);
    }
    freeifaddrs(list);
    return out;
}

LocalLink::LocalLink() : clock(steady_seconds) {}

// The keeper is stopped before the socket goes. The lock is released ahead of the join, because
// the keeper needs it to wake up and see the flag; joining while holding it would never return.
// `close` then takes the same lock itself.
LocalLink::~LocalLink() {
    {
        const std::lock_guard<std::mutex> lock(io_);
        keeper_stop_ = true;
    }
    wake_.notify_all();
    if (keeper_.joinable()) keeper_.join();
    close();
}

// A second call changes nothing while the thread exists. The thread works on this object, and the
// destructor is where it ends.
void LocalLink::keep_heard() {
    const std::lock_guard<std::mutex> lock(io_);
    if (keeper_.joinable()) return;
    keeper_stop_ = false;
    keeper_ = std::thread([this] { keeper_loop(); });
}

uint64_t LocalLink::kept() const {
    const std::lock_guard<std::mutex> lock(io_);
    return kept_;
}

uint64_t LocalLink::kept_race() const {
    const std::lock_guard<std::mutex> lock(io_);
    return kept_race_;
}

// Wakes about ten times a second and, when the owner has stopped calling `poll`, repeats the last
// status in its place. `io_` is held except during the wait and the message. Repeats go straight
// to send_to, so they count in `kept_` and not in `sent`.
void LocalLink::keeper_loop() {
    std::unique_lock<std::mutex> lock(io_);
    while (!keeper_stop_) {
        wake_.wait_for(lock, std::chrono::milliseconds(100));
        // An empty `last_status_` covers a link that has sent no status since it was opened; a
        // node given up to another machine must stay silent here too.
        if (keeper_stop_ || socket_ < 0 || last_status_.empty() || node_taken_) continue;
        const double t = now();
        // The repeats have a beginning and an end: none before kKeepStall without a poll, and none
        // after kKeepFor, from when on the others hear nothing.
        const bool stalled = t - last_poll_at_ >= kKeepStall && t - last_poll_at_ <= kKeepFor;
        // A link that had already stopped sending more than a second before its last poll is not
        // brought back to life.
        const bool was_sending = last_sent_at_ >= last_poll_at_ - 1.0;
        if (!stalled || !was_sending || t - last_kept_at_ < kKeepEvery) continue;
        if (relay_mode_ && relay_state() != 1) continue;
        bool ok = false;
        // Racing when it stopped: its latest race packet too, as the race keeps a rival only by those.
        const bool racing = !last_race_.empty() && last_race_at_ >= last_poll_at_ - 1.0;
        bool race_ok = false;
        for (const std::string* datagram : {&last_status_, racing ? &last_race_ : nullptr}) {
            if (!datagram) continue;
            // Each datagram has its own result, and one destination that took it is enough.
            bool sent_one = false;
            if (relay_mode_)
                sent_one = send_to(relay_, relay_wrap(2, token_, datagram->data(), datagram->size()));
            else
                for (const Addr& to : destinations) sent_one = send_to(to, *datagram) || sent_one;
            (datagram == &last_status_ ? ok : race_ok) = sent_one;
        }
        if (race_ok) ++kept_race_;
        // True for the first successful repeat since the last poll, so one stall gives at most one
        // message. It has to be worked out before `last_kept_at_` is moved below.
        const bool tell = ok && last_kept_at_ < last_poll_at_;
        const double held = t - last_poll_at_;
        // Moved on failure as well, so a send that fails is retried at the kKeepEvery pace and not
        // at each wake-up.
        last_kept_at_ = t;
        if (ok) ++kept_;
        // Said outside the link's lock and without waiting for the log: an owner held up writing it (a disk
        // that stalls the write) holds its lock, and a keeper that waited there would send nothing more.
        if (tell) {
            lock.unlock();
            if (ftrylockfile(stderr) == 0) {
                std::fprintf(stderr, "versus: held up for %.1f s: the link sends the status on meanwhile\n", held);
                funlockfile(stderr);
            }
            // The link may have been closed or reopened meanwhile; the loop therefore goes back to
            // its checks and carries nothing over.
            lock.lock();
        }
    }
}

// On false the socket is closed and relay mode is off. A failed multicast join or an unknown peer
// does not count as failure. The lock is held throughout, name lookups included, so the keeper
// cannot see a half-opened link.
bool LocalLink::open(const LinkConfig& settings) {
    // Called before the lock is taken, since `close` locks the same mutex.
    close();
    const std::lock_guard<std::mutex> lock(io_);
    config = settings;
    const auto opened_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // The milliseconds sit above the 10 random bits, so a link opened a millisecond later has the
    // greater number whatever the random part. takes_sender relies on this order, across machines
    // as far as their clocks agree, and treats 0 as "no instance".
    instance = uint64_t(opened_ms.count()) * 1024 + std::random_device{}() % 1024;
    relay_mode_ = !config.relay.empty();
    if (relay_mode_) {
        if (!relay_token(config.room, token_)) {
            std::fprintf(stderr,
                         "versus: room \"%s\" is not a link_token (26 base32 letters from the website's room page)\n",
                         config.room.c_str());
            relay_mode_ = false;
            return false;
        }
        if (!resolve(config.relay, kRelayPort, relay_)) {
            std::fprintf(stderr, "versus: relay %s: cannot resolve\n", config.relay.c_str());
            relay_mode_ = false;
            return false;
        }
    }
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        std::fprintf(stderr, "versus: socket failed (%d)\n", errno);
        relay_mode_ = false;
        return false;
    }
    const int one = 1;
    // Both options have to be set before bind; they let another program on this machine that sets
    // them too share the port.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(s, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    sockaddr_in bind_to{};
    bind_to.sin_family = AF_INET;
    bind_to.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the system choose: the relay answers to wherever the hello came from, so no
    // fixed port is needed.
    const int32_t port = relay_mode_ ? 0 : config.port;
    bind_to.sin_port = htons(uint16_t(port));
    if (port < 0 || port > 65535 || ::bind(s, reinterpret_cast<sockaddr*>(&bind_to), sizeof bind_to) != 0) {
        std::fprintf(stderr, "versus: bind to port %d failed (%d)\n", port, port < 0 || port > 65535 ? EINVAL : errno);
        ::close(s);
        relay_mode_ = false;
        return false;
    }
    // Set once the socket is bound, so the failures above leave the link as `close` left it.
    socket_ = s;

    if (!relay_mode_ && config.multicast) {
        in_addr interface{};
        interface.s_addr = htonl(INADDR_ANY);
        // Without a usable address the system picks the interface, for sending and for the
        // membership alike.
        if (!config.interface.empty()) {
            in_addr given{};
            if (inet_pton(AF_INET, config.interface.c_str(), &given) == 1) {
                interface = given;
                setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface);
            } else {
                std::fprintf(stderr, "versus: interface %s is not an IPv4 address (the system's choice instead)\n",
                             config.interface.c_str());
            }
        }
        ip_mreq membership{};
        inet_pton(AF_INET, kGroup, &membership.imr_multiaddr);
        membership.imr_interface = interface;
        if (setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0)
            std::fprintf(stderr, "versus: IP_ADD_MEMBERSHIP %s failed (%d): unicast peers only\n", kGroup, errno);
        // Loop lets programs on the same machine hear each other, and also brings this link its
        // own datagrams back, which takes_sender recognises by the instance. A TTL of 1 keeps the
        // datagrams on the local network.
        const unsigned char loop = 1, ttl = 1;
        setsockopt(s, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
        setsockopt(s, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
        Addr group;
        group.ip = membership.imr_multiaddr.s_addr;
        // The group is addressed at this machine's own port, so machines that are to meet by
        // multicast need the same port setting.
        group.port = htons(uint16_t(config.port));
        destinations.push_back(group);
    }
    if (!relay_mode_) {
        for (const std::string& peer : config.peers) {
            Addr to;
            if (!resolve(peer, kLinkPort, to)) {
                std::fprintf(stderr, "versus: peer %s: cannot resolve\n", peer.c_str());
                continue;
            }
            destinations.push_back(to);
        }
    }
    // poll reads until recvfrom reports an error; on a blocking socket that loop would hang once
    // the queue is empty.
    fcntl(s, F_SETFL, fcntl(s, F_GETFL, 0) | O_NONBLOCK);

    if (relay_mode_) {
        opened_ = now();
        // Forced, because the time of a hello from an earlier link could otherwise hold this one
        // back.
        hello(true);
        std::fprintf(stderr, "versus: link to relay %s (local port %d): waiting for the room's answer\n",
                     config.relay.c_str(), local_port());
    } else {
        const bool on = config.multicast;
        std::fprintf(stderr, "versus: link open: node %d, group %d, port %d, %s%s%s%zu unicast peer(s)\n", config.node,
                     config.group, config.port, on ? "multicast 225.0.0.1" : "",
                     on && !config.interface.empty() ? (" on " + config.interface).c_str() : "", on ? ", " : "",
                     config.peers.size());
    }
    return true;
}

// May be called on a link that is already closed. The remembered datagrams go too, so the keeper
// cannot repeat them on the next link.
void LocalLink::close() {
    const std::lock_guard<std::mutex> lock(io_);
    last_status_.clear();
    last_race_.clear();
    if (socket_ >= 0) {
        // The leave has to go out while the socket and relay mode still stand. It is sent once and
        // not waited for.
        if (relay_mode_ && answered_) {
            const std::string leave = relay_wrap(3, token_, nullptr, 0);
            send_to(relay_, leave);
        }
        ::close(socket_);
        socket_ = -1;
    }
    relay_mode_ = false;
    answered_ = false;
    relay_status = relay_room = relay_nodes = relay_mask = 0;
    destinations.clear();
    node_taken_ = false;
    twice_told_ = 0;
    for (int32_t n = 0; n < kNodes; ++n) {
        status[n].clear();
        heard[n] = race_heard[n] = 0;
        owner_[n] = 0;
        owner_heard_[n] = 0;
        race[n] = RaceSlot{};
        status_trimmed[n] = false;
    }
}

// Asks the system, since in relay mode the port was not chosen here. In host order; 0 when closed
// or when the query fails.
int32_t LocalLink::local_port() const {
    if (socket_ < 0) return 0;
    sockaddr_in self{};
    socklen_t size = sizeof self;
    if (getsockname(socket_, reinterpret_cast<sockaddr*>(&self), &size) != 0) return 0;
    return ntohs(self.sin_port);
}

// True means the system accepted the whole datagram, not that it arrived. Callers hold `io_`.
bool LocalLink::send_to(const Addr& to, const std::string& bytes) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = to.ip;
    address.sin_port = to.port;
    const ssize_t n =
        ::sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return n == ssize_t(bytes.size());
}

// Repeated every half second until the relay answers, which makes up for lost datagrams, and about
// once a second afterwards. It is driven by `poll` and the sends, so it needs one of them to keep
// running. Callers hold `io_`.
void LocalLink::hello(bool forced) {
    const double t = now();
    if (!forced && t - last_hello_ < (answered_ ? 1.0 : 0.5)) return;
    last_hello_ = t;
    send_to(relay_, relay_wrap(1, token_, nullptr, 0));
}

// Sends a finished datagram without remembering it: the keeper goes on repeating the last one from
// send_status. After `close` there are no destinations, and the result is false.
bool LocalLink::send(const std::string& datagram) {
    const std::lock_guard<std::mutex> lock(io_);
    last_sent_at_ = now();
    return send_locked(datagram);
}

// True when at least one destination took the datagram, which then counts once in `sent` however
// many there were. The caller must hold `io_`.
bool LocalLink::send_locked(const std::string& datagram) {
    bool ok = false;
    if (relay_mode_) {
        hello(false);
        ok = send_to(relay_, relay_wrap(2, token_, datagram.data(), datagram.size()));
    } else {
        // send_to stands first in the "or": the other way round, the first success would skip the
        // remaining destinations.
        for (const Addr& to : destinations) ok = send_to(to, datagram) || ok;
    }
    if (!ok) return false;
    ++sent;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(datagram.data());
    if (relay_mode_)
        record(0, 0, data, datagram.size());
    else
        record(0, htons(uint16_t(local_port())), data, datagram.size());
    return true;
}

// Text that is too long is refused whole, not cut. The datagram is the frame followed, where there
// is room, by the instance trailer.
bool LocalLink::send_status(const std::string& text) {
    if (text.size() > kStatusPayloadMax) return false;
    // In relay mode the node number comes with the relay's answer, so nothing can be framed before
    // that.
    if (socket_ < 0 || (relay_mode_ && relay_state() != 1) || node_taken_) return false;
    std::string datagram = link_frame(config.group, config.node, false, text.data(), text.size());
    dump(false, config.node, datagram);
    // The trailer lies outside the frame's length and CRC. A frame too large for it goes without,
    // and the receiver then accepts it without an instance check.
    if (datagram.size() + kInstanceTrailer <= kDatagramMax) {
        uint8_t trailer[kInstanceTrailer];
        std::memcpy(trailer, kInstanceMagic, 4);
        put_le(trailer + 4, instance, 8);
        datagram.append(reinterpret_cast<const char*>(trailer), sizeof trailer);
    }
    const std::lock_guard<std::mutex> lock(io_);
    // Remembered even if the send below fails, so the keeper repeats the newest status.
    last_status_ = datagram;
    last_sent_at_ = now();
    return send_locked(datagram);
}

bool LocalLink::node_taken() const { return node_taken_; }

// Settles which of two machines using the same node number is heard: the one whose link opened
// first, that is, the smaller instance. Complaints are made once per node until `close`.
bool LocalLink::takes_sender(int32_t node, uint64_t sender) {
    if (sender == 0 || node < 0 || node > 3) return true;  // no instance: an older sender, taken at its word
    const double t = now();
    const uint32_t bit = 1u << node;
    if (node == config.node) {
        if (sender == instance) return true;
        if (!node_taken_ && sender < instance)
            std::fprintf(stderr, "versus: another cabinet, on the link before this one, sends as node %d too: this "
                                 "one cannot race as node %d and sends nothing more\n",
                         node, node);
        // From here on send_status, send_race and the keeper send nothing until the link is
        // closed.
        if (sender < instance) node_taken_ = true;
        else if (!(twice_told_ & bit))
            std::fprintf(stderr, "versus: another cabinet, on the link after this one, sends as node %d too: it is "
                                 "refused\n",
                         node);
        twice_told_ |= bit;
        return false;
    }
    // With owner 500 last heard at 10 s, sender 300 takes over at once, while 800 is refused at 12
    // s and accepted at 13.5 s if 500 has stayed silent. The equal case is the owner itself,
    // renewing its time.
    if (owner_[node] == 0 || sender <= owner_[node] || t - owner_heard_[node] > 3) {
        owner_[node] = sender;
        owner_heard_[node] = t;
        return true;
    }
    if (!(twice_told_ & bit))
        std::fprintf(stderr, "versus: a second cabinet sends as node %d, on the link after the first: it is refused\n",
                     node);
    twice_told_ |= bit;
    return false;
}

// `data` must hold kRaceDataBytes bytes. The payload is the frame in 4 bytes, the time in 8, then
// the data; a negative frame survives the trip, as -1 travels as four FF bytes and is read back
// through int32_t.
bool LocalLink::send_race(int32_t frame, int64_t time, const uint8_t* data) {
    if (socket_ < 0 || (relay_mode_ && relay_state() != 1) || node_taken_) return false;
    uint8_t payload[kRacePayloadBytes];
    put_le(payload, uint32_t(frame), 4);
    put_le(payload + 4, uint64_t(time), 8);
    std::memcpy(payload + 12, data, kRaceDataBytes);
    const std::string datagram = link_frame(config.group, config.node, true, payload, sizeof payload);
    dump(true, config.node, datagram);
    const std::lock_guard<std::mutex> lock(io_);
    // The keeper compares `last_race_at_` with the last poll to tell whether a race was running
    // when the owner stopped.
    last_sent_at_ = last_race_at_ = now();
    last_race_ = datagram;
    return send_locked(datagram);
}

// Returns how many datagrams were read, dropped ones included. It has to be called regularly:
// besides receiving, it sends the hello and tells the keeper that the owner is alive.
int32_t LocalLink::poll(int32_t milliseconds) {
    if (socket_ < 0) return 0;
    if (relay_mode_) {
        const std::lock_guard<std::mutex> lock(io_);
        hello(false);
    }
    // The wait runs without the lock, so the keeper is not shut out during it.
    if (milliseconds > 0) {
        pollfd p{socket_, POLLIN, 0};
        ::poll(&p, 1, milliseconds);
    }
    const std::lock_guard<std::mutex> lock(io_);
    // Taken after the wait, so the time spent waiting does not count towards a stall.
    last_poll_at_ = now();
    int32_t count = 0;
    uint8_t buffer[kReceiveBuffer];
    // What is beyond the limit stays in the system's buffer for the next call.
    while (count < kPollLimit) {
        sockaddr_in from{};
        socklen_t from_size = sizeof from;
        const ssize_t n = ::recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // nothing more waiting (or an error reported for an earlier send)
        }
        ++count;
        const size_t size = size_t(n);
        // In relay mode a datagram from any address or port but the relay's is dropped unread.
        if (!relay_mode_) {
            record(from.sin_addr.s_addr, from.sin_port, buffer, size);
            datagram(buffer, size);
        } else if (from.sin_addr.s_addr == relay_.ip && from.sin_port == relay_.port) {
            envelope(buffer, size);
        } else {
            ++dropped;
        }
    }
    return count;
}

// The relay's answer holds status, node, number of nodes and online mask in one byte each, then
// the room in 4 bytes, lowest first. Called from `poll` with `io_` held.
void LocalLink::envelope(const uint8_t* data, size_t size) {
    if (size < kEnvelopeHeader || std::memcmp(data, "VLRL", 4) != 0 || data[4] != 1) {
        ++dropped;
        return;
    }
    const uint8_t type = data[5];
    const uint8_t* payload = data + kEnvelopeHeader;
    const size_t length = size - kEnvelopeHeader;
    if (type == 4 && length >= 8) {
        // Read before the flag is set; it limits the messages to the first answer, while later
        // answers still refresh the node and the mask.
        const bool first = !answered_;
        answered_ = true;
        // Anything but 0 stops the sending through relay_state. The hellos go on, so a later
        // answer of 0 opens the link after all.
        relay_status = payload[0];
        if (relay_status != 0) {
            if (first)
                std::fprintf(stderr,
                             "versus: relay %s does not know this room's token (left the room? joined again? the "
                             "room closed?)\n",
                             config.relay.c_str());
            return;
        }
        // The link's nodes are 0 to 3: a room that gives another cannot be raced in (no datagram of it would
        // be taken), and is refused as a room the relay does not know is.
        if (payload[1] > 3) {
            relay_status = kRelayNodeRefused;
            if (first)
                std::fprintf(stderr, "versus: relay %s gives this machine node %d, not one of 0 to 3: the room is "
                                     "not used\n",
                             config.relay.c_str(), payload[1]);
            return;
        }
        const int32_t configured = config.node;
        config.node = payload[1];
        relay_nodes = payload[2];
        relay_mask = payload[3];
        relay_room = int32_t(uint32_t(get_le(payload + 4, 4)));
        if (first) {
            if (configured >= 0 && configured != config.node)
                std::fprintf(stderr, "versus: node %d given, the room's is %d: %d\n", configured, config.node,
                             config.node);
            std::fprintf(stderr,
                         "versus: link open through relay %s: room %d, node %d of %d, group %d, online mask 0x%x\n",
                         config.relay.c_str(), relay_room, config.node, relay_nodes, config.group,
                         unsigned(relay_mask));
        }
    } else if (type == 2) {
        // Recorded without the envelope, under the relay's address; the inner frame then passes
        // the same checks as a direct one.
        record(relay_.ip, relay_.port, payload, length);
        datagram(payload, length);
    } else {
        ++dropped;
    }
}

// Node 4 may send status but no race packets. The group is compared in 7 bits, as it travels, so a
// setting of 129 hears group 1.
void LocalLink::datagram(const uint8_t* data, size_t size) {
    int32_t group, node;
    bool is_race;
    const uint8_t* payload;
    size_t length;
    if (!link_unframe(data, size, &group, &node, &is_race, &payload, &length) || group != (config.group & 0x7F) ||
        node < 0 || node > 4 || (is_race && node == 4)) {
        ++dropped;
        return;
    }
    if (!is_race) {
        // The frame's end, CRC included; link_unframe has already made sure it lies within `size`.
        // Anything but an exact trailer after it gives sender 0. Race packets carry no instance
        // and skip this check.
        const size_t framed = size_t(get_le(data + 2, 2)) + 4;
        const uint8_t* trailer = data + framed;
        const uint64_t sender = size - framed == kInstanceTrailer && std::memcmp(trailer, kInstanceMagic, 4) == 0
                                    ? get_le(trailer + 4, 8)
                                    : 0;
        if (!takes_sender(node, sender)) {
            ++dropped;
            return;
        }
    }
    ++received;
    if (!is_race) {
        bool trimmed = false;
        // Each datagram adds to what is known, so a field that is not sent again keeps its last
        // value.
        status[node] = merge_status(status[node], std::string(reinterpret_cast<const char*>(payload), length), &trimmed);
        if (trimmed && !status_trimmed[node]) {
            status_trimmed[node] = true;
            std::fprintf(stderr,
                         "versus: node %d sends more status than any machine needs (over %zu fields or %zu bytes in "
                         "one): the rest is dropped\n",
                         node, kStatusFieldsMax, kStatusFieldBytes);
        }
        heard[node] = now();
        return;
    }
    // A longer payload is accepted and its surplus ignored.
    if (length < kRacePayloadBytes) {
        ++dropped;
        return;
    }
    // Set before the lateness test: a late packet still proves that its sender is alive.
    race_heard[node] = now();
    RaceSlot& slot = race[node];
    // A packet that comes late (sent before the one not yet taken) is left: the slot keeps the latest.
    const int32_t frame = int32_t(uint32_t(get_le(payload, 4)));
    // The order matters only while a packet waits. With frame 120 waiting, 118 is counted as late;
    // once 120 has been taken, 118 would be accepted, and so is a repeat of 120, so a reader can
    // meet the same frame twice.
    if (slot.fresh && frame < slot.frame) {
        ++late;
        return;
    }
    slot.frame = frame;
    slot.time = int64_t(get_le(payload + 4, 8));
    std::memcpy(slot.data, payload + 12, kRaceDataBytes);
    slot.fresh = true;
}

// Hands out a packet once; on false the outputs stay untouched, and a null output is skipped. The
// node is clamped to 0 to 4, though no datagram fills slot 4. It reads the slots without `io_`, so
// it belongs on the thread that calls `poll`.
bool LocalLink::take_race(int32_t node, uint8_t* data, int32_t* frame, int64_t* time) {
    node = node < 0 ? 0 : node > 4 ? 4 : node;
    RaceSlot& slot = race[node];
    if (!slot.fresh) return false;
    if (data) std::memcpy(data, slot.data, kRaceDataBytes);
    if (frame) *frame = slot.frame;
    if (time) *time = slot.time;
    slot.fresh = false;
    return true;
}

// 1 when the relay has accepted the room, 0 while its answer is awaited, -1 when it was refused,
// the link is closed or no relay is used.
int32_t LocalLink::relay_state() const {
    if (!relay_mode_ || socket_ < 0) return -1;
    if (!answered_) return 0;
    return relay_status == 0 ? 1 : -1;
}

// Seconds since `open` without an answer; 0 when there is nothing to wait for, so the value can be
// held against a limit directly.
double LocalLink::relay_waiting() const {
    if (!relay_mode_ || socket_ < 0 || answered_) return 0;
    return now() - opened_;
}

}  // namespace vl::net
