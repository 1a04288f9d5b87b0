/*
 * Turns frames of the player car into trail file bytes, and turns such bytes back into a table of
 * records that can be reshaped. On the way out, sampling_point fills one record, sampling_store
 * merges it into the block's pending record and files it on every interval-th frame, and
 * trail_bytes writes the container. On the way in, trail_read walks the file with a TrailCursor,
 * maps names to the image's tables and decodes the records into a table from trail_records.
 * trail_bend and trail_turn then rewrite parts of those records in place. Both directions share
 * the field offsets of sampling_f, so trail_bytes can serialise a loaded trail object too.
 */
#include "sim/files/trail_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/course/course_float.h"
#include "sim/course/course_geometry.h"
#include "sim/files/work_files.h"
#include "sim/frame/globals.h"
#include "sim/frame/obj_float.h"

namespace vl::sim {

namespace {

namespace sf = sample_f;
namespace bf = sampling_f;

using objf::f32;

// The text of a module name pointer, empty for null.
const char* text_of(Obj p) { return p ? reinterpret_cast<const char*>(p.data()) : ""; }

// The unsigned compare also rejects negative ids; an id outside the table gives a null entry,
// which trail_bytes later writes as an empty name.
Obj area_entry(Obj image, uint32_t id) {
    return id < static_cast<uint32_t>(kAreaTableSize) ? image.ptr(kAreaTableRva + 8 * id) : Obj();
}

// The + 1 copies the NUL as well, which TrailCursor::name needs to find the end; an empty text
// still takes one zero byte.
void put_text(std::vector<uint8_t>& out, const char* s) {
    const size_t n = std::strlen(s);
    out.insert(out.end(), s, s + n + 1);
}

// The names of the areas a run passed, following its records: forward over an area change goes one level
// deeper, backward one level up; an area is listed only when the run first reaches a new depth.
std::vector<Obj> derived_areas(Obj records, int32_t count, Obj image) {
    // Reads record 0 unconditionally, so count must be at least 1; trail_bytes returns before the
    // call otherwise.
    std::vector<Obj> list{area_entry(image, records.u32(sf::kArea))};
    int64_t depth = 0, deepest = 0;
    for (int32_t k = 1; k < count; ++k) {
        const Obj r = records.at(static_cast<std::ptrdiff_t>(sf::kSize) * k);
        const Obj q = records.at(static_cast<std::ptrdiff_t>(sf::kSize) * (k - 1));
        if (r.u32(sf::kArea) == q.u32(sf::kArea)) continue;
        // An equal or smaller distance across the area change counts as backward. For areas A, B,
        // A, B, C with only the second change backward, depth runs 1, 0, 1, 2, so the list is A,
        // B, C and the second B is not listed again.
        depth += r.f32(sf::kDistance) <= q.f32(sf::kDistance) ? -1 : 1;
        if (depth > deepest) {
            list.push_back(area_entry(image, r.u32(sf::kArea)));
            deepest = depth;
        }
    }
    return list;
}

// The first entry with the name wins. An unknown name gives entry 0 rather than null, so the
// caller cannot tell it from a match there.
Obj find_area(Obj image, const std::string& name) {
    for (int i = 0; i < kAreaTableSize; ++i) {
        const Obj a = image.ptr(kAreaTableRva + 8 * i);
        if (a && a.ptr(8) && name == text_of(a.ptr(8))) return a;
    }
    return image.ptr(kAreaTableRva);
}

// Index 0 stands for no match as well as for a match at 0; trail_bytes writes an empty name for
// ramp 0.
int32_t find_ramp(Obj image, const std::string& name) {
    for (int i = 0; i < kRampTableSize; ++i) {
        const Obj n = image.ptr(kRampTableRva + 32 * i);
        if (n && name == text_of(n)) return i;
    }
    return 0;
}

// (k + 1) x k in 32-bit integer arithmetic, as a float.
float tri(int k) { return static_cast<float>(static_cast<int32_t>((static_cast<uint32_t>(k) + 1u) * static_cast<uint32_t>(k))); }

// Returns 0 so that trail_read can leave with it in one statement. Magic, ramp, seed and file
// interval keep whatever was read before the failure.
int trail_fail(Obj trail) {
    trail.set_ptr(bf::kRecords, Obj());
    trail.set_i32(bf::kCapacity, 0);
    trail.set_i32(bf::kCount, 0);
    trail.set_ptr(bf::kAreas, Obj());
    trail.set_i32(bf::kAreaCount, 0);
    return 0;
}

}  // namespace

// The previous byte carries over from one column to the next. Records {1, 2} and {3, 4} transpose
// to 1, 3, 2, 4 and are stored as 1, 2, 255, 2, where 255 is 2 - 3 modulo 256.
std::vector<uint8_t> code_records(const uint8_t* records, size_t count, size_t width) {
    std::vector<uint8_t> out(count * width);
    uint8_t previous = 0;
    for (size_t j = 0, p = 0; j < width; ++j)
        for (size_t i = 0; i < count; ++i, ++p) {
            const uint8_t t = records[i * width + j];
            out[p] = static_cast<uint8_t>(t - previous);
            previous = t;
        }
    return out;
}

// The running byte must not be reset between columns: 1, 2, 255, 2 adds up to 1, 3, 2, 4. The two
// buffers must not overlap, since writes stride ahead of the reads.
void decode_records(const uint8_t* stored, size_t count, size_t width, uint8_t* out) {
    uint8_t t = 0;
    for (size_t j = 0, p = 0; j < width; ++j)
        for (size_t i = 0; i < count; ++i, ++p) {
            t = static_cast<uint8_t>(t + stored[p]);
            out[i * width + j] = t;
        }
}

uint64_t byte_sum(const uint8_t* p, size_t n) {
    uint64_t s = 0;
    for (size_t i = 0; i < n; ++i) s += p[i];
    return s;
}

// A failed read consumes nothing and leaves v as it was. The copy takes the host's byte order,
// which matches put_u32's low byte first on a little-endian machine.
bool TrailCursor::u32(uint32_t& v) {
    if (left() < 4) return false;
    std::memcpy(&v, b + at, 4);
    for (int i = 0; i < 4; ++i) sum += b[at + i];
    at += 4;
    return true;
}

bool TrailCursor::name(std::string& s) {
    s.clear();
    // With the NUL inside the limit, a name has at most 127 characters. On failure the bytes read
    // stay consumed and s holds the part read.
    while (s.size() < kTrailNameMax) {
        if (left() < 1) return false;
        const uint8_t c = b[at++];
        // Signed: a byte of 0xE9 adds -23, not 233. Plain ASCII names add the same either way.
        sum += static_cast<int8_t>(c);
        if (c == 0) return true;
        s.push_back(static_cast<char>(c));
    }
    return false;
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool read_work_file(const char* name, std::vector<uint8_t>& out) {
    out.clear();
    FILE* f = work_fopen(name, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    bool ok = true;
    for (;;) {
        const size_t n = std::fread(buf, 1, sizeof buf, f);
        out.insert(out.end(), buf, buf + n);
        // A short read means end of file or an error, and only ferror tells them apart. A file of
        // exactly 65536 bytes takes a second read that returns 0.
        if (n < sizeof buf) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    return ok;
}

void sampling_point(World& w, Obj r) {
    const Obj car = w.image.ptr(rva::kPlayerCar);
    r.set_u32(sf::kAngles, 0);
    r.set_i32(sf::kFour, 4);
    r.set_u16(sf::kAngles + 4, 0);
    // Without a car only the angles and kFour are set, which is why the caller has to pass a
    // zeroed record.
    if (!car) return;
    r.set_f32(sf::kDistance, car.f32(0x958));
    r.set_f32(sf::kLateral, car.f32(0x954));
    r.set_f32(sf::kHeight, (f32(car, 0x4D0) - f32(car, 0x96C)).v);
    const Mf vx = f32(car, 0xAAC), vy = f32(car, 0xAB0), vz = f32(car, 0xAB4);
    r.set_f32(sf::kSpeed, (msqrt((vx * vx + vy * vy) + vz * vz) * f32(car, 0x98) * f32(car, 0x304)).v);
    int16_t a[3];
    float m[16];
    std::memcpy(m, car.data() + 0x48C, sizeof m);
    mat_to_angles(a, m);
    for (int i = 0; i < 3; ++i) r.set_i16(sf::kAngles + 2 * i, a[i]);
    const Obj area = car.ptr(0x918);
    r.set_u32(sf::kArea, area ? area.u32(0) : 0);
    r.set_f32(sf::kAreaDistance, (f32(car, 0x958) - f32(car, 0x908)).v);
    r.set_f32(sf::kTimeScale, (f32(w.image, rva::kTimeScale) * f32(car, 0x304)).v);
    // The speed counts only while the flag byte is set; otherwise 0 goes in, so that a stale value
    // cannot win the maximum kept by sampling_store.
    r.set_f32(sf::kWallSpeed, car.u8(0x114) ? car.f32(0x150) : 0.0f);
    r.set_f32(sf::kClosing, car.f32(0xFC));
    r.set_i16(sf::kHitSlot, static_cast<int16_t>(car.u16(0xC4)));
    r.set_i16(sf::kHitLevel, car.i16(0x3C));
}

bool sampling_store(World& w, Obj r) {
    const Obj B = w.image.ptr(kSamplingRva);
    if (!B) return false;
    const int32_t count = B.i32(bf::kCount);
    // This test comes before any change, so a full table also stops the pending maxima and the
    // frame counter.
    if (count >= B.i32(bf::kCapacity)) return false;
    const Obj P = B.at(bf::kPending);
    // The pending record keeps the largest values since the last stored record (ties and NaN take the frame's).
    for (const int off : {sf::kWallSpeed, sf::kClosing})
        if (!(P.f32(off) > r.f32(off))) P.set_f32(off, r.f32(off));
    // Slot and level move together, so the slot belongs to the highest level. On a tie the earlier
    // slot stays.
    if (r.i16(sf::kHitLevel) > P.i16(sf::kHitLevel)) {
        P.set_i16(sf::kHitSlot, r.i16(sf::kHitSlot));
        P.set_i16(sf::kHitLevel, r.i16(sf::kHitLevel));
    }
    // The frame is merged into the pending record before this test. With an interval of 3, frames
    // 0, 3 and 6 are filed, and the record of frame 3 holds the maxima of frames 1 to 3.
    const int64_t frame = B.i32(bf::kFrame), interval = B.i32(bf::kInterval);
    // An interval of 0 never divides (the module would fault); the race always samples every third frame.
    if (interval != 0 && frame % interval == 0) {
        const Obj slot = B.ptr(bf::kRecords).at(static_cast<std::ptrdiff_t>(sf::kSize) * count);
        // The first 40 bytes are this frame's own state; the last 12, from kWallSpeed on, are the
        // maxima gathered in the pending record.
        std::memcpy(slot.data(), r.data(), sf::kWallSpeed);
        std::memcpy(slot.data() + sf::kWallSpeed, P.data() + sf::kWallSpeed, sf::kSize - sf::kWallSpeed);
        // Bytes 22 and 23 lie between the angles and kFour and belong to no named field; they are
        // carried across the clear unchanged.
        const uint8_t keep22 = P.u8(22), keep23 = P.u8(23);
        P.clear(0, sf::kSize);
        P.set_u8(22, keep22);
        P.set_u8(23, keep23);
        P.set_i32(sf::kFour, 4);
        P.set_f32(sf::kTimeScale, 1.0f);
        B.set_i32(bf::kCount, count + 1);
    }
    B.set_u32(bf::kFrame, B.u32(bf::kFrame) + 1);
    return true;
}

std::vector<uint8_t> trail_bytes(Obj B, Obj image) {
    const int32_t count = B ? B.i32(bf::kCount) : 0;
    if (count < 1) return {};
    const Obj records = B.ptr(bf::kRecords);
    if (!records) return {};
    std::vector<Obj> areas;
    if (B.u8(bf::kDerived)) {
        areas = derived_areas(records, count, image);
    } else {
        const Obj list = B.ptr(bf::kAreas);
        // A null list still gives one null entry per area, written as an empty name, so the names
        // always match the count in the header.
        for (int32_t i = 0; i < B.i32(bf::kAreaCount); ++i) areas.push_back(list ? list.ptr(8 * i) : Obj());
    }
    std::vector<uint8_t> out;
    put_u32(out, kTrailMagic);
    put_u32(out, static_cast<uint32_t>(areas.size()));
    for (const Obj a : areas) put_text(out, text_of(a ? a.ptr(8) : Obj()));
    const int32_t ramp = B.i32(bf::kRamp);
    put_text(out, ramp >= 1 && ramp < kRampTableSize ? text_of(image.ptr(kRampTableRva + 32 * ramp)) : "");
    put_u32(out, B.u32(bf::kSeed));
    put_u32(out, B.u32(bf::kFileInterval));
    put_u32(out, static_cast<uint32_t>(count));
    const std::vector<uint8_t> block = code_records(records.data(), static_cast<size_t>(count), sf::kSize);
    out.insert(out.end(), block.begin(), block.end());
    // The sum is taken before its own four bytes are appended, over everything from the magic to
    // the last coded record, and cut to 32 bits.
    put_u32(out, static_cast<uint32_t>(byte_sum(out.data(), out.size())));
    return out;
}

std::vector<uint8_t> sampling_file(World& w) { return trail_bytes(w.image.ptr(kSamplingRva), w.image); }

Obj trail_records(World& w, int count) {
    const uint64_t n = count > 0 ? static_cast<uint64_t>(count) : 0;
    const Obj t = w.allocate(n * sf::kSize);
    for (uint64_t i = 0; t && i < n; ++i) {
        const Obj r = t.at(static_cast<std::ptrdiff_t>(i * sf::kSize));
        r.set_u32(sf::kAngles, 0);
        r.set_u16(sf::kAngles + 4, 0);
        r.set_i32(sf::kFour, 4);
    }
    return t;
}

int trail_read(World& w, Obj trail, const char* name) {
    std::vector<uint8_t> bytes;
    if (!read_work_file(name, bytes)) {
        // A file that opened but could not be read counts as broken, one that did not open as absent.
        if (FILE* f = work_fopen(name, "rb")) {
            std::fclose(f);
            return trail_fail(trail);
        }
        return 0;
    }
    TrailCursor c{bytes.data(), bytes.size()};
    uint32_t magic = 0, n = 0;
    if (!c.u32(magic)) return trail_fail(trail);
    trail.set_u32(bf::kMagic, magic);
    if (magic != kTrailMagic || !c.u32(n)) return trail_fail(trail);
    trail.set_i32(bf::kAreaCount, static_cast<int32_t>(n));
    // Every name takes at least its NUL: a count beyond the bytes left cannot be a trail file, and would only
    // make a list of that size.
    if (n > c.left()) return trail_fail(trail);
    // One slot more than the names, for the null that ends the list.
    const Obj list = w.allocate((static_cast<uint64_t>(n) + 1) * 8);
    if (!list) return trail_fail(trail);
    trail.set_ptr(bf::kAreas, list);
    std::string s;
    for (uint32_t i = 0; i < n; ++i) {
        if (!c.name(s)) break;
        list.set_ptr(8 * static_cast<std::ptrdiff_t>(i), find_area(w.image, s));
    }
    list.set_ptr(8 * static_cast<std::ptrdiff_t>(n), Obj());
    if (!c.name(s)) return trail_fail(trail);
    trail.set_i32(bf::kRamp, find_ramp(w.image, s));
    uint32_t seed = 0, interval = 0, m = 0;
    if (!c.u32(seed)) return trail_fail(trail);
    trail.set_u32(bf::kSeed, seed);
    if (!c.u32(interval)) return trail_fail(trail);
    trail.set_u32(bf::kFileInterval, interval);
    if (!c.u32(m)) return trail_fail(trail);
    trail.set_u32(bf::kCount, m);
    trail.set_u32(bf::kCapacity, m);
    // Formed in 64 bits, because a count of 100,000,000 already gives 5,200,000,000 bytes and
    // would wrap in 32.
    const uint64_t block = static_cast<uint64_t>(m) * sf::kSize;
    // A short block fails the read: known before the table is made, so that none of a file's size is made.
    if (block > c.left()) return trail_fail(trail);
    const Obj records = trail_records(w, static_cast<int>(m));
    trail.set_ptr(bf::kRecords, records);
    if (!records) return trail_fail(trail);
    const uint8_t* stored = bytes.data() + c.at;
    // The sum covers the bytes as stored, still coded, as trail_bytes summed them.
    c.sum += static_cast<int64_t>(byte_sum(stored, block));
    decode_records(stored, m, sf::kSize, records.data());
    c.at += block;
    // Saved first, because reading the check word adds that word's own bytes to the cursor's sum.
    const int64_t sum = c.sum;
    uint32_t check = 0;
    if (!c.u32(check) || static_cast<int64_t>(check) != sum) return trail_fail(trail);
    return 1;
}

void trail_bend(Obj trail, int a, int m, int b) {
    if (!(a < m && m < b) || a < 0 || b >= trail.i32(bf::kCount)) return;
    const Obj t = trail.ptr(bf::kRecords);
    auto p = [&](int k) { return V2{f32(t, sf::kSize * k + sf::kDistance), f32(t, sf::kSize * k + sf::kLateral)}; };
    auto step = [&](int k) {
        const Mf dx = p(k + 1).x - p(k).x, dy = p(k + 1).y - p(k).y;
        return msqrt(dx * dx + dy * dy);
    };
    auto direction = [&](int k) {
        const Mf dx = p(k + 1).x - p(k).x, dy = p(k + 1).y - p(k).y;
        const Mf len = msqrt(dx * dx + dy * dy);
        // Two records at the same place have no direction; zero avoids the division and puts both
        // control points on the end record.
        if (!(len > 0.0f)) return V2{0.0f, 0.0f};
        const Mf inv = Mf(1.0f) / len;
        return V2{dx * inv, dy * inv};
    };
    Mf len1 = 0.0f, len2 = 0.0f;
    for (int k = a; k < m; ++k) len1 = len1 + step(k);
    for (int k = m; k < b; ++k) len2 = len2 + step(k);
    const Mf h1 = len1 * 0.5f, h2 = len2 * 0.5f;
    const V2 da = direction(a), db = direction(b - 1);
    const V2 pa = p(a), pb = p(b);
    // The control points lie evenly on both sides of each end record. The curve starts midway
    // between A0 and A1 and ends midway between B0 and B1, so it passes through records a and b
    // along their own directions.
    const V2 A0{pa.x - da.x * h1, pa.y - da.y * h1}, A1{pa.x + da.x * h1, pa.y + da.y * h1};
    const V2 B0{pb.x - db.x * h2, pb.y - db.y * h2}, B1{pb.x + db.x * h2, pb.y + db.y * h2};
    const Mf la = static_cast<float>(m - a), lb = static_cast<float>(b - m);
    const Mf L = la * lb * (la + lb);
    const Mf D = (lb - la) * (lb - la);
    const Mf I = (msqrt(D * D + (la + lb) * (L * 4.0f)) - D) / (L + L);
    const Mf N1 = (la + la) / (I * la + 1.0f);
    const Mf N2 = (lb + lb) / (I * lb + 1.0f);
    const Mf c1 = (I - Mf(1.0f) / la) / N1;
    const Mf c2 = (I - Mf(1.0f) / lb) / N2;
    const Mf join = N1 + static_cast<float>(a);
    // From here the loop overwrites the positions that p reads, so all lengths, directions and end
    // points must be taken before it. Only distance and lateral change; the other fields keep
    // their values.
    for (int k = 0; k <= b - a; ++k) {
        const int j = b - a - k;
        const Mf P = Mf(1.0f) / la * static_cast<float>(k) + c1 * (tri(k) * Mf(0.5f));
        const Mf Q = Mf(1.0f) - (Mf(1.0f) / lb * static_cast<float>(j) + c2 * (tri(j) * Mf(0.5f)));
        const bool second = join < static_cast<float>(a + k);
        const Mf s = second ? Q : P;
        const V2 C0 = second ? A1 : A0, C1 = second ? B0 : A1, C2 = second ? B1 : B0;
        // Quadratic B-spline weights, which add up to 1. At s = 0 they are 0.5, 0.5 and 0, at s =
        // 1 they are 0, 0.5 and 0.5, so both pieces meet midway between A1 and B0.
        const Mf w0 = (Mf(0.5f) - s) + (s * s) * 0.5f;
        const Mf w1 = (s - s * s) + 0.5f;
        const Mf w2 = (s * s) * 0.5f;
        const Obj r = t.at(static_cast<std::ptrdiff_t>(sf::kSize) * (a + k));
        r.set_f32(sf::kDistance, ((w0 * C0.x + C1.x * w1) + C2.x * w2).v);
        r.set_f32(sf::kLateral, ((w0 * C0.y + C1.y * w1) + C2.y * w2).v);
    }
}

void trail_turn(Obj trail, const std::vector<float>& points, const std::vector<int16_t>& yaws, int first, int last) {
    if (last < first || first < 0) return;
    const size_t n = std::min(points.size() / 2, yaws.size());
    if (static_cast<size_t>(last) >= n || last >= trail.i32(bf::kCount)) return;
    const Obj t = trail.ptr(bf::kRecords);
    const int32_t h = trail.i32(bf::kFileInterval);
    // The number of records the heading is measured over: 8 for a file interval of 3.
    const int32_t u = fp::trunc32(Mf(24.0f).v / static_cast<float>(h));
    // 32-bit wrapping sums, as the module forms them.
    auto wrap = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); };
    for (int k = 0; k <= last - first; ++k) {
        const int i = first + k, r = last - first - k;
        // Near the end the window slides back to keep its length. With u = 8, first = 0 and last =
        // 20, record 5 uses 5 to 13 and record 18 uses 12 to 20. A shorter stretch uses first to
        // last.
        int32_t lo = std::min(wrap(int64_t{last} - u), first + k);
        lo = std::max(lo, first);
        const int32_t hi = std::min(wrap(int64_t{lo} + u), last);
        int32_t heading = 0;
        // A negative interval can put hi before the stretch; the module would read outside its points there.
        if (hi >= 0) {
            const Mf dx = Mf(points[2 * hi]) - points[2 * lo], dy = Mf(points[2 * hi + 1]) - points[2 * lo + 1];
            // The heading is taken only when the two points are more than about 138.9 apart;
            // otherwise it stays 0. Both differences are negated, so the angle is that of the line
            // from hi back to lo.
            if (dx * dx + dy * dy > 19290.127f)
                heading = fp::trunc32_or0((Mf(fp::atan2f_((-dy).v, (-dx).v)) * fp::kRadToUnits).v);
        }
        // Cutting to 16 bits turns the short way round: heading 32000 and yaw -32000 differ by
        // 64000, which becomes -1536.
        const int16_t delta = fp::low16(int64_t{heading} - yaws[lo]);
        // The factor is 1/18, so the blend grows from 0 at either end to full once interval times
        // records reaches 18, six records at an interval of 3. The smaller of the two counts, so
        // the first and last records keep their loaded yaw.
        const Mf c1 = fp::clamp(static_cast<float>(wrap(int64_t{h} * k)) * 0.055555556f, 0.0f, 1.0f);
        const Mf c2 = fp::clamp(static_cast<float>(wrap(int64_t{h} * r)) * 0.055555556f, 0.0f, 1.0f);
        const Mf c = c2 > c1 ? c1 : c2;
        const int32_t turn = fp::trunc32_or0((c * static_cast<float>(delta)).v);
        // Adds to the yaw as loaded, not to the one in the record, so a repeated call over the
        // same records does not add up.
        t.set_i16(sf::kSize * i + sf::kYaw, fp::low16(int64_t{yaws[i]} + turn));
    }
}

}  // namespace vl::sim
