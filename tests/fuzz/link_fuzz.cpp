// libFuzzer target: what a machine on the LAN can send to the versus link. The input is a run of datagrams
// (each after a two-byte little-endian length): each is checked as a link frame, and taken as a status of
// node (index mod 4) into the merged statuses, which then go through the versus match as its peers' status
// and presence messages. Framing must round-trip, every merged status must stay within its bounds, and the
// match must read whatever came.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_files.h"
#include "net/local_link.h"
#include "net/pb.h"
#include "net/versus_match.h"
#include "net/versus_messages.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) vl::test::fuzz_broken("link", what);
}

double fixed_clock() { return 100.0; }

void check_frame(const std::string& datagram) {
    int32_t group = 0, node = 0;
    bool race = false;
    const uint8_t* payload = nullptr;
    size_t length = 0;
    if (!vl::net::link_unframe(datagram.data(), datagram.size(), &group, &node, &race, &payload, &length)) return;
    const auto* start = reinterpret_cast<const uint8_t*>(datagram.data());
    check(payload == start + 4 && length + 8 <= datagram.size(), "a payload outside its datagram");
    check(group >= 0 && group <= 0x7F && node >= 0 && node <= 255, "a group or node out of range");
    check(vl::net::link_frame(group, node, race, payload, length) == datagram.substr(0, length + 8),
          "a frame does not survive unframing and framing again");
}

void check_status(const std::string& status) {
    vl::pb::Message m;
    if (!m.parse(status)) return;  // a text that does not parse is kept as it came (one datagram at most)
    check(m.fields.size() <= vl::net::kStatusFieldsMax, "a merged status beyond the field bound");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vl::net;
    LocalLink link;
    link.clock = fixed_clock;
    link.config.node = 0;
    size_t index = 0;
    for (size_t at = 0; at + 2 <= size; ++index) {
        size_t length = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        if (length > size - at) length = size - at;
        const std::string datagram(reinterpret_cast<const char*>(data + at), length);
        at += length;
        check_frame(datagram);
        const size_t node = index % 4;
        const std::string before = link.status[node];
        bool trimmed = false;
        link.status[node] = merge_status(before, datagram, &trimmed);
        link.heard[node] = fixed_clock();
        check(link.status[node].size() <= std::max(datagram.size(), kStatusFieldsMax * kStatusFieldBytes),
              "a merged status beyond the size bound");
        check_status(link.status[node]);
    }

    VsCar car;
    car.driver = "FUZZ";
    VsCourse course;
    VersusMatch match(link, 2, car, course);
    match.area_ramp = [](int32_t area, uint32_t number) { return int32_t((area + number) % 3) - 1; };
    for (int step = 0; step < 4; ++step) match.tick();
    for (const VsPeer& peer : match.members()) {
        VsCar::complete(peer.car.car_bytes);
        check(peer.node >= 0 && peer.node < VersusMatch::kMatchNodes, "a member outside the nodes");
    }
    for (const VsNodeView& view : match.nodes) {
        const VsCar rival = VsCar::read(view.car_bytes);
        rival.write();
    }
    return 0;
}
