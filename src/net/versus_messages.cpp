/*
 * Turns versus cars and courses into protobuf bytes and back, and wraps them into the two messages
 * machines exchange. Both message builders share one frame: the car in field 2, a port submessage
 * in 5, the event mode in 7 and the sync state in 9; a status adds the course in 3, a presence an
 * optional trial in 12. The event mode and the ramp codec are process-wide state read at the
 * moment of encoding or decoding, so they have to be set before the first message that depends on
 * them.
 */
#include "net/versus_messages.h"

#include <cmath>
#include <utility>

namespace vl::net {

namespace {

int32_t g_event_mode = 0;  // main thread only, like the link and the match

// The start-ramp codec, made on first use: other files install it from their static initialisers, which
// may run before this file's.
struct RampCodec {
    // Writing uses to_game_id and reading uses from_game_id; each is tested before its call, and
    // an empty one lets the ramp number through unchanged.
    std::function<int32_t(int32_t)> to_game_id, from_game_id;
};
RampCodec& ramp_codec() {
    static RampCodec codec;
    return codec;
}

// False for the fields VsCar::write fills from its own members, so that copying the server's
// message cannot add a second value for them. A new member written there needs its number here
// too.
bool kept_by_car(int32_t number) {
    switch (number) {
    case 1: case 4: case 5: case 6: case 7: case 8: case 9: case 31: case 32:
        return false;
    default:
        return true;
    }
}

// The raw 32 bits of a wire-type-5 field, so that a copied value keeps its exact pattern.
void fixed32(pb::Writer& w, int32_t number, uint32_t bits) {
    // A protobuf tag is the field number shifted left by three, with the wire type in the low
    // bits: field 12 gives 12 * 8 + 5 = 101.
    w.varint(uint64_t(uint32_t(number)) << 3 | 5);
    const char le[4] = {char(bits), char(bits >> 8), char(bits >> 16), char(bits >> 24)};
    w.bytes.append(le, 4);
}

pb::Writer port_message(uint32_t counter, int32_t node) {
    pb::Writer w;
    w.u(1, counter).s(2, "PORT" + std::to_string(node)).u(3, 0);
    return w;
}

pb::Writer event_message() {
    pb::Writer w;
    w.u(11, uint64_t(int64_t(g_event_mode)));
    return w;
}

pb::Writer sync_message(int32_t kind, int32_t sync_id) {
    pb::Writer w;
    w.u(1, uint64_t(int64_t(kind))).si(2, sync_id);
    return w;
}

}  // namespace

// The members win over car_bytes for the fields they cover, even when unset: a maker of -1 leaves
// field 5 out although the server's message may hold one. The title is not written from its
// member; field 33 comes from car_bytes or is empty.
pb::Writer VsCar::write() const {
    pb::Writer car;
    if (car_id != 0) car.u(1, car_id);
    car.s(4, driver);
    if (maker >= 0) car.u(5, uint64_t(maker));
    if (model >= 0) car.u(6, uint64_t(model));
    if (visual >= 0) car.u(7, uint64_t(visual));
    car.u(8, uint64_t(record[4] < 0 ? 0 : record[4]));
    car.u(9, uint64_t(record[5] < 0 ? 0 : record[5]));
    car.u(31, tune_power);
    car.u(32, tune_handling);
    pb::Message server;
    if (!car_bytes.empty() && server.parse(car_bytes)) {
        for (const pb::Field& field : server.fields) {
            if (!kept_by_car(field.number)) continue;
            // Only varint, length-delimited and 32-bit fields are carried over; a field of another
            // wire type is dropped.
            if (field.wire == 0) car.u(field.number, field.value);
            else if (field.wire == 2) car.s(field.number, field.bytes);
            else if (field.wire == 5) fixed32(car, field.number, uint32_t(field.value));
        }
    } else {
        // With 9, 31 and 32 written above, these numbers and 33 and 34 are exactly the set that
        // complete() asks for.
        for (int32_t n : {10, 11, 12, 13, 14, 16, 24, 25, 26, 27, 28}) car.u(n, 0);
        car.s(33, "");
        car.u(34, 1);
    }
    pb::Writer out;
    out.s(1, car.bytes);
    out.u(2, uint64_t(int64_t(rank)));
    out.u(3, uint64_t(int64_t(record[0])));
    out.u(4, uint64_t(int64_t(record[1])));
    if (record[2] > 0) out.u(5, uint64_t(record[2]));
    out.u(6, record[3] != 0 ? 1 : 0);
    return out;
}

// Bytes that do not parse give a default car: no maker, model or visual, a zero record and rank 4.
// The inner message is kept whole in car_bytes, so a later write() can pass on fields that have no
// member here.
VsCar VsCar::read(const std::string& bytes) {
    VsCar c;
    pb::Message outer;
    if (!outer.parse(bytes)) return c;
    c.car_bytes = outer.s(1);
    const pb::Message car = outer.m(1);
    c.driver = car.s(4);
    c.car_id = uint32_t(car.u(1, 0));
    // Zero is a valid maker, so absence is told apart with has() and becomes -1, which write()
    // leaves out again.
    c.maker = car.has(5) ? int32_t(car.u(5, 0)) : -1;
    c.model = car.has(6) ? int32_t(car.u(6, 0)) : -1;
    c.visual = car.has(7) ? int32_t(car.u(7, 0)) : -1;
    c.record[4] = int32_t(car.u(8, 0));
    c.record[5] = int32_t(car.u(9, 0));
    c.tune_power = uint32_t(car.u(31, 0));
    c.tune_handling = uint32_t(car.u(32, 0));
    c.title = car.s(33);
    c.record[0] = int32_t(outer.u(3, 0));
    c.record[1] = int32_t(outer.u(4, 0));
    c.record[2] = int32_t(outer.u(5, 0));
    c.record[3] = outer.u(6, 0) != 0 ? 1 : 0;
    c.rank = outer.has(2) ? int32_t(outer.u(2, 0)) : 4;
    return c;
}

bool VsCar::complete(const std::string& bytes) {
    pb::Message outer;
    if (bytes.empty() || !outer.parse(bytes) || !outer.has(1)) return false;
    const pb::Message car = outer.m(1);
    // Tests presence, not values. The id, driver, maker, model, visual and field 8 are not
    // demanded.
    for (int32_t n : {9, 10, 11, 12, 13, 14, 16, 24, 25, 26, 27, 28, 31, 32, 33, 34})
        if (!car.has(n)) return false;
    return true;
}

pb::Writer VsCourse::write() const {
    pb::Writer w;
    if (extreme >= 0) w.si(3, extreme);
    // With `chosen` set, an open value is sent as an explicit -1; otherwise the field is left out.
    // read() gives -1 for both.
    if (area >= 0 || chosen) w.si(4, area);
    int32_t wire_ramp = ramp;
    // Only a real ramp reaches the codec, so -1 keeps its meaning. A negative answer from the
    // codec counts as open as well.
    if (ramp >= 0 && ramp_codec().to_game_id) wire_ramp = ramp_codec().to_game_id(ramp);
    if (wire_ramp >= 0 || chosen) w.si(5, wire_ramp < 0 ? -1 : wire_ramp);
    w.si(6, time_zone);
    if (bgm >= 0) w.si(7, bgm);
    if (random_area || chosen) w.u(8, random_area ? 1 : 0);
    w.u(9, assist_off ? 1 : 0);
    w.u(10, members);
    if (!order.empty()) w.s(11, order);
    w.f(12, distance[0]).f(13, distance[1]).f(14, distance[2]);
    w.u(15, seed);
    return w;
}

// Takes the values as they come, with no range check; vs_course_fault judges the result, and sees
// the ramp after its conversion. `chosen` stays false because it is not on the wire.
VsCourse VsCourse::read(const pb::Message& m) {
    VsCourse c;
    c.extreme = int32_t(m.si(3, -1));
    c.area = int32_t(m.si(4, -1));
    c.ramp = int32_t(m.si(5, -1));
    if (c.ramp >= 0 && ramp_codec().from_game_id) c.ramp = ramp_codec().from_game_id(c.ramp);
    c.time_zone = int32_t(m.si(6, 0));
    c.bgm = int32_t(m.si(7, -1));
    c.random_area = m.u(8, 0) != 0;
    c.assist_off = m.u(9, 0) != 0;
    c.members = uint32_t(m.u(10, 0));
    c.order = m.s(11);
    c.distance[0] = m.f(12, 0);
    c.distance[1] = m.f(13, 0);
    c.distance[2] = m.f(14, 0);
    c.seed = uint32_t(m.u(15, 0));
    return c;
}

const char* vs_course_fault(const VsCourse& c) {
    if (c.extreme < -1 || c.extreme > 1) return "extreme";
    if (c.area < -1 || c.area >= kVsAreas) return "area";
    if (c.ramp != -1 && (c.ramp < 1 || c.ramp > kVsLastRamp)) return "ramp";
    if (c.time_zone != 0 && c.time_zone != 1) return "time zone";
    if (c.bgm < -1 || c.bgm >= kVsBgms) return "BGM";
    float sum = 0;
    for (const float d : c.distance) {
        // NaN fails every comparison, so `d < 0` alone would let it pass.
        if (!std::isfinite(d) || d < 0) return "distance";
        sum += d;
    }
    // The race distance goes to the logic in millimetres.
    if (!std::isfinite(sum * 1000000.0f)) return "distance";
    if (c.order.size() > 4) return "order";
    // Searching from i + 1 finds a repeated digit at its first occurrence: "0120" fails at i = 0.
    // An empty or short order passes.
    for (size_t i = 0; i < c.order.size(); ++i)
        if (c.order[i] < '0' || c.order[i] > '3' || c.order.find(c.order[i], i + 1) != std::string::npos)
            return "order";
    return nullptr;
}

int32_t vs_event_mode() { return g_event_mode; }
void vs_set_event_mode(int32_t mode) { g_event_mode = mode; }

void vs_set_ramp_codec(std::function<int32_t(int32_t)> to_game_id, std::function<int32_t(int32_t)> from_game_id) {
    ramp_codec().to_game_id = std::move(to_game_id);
    ramp_codec().from_game_id = std::move(from_game_id);
}

std::string vs_status_message(int32_t node, int32_t sync_id, uint32_t sent_before, const VsCar& car,
                              const VsCourse& course) {
    pb::Writer w;
    w.s(2, car.write().bytes);
    w.s(3, course.write().bytes);
    w.s(5, port_message(sent_before, node).bytes);
    w.s(7, event_message().bytes);
    // Sync ids 21 to 24 go out as kind 5, others as kind 4: id 20 gives 4, id 22 gives 5.
    w.s(9, sync_message(sync_id >= 21 && sync_id <= 24 ? 5 : 4, sync_id).bytes);
    return w.bytes;
}

std::string vs_presence_message(int32_t node, int32_t sync_id, uint32_t counter, const std::string& car, int32_t kind,
                                int32_t trial_state, const std::string& trial_text) {
    pb::Writer w;
    if (!car.empty()) w.s(2, car);
    w.s(5, port_message(counter, node).bytes);
    w.s(7, event_message().bytes);
    w.s(9, sync_message(kind, sync_id).bytes);
    // A state of zero or less leaves out the whole trial submessage, its text included.
    if (trial_state > 0) {
        pb::Writer trial;
        trial.u(1, uint64_t(trial_state)).s(2, trial_text);
        w.s(12, trial.bytes);
    }
    return w.bytes;
}

}  // namespace vl::net
